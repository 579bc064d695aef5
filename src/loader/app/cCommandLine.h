#pragma once
// vxloader's command line and the small rules the window and the console front
// end share: which port to use, what the port and baud buttons read.
#include "cPortCheck.h" // IsDevicePath

#include <QString>
#include <QStringList>

namespace vxloader {

enum class TCmdOperation { Window, Information, Program, Read, Verify, Run, Options, Erase };

struct TCommandLine {
    QString hexFile;    // always the first argument, trimmed
    int port = -1;      // "-com" with a number; -1 = not given or not a number
    QString portName;   // "-com" with a device path (POSIX), or "COMn" for a number
    QString deviceText; // "-d": kept, used by nothing (the chip identifies itself)
    TCmdOperation operation = TCmdOperation::Program;
    bool showWindow = false;
    bool commandMode = false;
    bool console = false; // "--console", anywhere on the line
    // Arguments after the file that are no option of ours: an unknown switch,
    // an unknown "-i" or "-win" word. Any of them refuses the whole line (see
    // Refusal).
    QStringList unknown;

    // args without the program name.
    static TCommandLine Parse(const QStringList &args);
    // Why this line must not run, or empty. Said before any port is opened:
    // a typo must never start an operation other than the one meant.
    QString Refusal() const;
};

// The one-line reminder printed under a refusal.
QString UsageLine();

// The port name a COM number stands for on this platform: "COMn" on Windows,
// the n-th standard serial device (/dev/ttyS<n-1>, COM1 = ttyS0) elsewhere.
QString PortNameForNumber(int n);
// The number in a port name "COMn" (text after "COM" up to the next blank,
// trimmed); -1 when it cannot be read.
int PortNumberOf(const QString &name);

// The port drop-down: entries in list order, the selected one, the button's
// caption, and the port the engine must use afterwards.
struct TPortMenu {
    QStringList entries;
    int selected = -1;
    QString caption; // "none" when there are no ports
    bool enabled = false;
    QString com; // the engine's port after the build
};
TPortMenu BuildPortMenu(const QStringList &ports, const QString &engineCom);
// Two port names are the same port (COM numbers compare by number, paths by text).
bool SamePort(const QString &a, const QString &b);

// The port from "-com" when it can be used: listed, or (POSIX) a device path
// that exists. Empty when "-com" was not given or names no usable port.
QString CommandLinePort(const TCommandLine &cmd, const QStringList &ports);
// True when "-com" was given at all (valid number above 0 or a path).
bool CommandLineNamesPort(const TCommandLine &cmd);

// The baud button's caption: "Auto Detect " with AutoDetect on, else the rate
// and one blank.
QString BaudCaption(bool autoDetect, int baudrate);

} // namespace vxloader
