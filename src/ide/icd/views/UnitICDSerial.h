#pragma once
// The serial terminal of the debugger: "ICD Serial Out" shows what the program
// sent with HSEROUT; "ICD Serial In" composes what its HSERIN statements read,
// over the terminal core (TICDSerialInTerminal) that the debugger's worker
// feeds from.
#include "cICDSerialIn.h"

#include <QWidget>

class QAction;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QTextEdit;
class QTimer;
class QToolBar;

namespace quillpad {

class TFormICDSerialOut : public QWidget {
    Q_OBJECT
public:
    explicit TFormICDSerialOut(QWidget *parent = nullptr);
    // Adds the text on a new line after what is there and scrolls to it.
    void Append(const QByteArray &text);
    void Clear();
    QString Text() const;
    QPlainTextEdit *Memo() const { return m_memo; }
    QMenu *Menu() const { return m_menu; }
    // The received bytes as one shown line: CR LF and CR end lines, other
    // control bytes become dots.
    static QString DisplayText(const QByteArray &text);

signals:
    void ShowSerialIn();

private:
    QPlainTextEdit *m_memo = nullptr;
    QMenu *m_menu = nullptr;
};

class TFormICDSerialIn : public QWidget {
    Q_OBJECT
public:
    explicit TFormICDSerialIn(TICDSerialInTerminal &terminal, QWidget *parent = nullptr);
    ~TFormICDSerialIn() override;

    TICDSerialInTerminal &Terminal() { return m_terminal; }
    QTextEdit *MessageEdit() const { return m_message; }
    QMenu *Menu() const { return m_menu; }
    // Tool buttons, by their captions.
    QAction *SendAction() const { return m_send; }
    QAction *StopAction() const { return m_stop; }
    QAction *PauseAction() const { return m_pause; }
    QAction *StepAction() const { return m_step; }
    QAction *LoopAction() const { return m_loop; }
    QAction *BackAction() const { return m_back; }
    QAction *ForwardAction() const { return m_forward; }
    QAction *CutAction() const { return m_cut; }
    QAction *CopyAction() const { return m_copy; }
    QAction *PasteAction() const { return m_paste; }
    QString StatusText() const;
    QString HistoryStatusText() const;
    bool LedOn() const { return m_ledOn; }
    bool LedBlinking() const;

    // The debugger stopped: LED off, sending stopped, Loop released.
    void Reset();
    void SetGreyIcons(bool grey);
    // "&Import...": loads the file into the message and the history; false
    // (nothing changed) when the file does not exist.
    bool ImportFile(const QString &path);
    // Colours of the message: -1 plain, otherwise sending with this many
    // characters already sent.
    int ShownSentUpTo() const { return m_shownSentUpTo; }
    // Repaints from the terminal's state (queued after every change).
    void Refresh();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *e) override;
    void hideEvent(QHideEvent *e) override;

private:
    void SendMessage();
    void ApplyColours();
    void UpdateMenu();
    void Import();

    TICDSerialInTerminal &m_terminal;
    QToolBar *m_toolbar = nullptr;
    QTextEdit *m_message = nullptr;
    QLabel *m_led = nullptr;
    QLabel *m_status = nullptr;
    QLabel *m_history = nullptr;
    QTimer *m_blink = nullptr;
    QMenu *m_menu = nullptr;
    QAction *m_send = nullptr, *m_stop = nullptr, *m_pause = nullptr, *m_step = nullptr,
            *m_loop = nullptr;
    QAction *m_back = nullptr, *m_forward = nullptr;
    QAction *m_cut = nullptr, *m_copy = nullptr, *m_paste = nullptr;
    bool m_ledOn = false;
    bool m_grey = false;
    bool m_updating = false;
    int m_shownSentUpTo = -1;
};

} // namespace quillpad
