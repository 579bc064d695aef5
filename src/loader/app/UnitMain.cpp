/*
 * Runs the loader's main window: menus, toolbars and a listing pane around one TLoaderEngine,
 * which reports through a TWindowView built on this window. Each Do operation wraps an engine
 * Start in operationBegins, operationResult and operationEnds, which set the exit code from the
 * result, from messages shown meanwhile and from cancellation, and let an interrupt wait until no
 * operation is running. In command mode a startup timer loads the file, picks the port and runs
 * the requested operation, then closes the window unless it is to stay shown. The port and baud
 * menus are rebuilt on first show, after serial device changes and after each choice, writing the
 * choice into the engine's options.
 */
#include "UnitMain.h"
#include "cIconProvider.h"

#include "UnitHelp.h"
#include "UnitOptions.h"
#include "cConsoleMode.h"
#include "cExternalLoader.h"
#include "cFolders.h"
#include "cInterruptWatch.h"
#include "cLoaderActions.h"
#include "cMessageBox.h"
#include "cSerialDevice.h"

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

using namespace velmar;

namespace vxloader {

using namespace LoaderCodes;

namespace {
const QString kTitle = QStringLiteral("Velmar Loader");
const QString kHomePage = QStringLiteral("https://www.tenburyuk.com/");

} // namespace

TFormMain::TFormMain(const TCommandLine &cmd, QWidget *parent) : QMainWindow(parent), m_cmd(cmd) {
    setObjectName(QStringLiteral("TFormMain"));
    resize(580, 360);
    m_watcher = new TSerialPortWatcher(this);
    // Window settings load before createViews and createToolbars, which read ViewTitle and
    // LargeIcons.
    m_settings.Load();

    // The view must exist before the engine, which takes its pointer; SetEngine comes after so the
    // status and reset windows can cancel that engine.
    m_view = std::make_unique<TWindowView>(this);
    m_engine = std::make_unique<TLoaderEngine>(m_view.get());
    m_view->SetEngine(m_engine.get());
    // The engine's options load before the port and baud menus are built, so those menus show the
    // saved port and baud.
    m_engine->LoadSettings();

    createActions();
    createMenus();
    createToolbars();
    createViews();
    SetDialogFont(this);

    // Each arrival or removal restarts the 750 ms single shot: events at 0, 300 and 600 ms give
    // one rebuild at 1350 ms.
    m_usbTimer.setSingleShot(true);
    m_usbTimer.setInterval(750);
    connect(&m_usbTimer, &QTimer::timeout, this, &TFormMain::onUsbTimer);
    // A burst of arrivals and removals costs one rebuild.
    connect(m_watcher, &TSerialPortWatcher::PortArrived, this, [this] { m_usbTimer.start(); });
    connect(m_watcher, &TSerialPortWatcher::PortRemoved, this, [this] { m_usbTimer.start(); });

    // The open timer is started only from showEvent, and only when the startup timer is idle, so
    // command mode never loads a recent file as well.
    m_openTimer.setSingleShot(true);
    m_openTimer.setInterval(100);
    connect(&m_openTimer, &QTimer::timeout, this, &TFormMain::onOpenTimer);
    m_startupTimer.setSingleShot(true);
    m_startupTimer.setInterval(250);
    connect(&m_startupTimer, &QTimer::timeout, this, &TFormMain::onStartupTimer);
    // Only command mode runs an operation on its own; the window-only start waits for the user.
    if (m_cmd.commandMode)
        m_startupTimer.start();

    // Checked here for the caption and again on first show and at startup.
    m_externalAvailable = ExternalLoader::Available();
    setCaption();
    setStatus(QStringLiteral("Ready"));

    m_interruptWatch = new TInterruptWatch(this);
    // An interrupt from outside the window goes through the same path as a user stop.
    connect(m_interruptWatch, &TInterruptWatch::Interrupted, this, [this] { Interrupt(); });
}

void TFormMain::Interrupt() {
    // Set before Cancel so that operationResult, running as the engine returns, reports the
    // operation as cancelled.
    m_interrupted = true;
    m_engine->Cancel();
    // A message waiting for an answer would hold the stop: answer it with Cancel.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *d = qobject_cast<TFormLoaderDialog *>(w); d && d->isVisible())
            d->reject();
    // With no operation running, it finishes at once; otherwise operationEnds finishes once the
    // last operation unwinds.
    if (m_busy == 0)
        finishInterrupted();
}

void TFormMain::operationBegins() {
    // A counter rather than a flag: finishInterrupted waits until it drops back to 0.
    ++m_busy;
    // The message count is taken now, so operationResult can tell whether this operation showed
    // any.
    m_dialogsBefore = m_view->DialogsShown();
    // Clears cancellations from an earlier operation so only a close during this one counts.
    m_view->Status()->ClearCancelled();
    m_view->Reset()->ClearCancelled();
}

void TFormMain::operationResult(bool ok) {
    // As in console mode: any message during the operation (an error, a
    // mismatch, even one answered with "continue") means it did not complete
    // cleanly; closing the status or reset window cancels it.
    if (m_interrupted || m_view->Status()->Cancelled() || m_view->Reset()->Cancelled())
        m_exitCode = EXIT_CANCELLED;
    else if (ok && m_view->DialogsShown() == m_dialogsBefore)
        m_exitCode = EXIT_OK;
    else
        m_exitCode = EXIT_FAILED;
}

void TFormMain::operationEnds() {
    // Never drops below 0, even if operationEnds runs without a matching operationBegins.
    if (m_busy > 0)
        --m_busy;
    if (m_interrupted && m_busy == 0)
        finishInterrupted();
}

void TFormMain::finishInterrupted() {
    // Interrupt and operationEnds can both reach this point, and close() can cause further events;
    // only the first call does the work.
    if (m_finishing)
        return;
    m_finishing = true;
    m_exitCode = 2;
    QString text = QStringLiteral("Interrupted.");
    // Once the chip's memory has been changed, the partial program text is reported instead of the
    // bare message.
    if (m_engine->ChipWritten())
        text = PartialProgramText();
    // Written to stderr in the local encoding so the message reaches a console even when the
    // window never shows.
    const QByteArray b = (text + QLatin1Char('\n')).toLocal8Bit();
    std::fputs(b.constData(), stderr);
    std::fflush(stderr);
    setStatus(text);
    // Stops both timers so a pending startup operation or file load cannot run after the window
    // closes.
    m_startupTimer.stop();
    m_openTimer.stop();
    close();
}

TFormMain::~TFormMain() {
    // saveAll also runs from closeEvent; m_saved makes the second call do nothing, so settings are
    // written once.
    saveAll();
}

void TFormMain::saveAll() {
    if (m_saved)
        return;
    m_saved = true;
    m_settings.Save();
    m_engine->SaveSettings();
}

// ------------------------------------------------------------------ construction

void TFormMain::createActions() {
    // A null slot gives an action with no handler of its own, for callers that connect one
    // themselves, as Open does.
    auto make = [this](const QString &text, const QIcon &icon, const QKeySequence &key,
                       void (TFormMain::*slot)()) {
        auto *a = new QAction(icon, text, this);
        if (!key.isEmpty())
            a->setShortcut(key);
        if (slot)
            connect(a, &QAction::triggered, this, [this, slot] { (this->*slot)(); });
        return a;
    };
    m_actOpen = make(QStringLiteral("&Open"), VelmarIcon(QStringLiteral("document-open")),
                     QKeySequence(QStringLiteral("Ctrl+O")), nullptr);
    connect(m_actOpen, &QAction::triggered, this, [this] {
        // Starts in the folder of the current file; with no file, an empty path leaves the choice
        // of folder to Qt.
        const QString dir = m_engine->FileName().isEmpty()
                                ? QString()
                                : QFileInfo(m_engine->FileName()).absolutePath();
        QFileDialog dlg(this, QStringLiteral("Open"), dir, QStringLiteral("Hex Files (*.hex)"));
        dlg.setDefaultSuffix(QStringLiteral("hex"));
        dlg.setFileMode(QFileDialog::ExistingFile);
        // Loads only when the dialog was accepted with at least one file selected.
        if (dlg.exec() == QDialog::Accepted && !dlg.selectedFiles().isEmpty())
            LoadFile(dlg.selectedFiles().first());
    });
    m_actExit = new QAction(QStringLiteral("E&xit"), this);
    connect(m_actExit, &QAction::triggered, this, &QWidget::close);
    m_actProgram = make(QStringLiteral("&Program..."), VelmarIcon(QStringLiteral("velmar-program")),
                        QKeySequence(QStringLiteral("Ctrl+P")), &TFormMain::DoProgram);
    m_actRead = make(QStringLiteral("&Read..."), VelmarIcon(QStringLiteral("velmar-read-chip")),
                     QKeySequence(QStringLiteral("Ctrl+R")), &TFormMain::DoRead);
    m_actVerify = make(QStringLiteral("&Verify..."), VelmarIcon(QStringLiteral("velmar-verify")),
                       QKeySequence(QStringLiteral("Ctrl+V")), &TFormMain::DoVerify);
    m_actErase = make(QStringLiteral("&Erase..."), VelmarIcon(QStringLiteral("velmar-erase")),
                      QKeySequence(QStringLiteral("Ctrl+E")), &TFormMain::DoErase);
    m_actRun =
        make(QStringLiteral("&Run User &Code"), VelmarIcon(QStringLiteral("media-playback-start")),
             QKeySequence(Qt::Key_F5), &TFormMain::DoRun);
    m_actInfo =
        make(QStringLiteral("&Information..."), VelmarIcon(QStringLiteral("dialog-information")),
             QKeySequence(QStringLiteral("Ctrl+I")), &TFormMain::DoInformation);
    m_actHelp = new QAction(QStringLiteral("&Help Topics..."), this);
    connect(m_actHelp, &QAction::triggered, this,
            [] { ShowHelpTopic(QStringLiteral("vxloader.chm"), QString()); });
    m_actHome = new QAction(QStringLiteral("Velmar &Home Page..."), this);
    connect(m_actHome, &QAction::triggered, this,
            [] { QDesktopServices::openUrl(QUrl(kHomePage)); });
    m_actAbout = new QAction(QStringLiteral("&About..."), this);
    connect(m_actAbout, &QAction::triggered, this, &TFormMain::about);
}

void TFormMain::createMenus() {
    m_fileMenu = menuBar()->addMenu(QStringLiteral("&File"));
    m_fileMenu->addAction(m_actOpen);
    m_reopenMenu = m_fileMenu->addMenu(QStringLiteral("&Reopen"));
    // A fixed number of hidden entries is made once; BuildReopenMenu fills and shows them each
    // time the File menu opens.
    for (int i = 0; i < TRecentFiles::kMax; ++i) {
        QAction *a = m_reopenMenu->addAction(QString());
        a->setVisible(false);
        connect(a, &QAction::triggered, this, [this, a] {
            const QString path = a->data().toString();
            // An entry whose file is gone since the menu was built is ignored without a message.
            if (QFileInfo(path).isFile())
                LoadFile(path);
        });
        m_reopenItems.push_back(a);
    }
    m_fileMenu->addSeparator();
    m_fileMenu->addAction(m_actExit);
    connect(m_fileMenu, &QMenu::aboutToShow, this, &TFormMain::BuildReopenMenu);

    QMenu *prog = menuBar()->addMenu(QStringLiteral("&Program"));
    prog->addAction(m_actProgram);
    prog->addAction(m_actRead);
    prog->addAction(m_actVerify);
    prog->addAction(m_actErase);
    prog->addSeparator();
    prog->addAction(m_actRun);
    prog->addSeparator();
    prog->addAction(m_actInfo);

    m_optionsMenu = menuBar()->addMenu(QStringLiteral("&Options"));
    // Each row holds the label, a pointer to the bool option it toggles, and whether it hides in
    // external loader mode; only Use Software Reset stays visible there.
    const std::tuple<const char *, bool TLoaderOptions::*, bool> items[] = {
        {"Full &Erase Before Programming", &TLoaderOptions::FullEraseBefore, true},
        {"Program &Code", &TLoaderOptions::ProgramCode, true},
        {"Program &Data", &TLoaderOptions::ProgramData, true},
        {"Verify Code When Programming", &TLoaderOptions::ProgramVerifyCode, true},
        {"Verify Data When Programming", &TLoaderOptions::ProgramVerifyData, true},
        {"Verify C&ode", &TLoaderOptions::VerifyCode, true},
        {"Verify D&ata", &TLoaderOptions::VerifyData, true},
        {"&Verify After Programming", &TLoaderOptions::VerifyAfterProgram, true},
        {"&Run User Code After Programming", &TLoaderOptions::RunAfterProgram, true},
        {"&Load File Before Programming", &TLoaderOptions::LoadBeforeProgram, true},
        {"&Use Software Reset", &TLoaderOptions::SoftwareReset, false},
    };
    for (const auto &item : items) {
        const char *text = std::get<0>(item);
        bool TLoaderOptions::*const member = std::get<1>(item);
        const bool hide = std::get<2>(item);
        QAction *a = m_optionsMenu->addAction(QString::fromLatin1(text));
        a->setCheckable(true);
        // The member pointer lets one lambda toggle whichever option its row names.
        connect(a, &QAction::triggered, this, [this, member] {
            // Toggles at once; the check marks are set again when the menu opens.
            bool &v = m_engine->Options().*member;
            v = !v;
        });
        m_optionItems.push_back({a, member, hide});
    }
    m_optionsMenu->addSeparator();
    m_actCaptionBar = m_optionsMenu->addAction(QStringLiteral("Caption Bar"));
    m_actCaptionBar->setCheckable(true);
    // Toggles the same setting that the bar's own close button clears.
    connect(m_actCaptionBar, &QAction::triggered, this, [this] {
        m_settings.ViewTitle = !m_settings.ViewTitle;
        m_captionBar->setVisible(m_settings.ViewTitle);
    });
    QMenu *icons = m_optionsMenu->addMenu(QStringLiteral("Icon Options"));
    m_actLargeIcons = icons->addAction(QStringLiteral("Large Toolbar Icons"));
    m_actLargeIcons->setCheckable(true);
    connect(m_actLargeIcons, &QAction::triggered, this, [this] {
        m_settings.LargeIcons = !m_settings.LargeIcons;
        applyToolbarLook();
    });
    m_actGrayIcons = icons->addAction(QStringLiteral("Gray Icons"));
    m_actGrayIcons->setCheckable(true);
    connect(m_actGrayIcons, &QAction::triggered, this, [this] {
        m_settings.GrayIcons = !m_settings.GrayIcons;
        applyToolbarLook();
    });
    connect(m_optionsMenu, &QMenu::aboutToShow, this, &TFormMain::refreshOptionChecks);
    // The submenu refreshes too, because it can be opened without its parent's aboutToShow running
    // again.
    connect(icons, &QMenu::aboutToShow, this, &TFormMain::refreshOptionChecks);

    QMenu *help = menuBar()->addMenu(QStringLiteral("&Help"));
    help->addAction(m_actHelp);
    help->addAction(m_actHome);
    help->addSeparator();
    help->addAction(m_actAbout);
}

void TFormMain::createToolbars() {
    m_mainBar = addToolBar(QStringLiteral("Main"));
    m_mainBar->setObjectName(QStringLiteral("MainToolbar"));
    m_mainBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // The button copies the action's icon and follows its enabled state through enabledChanged, so
    // applyEnabling greying an action also greys its button.
    auto addTool = [this](QAction *a, const QString &caption, const QString &hint) {
        // Toolbar buttons carry their own caption; the menu keeps its accelerators.
        auto *b = new QToolButton(m_mainBar);
        b->setText(caption);
        b->setIcon(a->icon());
        b->setToolTip(hint);
        // The name "tool" plus the caption, such as toolProgram, is how applyToolbarLook finds
        // each button again.
        b->setObjectName(QStringLiteral("tool") + caption);
        b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        connect(b, &QToolButton::clicked, a, &QAction::trigger);
        connect(a, &QAction::enabledChanged, b, &QWidget::setEnabled);
        m_mainBar->addWidget(b);
    };
    addTool(m_actOpen, QStringLiteral("Open"), QStringLiteral("Open"));
    m_mainBar->addSeparator();
    addTool(m_actProgram, QStringLiteral("Program"), QStringLiteral("Program"));
    addTool(m_actRead, QStringLiteral("Read"), QStringLiteral("Read"));
    addTool(m_actVerify, QStringLiteral("Verify"), QStringLiteral("Verify"));
    addTool(m_actErase, QStringLiteral("Erase"), QStringLiteral("Erase"));
    addTool(m_actRun, QStringLiteral("Run"), QStringLiteral("Run User Code"));
    addTool(m_actInfo, QStringLiteral("Information"), QStringLiteral("Information"));

    // Puts the port toolbar on its own row below the main one.
    addToolBarBreak();
    m_portBar = addToolBar(QStringLiteral("Port"));
    m_portBar->setObjectName(QStringLiteral("PortToolbar"));
    m_portButton = new QToolButton(m_portBar);
    m_portButton->setToolTip(QStringLiteral("COM Port"));
    m_portButton->setPopupMode(QToolButton::InstantPopup);
    m_portMenu = new QMenu(m_portButton);
    m_portButton->setMenu(m_portMenu);
    // Placeholder caption until BuildPortMenu runs on first show or at startup.
    m_portButton->setText(QStringLiteral("none"));
    m_portBar->addWidget(m_portButton);
    m_baudButton = new QToolButton(m_portBar);
    m_baudButton->setToolTip(QStringLiteral("Baudrate"));
    m_baudButton->setPopupMode(QToolButton::InstantPopup);
    m_baudMenu = new QMenu(m_baudButton);
    m_baudButton->setMenu(m_baudMenu);
    m_baudButton->setText(QStringLiteral("Auto Baudrate "));
    m_portBar->addWidget(m_baudButton);
    m_uvxButton = new QToolButton(m_portBar);
    m_uvxButton->setText(QStringLiteral("UVX Firmware"));
    m_uvxButton->setToolTip(QStringLiteral("Open Source Firmware"));
    m_uvxButton->setCheckable(true);
    // SetExternalMode refuses to turn the mode on when no external loader is available.
    connect(m_uvxButton, &QToolButton::clicked, this, [this] { SetExternalMode(!m_settings.UVX); });
    // The QAction returned by addWidget is kept because a toolbar widget is shown or hidden
    // through its action.
    m_uvxAction = m_portBar->addWidget(m_uvxButton);
    applyToolbarLook();
}

void TFormMain::createViews() {
    auto *central = new QWidget(this);
    auto *lay = new QVBoxLayout(central);
    lay->setContentsMargins(2, 2, 2, 2);
    lay->setSpacing(2);
    auto *switches = new QHBoxLayout;
    m_codeButton = new QToolButton(central);
    m_codeButton->setText(QStringLiteral("Program Code"));
    m_codeButton->setToolTip(QStringLiteral("Display Program Code"));
    m_codeButton->setCheckable(true);
    m_dataButton = new QToolButton(central);
    m_dataButton->setText(QStringLiteral("EEPROM Data"));
    m_dataButton->setToolTip(QStringLiteral("Display EEPROM Data"));
    m_dataButton->setCheckable(true);
    connect(m_codeButton, &QToolButton::clicked, this, [this] { ShowCodeView(true); });
    connect(m_dataButton, &QToolButton::clicked, this, [this] { ShowCodeView(false); });
    switches->addWidget(m_codeButton);
    switches->addWidget(m_dataButton);
    switches->addStretch(1);
    lay->addLayout(switches);

    m_captionBar = new QWidget(central);
    m_captionBar->setObjectName(QStringLiteral("CaptionBar"));
    m_captionBar->setAutoFillBackground(true);
    m_captionBar->setBackgroundRole(QPalette::Mid);
    auto *cl = new QHBoxLayout(m_captionBar);
    cl->setContentsMargins(4, 1, 1, 1);
    m_captionLabel = new QLabel(m_captionBar);
    QFont bf = m_captionLabel->font();
    bf.setBold(true);
    m_captionLabel->setFont(bf);
    auto *closeBar = new QToolButton(m_captionBar);
    closeBar->setObjectName(QStringLiteral("CloseCaptionBar"));
    closeBar->setIcon(VelmarIcon(QStringLiteral("window-close")));
    closeBar->setToolTip(QStringLiteral("Close Caption Bar"));
    closeBar->setAutoRaise(true);
    connect(closeBar, &QToolButton::clicked, this, [this] {
        m_settings.ViewTitle = false;
        m_captionBar->setVisible(false);
    });
    cl->addWidget(m_captionLabel, 1);
    cl->addWidget(closeBar);
    lay->addWidget(m_captionBar);
    // The bar starts as the saved setting says; the close button and the Options menu item both
    // change it later.
    m_captionBar->setVisible(m_settings.ViewTitle);

    m_listing = new QPlainTextEdit(central);
    m_listing->setObjectName(QStringLiteral("Listing"));
    m_listing->setReadOnly(true);
    m_listing->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_listing->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    lay->addWidget(m_listing, 1);
    setCentralWidget(central);

    m_statusLabel = new QLabel(this);
    statusBar()->addWidget(m_statusLabel, 1);
    // Called last because it writes to m_captionLabel and m_listing, which exist only from here.
    ShowCodeView(true);
}

void TFormMain::applyToolbarLook() {
    // Large icons are 24 pixels, small ones 16.
    const int size = m_settings.LargeIcons ? 24 : 16;
    m_mainBar->setIconSize(QSize(size, size));
    const QList<QToolButton *> buttons = m_mainBar->findChildren<QToolButton *>();
    const std::pair<QString, QAction *> map[] = {
        {QStringLiteral("toolOpen"), m_actOpen},
        {QStringLiteral("toolProgram"), m_actProgram},
        {QStringLiteral("toolRead"), m_actRead},
        {QStringLiteral("toolVerify"), m_actVerify},
        {QStringLiteral("toolErase"), m_actErase},
        {QStringLiteral("toolRun"), m_actRun},
        {QStringLiteral("toolInformation"), m_actInfo},
    };
    for (QToolButton *b : buttons) {
        b->setIconSize(QSize(size, size));
        // Only the seven named buttons get new icons, reloaded by the action icon's theme name in
        // the grey or colour look.
        for (const auto &[name, action] : map)
            if (b->objectName() == name)
                b->setIcon(VelmarIcon(action->icon().name(),
                                      m_settings.GrayIcons ? TIconLook::Grey : TIconLook::Colour));
    }
}

// ------------------------------------------------------------------ start-up

void TFormMain::showEvent(QShowEvent *e) {
    QMainWindow::showEvent(e);
    // The setup below runs on the first show only; later shows just pass through.
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    m_externalAvailable = ExternalLoader::Available();
    // A saved external loader mode is switched off when no external loader is found now.
    if (!m_externalAvailable)
        m_settings.UVX = false; // whatever the saved value says
    BuildPortMenu();
    BuildBaudMenu();
    applyEnabling();
    setCaption();
    m_listing->setFocus();
    // In command mode the startup timer loads the file instead, so the open timer stays idle.
    if (!m_startupTimer.isActive())
        m_openTimer.start();
    activateWindow();
    raise();
}

void TFormMain::onOpenTimer() {
    // The command-line file must be named, exist as a file and load; failing any of these, the
    // recent list is used.
    if (!m_cmd.hexFile.isEmpty() && QFileInfo(m_cmd.hexFile).isFile() && LoadFile(m_cmd.hexFile))
        return;
    // The given file could not be opened: the most recent one that still exists.
    const QStringList recent = m_settings.Recent.Prune();
    // With no recent file left, the window starts with no image.
    if (!recent.isEmpty())
        LoadFile(recent.first());
}

void TFormMain::onStartupTimer() {
    const TCmdOperation op = m_cmd.operation;
    const bool fileExists = QFileInfo(m_cmd.hexFile).isFile();
    // Program and verify need the file: a missing one sets EXIT_NO_FILE, shows the file error and
    // closes without touching the port.
    if (!fileExists && (op == TCmdOperation::Program || op == TCmdOperation::Verify)) {
        m_exitCode = EXIT_NO_FILE;
        m_view->ShowDialog(TLoaderEngine::FileErrorDialog());
        close();
        return;
    }
    // Only window, program and verify load the file; read, erase, run and information work without
    // it.
    if ((op == TCmdOperation::Window || op == TCmdOperation::Program ||
         op == TCmdOperation::Verify) &&
        fileExists)
        LoadFile(m_cmd.hexFile);
    // In command mode the window may never be shown, so this repeats showEvent's setup of the
    // external loader state and the menus.
    m_externalAvailable = ExternalLoader::Available();
    if (!m_externalAvailable)
        m_settings.UVX = false;
    BuildPortMenu();
    BuildBaudMenu();
    applyEnabling();
    // A port named with "-com" must be the one used: a chip on another port is
    // never programmed instead. Only without "-com" do the saved or first port serve.
    bool portOk = true;
    if (CommandLineNamesPort(m_cmd)) {
        QStringList ports;
        GetSerialPorts(ports);
        const QString p = CommandLinePort(m_cmd, ports);
        if (!p.isEmpty()) {
            ChoosePort(p);
        } else if (op != TCmdOperation::Window && op != TCmdOperation::Options) {
            portOk = false;
            m_exitCode = EXIT_NO_PORT;
            m_view->ShowDialog(TLoaderEngine::MissingPortDialog(m_cmd.portName));
        }
    }
    // A program or verify whose file did not load must not run on an empty or stale image.
    const bool fileLoaded = !m_engine->FileName().isEmpty();
    // A missing port turns the operation into Window, so nothing runs and the exit code stays
    // EXIT_NO_PORT.
    switch (portOk ? op : TCmdOperation::Window) {
    case TCmdOperation::Information:
        DoInformation();
        break;
    case TCmdOperation::Program:
        // Example: the file exists but cannot be read, so LoadFile shows the error, the file name
        // stays empty and no connection is tried.
        if (fileLoaded)
            DoProgram();
        else
            m_exitCode = EXIT_NO_FILE;
        break;
    case TCmdOperation::Read:
        DoRead();
        break;
    case TCmdOperation::Verify:
        if (fileLoaded)
            DoVerify();
        else
            m_exitCode = EXIT_NO_FILE;
        break;
    case TCmdOperation::Run:
        DoRun();
        break;
    case TCmdOperation::Options:
        DoOptionsDialog();
        break;
    case TCmdOperation::Erase:
        DoErase();
        break;
    case TCmdOperation::Window:
        break;
    }
    // close() runs closeEvent, which saves the settings and emits Closed.
    if (!m_cmd.showWindow)
        close();
}

void TFormMain::closeEvent(QCloseEvent *e) {
    saveAll();
    e->accept();
    emit Closed();
}

// ------------------------------------------------------------------ port, baud, external loader

void TFormMain::BuildPortMenu() {
    QStringList ports;
    GetSerialPorts(ports);
    // A port named by its path stays selectable although the enumeration does not list it.
    const QString com = m_engine->Options().Com;
    // A usable port named in the options that the enumeration missed is added to the list so it
    // stays selectable.
    if (PortUsable(com, {}) && !ports.contains(com))
        ports << com;
    // The port menu helper works out the entries, the selected index, the caption and the port to
    // use; that port is stored back so the engine uses what the menu shows.
    const TPortMenu menu = vxloader::BuildPortMenu(ports, com);
    m_portMenu->clear();
    // The group makes the port entries exclusive: checking one unchecks the rest.
    auto *group = new QActionGroup(m_portMenu);
    for (int i = 0; i < menu.entries.size(); ++i) {
        QAction *a = m_portMenu->addAction(menu.entries[i]);
        a->setCheckable(true);
        a->setChecked(i == menu.selected);
        group->addAction(a);
        const QString name = menu.entries[i];
        connect(a, &QAction::triggered, this, [this, name] { ChoosePort(name); });
    }
    addPortPathEntry();
    m_portButton->setText(menu.caption);
    // Always open: the path entry serves when nothing is enumerated.
    m_portButton->setEnabled(true);
    m_engine->Options().Com = menu.com;
    emit PortMenuRebuilt();
}

void TFormMain::addPortPathEntry() {
    m_portMenu->addSeparator();
    QAction *other = m_portMenu->addAction(QStringLiteral("Other Port..."));
    other->setObjectName(QStringLiteral("OtherPort"));
    other->setToolTip(QStringLiteral("Type the path of any serial device"));
    connect(other, &QAction::triggered, this, &TFormMain::AskPortPath);
}

void TFormMain::AskPortPath() {
    bool ok = false;
    const QString path = QInputDialog::getText(
        this, QStringLiteral("Other Port"),
        QStringLiteral("Path of the serial device (e.g. /dev/ttyUSB0, /dev/ttyACM0, /dev/pts/3):"),
        QLineEdit::Normal, m_engine->Options().Com, &ok);
    // Cancel, or a blank or all-space entry, leaves the port unchanged.
    if (ok && !path.trimmed().isEmpty())
        UsePortPath(path.trimmed());
}

bool TFormMain::UsePortPath(const QString &path) {
    // Only a device is taken (and so ever saved) as the port.
    if (!IsDevicePath(path)) {
        m_view->ShowDialog(TLoaderEngine::MissingPortDialog(path));
        return false;
    }
    ChoosePort(path);
    return true;
}

void TFormMain::ChoosePort(const QString &port) {
    m_engine->Options().Com = port;
    bool found = false;
    for (QAction *a : m_portMenu->actions()) {
        // Every entry naming the same port as given by SamePort is checked and all others
        // unchecked; found is true when any entry matched.
        a->setChecked(SamePort(a->text(), port));
        found = found || a->isChecked();
    }
    // A port not in the menu gets a new entry inserted before the last separator, just above Other
    // Port...; with no separator, insertAction(nullptr) appends it at the end.
    if (!found) {
        // Listed above the separator and the path entry.
        QAction *sep = nullptr;
        for (QAction *s : m_portMenu->actions())
            if (s->isSeparator())
                sep = s;
        auto *a = new QAction(port, m_portMenu);
        m_portMenu->insertAction(sep, a);
        a->setCheckable(true);
        a->setChecked(true);
        connect(a, &QAction::triggered, this, [this, port] { ChoosePort(port); });
    }
    m_portButton->setText(port + QLatin1Char(' '));
    m_portButton->setEnabled(true);
}

void TFormMain::BuildBaudMenu() {
    m_baudMenu->clear();
    const TLoaderOptions &o = m_engine->Options();
    auto *group = new QActionGroup(m_baudMenu);
    QAction *slow = m_baudMenu->addAction(QStringLiteral("19200"));
    QAction *fast = m_baudMenu->addAction(QStringLiteral("115200"));
    m_baudMenu->addSeparator();
    QAction *autoDetect = m_baudMenu->addAction(QStringLiteral("Auto Detect"));
    for (QAction *a : {slow, fast, autoDetect}) {
        a->setCheckable(true);
        group->addAction(a);
    }
    // Auto detect checks only its own item; otherwise the item matching the stored rate is
    // checked, and a rate that is neither 19200 nor 115200 leaves none checked.
    slow->setChecked(!o.AutoDetect && o.Baudrate == BAUD_SLOW);
    fast->setChecked(!o.AutoDetect && o.Baudrate == BAUD_FAST);
    autoDetect->setChecked(o.AutoDetect);
    connect(slow, &QAction::triggered, this, [this] { ChooseBaud(0); });
    connect(fast, &QAction::triggered, this, [this] { ChooseBaud(1); });
    connect(autoDetect, &QAction::triggered, this, [this] { ChooseBaud(2); });
    m_baudButton->setText(vxloader::BaudCaption(o.AutoDetect, o.Baudrate));
}

void TFormMain::ChooseBaud(int choice) {
    // 0 is 19200, 1 is 115200, and any other value selects auto detect.
    const TBaudChoice c = choice == 0   ? TBaudChoice::Baud19200
                          : choice == 1 ? TBaudChoice::Baud115200
                                        : TBaudChoice::AutoDetect;
    // The helper stores the choice in the engine; the menu is rebuilt so its checks and caption
    // show the result.
    vxloader::ChooseBaud(*m_engine, c);
    BuildBaudMenu();
}

void TFormMain::onUsbTimer() {
    m_usbTimer.stop();
    BuildPortMenu();
}

void TFormMain::SetExternalMode(bool on) {
    // The mode turns on only when an external loader is available; turning it off always succeeds.
    m_settings.UVX = on && m_externalAvailable;
    applyEnabling();
    setCaption();
}

void TFormMain::applyEnabling() {
    // External loader mode disables read, verify, erase, run and the baud choice; program and
    // information stay, since they are handed to the external loader.
    const bool ext = m_settings.UVX && m_externalAvailable;
    m_uvxAction->setVisible(m_externalAvailable);
    m_uvxButton->setChecked(ext);
    for (QAction *a : {m_actRead, m_actVerify, m_actErase, m_actRun})
        a->setEnabled(!ext);
    m_baudButton->setEnabled(!ext);
    for (const OptionItem &i : m_optionItems)
        i.action->setVisible(!(ext && i.hiddenWhenExternal));
}

void TFormMain::refreshOptionChecks() {
    for (const OptionItem &i : m_optionItems)
        i.action->setChecked(m_engine->Options().*(i.value));
    m_actCaptionBar->setChecked(m_settings.ViewTitle);
    m_actLargeIcons->setChecked(m_settings.LargeIcons);
    m_actGrayIcons->setChecked(m_settings.GrayIcons);
}

// ------------------------------------------------------------------ files and views

void TFormMain::setCaption() {
    const QString name = m_engine->FileName();
    setWindowTitle(name.isEmpty() ? kTitle
                                  : kTitle + QStringLiteral(" - ") + QFileInfo(name).fileName());
}

void TFormMain::setStatus(const QString &s) {
    m_statusLabel->setText(s);
    // Processes events except user input, so the label repaints during long work while clicks and
    // keys cannot start another operation.
    if (isVisible())
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

QString TFormMain::StatusText() const {
    return m_statusLabel->text();
}
QString TFormMain::ListingText() const {
    return m_listing->toPlainText();
}
QString TFormMain::PortCaption() const {
    return m_portButton->text();
}
QString TFormMain::BaudCaption() const {
    return m_baudButton->text();
}

// Matches the exact text, ampersands included, such as "&Program...", and returns the first match
// or nullptr.
QAction *TFormMain::Action(const QString &menuText) const {
    const QList<QAction *> all = findChildren<QAction *>();
    for (QAction *a : all)
        if (a->text() == menuText)
            return a;
    return nullptr;
}

bool TFormMain::LoadFile(const QString &name) {
    // The wait cursor is restored before any message appears, so a dialog is never shown with the
    // busy cursor.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const TLoadResult r = m_engine->LoadFile(name, true);
    bool errorShown = false;
    bool reloaded = false;
    // A file too large for the quick load is read again by the engine behind the status window.
    if (r == TLoadResult::LargeFile) {
        setStatus(QStringLiteral("Reading..."));
        m_engine->Start(OP_OPEN_HEX);
        reloaded = true;
    }
    QApplication::restoreOverrideCursor();
    if (r == TLoadResult::BadFile) {
        m_view->ShowDialog(TLoaderEngine::FileErrorDialog());
        errorShown = true;
    }
    // The listing is rebuilt only when the window is visible; a hidden window in command mode
    // skips the work.
    if (isVisible()) {
        if (reloaded)
            setStatus(QStringLiteral("Updating view, please wait..."));
        rebuildListings();
    }
    // A missing file leaves the previous image; it is still a failed open.
    const bool ok =
        r != TLoadResult::NoFile && r != TLoadResult::BadFile && !m_engine->FileName().isEmpty();
    if (ok) {
        setCaption();
        // The recent list stores the absolute path, so the same file reached by different relative
        // paths gives one entry.
        m_settings.Recent.Add(QFileInfo(m_engine->FileName()).absoluteFilePath());
    } else {
        setCaption();
        // The file error is shown once: a BadFile result has already shown it above.
        if (!errorShown)
            m_view->ShowDialog(TLoaderEngine::FileErrorDialog());
    }
    setStatus(QStringLiteral("Ready"));
    return ok;
}

void TFormMain::ShowCodeView(bool code) {
    // Sets the flag before rebuildListings, which reads it to choose the code or EEPROM listing.
    m_showCode = code;
    m_codeButton->setChecked(code);
    m_dataButton->setChecked(!code);
    m_captionLabel->setText(code ? QStringLiteral("Program Code") : QStringLiteral("EEPROM Data"));
    rebuildListings();
}

void TFormMain::rebuildListings() {
    QStringList lines;
    if (m_showCode)
        m_engine->CodeListing(lines);
    else
        m_engine->DataListing(lines);
    m_listing->setPlainText(lines.join(QLatin1Char('\n')));
}

void TFormMain::BuildReopenMenu() {
    const QStringList items = m_settings.Recent.Prune();
    for (int i = 0; i < static_cast<int>(m_reopenItems.size()); ++i) {
        QAction *a = m_reopenItems[static_cast<size_t>(i)];
        if (i < items.size()) {
            // Entries read like "&1 path", giving keyboard accelerators numbered from 1 upward.
            a->setText(QStringLiteral("&%1 %2").arg(i + 1).arg(items[i]));
            a->setData(items[i]);
            a->setVisible(true);
        } else {
            a->setVisible(false);
        }
    }
    // With no recent file that still exists, the whole Reopen submenu is disabled.
    m_reopenMenu->setEnabled(!items.isEmpty());
}

// ------------------------------------------------------------------ operations

void TFormMain::DoProgram() {
    // External loader mode skips the engine and the busy bookkeeping; runExternal sets the exit
    // code itself.
    if (m_settings.UVX && m_externalAvailable) {
        runExternal(true);
        return;
    }
    setStatus(QStringLiteral("Working..."));
    operationBegins();
    operationResult(m_engine->Start(OP_PROGRAM));
    // With LoadBeforeProgram the image may have been reloaded from disk, so the listing is rebuilt
    // to match.
    if (m_engine->Options().LoadBeforeProgram && isVisible())
        rebuildListings();
    setStatus(QStringLiteral("Ready"));
    operationEnds();
    emit OperationDone();
}

void TFormMain::DoRead() {
    setStatus(QStringLiteral("Working..."));
    operationBegins();
    const bool ok = m_engine->Start(OP_READ);
    operationResult(ok);
    // A read that did not complete keeps the old image and views.
    if (ok && m_engine->Continuing()) {
        setStatus(QStringLiteral("Updating view, please wait..."));
        rebuildListings();
    }
    setStatus(QStringLiteral("Ready"));
    operationEnds();
    emit OperationDone();
}

void TFormMain::DoVerify() {
    setStatus(QStringLiteral("Working..."));
    operationBegins();
    operationResult(m_engine->Start(OP_VERIFY));
    setStatus(QStringLiteral("Ready"));
    operationEnds();
    emit OperationDone();
}

void TFormMain::DoErase() {
    setStatus(QStringLiteral("Working..."));
    operationBegins();
    operationResult(m_engine->Start(OP_ERASE));
    setStatus(QStringLiteral("Ready"));
    operationEnds();
    emit OperationDone();
}

void TFormMain::DoRun() {
    setStatus(QStringLiteral("Working..."));
    operationBegins();
    operationResult(m_engine->Start(OP_RUN));
    setStatus(QStringLiteral("Ready"));
    operationEnds();
    emit OperationDone();
}

void TFormMain::DoInformation() {
    if (m_settings.UVX && m_externalAvailable) {
        runExternal(false);
        return;
    }
    setStatus(QStringLiteral("Working..."));
    operationBegins();
    operationResult(m_engine->Start(OP_INFORMATION));
    setStatus(QStringLiteral("Ready"));
    // Shown after operationResult has set the exit code, so this message never turns a good result
    // into a failure.
    if (!m_engine->Profile().firmwareVersion.isEmpty() && !m_interrupted)
        m_view->ShowDialog(m_engine->InformationDialog());
    operationEnds();
    emit OperationDone();
}

void TFormMain::runExternal(bool program) {
    const TLoaderOptions &o = m_engine->Options();
    const QStringList args =
        program
            ? ExternalLoader::ProgramArguments(m_engine->FileName(), o.Com, o.SoftwareReset,
                                               ExternalLoader::NeedsWine(ExternalLoader::Path()))
            : ExternalLoader::InformationArguments(
                  o.Com, o.SoftwareReset, ExternalLoader::NeedsWine(ExternalLoader::Path()));
    setStatus(QStringLiteral("Working..."));
    // Disabling the window keeps a second operation from starting while the external loader runs;
    // processEvents in the callback keeps it repainting.
    setEnabled(false); // one operation at a time; the window still repaints
    const int rc = ExternalLoader::Run(ExternalLoader::Path(), args,
                                       [] { QCoreApplication::processEvents(); });
    setEnabled(true);
    // Exit status 0 gives EXIT_OK; any other value gives EXIT_FAILED.
    m_exitCode = rc == 0 ? EXIT_OK : EXIT_FAILED;
    setStatus(QStringLiteral("Ready"));
    emit OperationDone();
}

void TFormMain::DoOptionsDialog() {
    // Parented to this window only when it is visible; in command mode with a hidden window the
    // options dialog stands on its own.
    TFormOptions dlg(m_engine->Options(), m_settings.UVX && m_externalAvailable,
                     isVisible() ? this : nullptr);
    dlg.exec();
}

void TFormMain::about() {
    QString text = QStringLiteral("<b>Velmar Loader</b><br>Version %1<br>Serial bootloader host.")
                       .arg(QCoreApplication::applicationVersion());
    const QString uvx = ExternalLoader::AboutLine();
    if (!uvx.isEmpty())
        text += QStringLiteral("<br>") + uvx.toHtmlEscaped();
    QMessageBox::about(this, QStringLiteral("About Velmar Loader"), text);
}

} // namespace vxloader
