/*
 * Reads "default.ini" and "asm.ini" from the application folder line by line, and joins the
 * command line. The target falls back to a built-in value when the first line is blank; the
 * extensions fall back only when the file is missing.
 */
#include "cStartupFiles.h"

#include <QFile>

namespace quillpad {

static QStringList ReadLines(const QString &fileName, bool &exists) {
    QFile f(fileName);
    exists = f.exists();
    QStringList lines;
    if (!f.open(QIODevice::ReadOnly))
        return lines;
    // Latin-1 accepts every byte; CRs are chopped below so CRLF files split like LF ones.
    const QString text = QString::fromLatin1(f.readAll());
    lines = text.split(QLatin1Char('\n'));
    for (QString &l : lines)
        if (l.endsWith(QLatin1Char('\r')))
            l.chop(1);
    return lines;
}

QString ReadDefaultTarget(const QString &applicationFolder) {
    bool exists = false;
    const QStringList lines = ReadLines(applicationFolder + QStringLiteral("/default.ini"), exists);
    const QString first = lines.isEmpty() ? QString() : lines.first().trimmed().toUpper();
    return first.isEmpty() ? QStringLiteral("16F628A") : first;
}

QStringList ReadAssemblerExtensions(const QString &applicationFolder) {
    bool exists = false;
    const QStringList lines = ReadLines(applicationFolder + QStringLiteral("/asm.ini"), exists);
    // An existing but empty file gives an empty list, not these defaults.
    if (!exists)
        return {QStringLiteral("asm"), QStringLiteral("lst")};
    QStringList out;
    for (const QString &l : lines) {
        const QString t = l.trimmed();
        if (t.isEmpty() || t.contains(QLatin1Char('\'')))
            continue;
        out << t.toLower();
    }
    out.sort();
    return out;
}

QString JoinCommandLine(const QStringList &arguments, bool &floppyWarning) {
    for (const QString &a : arguments)
        if (a.trimmed().toLower() == QStringLiteral("-w"))
            floppyWarning = true;
    return arguments.join(QLatin1Char(' ')).trimmed();
}

} // namespace quillpad
