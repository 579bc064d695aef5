/*
 * Turns one statement page's text source into a TStatementPage and reads a whole folder of them.
 * ParsePage moves one line index through the source: first through the "key: value" header, which
 * ends at the first blank line or "##" line, and then through the body. In the body, sections hold
 * paragraph, list, table, preformatted and example blocks. TakeIndented moves that same index past
 * each indented program or output block. Each parsed example goes into page.Examples, and an
 * Example block points to it by index. ReadPages parses every *.txt in the folder in name order
 * and stops at the first failure.
 */
#include "cStatementPage.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace hintdoc {

namespace {

// A line counts as indented if it starts with four spaces or a tab; three spaces do not count.
bool Indented(const QString &l) {
    return l.startsWith(QLatin1String("    ")) || l.startsWith(QLatin1Char('\t'));
}

// Removes one tab, or otherwise the first four characters. Callers first check that the line
// passes Indented, so these four characters are always spaces.
QString Unindent(const QString &l) {
    return l.startsWith(QLatin1Char('\t')) ? l.mid(1) : l.mid(4);
}

// The indented lines from `i` on; blank lines inside the block belong to it, those
// after its last indented line do not. `i` is left on the first line after it.
QStringList TakeIndented(const QStringList &lines, int &i) {
    QStringList out;
    int end = i;
    // end is one past the last non-blank indented line seen so far, and blank lines do not stop
    // the scan. With the lines "    a", "", "    b", "", "x" and i = 0, end becomes 3, the result
    // is "a", "", "b", and i is left on the blank line at index 3. If the line at i is unindented
    // text, the result is empty and i does not move.
    for (int j = i; j < lines.size(); ++j) {
        if (Indented(lines[j]) && !lines[j].trimmed().isEmpty())
            end = j + 1;
        else if (!lines[j].trimmed().isEmpty())
            break;
    }
    // Every non-blank line in this range passed Indented in the scan above. Blank lines inside the
    // block are kept as empty strings, so gaps in a program survive.
    for (; i < end; ++i)
        out << (lines[i].trimmed().isEmpty() ? QString() : Unindent(lines[i]));
    return out;
}

// Accepts only the check= forms listed in the header. For example, "serial:PORTB.0:2400:inverted"
// has four parts, a pin matching PORTx.0-7 and a baud that toInt reads as greater than 0; a baud
// that is not a number reads as 0 and is refused. For lcd and shift, anything after the colon is
// accepted without further checks. An unknown or empty kind returns false.
bool KnownCheck(const QString &check) {
    static const QRegularExpression pin(QStringLiteral("^PORT[A-K]\\.[0-7]$"));
    const QStringList parts = check.split(QLatin1Char(':'));
    const QString kind = parts[0];
    if (kind == QLatin1String("uart"))
        return parts.size() == 1;
    if (kind == QLatin1String("serial"))
        return (parts.size() == 3 ||
                (parts.size() == 4 && parts[3] == QLatin1String("inverted"))) &&
               pin.match(parts[1]).hasMatch() && parts[2].toInt() > 0;
    if (kind == QLatin1String("tones"))
        return parts.size() == 2 && pin.match(parts[1]).hasMatch();
    if (kind == QLatin1String("pins") || kind == QLatin1String("pins-ms") ||
        kind == QLatin1String("pins-us")) {
        if (parts.size() != 2)
            return false;
        for (const QString &p : parts[1].split(QLatin1Char(',')))
            if (!pin.match(p).hasMatch())
                return false;
        return true;
    }
    if (kind == QLatin1String("lcd") || kind == QLatin1String("shift"))
        return parts.size() == 2 && !parts[1].isEmpty();
    return false;
}

} // namespace

// Text between backquotes becomes code. After the split, the parts at odd indexes are the ones
// inside backquotes. Every part is HTML-escaped.
QString InlineHtml(const QString &text) {
    QString out;
    const QStringList parts = text.split(QLatin1Char('`'));
    for (int i = 0; i < parts.size(); ++i) {
        // An odd count of backquotes leaves the last part as plain text.
        const bool code = (i % 2) == 1 && i < parts.size() - (parts.size() % 2 == 0 ? 1 : 0);
        if (code)
            out += QStringLiteral("<code>") + parts[i].toHtmlEscaped() + QStringLiteral("</code>");
        else
            out += (i % 2 == 1 ? QStringLiteral("`") : QString()) + parts[i].toHtmlEscaped();
    }
    return out;
}

// Resets the output first, so a page variable reused across calls keeps nothing from the previous
// source.
bool ParsePage(const QString &text, const QString &name, TStatementPage &page, QString &error) {
    page = TStatementPage();
    page.Name = name;
    QString t = text;
    // Removing carriage returns makes CRLF sources split into the same lines as LF ones.
    t.remove(QLatin1Char('\r'));
    const QStringList lines = t.split(QLatin1Char('\n'));
    // Line numbers in error messages start at 1; callers pass the 0-based index.
    auto fail = [&](int line, const QString &why) {
        error = QStringLiteral("line %1: %2").arg(line + 1).arg(why);
        return false;
    };

    int i = 0;
    // The header stops at a blank line or at any line starting with "##", even "##" without a
    // space; the body loop then begins on that same line.
    for (; i < lines.size(); ++i) {
        const QString l = lines[i].trimmed();
        if (l.isEmpty() || l.startsWith(QLatin1String("##")))
            break;
        // The split is at the first colon only, so a value such as a probe line may itself contain
        // colons.
        const int colon = int(l.indexOf(QLatin1Char(':')));
        if (colon < 0)
            return fail(i, QStringLiteral("a header line is \"key: value\""));
        const QString key = l.left(colon).trimmed();
        const QString value = l.mid(colon + 1).trimmed();
        if (key == QLatin1String("title"))
            page.Title = value;
        else if (key == QLatin1String("summary"))
            page.Summary = value;
        else if (key == QLatin1String("probe"))
            page.Probe = value;
        else if (key == QLatin1String("words"))
            page.Words = value.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        else if (key == QLatin1String("velc")) {
            if (value == QLatin1String("yes"))
                page.Velc = TVelc::Yes;
            else if (value == QLatin1String("no"))
                page.Velc = TVelc::No;
            else if (value == QLatin1String("never"))
                page.Velc = TVelc::Never;
            else
                return fail(i, QStringLiteral("velc: is yes, no or never"));
        } else
            return fail(i, QStringLiteral("unknown header key \"%1\"").arg(key));
    }
    if (page.Title.isEmpty())
        return fail(0, QStringLiteral("the page has no title"));
    if (page.Summary.isEmpty())
        return fail(0, QStringLiteral("the page has no summary"));

    // open points at the block that follows lines join. Blank lines, headings, examples and
    // preformatted blocks set it back to null, so the next line starts a new block.
    TPageBlock *open = nullptr; // the paragraph, list or table lines go on
    // Body lines that come before any "## " heading go into a first section with an empty Heading.
    auto section = [&]() -> TPageSection & {
        if (page.Sections.isEmpty())
            page.Sections.append(TPageSection());
        return page.Sections.last();
    };
    // Continues the open block when the kind matches, and otherwise adds a new one to the last
    // section. Two consecutive "- " lines make one List, but a blank line between them makes two
    // lists.
    auto block = [&](TPageBlock::TKind kind) -> TPageBlock & {
        if (!open || open->Kind != kind) {
            section().Blocks.append(TPageBlock());
            section().Blocks.last().Kind = kind;
        }
        open = &section().Blocks.last();
        return *open;
    };

    while (i < lines.size()) {
        const QString &raw = lines[i];
        const QString l = raw.trimmed();
        if (l.isEmpty()) {
            open = nullptr;
            ++i;
            continue;
        }
        if (l.startsWith(QLatin1String("## "))) {
            page.Sections.append(TPageSection());
            page.Sections.last().Heading = l.mid(3).trimmed();
            open = nullptr;
            ++i;
            continue;
        }
        // An "example:" line only starts an example at column 0; an indented one is preformatted
        // text.
        if (!Indented(raw) && l.startsWith(QLatin1String("example:"))) {
            TPageExample ex;
            ex.Line = i + 1;
            // Each setting is cut at its first '='. section(…, 1) keeps any later '=' signs, so
            // "chipsim=--drive=PORTB.0=1@2ms" gets the value "--drive=PORTB.0=1@2ms".
            for (const QString &arg : l.mid(8).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
                const QString key = arg.section(QLatin1Char('='), 0, 0);
                const QString value = arg.section(QLatin1Char('='), 1);
                bool ok = true;
                if (key == QLatin1String("device"))
                    ex.Device = value;
                else if (key == QLatin1String("osc"))
                    ex.OscMHz = value.toDouble(&ok);
                else if (key == QLatin1String("seconds"))
                    ex.Seconds = value.toDouble(&ok);
                else if (key == QLatin1String("input"))
                    ex.Input = value;
                else if (key == QLatin1String("chipsim")) {
                    // "--switch=value": the switch and its value for chipsim --run
                    ex.Chipsim << value;
                    ok = value.startsWith(QLatin1String("--")) && value.contains(QLatin1Char('='));
                } else if (key == QLatin1String("check"))
                    ok = KnownCheck(ex.Check = value);
                else
                    ok = false;
                // An empty value is refused, which also catches a bare word with no '=' and a form
                // like "device=".
                if (!ok || value.isEmpty())
                    return fail(i, QStringLiteral("bad example setting \"%1\"").arg(arg));
            }
            // The program must be the indented block right after the "example:" line.
            ++i;
            const QStringList program = TakeIndented(lines, i);
            if (program.isEmpty())
                return fail(ex.Line - 1, QStringLiteral("the example has no program"));
            // Blank lines may come between the program and "output:", but the next non-blank line
            // must be exactly "output:" once trimmed.
            while (i < lines.size() && lines[i].trimmed().isEmpty())
                ++i;
            if (i >= lines.size() || lines[i].trimmed() != QLatin1String("output:"))
                return fail(ex.Line - 1, QStringLiteral("the example has no \"output:\""));
            ++i;
            const QStringList expected = TakeIndented(lines, i);
            if (expected.isEmpty())
                return fail(ex.Line - 1, QStringLiteral("the example's output is empty"));
            // Both texts end in '\n', which matches the rule on TPageExample::Expected; the page
            // writer strips that last newline again.
            ex.Program = program.join(QLatin1Char('\n')) + QLatin1Char('\n');
            ex.Expected = expected.join(QLatin1Char('\n')) + QLatin1Char('\n');
            page.Examples.append(ex);
            // The example also becomes a block at its place in the current section. There is no
            // ++i here because TakeIndented has already moved i past the output.
            TPageBlock &b = block(TPageBlock::Example);
            b.ExampleIndex = int(page.Examples.size()) - 1;
            open = nullptr;
            continue;
        }
        // An indented line starts preformatted text unless a list is open; inside a list it falls
        // through and continues the last item.
        if (Indented(raw) && !(open && open->Kind == TPageBlock::List)) {
            block(TPageBlock::Pre).Lines = TakeIndented(lines, i);
            open = nullptr;
            continue;
        }
        if (l.startsWith(QLatin1String("- "))) {
            block(TPageBlock::List).Lines << l.mid(2);
        } else if (l.startsWith(QLatin1Char('|'))) {
            block(TPageBlock::Table).Lines << l;
        } else if (open && open->Kind == TPageBlock::List) {
            // An open List always has at least one item, so last() exists. The continuation line
            // is joined with one space.
            open->Lines.last() += QLatin1Char(' ') + l; // an item's next line
        } else {
            block(TPageBlock::Paragraph).Lines << l;
        }
        ++i;
    }
    return true;
}

// Clears pages first. Each page's Name is its file name without ".txt" (chopped(4)). Errors are
// prefixed with the file name, and reading stops at the first bad file.
bool ReadPages(const QString &folder, QList<TStatementPage> &pages, QString &error) {
    pages.clear();
    const QDir dir(folder);
    const QStringList files = dir.entryList({QStringLiteral("*.txt")}, QDir::Files, QDir::Name);
    if (files.isEmpty()) {
        error = folder + QStringLiteral(": no page sources");
        return false;
    }
    for (const QString &f : files) {
        QFile in(dir.filePath(f));
        if (!in.open(QIODevice::ReadOnly)) {
            error = f + QStringLiteral(": cannot read");
            return false;
        }
        TStatementPage page;
        QString why;
        if (!ParsePage(QString::fromUtf8(in.readAll()), f.chopped(4), page, why)) {
            error = f + QStringLiteral(": ") + why;
            return false;
        }
        pages.append(page);
    }
    return true;
}

} // namespace hintdoc
