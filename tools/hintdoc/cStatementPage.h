#pragma once
// One page of the statement reference, read from its source file in
// doc/manual/statements/<name>.txt. The same reader serves hintdoc (which writes
// the pages) and the test that compiles and runs every example on a page, so
// that what a page shows and what is checked cannot part.
//
// The source format, line by line:
//   title: FOR ... NEXT           header lines (key: value) up to the first blank
//   summary: One sentence.        the index's line for the page
//   velc: yes | no | never        compiled by velc / "not supported yet" / refused for good
//   words: FOR TO STEP NEXT       words the page covers besides the editor's table
//   probe: x = SIN 10             (velc: no) a line velc must refuse as "not supported
//                                 yet" for the title's first word; default: that word
//
//   ## Heading                    a section
//   Text lines                    a paragraph (blank line ends it); `code` in backquotes
//   - item                        a list item
//   | cell | cell |               a table row (the first row is the heading row)
//       indented by 4             preformatted text (syntax, programs)
//   example: device=16F877A osc=4 seconds=1 check=uart input=12\r
//       the program (indented by 4)
//   output:
//       what the check must give, written by hand (indented by 4)
//
// check= says what the example's output is: `uart` (the text the hardware serial
// port sent; default), `serial:PORTB.0:2400` or `serial:PORTB.0:2400:inverted`
// (bit-banged serial rebuilt from the pin), `lcd:D=PORTB.4,RS=PORTB.2,E=PORTB.3,BITS=4`
// (the display's lines), `shift:D=PORTB.0,C=PORTB.1` (bits at the rising clock
// edges; add `,IDLE=HIGH` for falling), `pins:PORTB.0,PORTB.1` (one line per
// change: the pins' levels) or `pins-ms:PORTB.0` / `pins-us:PORTB.0` (the same,
// each line led by the time from the first change) or `tones:PORTB.0` (one line per
// burst of tone: "697 Hz + 1209 Hz, 100 ms").
// chipsim=--drive=PORTB.0=1@2ms (repeatable; also --pullup, --serial-in, --attach ...)
// puts a stimulus on the pins for input statements.
#include <QList>
#include <QString>
#include <QStringList>

namespace hintdoc {

enum class TVelc { Yes, No, Never };

struct TPageExample {
    int Line = 0; // of its "example:" line
    QString Device = QStringLiteral("16F877A");
    double OscMHz = 4;
    double Seconds = 1; // the run's limit; END stops it earlier
    QString Input;      // bytes for the UART's receiver (chipsim's escapes: \r \n \xHH)
    // The outside circuit: each "--drive=PORTB.0=1@2ms" is one switch of chipsim
    // --run and its value (split at the first '='), given to it as they are.
    QStringList Chipsim;
    QString Check = QStringLiteral("uart");
    QString Program;
    QString Expected; // lines joined by '\n', each ending in '\n'
};

// One block of a section, in order: paragraph, list, table, preformatted text or
// example (index into Examples).
struct TPageBlock {
    enum TKind { Paragraph, List, Table, Pre, Example } Kind = Paragraph;
    QStringList Lines; // paragraph: its lines; list: items; table: rows; pre: lines
    int ExampleIndex = -1;
};

struct TPageSection {
    QString Heading;
    QList<TPageBlock> Blocks;
};

struct TStatementPage {
    QString Name; // the source's base name: "for-next"
    QString Title;
    QString Summary;
    QStringList Words;
    QString Probe;
    TVelc Velc = TVelc::Yes;
    QList<TPageSection> Sections;
    QList<TPageExample> Examples;
};

// Reads a page source. False with "line N: why" in `error` on a malformed one:
// an unknown header key or check, an example without output, a missing title.
bool ParsePage(const QString &text, const QString &name, TStatementPage &page, QString &error);

// Reads every *.txt of `folder`, sorted by name. False with "file: line N: why".
bool ReadPages(const QString &folder, QList<TStatementPage> &pages, QString &error);

// Inline markup of a text line: HTML-escaped, `code` as <code>.
QString InlineHtml(const QString &text);

} // namespace hintdoc
