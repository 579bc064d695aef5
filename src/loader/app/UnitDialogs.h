#pragma once
// The loader's windows that the engine drives: the "Loader Message" dialogs with
// heading, text, prompt and links; the modal status window; the reset dialog;
// and TWindowView, the engine's view implemented with them.
#include "cLoaderEngine.h"

#include <QDialog>
#include <QPointer>

class QLabel;
class QProgressBar;

namespace vxloader {

// A message of the loader as a real dialog. exec() returns the chosen link's
// index + 1, 0 for Escape or the close box.
class TFormLoaderDialog : public QDialog {
    Q_OBJECT
public:
    explicit TFormLoaderDialog(const TLoaderDialog &dialog, QWidget *parent = nullptr);
    // The chosen link's index, -1 for Escape or the close box.
    static int Ask(const TLoaderDialog &dialog, QWidget *parent);
};

// "Loader Status": caption, progress bar 0..100, the operation's icon. Its close
// box (and Escape) cancels the running operation.
class TFormStatus : public QDialog {
    Q_OBJECT
public:
    explicit TFormStatus(QWidget *parent = nullptr);
    void SetEngine(TLoaderEngine *engine) { m_engine = engine; }
    void Begin(int operation, const QString &caption);
    void SetCaption(const QString &caption);
    void SetProgress(int percent);
    void End();
    QString Caption() const;
    int Progress() const;
    // Whether the user closed the window while an operation ran (since the
    // last ClearCancelled).
    bool Cancelled() const { return m_cancelled; }
    void ClearCancelled() { m_cancelled = false; }

protected:
    void reject() override; // close box and Escape

private:
    TLoaderEngine *m_engine = nullptr;
    QLabel *m_icon;
    QLabel *m_caption;
    QProgressBar *m_bar;
    bool m_running = false;
    bool m_cancelled = false;
};

// "Reset Required": no buttons; closing it stops the wait for the bootloader.
class TFormReset : public QDialog {
    Q_OBJECT
public:
    explicit TFormReset(QWidget *parent = nullptr);
    void SetEngine(TLoaderEngine *engine) { m_engine = engine; }
    void Begin(const TLoaderDialog &dialog);
    void End();
    // Whether the user closed it before the bootloader answered (since the
    // last ClearCancelled).
    bool Cancelled() const { return m_cancelled; }
    void ClearCancelled() { m_cancelled = false; }

protected:
    void reject() override;

private:
    TLoaderEngine *m_engine = nullptr;
    QLabel *m_heading;
    QLabel *m_text;
    bool m_running = false;
    bool m_cancelled = false;
};

// Places a dialog about to be shown: centred on its parent window when that is
// on screen, otherwise centred on the screen (a hidden main window has no
// place of its own to lend).
void CentreDialog(QWidget *dialog);

class TWindowView : public TProgramView {
public:
    explicit TWindowView(QWidget *owner);
    ~TWindowView() override;
    void SetEngine(TLoaderEngine *engine);

    void StatusShow(int operation, const QString &caption) override;
    void StatusCaption(const QString &caption) override;
    void StatusProgress(int percent) override;
    void StatusClose() override;
    int ShowDialog(const TLoaderDialog &dialog) override;
    void ResetDialogShow(const TLoaderDialog &dialog) override;
    void ResetDialogClose() override;
    void ProcessMessages() override;

    TFormStatus *Status() const { return m_status; }
    TFormReset *Reset() const { return m_reset; }
    // Messages shown so far; an operation that showed one did not complete cleanly.
    int DialogsShown() const { return m_dialogs; }

private:
    QWidget *dialogParent() const;
    int m_dialogs = 0;

    QPointer<QWidget> m_owner;
    TFormStatus *m_status;
    TFormReset *m_reset;
};

} // namespace vxloader
