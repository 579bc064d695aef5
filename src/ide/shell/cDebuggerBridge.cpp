/*
 * Hosts the in-circuit debugger inside the main window. The constructor builds the ICD explorer
 * and serial docks, defines the editor's debugger markers and indicators, and connects the
 * debugger form's signals to handlers that set the Run, Pause and Animate checks, the status bar
 * and the editor. The toolbar commands arrive through the Click methods. These ask TDebugSession
 * what each command may do, then drive TFormICD and, for the simulator port entry, TICDSimulator.
 * Each change of debugger state ends in RefreshICDMarks, which wipes the debugger's markers and
 * indicators and repaints them from the current line and the breakpoint list.
 */
#include "cDebuggerBridge.h"

#include "UnitBreakProp.h"
#include "UnitICD.h"
#include "UnitICDDialogs.h"
#include "UnitICDSerial.h"
#include "UnitResults.h"
#include "cCompilerOptions.h"
#include "cDocuments.h"
#include "cICDBuild.h"
#include "cICDSimulator.h"
#include "cMainActions.h"
#include "cMessageBox.h"
#include "cPortChoice.h"
#include "cSerialDevice.h"
#include "cShellPlatform.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDockWidget>
#include <QFileInfo>
#include <QMainWindow>
#include <QMenu>
#include <QSignalBlocker>
#include <QToolBar>
#include <QToolTip>
#include <Qsci/qsciscintilla.h>
using namespace velmar;

namespace quillpad {

namespace {
// Debugger line colours: a higher marker number paints over a lower one, so
// the numbers give the precedence (error line 3, current ICD line, invalid and
// valid breakpoints); the text colours follow the same order.
constexpr int kMarkICDLine = 4;    // current ICD line: navy
constexpr int kMarkBPInvalid = 5;  // breakpoint without a monitor call: light grey
constexpr int kMarkBPValid = 6;    // breakpoint: red
constexpr int kMarkICDCurrent = 9; // gutter image: current line while animating
constexpr int kMarkICDStop = 10;   // gutter image: breakpoint stop
// Indicator numbers are a separate numbering from marker numbers in Scintilla, so indicators 9 and
// 10 do not clash with markers 9 and 10.
constexpr int kIndicICDWhite = 9;  // white text on the navy and red lines
constexpr int kIndicICDGrey = 10;  // grey text on an invalid breakpoint line
// Marker numbers the window uses (jump, duplicate, error) stay below 4.
} // namespace

TDebuggerBridge::TDebuggerBridge(QMainWindow &window, TDebuggerHost &host, QsciScintilla *editor,
                                 QComboBox *target, TFormResults *results,
                                 TCompilerOptions &compilerOptions, TMainActions &actions)
    : m_window(window), m_host(host), m_editor(editor), m_target(target), m_results(results),
      m_compilerOptions(compilerOptions), m_actions(actions) {
    // The markers and indicators are defined before any signal below can ask for them to be
    // painted.
    DefineMarks();

    // Created without a parent; setWidget on the dock reparents it into the dock.
    m_icd = new TFormICD;
    m_icdDock = new QDockWidget(QStringLiteral("ICD Explorer"), &m_window);
    m_icdDock->setObjectName(QStringLiteral("ICDExplorer"));
    m_icdDock->setWidget(m_icd);
    m_icdDock->setAllowedAreas(Qt::RightDockWidgetArea);
    m_window.addDockWidget(Qt::RightDockWidgetArea, m_icdDock);
    // Floating, the window stays above the main window.
    connect(m_icdDock, &QDockWidget::topLevelChanged, this, [this](bool floating) {
        if (floating) {
            m_icdDock->setWindowFlag(Qt::WindowStaysOnTopHint, true);
            // Changing a window flag hides a Qt widget, so the floating dock is shown again
            // straight after.
            m_icdDock->show();
        }
    });
    // The explorer starts hidden; OnICDOnline shows it when a session comes up.
    m_icdDock->hide();

    m_serialOut = new TFormICDSerialOut;
    m_serialOutDock = new QDockWidget(QStringLiteral("ICD Serial Out"), &m_window);
    m_serialOutDock->setObjectName(QStringLiteral("ICDSerialOut"));
    m_serialOutDock->setWidget(m_serialOut);
    m_serialOutDock->setAllowedAreas(Qt::BottomDockWidgetArea);
    // Only closable: the serial output dock cannot be moved off the bottom area or floated.
    m_serialOutDock->setFeatures(QDockWidget::DockWidgetClosable);
    m_window.addDockWidget(Qt::BottomDockWidgetArea, m_serialOutDock);
    m_serialOutDock->hide();
    // The serial-in window takes the explorer's terminal and is parented to the main window; the
    // Tool flag keeps it a small window over the main one.
    m_serialIn = new TFormICDSerialIn(m_icd->SerialInTerminal(), &m_window);
    m_serialIn->setWindowFlag(Qt::Tool, true);
    m_serialIn->hide();

    connect(m_icd, &TFormICD::SerialOutput, m_serialOut, &TFormICDSerialOut::Append);
    // Each piece of serial output also opens the output dock if the user had it hidden, so output
    // is never collected unseen.
    connect(m_icd, &TFormICD::SerialOutput, this, [this] {
        if (m_serialOutDock->isHidden())
            ShowICDSerialOut(true);
    });
    connect(m_serialOut, &TFormICDSerialOut::ShowSerialIn, m_serialIn, &QWidget::show);
    connect(m_icd, &TFormICD::ShowSerialWindow, this, [this](int which) {
        // Zero asks for the serial-in window; any other value opens the output dock.
        if (which == 0)
            m_serialIn->show();
        else
            ShowICDSerialOut(true);
    });
    connect(m_icd, &TFormICD::Online, this, &TDebuggerBridge::OnICDOnline);
    connect(m_icd, &TFormICD::Stopped, this, &TDebuggerBridge::OnICDStopped);
    connect(m_icd, &TFormICD::Error, this, &TDebuggerBridge::OnICDError);
    connect(m_icd, &TFormICD::PositionChanged, this,
            [this](int line, const QString &file, int) { OnICDPosition(line, file); });
    connect(m_icd, &TFormICD::BreakpointStop, this, &TDebuggerBridge::OnICDBreakpointStop);
    m_simulator = new TICDSimulator(&m_window); // its end ends a simulator still running
    // Only an idle debugger takes the shown port, and never the NoPort placeholder. A real port
    // name is also handed to the host so the programmer follows it.
    connect(m_actions.DebugPortBox(), &QComboBox::activated, this, [this](int) {
        const QString shown = m_actions.DebugPortBox()->currentText();
        if (!m_icd->IsConnected() && shown != TDebugSession::NoPort)
            m_icd->SetPort(shown);
        if (TPortChoice::IsPortName(shown))
            m_host.DebugPortChosen(shown);
    });
    // A new target processor may have no model, and then UpdateICDEnabled greys the commands and
    // drops a live session.
    connect(m_target, &QComboBox::currentTextChanged, this,
            [this](const QString &) { UpdateICDEnabled(); });
    WireEditor();

    // Files a crashed debug build left rewritten get the user's text back.
    const QStringList restored = icdbuild::RestorePendingICDBackups();
    // The user is told which files were put back before anything else runs.
    if (!restored.isEmpty())
        MessageDlg(&m_window, QStringLiteral("Velmar Studio"), icdbuild::RestoredNotice(restored),
                   TMsgKind::Information, mbOK);

    // An adapter plugged in or pulled out shows in the list at once; while a
    // session runs the list stays as it is.
    auto *watcher = new TSerialPortWatcher(&m_window, 2000);
    // The port list and the enabling are left alone while connected, so the live port cannot
    // vanish from the box. The host's own port choice is refreshed either way.
    auto refresh = [this] {
        if (!m_icd->IsConnected()) {
            LoadICDPorts();
            UpdateICDEnabled();
        }
        m_host.RefreshPortChoice();
    };
    connect(watcher, &TSerialPortWatcher::PortArrived, this, refresh);
    connect(watcher, &TSerialPortWatcher::PortRemoved, this, refresh);
}

TDebuggerBridge::~TDebuggerBridge() {
    ReleaseSerialIn();
}

void TDebuggerBridge::ReleaseSerialIn() {
    // m_serialIn is a QPointer, which reads null once its window is destroyed, so a second call
    // deletes nothing.
    delete m_serialIn;
}

void TDebuggerBridge::DefineMarks() {
    // Background markers colour the whole line; the arrow and triangle are gutter images; the two
    // indicators recolour the text on top of those backgrounds.
    m_editor->markerDefine(QsciScintilla::Background, kMarkICDLine);
    m_editor->setMarkerBackgroundColor(QColor(0, 0, 128), kMarkICDLine);
    m_editor->markerDefine(QsciScintilla::Background, kMarkBPInvalid);
    m_editor->setMarkerBackgroundColor(QColor(224, 224, 224), kMarkBPInvalid);
    m_editor->markerDefine(QsciScintilla::Background, kMarkBPValid);
    m_editor->setMarkerBackgroundColor(QColor(255, 0, 0), kMarkBPValid);
    m_editor->markerDefine(QsciScintilla::RightArrow, kMarkICDCurrent);
    m_editor->setMarkerBackgroundColor(QColor(0, 0, 128), kMarkICDCurrent);
    m_editor->markerDefine(QsciScintilla::RightTriangle, kMarkICDStop);
    m_editor->setMarkerBackgroundColor(QColor(255, 0, 0), kMarkICDStop);
    // The images share the marker gutter with the window's own marks.
    m_editor->setMarginMarkerMask(1, m_editor->marginMarkerMask(1) | (1 << kMarkICDCurrent) |
                                         (1 << kMarkICDStop));
    m_editor->SendScintilla(QsciScintillaBase::SCI_INDICSETSTYLE, kIndicICDWhite,
                            long(QsciScintillaBase::INDIC_TEXTFORE));
    m_editor->SendScintilla(QsciScintillaBase::SCI_INDICSETFORE, kIndicICDWhite, QColor(Qt::white));
    m_editor->SendScintilla(QsciScintillaBase::SCI_INDICSETSTYLE, kIndicICDGrey,
                            long(QsciScintillaBase::INDIC_TEXTFORE));
    m_editor->SendScintilla(QsciScintillaBase::SCI_INDICSETFORE, kIndicICDGrey,
                            QColor(128, 128, 128));
}

void TDebuggerBridge::WireEditor() {
    // Breakpoints by a click in the marker gutter.
    connect(m_editor, &QsciScintilla::marginClicked, this,
            [this](int margin, int line, Qt::KeyboardModifiers) {
                // Only the marker gutter toggles. Scintilla's line is 0-based, hence +1. While the
                // ICD toolbar is hidden a click can only remove a breakpoint, never add one.
                if (margin == 1)
                    ToggleBreakpoint(line + 1, !m_actions.Bar(TToolbar::ICD)->isHidden());
            });
    // No selection while the debugger runs: the caret shows where it is.
    connect(m_editor, &QsciScintilla::selectionChanged, this, [this] {
        // The selection collapses to the caret position, leaving no highlight over the debugger's
        // line colours.
        if (m_icd->IsConnected() && m_editor->hasSelectedText()) {
            const long pos = m_editor->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS);
            m_editor->SendScintilla(QsciScintillaBase::SCI_SETEMPTYSELECTION, (unsigned long)pos);
        }
    });
    // Hover hints for the names of the program while animating.
    m_editor->SendScintilla(QsciScintillaBase::SCI_SETMOUSEDWELLTIME, 500);
    connect(m_editor, &QsciScintillaBase::SCN_DWELLSTART, this, [this](int position, int x, int y) {
        // A negative position means the mouse rests over no text; hints exist only during a
        // session.
        if (position < 0 || !m_icd->IsConnected())
            return;
        int line = 0, index = 0;
        m_editor->lineIndexFromPosition(position, &line, &index);
        const QString word = m_editor->wordAtLineIndex(line, index);
        if (word.isEmpty())
            return;
        // The line's text before the hovered column goes to HintFor along with the word.
        const QString left = m_editor->text(line).left(index);
        const QString hint = m_icd->HintFor(word, left);
        if (!hint.isEmpty())
            ShowICDHint(m_editor, m_editor->viewport()->mapToGlobal(QPoint(x, y)), hint);
    });
    // The editor's pop-up; "Brea&kpoint Properties..." heads it over a breakpoint line.
    m_editor->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_editor, &QWidget::customContextMenuRequested, this, [this](const QPoint &p) {
        // The click point is turned into a document position, then into a 1-based line for the
        // host's menu.
        const long pos = m_editor->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMPOINT,
                                                 (unsigned long)p.x(), long(p.y()));
        const int line = int(m_editor->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION,
                                                     (unsigned long)pos)) +
                         1;
        QMenu *menu = m_host.EditorPopupMenu(line);
        menu->exec(m_editor->viewport()->mapToGlobal(p));
        // The host builds a fresh menu on each request, so it is deleted once exec returns.
        delete menu;
    });
}

TFormICDSerialIn *TDebuggerBridge::ICDSerialIn() const {
    return m_serialIn;
}

QAction *TDebuggerBridge::ICDAction(const QString &caption) const {
    // The caption is compared exactly against the texts of the eight ICD actions; no match gives
    // nullptr.
    for (QAction *a :
         {m_actions.Action(TCommand::Run), m_actions.Action(TCommand::Stop),
          m_actions.Action(TCommand::Pause), m_actions.Action(TCommand::Step),
          m_actions.Action(TCommand::Animate), m_actions.Action(TCommand::Breakpoint),
          m_actions.Action(TCommand::ICDCompile), m_actions.Action(TCommand::ICDCompileProgram)})
        if (a->text() == caption)
            return a;
    return nullptr;
}

bool TDebuggerBridge::ModelExists() const {
    return m_icd->ModelExists(m_target->currentText());
}

QString TDebuggerBridge::PortName() const {
    return m_icd->PortName();
}

bool TDebuggerBridge::IsConnected() const {
    return m_icd->IsConnected();
}

void TDebuggerBridge::LoadICDPorts() {
    QStringList system;
    // The system's serial ports come first; PortList adds the simulator entry and keeps the saved
    // port.
    GetSerialPorts(system);
    // gpsim installed and chipsim beside the IDE: a chip without hardware.
    const QString saved = m_icd->PortName();
    const QStringList ports = TDebugSession::PortList(
        system, TICDSimulator::Available() ? TICDSimulator::EntryName : QString(), saved,
        IsCharacterDevice(saved));
    QComboBox *box = m_actions.DebugPortBox();
    box->clear();
    // With no port at all the box shows the NoPort placeholder and is disabled, so Run sees no
    // usable port.
    if (ports.isEmpty()) {
        box->addItem(TDebugSession::NoPort);
        box->setEnabled(false);
        return;
    }
    box->addItems(ports);
    box->setEnabled(true);
    // PortIndex picks the entry for the debugger's port. If that entry differs from the port other
    // than in letter case, the debugger takes the entry. So a saved "com3" matching "COM3" is left
    // as it is, while a vanished port is replaced by the chosen entry.
    const int i = TDebugSession::PortIndex(ports, m_icd->PortName());
    box->setCurrentIndex(i);
    if (box->itemText(i).compare(m_icd->PortName(), Qt::CaseInsensitive) != 0)
        m_icd->SetPort(box->itemText(i));
}

void TDebuggerBridge::ProgrammerPortChosen(const QString &port) {
    // A running session keeps its port; the choice applies only when idle.
    if (!m_icd->IsConnected()) {
        m_icd->SetPort(port);
        LoadICDPorts();
    }
}

void TDebuggerBridge::UpdateICDEnabled() {
    // One test drives all eight actions and the toolbar, so they are always enabled together.
    const bool on = ModelExists();
    for (QAction *a :
         {m_actions.Action(TCommand::Run), m_actions.Action(TCommand::Stop),
          m_actions.Action(TCommand::Pause), m_actions.Action(TCommand::Step),
          m_actions.Action(TCommand::Animate), m_actions.Action(TCommand::Breakpoint),
          m_actions.Action(TCommand::ICDCompile), m_actions.Action(TCommand::ICDCompileProgram)})
        a->setEnabled(on);
    m_actions.Bar(TToolbar::ICD)->setEnabled(on);
    if (!on && m_icd->IsConnected())
        m_icd->Disconnect();
}

bool TDebuggerBridge::ConfirmICDShutdown() {
    // ConfirmShutdown's answer is inverted here: true tells the caller to drop its command.
    return !m_icd->ConfirmShutdown(&m_window);
}

void TDebuggerBridge::SetChecked(QAction *a, bool on) {
    // Signals are blocked so setting the check does not fire the action again and re-enter a Click
    // handler.
    const QSignalBlocker block(a);
    a->setChecked(on);
}

bool TDebuggerBridge::ICDAsmRefused() {
    const TFileItem *it = m_host.ShownDocument();
    // Only a shown assembler file is refused; no document at all is not refused here.
    if (!it || !m_host.IsAssemblerFile(it->FileName))
        return false;
    MessageDlg(&m_window, QStringLiteral("Not a valid program..."),
               QStringLiteral("Unable to execute the ICD process. The file ") + it->FileName +
                   QStringLiteral(" is not a valid PICBASIC program."),
               TMsgKind::Information, mbOK);
    return true;
}

void TDebuggerBridge::ICDCompileClick(bool program) {
    // The build is skipped when the command is disabled, the user keeps a live session, a build is
    // already running, or the explorer is scanning.
    if (!m_actions.Action(TCommand::ICDCompile)->isEnabled() || ConfirmICDShutdown() ||
        m_session.Building() || m_host.ExplorerScanRunning())
        return;
    TFileItem *cur = m_host.ShownDocument();
    if (!cur || m_host.IsAssemblerFile(cur->FileName))
        return;
    // The results form is flagged as serving a debug build for the build's whole run, then reset
    // after it.
    m_results->ICDBuild() = true;
    // A live session is closed before its build is replaced.
    m_icd->Disconnect();
    StopSimulator(); // it ran the build about to be replaced
    m_session.SetBuilding(true);
    const QString device = m_target->currentText();
    m_compilerOptions.LocateCompiler();
    TICDMonitorBuild build(m_icd->ICD().Model);
    // The build reaches the IDE only through these callbacks. Compile clears the results, runs the
    // compiler with the document's own options and the target, and brings the panel back on
    // failure or on any entry such as a warning.
    build.SaveAll = [this] { return m_host.SaveAllDocuments(); };
    build.OnStatus = [this](const QString &s) {
        m_host.ShowStatus(s, TDebuggerHost::TStatus::Keep);
    };
    build.Compile = [this, cur, device](const QString &program) {
        m_host.ShowResultsPanel(false);
        m_results->ExtraOptions() = cur->CommandLine;
        m_results->TargetDevice() = device;
        const bool ok = icdbuild::CompileThrough(m_results->Core())(program);
        m_results->ShowEntries();
        if (!ok || !m_results->Core().Entries.empty())
            m_host.ShowResultsPanel(true);
        return ok;
    };
    bool ok = false;
    // A file not yet on disk is built only if saving all documents succeeds; otherwise ok stays
    // false.
    if (QFileInfo(cur->FileName).isFile() || m_host.SaveAllDocuments()) {
        // The wait cursor is restored straight after the build, so an early return cannot leave it
        // set.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        m_host.ClearLineMarks();
        ok = build.BuildForDebug(QFileInfo(cur->FileName).absoluteFilePath(), device);
        QApplication::restoreOverrideCursor();
    }
    // The build puts the user's text back into the file: not a change made elsewhere.
    m_host.DocumentsRewritten();
    m_results->ICDBuild() = false;
    m_session.SetBuilding(false);
    // A non-zero error code gets its own dialog with a Ready status. Code zero keeps the status
    // text the build left and marks it as failed.
    if (!ok) {
        if (build.ErrorCode() != 0) {
            m_host.ShowStatus(QStringLiteral("Ready"), TDebuggerHost::TStatus::Ready);
            ShowICDError(&m_window, build.ErrorCode());
        } else {
            m_host.ShowStatus(m_host.ShownStatus(), TDebuggerHost::TStatus::Failed);
        }
        return;
    }
    m_host.ShowStatus(m_host.ShownStatus(), TDebuggerHost::TStatus::Ready);
    // Only the Compile and Program command hands the built hex file on to the programmer.
    if (program)
        m_host.RunProgrammer(m_results->HexFile(), device);
}

void TDebuggerBridge::ICDRunClick(bool on) {
    if (!m_actions.Action(TCommand::Run)->isEnabled())
        return SetChecked(m_actions.Action(TCommand::Run), m_icd->IsConnected());
    if (ICDAsmRefused())
        return SetChecked(m_actions.Action(TCommand::Run), false);
    const QString shown = m_actions.DebugPortBox()->currentText();
    // TDebugSession decides from the click, the usability of the port and the connection. Only
    // Start carries on to open a session.
    switch (m_session.RunCommand(
        on, TDebugSession::PortUsable(shown, m_actions.DebugPortBox()->isEnabled()),
        m_icd->IsConnected())) {
    case TDebugSession::TRun::Refuse:
        SetChecked(m_actions.Action(TCommand::Run), false);
        SetChecked(m_actions.Action(TCommand::Pause), false);
        return;
    case TDebugSession::TRun::Disconnect:
        m_icd->Disconnect();
        return;
    case TDebugSession::TRun::Running:
        return SetChecked(m_actions.Action(TCommand::Run), true);
    case TDebugSession::TRun::Start:
        break;
    }
    TFileItem *cur = m_host.ShownDocument();
    // An unsaved or not-yet-written document must be saved first; if saving fails, Run is
    // unchecked and nothing connects.
    if (!cur ||
        ((m_host.ShownModified() || !QFileInfo(cur->FileName).isFile()) && !m_host.SaveShown()))
        return SetChecked(m_actions.Action(TCommand::Run), false);
    m_host.ShowResultsPanel(false);
    m_host.ShowStatus(QStringLiteral("Connecting, please wait..."), TDebuggerHost::TStatus::Busy);
    // The debugger is pointed at the shown port first; the simulator branch then replaces it with
    // the simulator's terminal.
    m_icd->SetPort(shown);
    const QString source = QFileInfo(cur->FileName).absoluteFilePath();
    // The simulator runs the current debug build; without one the connection
    // below reports that a build is needed.
    if (shown == TICDSimulator::EntryName && TDebugSession::DebugBuildExists(source)) {
        QString error;
        const QString pty = m_simulator->Start(source, m_target->currentText(), error);
        // An empty terminal name means the simulator did not start, and error holds the reason.
        if (pty.isEmpty()) {
            SetChecked(m_actions.Action(TCommand::Run), false);
            m_host.ShowStatus(QStringLiteral("Ready"), TDebuggerHost::TStatus::Ready);
            MessageDlg(&m_window, QStringLiteral("Simulator"), error, TMsgKind::Error, mbOK);
            return;
        }
        m_icd->SetPort(pty);
    }
    m_session.Started();
    // The session starts with the Animate and Pause checks as the toolbar shows them.
    m_icd->SetAnimate(m_actions.Action(TCommand::Animate)->isChecked());
    m_icd->SetPaused(m_actions.Action(TCommand::Pause)->isChecked());
    m_compilerOptions.LocateCompiler();
    // The compiler folder is passed with a leading semicolon only when the compiler was found, and
    // as an empty string otherwise.
    const QString folder = m_compilerOptions.CompilerExists()
                               ? QStringLiteral(";") + m_compilerOptions.Path
                               : QString();
    const int code = m_icd->Connect(source, m_target->currentText(), folder);
    // Any non-zero code undoes the start: the simulator stops, Run is unchecked, and the error
    // dialog follows.
    if (code != 0) {
        StopSimulator();
        SetChecked(m_actions.Action(TCommand::Run), false);
        m_host.ShowStatus(QStringLiteral("Ready"), TDebuggerHost::TStatus::Ready);
        OnICDError(code);
    }
}

void TDebuggerBridge::ICDStopClick() {
    if (m_actions.Action(TCommand::Stop)->isEnabled())
        m_icd->Disconnect();
}

void TDebuggerBridge::ICDPauseClick(bool on) {
    if (!m_actions.Action(TCommand::Pause)->isEnabled())
        return;
    // A pause click during a build unchecks both Run and Pause and changes nothing else.
    if (m_session.Building()) {
        SetChecked(m_actions.Action(TCommand::Run), false);
        SetChecked(m_actions.Action(TCommand::Pause), false);
        return;
    }
    m_icd->SetPaused(on);
    // When the paused line is in the shown document, the editor jumps to it.
    if (m_icd->IsConnected() && m_icd->CurrentLine() > 0) {
        const TFileItem *cur = m_host.ShownDocument();
        if (cur && SameFile(cur->FileName, m_icd->CurrentFile()))
            m_host.GotoShownLine(m_icd->CurrentLine());
    }
    // Pausing clears any breakpoint stop, so the gutter shows the plain current-line arrow.
    if (on)
        m_session.ClearStop();
    RefreshICDMarks();
}

void TDebuggerBridge::ICDStepClick() {
    if (m_actions.Action(TCommand::Step)->isEnabled() && m_icd->IsConnected())
        m_icd->Step();
}

void TDebuggerBridge::ICDAnimateClick(bool on) {
    if (!m_actions.Action(TCommand::Animate)->isEnabled())
        return SetChecked(m_actions.Action(TCommand::Animate), m_icd->IsAnimating());
    m_icd->SetAnimate(on);
    // Turning animation on during a session brings up the file and line where the program is.
    if (on && m_icd->IsConnected() && m_icd->CurrentLine() > 0)
        m_host.ShowFileLine(m_icd->CurrentFile(), m_icd->CurrentLine());
    RefreshICDMarks();
}

void TDebuggerBridge::ToggleBreakpoint(int line, bool allowAdd) {
    const TFileItem *cur = m_host.ShownDocument();
    if (!cur || line <= 0)
        return;
    const QString file = QFileInfo(cur->FileName).absoluteFilePath();
    // Remove reports whether a breakpoint was there. Only when none was, and adding is allowed, is
    // one added. A live session then revalidates the list, so the new mark shows as valid or
    // invalid.
    if (!m_icd->Breakpoints().Remove(file, line) && allowAdd) {
        m_icd->Breakpoints().Add(file, line);
        if (m_icd->IsConnected())
            m_icd->RevalidateBreakpoints();
    }
    RefreshICDMarks();
}

void TDebuggerBridge::ICDBreakpointClick() {
    int line = 0, index = 0;
    // getCursorPosition gives a 0-based line, converted to 1-based.
    m_editor->getCursorPosition(&line, &index);
    ToggleBreakpoint(line + 1, true);
}

void TDebuggerBridge::BreakpointPropertiesClick(int line) {
    const TFileItem *cur = m_host.ShownDocument();
    if (!cur)
        return;
    TBreakpointItem *item =
        m_icd->Breakpoints().Find(QFileInfo(cur->FileName).absoluteFilePath(), line);
    // The dialog opens only over an existing breakpoint of the shown document.
    if (!item)
        return;
    TFormBreakProp dlg(*item, &m_window);
    dlg.exec();
}

bool TDebuggerBridge::HasBreakpoint(const QString &file, int line) const {
    return m_icd->Breakpoints().Find(file, line) != nullptr;
}

QList<int> TDebuggerBridge::ICDMarkedLines(int which) const {
    static const int marks[] = {kMarkICDLine, kMarkBPValid, kMarkBPInvalid, kMarkICDCurrent,
                                kMarkICDStop};
    QList<int> lines;
    // which indexes marks; any value outside 0..4 gives an empty list.
    if (which < 0 || which > 4)
        return lines;
    int l = m_editor->markerFindNext(0, 1u << marks[which]);
    while (l >= 0) {
        lines << l + 1;
        l = m_editor->markerFindNext(l + 1, 1u << marks[which]);
    }
    return lines;
}

void TDebuggerBridge::RefreshICDMarks(const TFileItem *shown) {
    // All five debugger markers and both indicators over the whole text are cleared first, so the
    // repaint starts from nothing and the window's own marks stay.
    for (int m : {kMarkICDLine, kMarkBPValid, kMarkBPInvalid, kMarkICDCurrent, kMarkICDStop})
        m_editor->markerDeleteAll(m);
    const unsigned long length =
        (unsigned long)m_editor->SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
    for (int ind : {kIndicICDWhite, kIndicICDGrey}) {
        m_editor->SendScintilla(QsciScintillaBase::SCI_SETINDICATORCURRENT, ind);
        m_editor->SendScintilla(QsciScintillaBase::SCI_INDICATORCLEARRANGE, 0UL, long(length));
    }
    // No document means the editor is left cleared.
    const TFileItem *cur = shown ? shown : m_host.ShownDocument();
    if (!cur)
        return;
    const QString file = QFileInfo(cur->FileName).absoluteFilePath();
    const int lines = m_editor->lines();
    auto paint = [&](int line, int mark, int indic) {
        if (line <= 0 || line > lines)
            return;
        m_editor->markerAdd(line - 1, mark);
        const long from = m_editor->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE,
                                                  (unsigned long)(line - 1));
        const long to = m_editor->SendScintilla(QsciScintillaBase::SCI_GETLINEENDPOSITION,
                                                (unsigned long)(line - 1));
        m_editor->SendScintilla(QsciScintillaBase::SCI_SETINDICATORCURRENT, indic);
        m_editor->SendScintilla(QsciScintillaBase::SCI_INDICATORFILLRANGE, (unsigned long)from,
                                to - from);
    };
    // The current line is painted only when a live session's line lies in this file and the
    // session rules say the line is followed.
    const bool here =
        m_icd->IsConnected() && m_icd->CurrentLine() > 0 && SameFile(m_icd->CurrentFile(), file);
    const bool follow = TDebugSession::ShowsCurrentLine(m_icd->IsAnimating(), m_icd->IsPaused());
    if (here && follow)
        paint(m_icd->CurrentLine(), kMarkICDLine, kIndicICDWhite);
    // Breakpoints are painted after the current line, and the marker numbers decide which
    // background shows on a shared line.
    m_icd->Breakpoints().ForEach([&](TBreakpointItem &b) {
        if (SameFile(b.file, file))
            paint(b.line, b.valid ? kMarkBPValid : kMarkBPInvalid,
                  b.valid ? kIndicICDWhite : kIndicICDGrey);
    });
    if (here && follow) {
        const int line = m_icd->CurrentLine();
        // TDebugSession picks the stop triangle or the plain arrow for the gutter image of the
        // current line.
        const bool stop = m_session.StopImageAt(line, m_icd->IsPaused(),
                                                m_icd->Breakpoints().Find(file, line) != nullptr);
        m_editor->markerAdd(line - 1, stop ? kMarkICDStop : kMarkICDCurrent);
    }
}

void TDebuggerBridge::OnICDOnline() {
    // Each session starts with an empty serial output.
    m_serialOut->Clear();
    SetChecked(m_actions.Action(TCommand::Run), true);
    m_host.ShowStatus(QStringLiteral("ICD online..."), TDebuggerHost::TStatus::Ready);
    ShowICDPanel(true);
    // A selection left from editing is collapsed, as during a session.
    if (m_editor->hasSelectedText()) {
        const long pos = m_editor->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS);
        m_editor->SendScintilla(QsciScintillaBase::SCI_SETEMPTYSELECTION, (unsigned long)pos);
    }
    RefreshICDMarks();
}

void TDebuggerBridge::OnICDStopped() {
    // The simulator stops with the session, and the breakpoint stop and any hover hint go with it.
    StopSimulator();
    m_session.ClearStop();
    QToolTip::hideText();
    SetChecked(m_actions.Action(TCommand::Run), false);
    // A pause (a breakpoint's or the user's) belongs to the session that ended:
    // the next Run starts the program running.
    SetChecked(m_actions.Action(TCommand::Pause), false);
    m_icd->SetPaused(false);
    ShowICDSerialOut(false);
    // The serial-in window is hidden and reset so the next session starts fresh.
    m_serialIn->hide();
    m_serialIn->Reset();
    RefreshICDMarks();
    m_host.ShowStatus(QStringLiteral("Ready"), TDebuggerHost::TStatus::Ready);
}

void TDebuggerBridge::StopSimulator() {
    // Starting the simulator pointed the debugger at its terminal. When PortBackToSimulator
    // agrees, the debugger's port returns to the simulator entry so the next Run finds it.
    m_simulator->Stop();
    if (TDebugSession::PortBackToSimulator(m_actions.DebugPortBox()->currentText(),
                                           TICDSimulator::EntryName, m_icd->IsConnected()))
        m_icd->SetPort(TICDSimulator::EntryName);
}

void TDebuggerBridge::OnICDError(int code) {
    // TakeError can turn down a code, and then no dialog is shown.
    if (!m_session.TakeError(code))
        return;
    // A port this user may not open: the status bar says how to get access.
    bool permission = false;
    const QString problem = PortAccessProblem(m_icd->PortName(), &permission);
    // A permission problem on the port also goes to the status bar, since the dialog alone does
    // not say how to get access.
    if (permission)
        m_host.ShowStatus(problem, TDebuggerHost::TStatus::Failed);
    const icdview::TICDDlgResult r = ShowICDError(&m_window, code);
    // The dialog's Yes runs a debug build; No runs the build and then the programmer.
    if (r == icdview::TICDDlgResult::Yes)
        ICDCompileClick(false);
    else if (r == icdview::TICDDlgResult::No)
        ICDCompileClick(true);
}

void TDebuggerBridge::OnICDPosition(int line, const QString &file) {
    // Positions are ignored unless the session rules say the current line is followed.
    if (!TDebugSession::ShowsCurrentLine(m_icd->IsAnimating(), m_icd->IsPaused()))
        return;
    m_host.ShowFileLine(file, line);
    RefreshICDMarks();
}

void TDebuggerBridge::OnICDBreakpointStop(int line, const QString &file) {
    // A breakpoint stop forces Pause and Animate on, so the stopped line is shown and followed
    // from here.
    SetChecked(m_actions.Action(TCommand::Pause), true);
    SetChecked(m_actions.Action(TCommand::Animate), true);
    m_icd->SetPaused(true);
    if (!m_icd->IsAnimating())
        m_icd->SetAnimate(true);
    m_host.ShowFileLine(file, line);
    // The session records the stop line, which later chooses the stop image in RefreshICDMarks.
    m_session.BreakpointStop(line);
    RefreshICDMarks();
}

void TDebuggerBridge::ShowICDPanel(bool show) {
    if (show && m_icdDock->isHidden()) {
        m_icdDock->show();
        // The explorer gets its width only when it appears, so a width the user set while it was
        // shown is kept.
        m_window.resizeDocks({m_icdDock}, {364}, Qt::Horizontal);
    } else if (!show) {
        m_icdDock->hide();
    }
    // Focus goes back to the editor whichever way the panel changed.
    m_editor->setFocus();
}

void TDebuggerBridge::ShowICDSerialOut(bool show) {
    if (show && m_serialOutDock->isHidden()) {
        m_serialOutDock->show();
        m_window.resizeDocks({m_serialOutDock}, {84}, Qt::Vertical);
        // The caret is scrolled back into view after the output dock takes space from the editor.
        m_editor->ensureCursorVisible();
    } else if (!show) {
        m_serialOutDock->hide();
    }
    m_editor->setFocus();
}

void TDebuggerBridge::HidePanels() {
    m_icdDock->hide();
    m_serialOutDock->hide();
}

void TDebuggerBridge::LimitPanels() {
    // Minimum sizes keep each dock from being dragged down to nothing.
    m_icdDock->setMinimumWidth(36);
    m_serialOutDock->setMinimumHeight(37);
}

void TDebuggerBridge::SetTabHeight(int height) {
    m_icd->SetTabHeight(height);
}

void TDebuggerBridge::SetGreyIcons(bool grey) {
    // m_serialIn is null once its window is gone.
    if (m_serialIn)
        m_serialIn->SetGreyIcons(grey);
}

QToolBar *TDebuggerBridge::ICDToolbar() const {
    return m_actions.Bar(TToolbar::ICD);
}

QComboBox *TDebuggerBridge::ICDPortCombo() const {
    return m_actions.DebugPortBox();
}

} // namespace quillpad
