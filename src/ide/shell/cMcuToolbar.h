#pragma once
// TMcuToolbar: the MCU toolbar's boxes (the target processor, the port of the
// programmer and the debugger, the compiler's command line) and the choice of
// the compiler that builds: the suite's own velc stands in when no outside
// compiler is configured or found.
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <utility>

class QComboBox;
class QLineEdit;

namespace quillpad {

class TCompilerOptions;
class TDebuggerBridge;
class TExplorerSchedule;
class TMainActions;
class TPortChoice;

class TMcuToolbar : public QObject {
    Q_OBJECT
public:
    // The boxes are the actions' MCU toolbar's; the schedule is asked for a
    // processor scan when the device list changes.
    TMcuToolbar(TMainActions &actions, TCompilerOptions &compilerOptions, TPortChoice &ports,
                TExplorerSchedule &schedule, const QString &applicationFolder);
    // The debugger follows the processor and shares the port (none before it exists).
    void SetDebugger(TDebuggerBridge *debugger) { m_debugger = debugger; }

    // --- The compiler ---
    // Reads the compiler settings and locates the compiler, or takes velc.
    void ChooseCompiler();
    // Stores the compiler settings through save; a stand-in taken only
    // because no compiler was found is not stored as the user's choice.
    void SaveCompilerSettings(const std::function<void()> &save);

    // --- The target processor ---
    QComboBox *DeviceBox() const { return m_deviceBox; }
    QString Device() const;
    QStringList Devices() const;
    // Fills the box from the compiler's device list and selects the default.
    void LoadDevices();
    // Selects a processor by name; "" selects the default of default.ini, else
    // 16F628A; one not listed selects the first.
    void SelectDevice(const QString &name);

    // --- The port ---
    QComboBox *PortBox() const { return m_portBox; }
    // Lists the system's ports again; until one is chosen, the programmer's
    // port is the debugger's.
    void RefreshPorts();
    // The port chosen or typed; false with the reason in the status bar when
    // it is no usable port.
    bool ChoosePort(const QString &text);
    // A port typed without Enter counts as chosen.
    bool TakeTypedPort();
    QString Port() const;
    // The debugger chose a port: the box shows it.
    void ShowPort(const QString &port);

    // --- The command line ---
    QLineEdit *CommandLine() const { return m_commandLine; }
    void ShowCommandLine(const QString &text);

    std::function<void(const QString &text, int icon)> OnStatus;
    std::function<void()> DeviceActivated;    // the user chose a processor
    std::function<void()> CommandLineEntered; // Enter in the command line box

private:
    void ShowPorts();
    void Status(const QString &text, int icon) {
        if (OnStatus)
            OnStatus(text, icon);
    }

    TCompilerOptions &m_compilerOptions;
    TPortChoice &m_ports;
    TExplorerSchedule &m_schedule;
    QString m_applicationFolder;
    TDebuggerBridge *m_debugger = nullptr;
    QComboBox *m_deviceBox;
    QComboBox *m_portBox;
    QLineEdit *m_commandLine;
    int m_commandLineLeft = -1;                       // the box's left edge in the toolbar
    bool m_standInFallback = false;                   // velc taken because no compiler was found
    std::pair<QString, QString> m_configuredCompiler; // folder and file before that
};

} // namespace quillpad
