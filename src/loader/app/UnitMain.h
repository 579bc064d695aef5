#pragma once
// TFormMain: vxloader's main window. It holds only wiring: the engine runs the
// operations, the core classes keep the rules (command line, port menu,
// settings, external loader).
#include "UnitDialogs.h"
#include "cCommandLine.h"
#include "cLoaderEngine.h"
#include "cMainSettings.h"

#include <QMainWindow>
#include <QTimer>
#include <memory>
#include <vector>

class QAction;
class QActionGroup;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QToolBar;
class QToolButton;
class QWidget;
namespace velmar {
class TSerialPortWatcher;
}

namespace vxloader {
class TInterruptWatch;

class TFormMain : public QMainWindow {
    Q_OBJECT
public:
    explicit TFormMain(const TCommandLine &cmd, QWidget *parent = nullptr);
    ~TFormMain() override; // saves every setting

    // Whether main() shows the window (not in command mode unless asked).
    bool ShowAtStart() const { return !m_cmd.commandMode || m_cmd.showWindow; }

    // Commands (also what tests drive).
    bool LoadFile(const QString &name);
    void DoProgram();
    void DoRead();
    void DoVerify();
    void DoErase();
    void DoRun();
    void DoInformation();
    void DoOptionsDialog();
    void ChoosePort(const QString &port);
    void ChooseBaud(int choice); // 0 = 19200, 1 = 115200, 2 = Auto Detect
    void SetExternalMode(bool on);
    void BuildPortMenu();
    void BuildBaudMenu();
    void BuildReopenMenu();
    void ShowCodeView(bool code);

    TLoaderEngine &Engine() { return *m_engine; }
    TMainSettings &Settings() { return m_settings; }
    TWindowView &View() { return *m_view; }
    velmar::TSerialPortWatcher *PortWatcher() const { return m_watcher; }
    QString StatusText() const;
    QString ListingText() const;
    QString PortCaption() const;
    QString BaudCaption() const;
    QMenu *PortMenu() const { return m_portMenu; }
    QMenu *BaudMenu() const { return m_baudMenu; }
    QMenu *OptionsMenu() const { return m_optionsMenu; }
    QMenu *FileMenu() const { return m_fileMenu; }
    QMenu *ReopenMenu() const { return m_reopenMenu; }
    QAction *Action(const QString &menuText) const;
    QToolButton *ExternalToggle() const { return m_uvxButton; }
    QWidget *CaptionBar() const { return m_captionBar; }
    bool UsbRefreshPending() const { return m_usbTimer.isActive(); }
    // The process exit code, with console mode's meanings: that of the last
    // operation (0 only when it completed without a message), 3 or 4 when the
    // command line's port or file could not be used, 2 after SIGINT/SIGTERM or
    // a cancel.
    int ExitCode() const { return m_exitCode; }
    // SIGINT or SIGTERM: stop the running operation between blocks, then close
    // (which closes the port and saves the settings).
    void Interrupt();
    // The "Port..." entry: any device path typed by the user.
    void AskPortPath();
    bool UsePortPath(const QString &path);

signals:
    void PortMenuRebuilt();
    // The window closed: the process may end (main() connects this to quit).
    void Closed();
    void OperationDone();

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    void createActions();
    void createMenus();
    void createToolbars();
    void createViews();
    void applyEnabling();
    void applyToolbarLook();
    void setCaption();
    void setStatus(const QString &s);
    void rebuildListings();
    void onStartupTimer();
    void onOpenTimer();
    void onUsbTimer();
    void refreshOptionChecks();
    void runExternal(bool program);
    void saveAll();
    void finishInterrupted();
    void addPortPathEntry();
    void operationBegins();
    void operationEnds();
    // The exit code of an operation that has just ended.
    void operationResult(bool ok);
    void about();

    TCommandLine m_cmd;
    TMainSettings m_settings;
    std::unique_ptr<TWindowView> m_view;
    std::unique_ptr<TLoaderEngine> m_engine;
    velmar::TSerialPortWatcher *m_watcher = nullptr;
    QTimer m_startupTimer;
    QTimer m_openTimer;
    QTimer m_usbTimer;
    bool m_shownOnce = false;
    bool m_saved = false;
    bool m_externalAvailable = false;
    bool m_showCode = true;
    int m_busy = 0;
    bool m_interrupted = false;
    bool m_finishing = false;
    int m_exitCode = 0;
    int m_dialogsBefore = 0;
    TInterruptWatch *m_interruptWatch = nullptr;

    QMenu *m_fileMenu = nullptr;
    QMenu *m_reopenMenu = nullptr;
    QMenu *m_optionsMenu = nullptr;
    QMenu *m_portMenu = nullptr;
    QMenu *m_baudMenu = nullptr;
    QToolBar *m_mainBar = nullptr;
    QToolBar *m_portBar = nullptr;
    QToolButton *m_portButton = nullptr;
    QToolButton *m_baudButton = nullptr;
    QToolButton *m_uvxButton = nullptr;
    QAction *m_uvxAction = nullptr;
    QToolButton *m_codeButton = nullptr;
    QToolButton *m_dataButton = nullptr;
    QWidget *m_captionBar = nullptr;
    QLabel *m_captionLabel = nullptr;
    QPlainTextEdit *m_listing = nullptr;
    QLabel *m_statusLabel = nullptr;

    QAction *m_actOpen = nullptr, *m_actExit = nullptr, *m_actProgram = nullptr,
            *m_actRead = nullptr, *m_actVerify = nullptr, *m_actErase = nullptr,
            *m_actRun = nullptr, *m_actInfo = nullptr, *m_actHelp = nullptr, *m_actHome = nullptr,
            *m_actAbout = nullptr;
    QAction *m_actCaptionBar = nullptr, *m_actLargeIcons = nullptr, *m_actGrayIcons = nullptr;
    struct OptionItem {
        QAction *action;
        bool TLoaderOptions::*value;
        bool hiddenWhenExternal;
    };
    std::vector<OptionItem> m_optionItems;
    std::vector<QAction *> m_reopenItems;
};

} // namespace vxloader
