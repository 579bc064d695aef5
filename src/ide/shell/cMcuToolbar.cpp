/*
 * Connects the MCU toolbar's device box, port box and command line to callbacks, and chooses the
 * compiler that builds. A port chosen from the list or typed with Enter goes through ChoosePort,
 * which checks it with TPortChoice, tells the debugger and refills the box from TPortChoice, which
 * holds the current port. ChooseCompiler falls back to velc beside the application and remembers
 * the configured folder and file, so SaveCompilerSettings stores those rather than velc. The
 * debugger is optional and each use checks for null.
 */
#include "cMcuToolbar.h"

#include "cCompilerOptions.h"
#include "cDebuggerBridge.h"
#include "cDocuments.h"
#include "cEventHook.h"
#include "cExplorerSchedule.h"
#include "cMainActions.h"
#include "cPortChoice.h"
#include "cSerialDevice.h"
#include "cStartupFiles.h"
#include "cStatusPanel.h"

#include <QComboBox>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QToolBar>

namespace quillpad {

// Parented to the MCU toolbar; the three boxes belong to the actions' toolbar and are not owned
// here.
TMcuToolbar::TMcuToolbar(TMainActions &actions, TCompilerOptions &compilerOptions,
                         TPortChoice &ports, TExplorerSchedule &schedule,
                         const QString &applicationFolder)
    : QObject(actions.Bar(TToolbar::MCU)), m_compilerOptions(compilerOptions), m_ports(ports),
      m_schedule(schedule), m_applicationFolder(applicationFolder),
      m_deviceBox(actions.TargetBox()), m_portBox(actions.PortBox()),
      m_commandLine(actions.CommandLine()) {
    // activated fires only on a user's choice, so SelectDevice's own index changes never call
    // DeviceActivated.
    connect(m_deviceBox, &QComboBox::activated, this, [this](int) {
        if (DeviceActivated)
            DeviceActivated();
    });
    connect(m_portBox, &QComboBox::activated, this,
            [this](int) { ChoosePort(m_portBox->currentText()); });
    // The port box must be editable for lineEdit to exist; Enter there chooses the typed text.
    connect(m_portBox->lineEdit(), &QLineEdit::returnPressed, this,
            [this] { ChoosePort(m_portBox->currentText()); });
    HookEvents(m_commandLine, [this](QObject *, QEvent *event) {
        // Non-key events get key 0 and pass through. Return and Enter are consumed, so the line
        // edit never sees them.
        const int key =
            event->type() == QEvent::KeyPress ? static_cast<QKeyEvent *>(event)->key() : 0;
        if (key != Qt::Key_Return && key != Qt::Key_Enter)
            return false;
        if (CommandLineEntered)
            CommandLineEntered();
        return true;
    });
    // The command line box takes the toolbar's width right of where it starts.
    QToolBar *bar = actions.Bar(TToolbar::MCU);
    HookEvents(bar, [this, bar](QObject *, QEvent *event) {
        if (event->type() == QEvent::Resize) {
            // The left edge is taken at the first resize and kept. Example: left 300 and bar 800
            // give width 495; bar 320 gives max(40, 15) = 40.
            if (m_commandLineLeft < 0)
                m_commandLineLeft = m_commandLine->geometry().left();
            m_commandLine->setFixedWidth(std::max(40, bar->width() - m_commandLineLeft - 5));
        }
        return false;
    });
}

// --- The compiler ---------------------------------------------------------------------------

void TMcuToolbar::ChooseCompiler() {
    m_compilerOptions.LoadSettings();
    m_compilerOptions.LocateCompiler();
    // When a compiler is found, nothing else changes and the fallback flag stays false.
    if (m_compilerOptions.CompilerExists())
        return;
    // No outside compiler configured or found: the suite's own compiler velc,
    // shipped beside the IDE, builds the programs.
    const QString own = m_applicationFolder + QStringLiteral("/velc");
    // velc is taken only when the file <application folder>/velc/velc exists; otherwise the
    // options keep the compiler that was not found.
    if (QFileInfo(own + QStringLiteral("/velc")).isFile()) {
        m_configuredCompiler = {m_compilerOptions.Path, m_compilerOptions.Filename};
        m_standInFallback = true;
        m_compilerOptions.Path = own;
        m_compilerOptions.Filename = QStringLiteral("velc");
    }
}

void TMcuToolbar::SaveCompilerSettings(const std::function<void()> &save) {
    // The configured pair is put back only when velc was taken by the fallback and the options
    // still report IsStandIn; a compiler chosen since then is stored as it is.
    const bool restore = m_standInFallback && m_compilerOptions.IsStandIn();
    const std::pair<QString, QString> inUse{m_compilerOptions.Path, m_compilerOptions.Filename};
    if (restore) {
        m_compilerOptions.Path = m_configuredCompiler.first;
        m_compilerOptions.Filename = m_configuredCompiler.second;
    }
    // save sees the configured compiler; afterwards the pair in use is restored, so this session
    // keeps building with velc.
    save();
    if (restore) {
        m_compilerOptions.Path = inUse.first;
        m_compilerOptions.Filename = inUse.second;
    }
}

// --- The target processor ---------------------------------------------------------------------

QString TMcuToolbar::Device() const {
    return m_deviceBox->currentText();
}

QStringList TMcuToolbar::Devices() const {
    QStringList out;
    for (int i = 0; i < m_deviceBox->count(); ++i)
        out << m_deviceBox->itemText(i);
    return out;
}

void TMcuToolbar::LoadDevices() {
    QStringList list;
    m_compilerOptions.LoadDeviceList(list);
    m_deviceBox->clear();
    for (const QString &d : list)
        m_deviceBox->addItem(d.trimmed());
    // An empty name selects the default processor; the device scan is requested after the
    // selection is made.
    SelectDevice(QString());
    m_schedule.RequestDeviceScan();
}

void TMcuToolbar::SelectDevice(const QString &name) {
    QComboBox *box = m_deviceBox;
    const auto select = [box](const QString &n) {
        for (int i = 0; i < box->count(); ++i)
            if (SameFile(box->itemText(i), n)) {
                box->setCurrentIndex(i);
                return true;
            }
        return false;
    };
    const QString n = name.trimmed();
    // The || stops at the first match: default.ini's target, then 16F628A. Names are compared with
    // SameFile.
    const bool found = n.isEmpty() ? select(ReadDefaultTarget(m_applicationFolder)) ||
                                         select(QStringLiteral("16F628A"))
                                   : select(n);
    // An unmatched name falls back to the first entry; an empty box keeps no selection.
    if (!found && box->count() > 0)
        box->setCurrentIndex(0);
    // The debugger is told after every selection, the fallback included.
    if (m_debugger)
        m_debugger->UpdateICDEnabled();
}

// --- The port ---------------------------------------------------------------------------------

void TMcuToolbar::RefreshPorts() {
    QStringList ports;
    velmar::GetSerialPorts(ports);
    m_ports.SetSystemPorts(ports);
    // The debugger's port fills in only while no port is chosen, and only when it has a port
    // name's form.
    if (m_ports.Current().isEmpty() && m_debugger &&
        TPortChoice::IsPortName(m_debugger->PortName()))
        m_ports.SetCurrent(m_debugger->PortName());
    ShowPorts();
}

void TMcuToolbar::ShowPorts() {
    // The blocker stops the box from sending any signal while it is cleared and refilled.
    const QSignalBlocker block(m_portBox);
    m_portBox->clear();
    m_portBox->addItems(m_ports.Ports());
    // Ports() lists a non-empty current port, so it is found. MatchFixedString ignores case. An
    // empty current port gives index -1, and the edit text is then cleared too.
    m_portBox->setCurrentIndex(m_portBox->findText(m_ports.Current(), Qt::MatchFixedString));
    if (m_ports.Current().isEmpty())
        m_portBox->setEditText(QString());
}

bool TMcuToolbar::ChoosePort(const QString &text) {
    QString message;
    if (m_ports.Choose(text, message) != TPortChoice::TResult::Chosen) {
        // The typed text stays in the box to be corrected.
        Status(message, TStatusPanel::siFailed);
        return false;
    }
    // The debugger learns the new port before the list is read again.
    if (m_debugger)
        m_debugger->ProgrammerPortChosen(m_ports.Current());
    RefreshPorts();
    // A port chosen despite an access problem shows that problem with the failure icon; otherwise
    // the status shows "Port " and the name, with icon -1.
    Status(message.isEmpty() ? QStringLiteral("Port ") + m_ports.Current() : message,
           message.isEmpty() ? -1 : TStatusPanel::siFailed);
    return true;
}

bool TMcuToolbar::TakeTypedPort() {
    const QString typed = m_portBox->currentText().trimmed();
    // The exact comparison skips a check when the text is unchanged. "com3" against a current
    // "COM3" still goes through ChoosePort, which normalises it.
    return typed == m_ports.Current() || ChoosePort(typed);
}

QString TMcuToolbar::Port() const {
    return m_ports.Current();
}

void TMcuToolbar::ShowPort(const QString &port) {
    m_ports.SetCurrent(port);
    ShowPorts();
}

// --- The command line -------------------------------------------------------------------------

void TMcuToolbar::ShowCommandLine(const QString &text) {
    m_commandLine->setText(text);
    // The cursor moves to the end with no selection, so typing appends to the command.
    m_commandLine->setCursorPosition(int(text.size()));
    m_commandLine->deselect();
}

} // namespace quillpad
