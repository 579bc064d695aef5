#include "cCommandLine.h"

#include "cPlatform.h"

#include <QFileInfo>

namespace vxloader {

namespace {
const QString kConsole = QStringLiteral("--console");

// The window's toolkit takes these itself (a dark style sheet, another
// platform): they are no typo of ours. Those in the first list take a value,
// as the next argument or after "=".
QStringList WithoutQtOptions(const QStringList &args) {
    static const QStringList withValue = {
        QStringLiteral("style"),           QStringLiteral("stylesheet"),
        QStringLiteral("platform"),        QStringLiteral("platformpluginpath"),
        QStringLiteral("platformtheme"),   QStringLiteral("plugin"),
        QStringLiteral("display"),         QStringLiteral("geometry"),
        QStringLiteral("qwindowgeometry"), QStringLiteral("qwindowicon"),
        QStringLiteral("qwindowtitle"),    QStringLiteral("session")};
    static const QStringList alone = {QStringLiteral("reverse"), QStringLiteral("nograb"),
                                      QStringLiteral("dograb"), QStringLiteral("sync")};
    QStringList out;
    for (int i = 0; i < args.size(); ++i) {
        QString name = args[i].trimmed();
        if (!name.startsWith(QLatin1Char('-'))) {
            out << args[i];
            continue;
        }
        name.remove(0, name.startsWith(QLatin1String("--")) ? 2 : 1);
        const qsizetype eq = name.indexOf(QLatin1Char('='));
        if (withValue.contains(name.left(eq))) {
            if (eq < 0)
                ++i; // its value
            continue;
        }
        if (eq < 0 && alone.contains(name))
            continue;
        out << args[i];
    }
    return out;
}
} // namespace

TCommandLine TCommandLine::Parse(const QStringList &argsIn) {
    TCommandLine c;
    // "--console" is our own switch: taken out wherever it stands, so that the
    // remaining line follows the usual rules (the first argument is the file).
    QStringList args;
    for (const QString &a : argsIn) {
        if (a.trimmed().compare(kConsole, Qt::CaseInsensitive) == 0)
            c.console = true;
        else
            args << a;
    }
    if (!c.console)
        args = WithoutQtOptions(args);
    if (args.isEmpty())
        return c;
    c.hexFile = args.first().trimmed();
    for (int i = 1; i < args.size(); ++i) {
        const QString arg = args[i].trimmed();
        const QString low = arg.toLower();
        if (low.startsWith(QLatin1String("-com"))) {
            const QString rest = arg.mid(4).trimmed();
            bool ok = false;
            const int n = rest.toInt(&ok, 10);
            if (!velmar::kWindows && !ok && rest.startsWith(QLatin1Char('/'))) {
                // A device path names the port directly.
                c.port = -1;
                c.portName = rest;
                c.commandMode = true;
                continue;
            }
            if (ok) {
                c.port = n;
                c.portName = n > 0 ? PortNameForNumber(n) : QString();
                c.commandMode = true;
            } else {
                // Not a port (Quillpad passes "-com" with its port box's text,
                // "none" included): the saved port is used, as before.
                c.port = -1;
                c.portName.clear();
            }
        } else if (low.startsWith(QLatin1String("-d"))) {
            c.deviceText = arg.mid(2).trimmed();
        } else if (low.startsWith(QLatin1String("-i"))) {
            const QString w = low.mid(2);
            struct {
                const char *word;
                TCmdOperation op;
            } const words[] = {
                {"window", TCmdOperation::Window},   {"information", TCmdOperation::Information},
                {"program", TCmdOperation::Program}, {"erase", TCmdOperation::Erase},
                {"read", TCmdOperation::Read},       {"verify", TCmdOperation::Verify},
                {"run", TCmdOperation::Run},         {"options", TCmdOperation::Options},
            };
            bool known = false;
            for (const auto &e : words) {
                if (w == QLatin1String(e.word)) {
                    c.operation = e.op;
                    c.commandMode = true;
                    if (e.op == TCmdOperation::Window)
                        c.showWindow = true;
                    known = true;
                    break;
                }
            }
            if (!known)
                c.unknown << arg;
        } else if (low.startsWith(QLatin1String("-win"))) {
            const QString w = low.mid(4);
            if (w == QLatin1String("show")) {
                c.showWindow = true;
                c.commandMode = true;
            } else if (w == QLatin1String("hide")) {
                c.showWindow = false;
                c.commandMode = true;
            } else {
                c.unknown << arg;
            }
        } else {
            c.unknown << arg;
        }
    }
    return c;
}

QString TCommandLine::Refusal() const {
    if (!unknown.isEmpty())
        return QStringLiteral("unknown option %1").arg(unknown.first());
    // The first argument is the file whatever it looks like; one that reads as
    // a switch of ours while an operation is asked for was meant as a switch.
    const QString low = hexFile.toLower();
    const bool looksLikeSwitch =
        low.startsWith(QLatin1String("-com")) || low.startsWith(QLatin1String("-i")) ||
        low.startsWith(QLatin1String("-win")) || low.startsWith(QLatin1String("-d"));
    if (looksLikeSwitch && (commandMode || console) && !QFileInfo::exists(hexFile))
        return QStringLiteral("%1 stands where the hex file goes: the first argument is always "
                              "the hex file (\"\" when there is none)")
            .arg(hexFile);
    return {};
}

QString UsageLine() {
    return QStringLiteral("Usage: vxloader FILE.hex [options]   (vxloader --help lists them)");
}

QString PortNameForNumber(int n) {
    // COMn counts from 1, the POSIX serial devices from 0.
    return velmar::kWindows ? QStringLiteral("COM%1").arg(n)
                            : QStringLiteral("/dev/ttyS%1").arg(n - 1);
}

int PortNumberOf(const QString &name) {
    const QString t = name.trimmed();
    if (!t.startsWith(QLatin1String("COM"), Qt::CaseInsensitive))
        return -1;
    QString rest = t.mid(3);
    const int blank = rest.indexOf(QLatin1Char(' '));
    if (blank >= 0)
        rest = rest.left(blank);
    bool ok = false;
    const int n = rest.trimmed().toInt(&ok, 10);
    return ok ? n : -1;
}

bool SamePort(const QString &a, const QString &b) {
    const int na = PortNumberOf(a), nb = PortNumberOf(b);
    if (na >= 0 || nb >= 0)
        return na >= 0 && na == nb;
    const QString ta = a.trimmed(), tb = b.trimmed();
    return !ta.isEmpty() && ta == tb;
}

TPortMenu BuildPortMenu(const QStringList &ports, const QString &engineCom) {
    TPortMenu m;
    m.com = engineCom;
    if (ports.isEmpty()) {
        m.caption = QStringLiteral("none");
        m.enabled = false;
        return m;
    }
    m.entries = ports;
    m.enabled = true;
    for (int i = 0; i < ports.size(); ++i) {
        if (SamePort(ports[i], engineCom)) {
            m.selected = i;
            m.caption = ports[i] + QLatin1Char(' ');
            return m;
        }
    }
    m.selected = 0;
    m.caption = ports.first() + QLatin1Char(' ');
    m.com = ports.first();
    return m;
}

bool CommandLineNamesPort(const TCommandLine &cmd) {
    return !cmd.portName.isEmpty();
}

QString CommandLinePort(const TCommandLine &cmd, const QStringList &ports) {
    if (cmd.portName.isEmpty())
        return {};
    for (const QString &p : ports)
        if (SamePort(p, cmd.portName))
            return p;
    // Pseudo-terminals and adaptors the enumeration does not report are still
    // usable when named by their device path (POSIX only).
    if (IsDevicePath(cmd.portName))
        return cmd.portName;
    return {};
}

QString BaudCaption(bool autoDetect, int baudrate) {
    if (autoDetect)
        return QStringLiteral("Auto Detect ");
    return QString::number(baudrate) + QLatin1Char(' ');
}

} // namespace vxloader
