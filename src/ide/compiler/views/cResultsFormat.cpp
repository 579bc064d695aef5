/*
 * Turns a classified TResultItem into the panel's display markup and into copy text. ResultDisplay
 * chooses by Source. Notices are escaped, and ICD notices are wrapped in a fixed colour and bold.
 * Compiler and assembler entries that have a file are rebuilt as "[KIND] name (line) : message",
 * with errors red and bold. Anything else shows its raw Output in grey. ResultPlainText reuses the
 * display string for compiler and assembler entries.
 */
#include "cResultsFormat.h"
#include <QStringList>
#include <algorithm>

namespace quillpad {

namespace {
// Errors are red and bold up to the end of the line (the tag stays open).
const QString kRedBold = QStringLiteral("<font color=\"#FF0000\"><b>");

QString FileNameOnly(const QString &path) {
    // Takes whichever separator comes last, so both '\\' and '/' paths work. For example,
    // "C:\\src/main.pbp" gives "main.pbp". With no separator the index is -1 and the whole trimmed
    // path is kept.
    const int i =
        int(std::max(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/'))));
    return (i < 0 ? path : path.mid(i + 1)).trimmed();
}

QString Escaped(QString text) {
    // '&' is escaped first; escaping it after '<' would turn the new "&lt;" into "&amp;lt;".
    return text.replace(QLatin1Char('&'), QStringLiteral("&amp;"))
        .replace(QLatin1Char('<'), QStringLiteral("&lt;"))
        .replace(QLatin1Char('>'), QStringLiteral("&gt;"));
}

// "[ERROR] name (12) : message": the name as the compiler's lower-cased line has it.
QString CompilerDisplay(const TResultItem &e) {
    // The path is lower-cased before the file name is taken from it.
    const QString name = FileNameOnly(e.File.toLower());
    const QString line = QString::number(e.Line);
    switch (e.Kind) {
    // The File kinds use "name(12): " with no space before the parenthesis, unlike the plain Error
    // and Warning form below.
    case TResultKind::FileMessage:
        return QStringLiteral("[MESSAGE] ") + name + QLatin1Char('(') + line +
               QStringLiteral("): ") + e.Message;
    case TResultKind::FileWarning:
        return QStringLiteral("[WARNING] ") + name + QLatin1Char('(') + line +
               QStringLiteral("): ") + e.Message;
    case TResultKind::FileError:
        return kRedBold + QStringLiteral("[ERROR] ") + name + QLatin1Char('(') + line +
               QStringLiteral("): ") + e.Message;
    default:
        break;
    }
    // Any kind other than Error, including kinds not listed above, is shown as a warning.
    const QString prefix = e.Kind == TResultKind::Error ? kRedBold + QStringLiteral("[ERROR] ")
                                                        : QStringLiteral("[WARNING] ");
    return prefix + name + QStringLiteral(" (") + line + QStringLiteral(") : ") + e.Message;
}

QString AssemblerDisplay(const TResultItem &e) {
    const QString prefix = e.Kind == TResultKind::Error ? kRedBold + QStringLiteral("[ASM ERROR] ")
                                                        : QStringLiteral("[ASM WARNING] ");
    return prefix + FileNameOnly(e.File) + QStringLiteral(" (") + QString::number(e.Line) +
           QStringLiteral(") : ") + e.Message;
}
} // namespace

QString ResultDisplay(const TResultItem &e) {
    switch (e.Source) {
    case TResultSource::ICDNotice:
        // ICD notice text is not escaped, so any markup in it reaches the panel's parser.
        return QStringLiteral("<font color=\"#000080\"><b>") + e.Text +
               QStringLiteral("</b></font>");
    case TResultSource::Notice:
        return Escaped(e.Text);
    case TResultSource::ErrorNotice:
        return kRedBold + Escaped(e.Text) + QStringLiteral("</b></font>");
    case TResultSource::Compiler:
        // Entries without a file pass their text through unchanged, with no escaping and no
        // colour.
        return e.File.isEmpty() ? e.Text : CompilerDisplay(e);
    case TResultSource::Assembler:
        return e.File.isEmpty() ? e.Text : AssemblerDisplay(e);
    case TResultSource::Output:
        break;
    }
    return QStringLiteral("<font color=\"#808080\">") + e.Output + QStringLiteral("</font>");
}

QString ResultPlainText(const TResultItem &e) {
    switch (e.Source) {
    case TResultSource::ICDNotice:
    case TResultSource::Notice:
    case TResultSource::ErrorNotice:
        return e.Text;
    case TResultSource::Compiler:
    case TResultSource::Assembler:
        // The copy is the line as shown, its error mark included.
        return ResultDisplay(e);
    case TResultSource::Output:
        break;
    }
    return e.Output;
}

QString ResultPlainTexts(const std::vector<std::unique_ptr<TResultItem>> &entries) {
    QStringList l;
    for (const auto &e : entries)
        l << ResultPlainText(*e);
    // Lines are joined with '\n' and no trailing newline; an empty vector gives an empty string.
    return l.join(QLatin1Char('\n'));
}

} // namespace quillpad
