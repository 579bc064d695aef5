/*
 * Builds the window caption from a fixed prefix, the compiler text, and the document's name with
 * marks for modified and read-only.
 */
#include "cWindowTitle.h"

namespace quillpad {

QString MainWindowTitlePrefix() {
    return QStringLiteral("Velmar Studio Plus - PICBASIC PRO ");
}

QString MainWindowTitle(const TTitleFacts &facts) {
    const QString prefix = MainWindowTitlePrefix();
    QString title = prefix + QStringLiteral("- ");
    // With facts.StandIn set, the prefix is cut just before its compiler name and another compiler
    // text follows; no version is added.
    if (facts.StandIn)
        title = prefix.left(prefix.indexOf(QLatin1String("PICBASIC PRO"))) +
                QStringLiteral("velc open compiler (not PICBASIC PRO) ");
    else if (!facts.CompilerVersion.isEmpty())
        title += facts.CompilerVersion + QLatin1Char(' ');
    // Without a document the caption ends in empty parentheses, after the version when there is
    // one.
    if (!facts.HasDocument)
        return title + QStringLiteral("()");
    title += QLatin1Char('(') + facts.DocumentName +
             (facts.Modified ? QStringLiteral("*") : QString()) + QLatin1Char(')');
    if (facts.ReadOnly)
        title += QStringLiteral(" *** READ ONLY ***");
    return title;
}

} // namespace quillpad
