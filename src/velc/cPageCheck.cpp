/*
 * Checks a gpasm listing for jumps that would reach another code page than their label's without
 * selecting it. FindPageFault first reads the trailing symbol table into a map from name to
 * address. It then walks the code lines in order, and ParseLine splits each one into address,
 * label, mnemonic and operand. Along the way it tracks the page PCLATH is known to select, the
 * last statement mark and the two previous mnemonics. It returns the first goto or call to a V?
 * label whose page differs from the selected one; StatementMark writes the marker text that
 * ParseLine looks for.
 */
#include "cPageCheck.h"

#include <algorithm>

#include <QHash>
#include <QRegularExpression>
#include <QStringList>

namespace velc {

namespace {
const QLatin1String kMark("; velc statement ");

// Mark, File and Line are filled only on a statement-mark line, which carries nothing else.
struct TLine {
    int Address = -1; // -1: no code on the line
    QString Label, Mnemonic, Operand;
    bool Mark = false;
    int File = -1, Line = 0;
};

// One listing line: "LOC  CODE [CODE]  LINE  SOURCE"; header and symbol lines give nothing.
std::optional<TLine> ParseLine(const QString &l) {
    static const QRegularExpression withCode(
        QStringLiteral(R"(^([0-9A-F]{4,6})\s+(?:[0-9A-F]{4}\s+)*(\d{5}) (.*)$)"));
    static const QRegularExpression noCode(QStringLiteral(R"(^\s+(\d{5}) (.*)$)"));
    TLine t;
    QString source;
    if (const auto m = withCode.match(l); m.hasMatch()) {
        t.Address = m.captured(1).toInt(nullptr, 16);
        source = m.captured(3);
    } else if (const auto n = noCode.match(l); n.hasMatch()) {
        source = n.captured(2);
    } else {
        return std::nullopt;
    }
    // A mark line returns at once with no mnemonic. If fewer than two fields follow the marker,
    // Mark stays false and the loop ignores the line.
    if (const int at = source.indexOf(kMark); at >= 0) {
        const QStringList f = source.mid(at + kMark.size()).split(QLatin1Char(' '));
        if (f.size() >= 2) {
            t.Mark = true;
            t.File = f[0].toInt();
            t.Line = f[1].toInt();
        }
        return t;
    }
    if (const int c = source.indexOf(QLatin1Char(';')); c >= 0)
        source.truncate(c);
    // Source that starts with whitespace has no label; otherwise its first word is the label.
    const bool indented = !source.isEmpty() && source[0].isSpace();
    QStringList words = source.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (!indented && !words.isEmpty())
        t.Label = words.takeFirst();
    if (!words.isEmpty())
        t.Mnemonic = words.takeFirst().toLower();
    // Joining the remaining words without spaces and taking the first comma field keeps only the
    // first operand: 'V?D0, f' gives 'V?D0'.
    t.Operand = words.join(QString()).split(QLatin1Char(',')).value(0);
    return t;
}

bool IsSkip(const QString &m) {
    return m == QLatin1String("btfsc") || m == QLatin1String("btfss") ||
           m == QLatin1String("decfsz") || m == QLatin1String("incfsz");
}

bool EndsFlow(const QString &m) {
    return m == QLatin1String("goto") || m == QLatin1String("return") ||
           m == QLatin1String("retlw") || m == QLatin1String("retfie") || m == QLatin1String("brw");
}
} // namespace

QString StatementMark(int file, int line) {
    return QStringLiteral("%1%2 %3").arg(kMark).arg(file).arg(line);
}

bool IsStatementMark(const QString &asmLine) {
    return asmLine.startsWith(kMark);
}

std::optional<TPageFault> FindPageFault(const QString &listing, int pageWords) {
    if (pageWords <= 0)
        return std::nullopt;
    const QStringList lines = listing.split(QLatin1Char('\n'));
    // The symbol table closes the listing: "NAME   0000003D".
    QHash<QString, int> symbols;
    // Everything before the SYMBOL TABLE line is code. Without that line no symbols are known, so
    // no jump is checked.
    static const QRegularExpression symbol(QStringLiteral(R"(^(\S+)\s+([0-9A-F]{8})\s*$)"));
    const int table = int(lines.indexOf(QRegularExpression(QStringLiteral("^SYMBOL TABLE"))));
    for (int i = table < 0 ? int(lines.size()) : table; i < int(lines.size()); ++i)
        if (const auto m = symbol.match(lines[i]); m.hasMatch())
            symbols.insert(m.captured(1), m.captured(2).toInt(nullptr, 16));

    int pclath = -1; // the page PCLATH selects; -1 unknown
    QString previous, beforePrevious;
    // mark counts the marks seen, starting from -1 so that the first mark is 0. start is the first
    // code address after the latest mark.
    int file = -1, line = 0, mark = -1, start = -1;
    bool fallsThrough = true;
    for (int i = 0; i < (table < 0 ? int(lines.size()) : table); ++i) {
        const auto t = ParseLine(lines[i]);
        if (!t)
            continue;
        if (t->Mark) {
            file = t->File;
            line = t->Line;
            ++mark;
            start = -1;
            continue;
        }
        if (start < 0 && t->Address >= 0 && mark >= 0)
            start = t->Address;
        // A label reached only by jumps: the jumps to it select its page.
        if (!t->Label.isEmpty() && t->Address >= 0 && !fallsThrough)
            pclath = t->Address / pageWords;
        // Label-only lines leave fallsThrough as it was. So a label that follows a goto still
        // counts as reached only by jumps.
        if (t->Mnemonic.isEmpty() || t->Address < 0)
            continue;
        const QString &m = t->Mnemonic;
        // 'pagesel $' picks the current page, and pagesel of a known symbol picks that symbol's
        // page. Any other operand, or a direct movwf to PCLATH, makes the page unknown.
        if (m == QLatin1String("pagesel")) {
            if (t->Operand == QLatin1String("$"))
                pclath = t->Address / pageWords;
            else if (symbols.contains(t->Operand))
                pclath = symbols.value(t->Operand) / pageWords;
            else
                pclath = -1;
        } else if (m == QLatin1String("movwf") && t->Operand.toUpper() == QLatin1String("PCLATH")) {
            pclath = -1;
        } else if ((m == QLatin1String("goto") || m == QLatin1String("call")) &&
                   t->Operand.startsWith(QLatin1String("V?")) && symbols.contains(t->Operand)) {
            const bool selected = previous == QLatin1String("pagesel") ||
                                  (IsSkip(previous) && beforePrevious == QLatin1String("pagesel"));
            // With PCLATH unknown, the jump is assumed to stay on its own page. Example with
            // 2048-word pages: page 0 is selected and a goto at 0x7FE jumps to a label at 0x802.
            // That gives page 0, target 1 and boundary 2048.
            const int page = pclath >= 0 ? pclath : t->Address / pageWords;
            const int target = symbols.value(t->Operand) / pageWords;
            if (!selected && page != target) {
                const int upper = std::max({page, target, t->Address / pageWords});
                return TPageFault{t->Address, t->Operand, upper * pageWords, file, line,
                                  mark,       start};
            }
        }
        // A goto or return right after a skip instruction may itself be skipped, so the next line
        // can still be reached by falling through.
        fallsThrough = !(EndsFlow(m) && !IsSkip(previous));
        beforePrevious = previous;
        previous = m;
    }
    return std::nullopt;
}

} // namespace velc
