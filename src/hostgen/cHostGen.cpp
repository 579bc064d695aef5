/*
 * Reads the device settings from generate.ini in the temporary folder, checks the numbers, binds
 * them into the Visual Basic 6 templates and writes the files into
 * <Path>/<ProgramName>/<TargetFolder>. GenerateHostProject runs ReadHostSettings, the template
 * binding, MakeHostTarget and WriteHostFiles in that order. Each step stops the run at its first
 * failure after adding one line to the shared THostErrorLog, which Save writes out afterwards.
 */
#include "cHostGen.h"
#include "cFolders.h"
#include "cIniFile.h"
#include "cPaths.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

using namespace velmar;

namespace hostgen {

THostErrorLog::THostErrorLog(const QString &tempFolder)
    : m_fileName(QDir(tempFolder).filePath(QStringLiteral("host.err"))) {
    // Removing the old log here means a run that adds no line leaves no host.err behind, because
    // Save writes nothing when the list is empty.
    QFile::remove(m_fileName);
}

void THostErrorLog::Save() const {
    if (m_lines.isEmpty())
        return;
    // QSaveFile writes to a temporary file and replaces host.err only on commit, so a failed write
    // never leaves a half-written log.
    QSaveFile file(m_fileName);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(WithCrLf(m_lines.join(QLatin1Char('\n'))));
    file.commit();
}

// The text is trimmed only to find the prefix. Decimal or unparseable input is returned untrimmed:
// "0x1a" gives "&H1A&", while "$" alone or "$G1" comes back as it stands.
QString VisualBasicNumber(const QString &text) {
    const QString t = text.trimmed();
    // "$1234" is the wizard's hexadecimal form; Visual Basic would read "$" as a
    // type suffix and reject the constant.
    int hexAt = 0;
    if (t.size() > 1 && t.startsWith(QLatin1Char('$')))
        hexAt = 1;
    else if (t.size() > 2 && t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        hexAt = 2;
    if (hexAt > 0) {
        bool ok = false;
        // The parsed value is discarded; the call only checks that everything after the prefix is
        // hexadecimal.
        t.mid(hexAt).toULongLong(&ok, 16);
        if (ok)
            return QStringLiteral("&H") + t.mid(hexAt).toUpper() + QLatin1Char('&');
    }
    return text;
}

QString ReplaceFirst(const QString &text, const QString &what, const QString &with) {
    // An empty what is found at index 0, so with is then inserted at the start.
    const qsizetype at = text.indexOf(what);
    if (at < 0)
        return text;
    QString out = text;
    out.replace(at, what.size(), with);
    return out;
}

QByteArray WithCrLf(const QString &text) {
    QString t = text;
    // CR LF pairs are folded to LF first, so text already in Windows form does not gain a second
    // CR.
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    QStringList lines = t.split(QLatin1Char('\n'));
    // A trailing newline leaves an empty last piece; dropping it avoids an extra blank line. For
    // example "a\nb\n" becomes "a\r\nb\r\n", "a" becomes "a\r\n", and "" gives no bytes.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    QByteArray out;
    for (const QString &line : lines) {
        out += line.toLatin1();
        out += "\r\n";
    }
    return out;
}

bool ParseIdNumber(const QString &text, int lo, int hi, int &value) {
    const QString t = text.trimmed();
    QString digits = t;
    int base = 10;
    if (t.startsWith(QLatin1Char('$'))) {
        digits = t.mid(1);
        base = 16;
    } else if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        digits = t.mid(2);
        base = 16;
    }
    // toLongLong would accept a sign, so "-1" or "$+40" are refused here; an empty text, or a bare
    // "$" or "0x", fails too.
    if (digits.isEmpty() || digits[0] == QLatin1Char('+') || digits[0] == QLatin1Char('-'))
        return false;
    bool ok = false;
    const qlonglong v = digits.toLongLong(&ok, base);
    // value is left untouched on any failure. For example "$FF" checked against 1..64 parses to
    // 255 and is refused, while "0x40" gives 64 and passes.
    if (!ok || v < lo || v > hi)
        return false;
    value = int(v);
    return true;
}

bool ReadHostSettings(const QString &tempFolder, THostSettings &s, THostErrorLog &log) {
    const QString iniName = QDir(tempFolder).filePath(QStringLiteral("generate.ini"));
    // A missing key later reads as empty text and fails as an invalid number or Name.
    if (!QFileInfo(iniName).isFile()) {
        log.Add(QStringLiteral("Unable to read initialisation file"));
        return false;
    }
    TIniFile ini(iniName);
    auto read = [&ini](const char *section, const char *key) {
        return ini.ReadString(QLatin1String(section), QLatin1String(key), QString());
    };
    s.ProgramName = read("PROJECT", "Name");
    // The name becomes file names and the executable name; a name of only blanks turns empty and
    // is refused below.
    s.ProgramName.remove(QLatin1Char(' '));
    s.Path = read("PROJECT", "Path");
    // The host generator writes into the HOST target folder, not the device's.
    s.TargetFolder = read("HOST", "TargetFolder");
    s.VendorID = read("DEVICE", "VendorID");
    s.ProductID = read("DEVICE", "ProductID");
    s.BufferInput = read("DEVICE", "BufferInput");
    s.BufferOutput = read("DEVICE", "BufferOutput");
    // These go into program code: a value that is no number would make a
    // project that does not build, so nothing is written.
    const struct {
        const char *key;
        const QString *text;
        int lo, hi;
        int *value;
    } numbers[] = {
        {"VendorID", &s.VendorID, 0, 65535, &s.VendorValue},
        {"ProductID", &s.ProductID, 0, 65535, &s.ProductValue},
        {"BufferInput", &s.BufferInput, 1, 64, &s.BufferInputValue},
        {"BufferOutput", &s.BufferOutput, 1, 64, &s.BufferOutputValue},
    };
    for (const auto &n : numbers) {
        if (!ParseIdNumber(*n.text, n.lo, n.hi, *n.value)) {
            log.Add(QStringLiteral("Invalid value for ") + QLatin1String(n.key));
            return false;
        }
    }
    // Name is checked after the numbers, so when both are wrong only the number is reported.
    if (s.ProgramName.isEmpty()) {
        log.Add(QStringLiteral("Invalid value for Name"));
        return false;
    }
    return true;
}

QString MakeHostTarget(const THostSettings &s, THostErrorLog &log) {
    if (s.Path.isEmpty() || !QFileInfo(s.Path).isDir()) {
        log.Add(QStringLiteral("Unable to locate project folder"));
        return QString();
    }
    const QString projectFolder = QDir(s.Path).filePath(s.ProgramName);
    // QDir::mkdir creates only the last level and its result is not checked here. If the project
    // folder cannot be made, the target mkdir fails as well, and the test below logs it.
    if (!QFileInfo(projectFolder).isDir())
        QDir().mkdir(projectFolder);
    const QString target = QDir(projectFolder).filePath(s.TargetFolder);
    if (!QFileInfo(target).isDir())
        QDir().mkdir(target);
    if (!QFileInfo(target).isDir()) {
        log.Add(QStringLiteral("Unable to create target folder"));
        return QString();
    }
    return target;
}

bool WriteHostFiles(const QString &target, const QList<THostFile> &files, THostErrorLog &log) {
    const QDir out(target);
    // Files are written in list order and the loop stops at the first failure; files written
    // before it stay on disk.
    for (const THostFile &f : files) {
        // A file that did not arrive must not pass for a generated project.
        QSaveFile file(out.filePath(f.Name));
        const QByteArray data = f.CrLf ? WithCrLf(f.Text) : f.Text.toUtf8();
        // A short write or a failed commit both count as failure. Without a commit QSaveFile
        // discards its temporary file, so an earlier file of that name stays as it was.
        if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit()) {
            log.Add(QStringLiteral("Unable to write file ") + f.Name);
            return false;
        }
    }
    return true;
}

bool GenerateHostProject(const QString &tempFolder, THostErrorLog &log) {
    THostSettings s;
    // Settings are read and checked before any folder is made, so a bad generate.ini creates no
    // folder.
    if (!ReadHostSettings(tempFolder, s, log))
        return false;
    QString project = QString::fromLatin1(THostTemplates::ProjectFile());
    // Each placeholder occurs once in its template, so replacing the first occurrence binds it
    // completely.
    project = ReplaceFirst(project, QStringLiteral("$PROGRAM_NAME$"), s.ProgramName);
    QString form = QString::fromLatin1(THostTemplates::MainForm());
    form = ReplaceFirst(form, QStringLiteral("$BUFFER_IN_SIZE$"), VisualBasicNumber(s.BufferInput));
    form =
        ReplaceFirst(form, QStringLiteral("$BUFFER_OUT_SIZE$"), VisualBasicNumber(s.BufferOutput));
    form = ReplaceFirst(form, QStringLiteral("$VENDOR_ID$"), VisualBasicNumber(s.VendorID));
    form = ReplaceFirst(form, QStringLiteral("$PRODUCT_ID$"), VisualBasicNumber(s.ProductID));

    const QString target = MakeHostTarget(s, log);
    if (target.isEmpty())
        return false;
    // These names must match what the templates refer to: the project file lists FormMain.frm and
    // vxHIDInterface.bas, and the .vbp and .vbw are named after the program.
    return WriteHostFiles(target,
                          {
                              {QStringLiteral("vxHIDInterface.bas"),
                               QString::fromLatin1(THostTemplates::InterfaceModule()), true},
                              {s.ProgramName + QStringLiteral(".vbp"), project, true},
                              {s.ProgramName + QStringLiteral(".vbw"),
                               QString::fromLatin1(THostTemplates::WorkspaceFile()), true},
                              {QStringLiteral("FormMain.frm"), form, true},
                          },
                          log);
}

} // namespace hostgen
