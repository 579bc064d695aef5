#include "cHostGen.h"
#include "cFolders.h"
#include "cIniFile.h"
#include "cPaths.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

THostErrorLog::THostErrorLog(const QString &tempFolder)
    : m_fileName(QDir(tempFolder).filePath(QStringLiteral("host.err"))) {
    QFile::remove(m_fileName);
}

void THostErrorLog::Save() const {
    if (m_lines.isEmpty())
        return;
    QSaveFile file(m_fileName);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(WithCrLf(m_lines.join(QLatin1Char('\n'))));
    file.commit();
}

QString VisualBasicNumber(const QString &text) {
    const QString t = text.trimmed();
    // "$1234" is the wizard's hexadecimal form; Visual Basic would read "$" as a
    // type suffix and reject the constant.
    if (t.size() > 1 && t.startsWith(QLatin1Char('$'))) {
        bool ok = false;
        t.mid(1).toULongLong(&ok, 16);
        if (ok)
            return QStringLiteral("&H") + t.mid(1).toUpper() + QLatin1Char('&');
    }
    return text;
}

QString ReplaceFirst(const QString &text, const QString &what, const QString &with) {
    const qsizetype at = text.indexOf(what);
    if (at < 0)
        return text;
    QString out = text;
    out.replace(at, what.size(), with);
    return out;
}

QByteArray WithCrLf(const QString &text) {
    QString t = text;
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    QStringList lines = t.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    QByteArray out;
    for (const QString &line : lines) {
        out += line.toLatin1();
        out += "\r\n";
    }
    return out;
}

static bool writeFile(const QString &fileName, const QString &text) {
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(WithCrLf(text));
    return file.commit();
}

bool GenerateHostProject(const QString &tempFolder, THostErrorLog &log) {
    const QString iniName = QDir(tempFolder).filePath(QStringLiteral("generate.ini"));
    if (!QFileInfo(iniName).isFile()) {
        log.Add(QStringLiteral("Unable to read initialisation file"));
        return false;
    }
    TIniFile ini(iniName);
    auto read = [&ini](const char *section, const char *key) {
        return ini.ReadString(QLatin1String(section), QLatin1String(key), QString());
    };
    QString programName = read("PROJECT", "Name");
    programName.remove(QLatin1Char(' '));
    const QString path = read("PROJECT", "Path");
    // The host generator writes into the HOST target folder, not the device's.
    const QString targetFolder = read("HOST", "TargetFolder");

    QString project = QString::fromLatin1(THostTemplates::ProjectFile());
    project = ReplaceFirst(project, QStringLiteral("$PROGRAM_NAME$"), programName);
    QString form = QString::fromLatin1(THostTemplates::MainForm());
    form = ReplaceFirst(form, QStringLiteral("$BUFFER_IN_SIZE$"), VisualBasicNumber(read("DEVICE", "BufferInput")));
    form = ReplaceFirst(form, QStringLiteral("$BUFFER_OUT_SIZE$"), VisualBasicNumber(read("DEVICE", "BufferOutput")));
    form = ReplaceFirst(form, QStringLiteral("$VENDOR_ID$"), VisualBasicNumber(read("DEVICE", "VendorID")));
    form = ReplaceFirst(form, QStringLiteral("$PRODUCT_ID$"), VisualBasicNumber(read("DEVICE", "ProductID")));

    if (path.isEmpty() || !QFileInfo(path).isDir()) {
        log.Add(QStringLiteral("Unable to locate project folder"));
        return false;
    }
    const QString projectFolder = QDir(path).filePath(programName);
    if (!QFileInfo(projectFolder).isDir())
        QDir().mkdir(projectFolder);
    const QString target = QDir(projectFolder).filePath(targetFolder);
    if (!QFileInfo(target).isDir())
        QDir().mkdir(target);
    if (!QFileInfo(target).isDir()) {
        log.Add(QStringLiteral("Unable to create target folder"));
        return false;
    }

    const QDir out(target);
    const struct {
        QString name;
        QString text;
    } files[] = {
        {QStringLiteral("vxHIDInterface.bas"), QString::fromLatin1(THostTemplates::InterfaceModule())},
        {programName + QStringLiteral(".vbp"), project},
        {programName + QStringLiteral(".vbw"), QString::fromLatin1(THostTemplates::WorkspaceFile())},
        {QStringLiteral("FormMain.frm"), form},
    };
    for (const auto &f : files) {
        // A file that did not arrive must not pass for a generated project.
        if (!writeFile(out.filePath(f.name), f.text)) {
            log.Add(QStringLiteral("Unable to write file ") + f.name);
            return false;
        }
    }
    return true;
}
