#pragma once
// TStatusPanel: the main window's status bar: the message with its image,
// the caret position, the update check's cycle and the document's encoding.
#include <QObject>
#include <QString>

class QLabel;
class QStatusBar;
class QTimer;

namespace quillpad {

class TUpdateDisplay;

class TStatusPanel : public QObject {
    Q_OBJECT
public:
    enum TStatusIcon { siReady = 0, siBusy = 1, siFailed = 3, siDuplicates = 4 };
    enum TPanel { Message = 0, Caret = 1, Update = 2, Encoding = 3 };

    explicit TStatusPanel(QStatusBar *bar);

    // The message; with an image when icon is not -1.
    void Set(const QString &text, int icon = -1);
    QString Text(int panel) const;
    int Icon() const { return m_icon; }
    void ShowCaret(int line, int col); // 0-based
    void ShowEncoding(const QString &text);
    // While a compile waits: the image blinks; End stops it.
    void Blink();
    void EndBlink() { m_blink = false; }
    // The duplicate declarations message over the one it replaces, which
    // comes back when the duplicates are gone.
    void ShowDuplicates(bool found);

    // The update check's cycle in the third panel, a tick each few seconds;
    // a click on the panel asks for the About box when the cycle offers it.
    void StartUpdateCycle(TUpdateDisplay &display);
    void AdvanceUpdateCycle();
signals:
    void AboutRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QLabel *m_iconLabel = nullptr;
    QLabel *m_text = nullptr;
    QLabel *m_caret = nullptr;
    QLabel *m_update = nullptr;
    QLabel *m_updateIcon = nullptr;
    QLabel *m_encoding = nullptr;
    QWidget *m_updatePanel = nullptr;
    QTimer *m_updateTimer = nullptr;
    TUpdateDisplay *m_display = nullptr;
    int m_icon = siReady;
    bool m_blink = false;
    QString m_savedText;
    int m_savedIcon = siReady;
};

} // namespace quillpad
