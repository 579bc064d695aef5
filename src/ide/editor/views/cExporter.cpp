/*
 * Turns a document into HTML or RTF bytes coloured by one of the PIC highlighters. Tokenize runs
 * the chosen highlighter over each line and collects every token's shown text with its attribute.
 * Html and Rtf then only format that list, so both exports agree on texts and styles. The BASIC
 * highlighter's range is carried from one line to the next, while the assembler highlighter gets
 * each line without state. When neither highlighter is given the list is empty and the output
 * holds only the format's frame.
 */
#include "cExporter.h"

#include <QList>
#include <QStringList>
#include <string>

namespace quillpad {

namespace {
// Attr may be null. Html then writes the text bare, and Rtf writes it with colour 1 and bold,
// italic and underline off.
struct TPiece {
    QString Text;
    const TSynHighlighterAttributes *Attr;
};

// Tokens of every line, with their shown texts and attributes.
template <class THl> QList<QList<TPiece>> Tokenize(THl &hl, const QString &text, bool basic) {
    QList<QList<TPiece>> lines;
    // Splitting on LF and chopping a trailing CR below handles both LF and CR LF line ends; a CR
    // elsewhere in a line stays part of its text.
    const QStringList src = text.split(QLatin1Char('\n'));
    // BASIC range state handed from each line to the next, starting at 0; it is only read and
    // written for TSynPICBasic.
    int range = 0;
    std::string shown;
    for (int i = 0; i < src.size(); ++i) {
        QString l = src[i];
        if (l.endsWith(QLatin1Char('\r')))
            l.chop(1);
        // Example: "a\nb\n" splits into "a", "b", "" and gives two lines. An empty text splits
        // into one empty string and still gives one empty line, because i > 0 fails.
        if (i == src.size() - 1 && l.isEmpty() && i > 0)
            break; // a final line break does not add an empty line
        const QByteArray bytes = l.toUtf8();
        // if constexpr keeps SetRange and GetRange out of the assembler instantiation; SetRange
        // precedes SetLine so each line starts in the range the previous line ended in.
        if constexpr (std::is_same_v<THl, TSynPICBasic>)
            hl.SetRange(range);
        hl.SetLine(std::string_view(bytes.constData(), std::size_t(bytes.size())), i);
        QList<TPiece> pieces;
        // Each shown text lands in the one reused std::string and is copied out as a QString
        // before Next, so the next token can overwrite it.
        while (!hl.GetEol()) {
            hl.GetShownToken(shown);
            pieces.append(
                {QString::fromUtf8(shown.data(), qsizetype(shown.size())), hl.GetTokenAttribute()});
            hl.Next();
        }
        if constexpr (std::is_same_v<THl, TSynPICBasic>)
            range = hl.GetRange();
        (void)basic;
        lines.append(pieces);
    }
    return lines;
}

// Formats a colour as #RRGGBB in upper case, padding ToRgb's value to six hex digits; e.g. a ToRgb
// of 0xFF gives "#0000FF".
QString HtmlColor(TColor c) {
    return QStringLiteral("#%1")
        .arg(TSynHighlighterAttributes::ToRgb(c), 6, 16, QLatin1Char('0'))
        .toUpper();
}

// Writes one pre block with a newline after each line; the title and every token text are
// HTML-escaped so markup characters in the source stay literal.
QByteArray Html(const QList<QList<TPiece>> &lines, const QString &title) {
    QString out;
    out += QStringLiteral(
        "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">\n<html>\n<head>\n"
        "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">\n<title>");
    out += title.toHtmlEscaped();
    out += QStringLiteral(
        "</title>\n</head>\n<body bgcolor=\"#FFFFFF\">\n"
        "<pre style=\"font-family: 'Courier New', monospace; font-size: 13px; color: #000000\">");
    for (int i = 0; i < lines.size(); ++i) {
        for (const TPiece &p : lines[i]) {
            const QString t = p.Text.toHtmlEscaped();
            const auto *a = p.Attr;
            // A piece with no attribute, or with no foreground and no style bits, is written
            // without tags; background colours are never exported.
            if (!a || (a->Foreground == clNone && a->Style == 0)) {
                out += t;
                continue;
            }
            // Open tags are appended and close tags prepended, so they nest in reverse: font, bold
            // and italic give <font><b><i>text</i></b></font>.
            QString open, close;
            if (a->Foreground != clNone) {
                open += QStringLiteral("<font color=\"%1\">").arg(HtmlColor(a->Foreground));
                close.prepend(QStringLiteral("</font>"));
            }
            if (a->Bold()) {
                open += QStringLiteral("<b>");
                close.prepend(QStringLiteral("</b>"));
            }
            if (a->Italic()) {
                open += QStringLiteral("<i>");
                close.prepend(QStringLiteral("</i>"));
            }
            if (a->Underline()) {
                open += QStringLiteral("<u>");
                close.prepend(QStringLiteral("</u>"));
            }
            out += open + t + close;
        }
        out += QLatin1Char('\n');
    }
    out += QStringLiteral("</pre>\n</body>\n</html>\n");
    return out.toUtf8();
}

QString RtfEscape(const QString &s) {
    QString r;
    for (const QChar ch : s) {
        const ushort u = ch.unicode();
        if (ch == QLatin1Char('\\') || ch == QLatin1Char('{') || ch == QLatin1Char('}'))
            r += QLatin1Char('\\') + ch;
        else if (u == '\t')
            r += QStringLiteral("\\tab ");
        else if (u > 127)
            r += QStringLiteral("\\u%1?").arg(short(u));
        else
            r += ch;
    }
    return r;
}

// The body is built first because the colour table in the header depends on the colours the pieces
// use. colors starts with black at list index 0, which RTF numbers 1 after the empty entry written
// by "{\colortbl ;"; clNone and a null attribute both map to that entry 1.
QByteArray Rtf(const QList<QList<TPiece>> &lines) {
    QList<TColor> colors{0x000000};
    // Example: the first non-black colour is appended at list index 1 and written as \cf2. A
    // repeat finds it again through indexOf, so each colour appears once in the table.
    auto colorIndex = [&](TColor c) {
        if (c == clNone)
            return 1;
        int i = int(colors.indexOf(c));
        if (i < 0) {
            colors.append(c);
            i = int(colors.size()) - 1;
        }
        return i + 1;
    };
    QString body;
    for (int i = 0; i < lines.size(); ++i) {
        for (const TPiece &p : lines[i]) {
            const auto *a = p.Attr;
            // Every piece sets colour, bold, italic and underline explicitly inside its own group,
            // so no formatting carries over from one token to the next.
            QString fmt = QStringLiteral("\\cf%1").arg(a ? colorIndex(a->Foreground) : 1);
            fmt += (a && a->Bold()) ? QStringLiteral("\\b") : QStringLiteral("\\b0");
            fmt += (a && a->Italic()) ? QStringLiteral("\\i") : QStringLiteral("\\i0");
            fmt += (a && a->Underline()) ? QStringLiteral("\\ul") : QStringLiteral("\\ulnone");
            body +=
                QLatin1Char('{') + fmt + QLatin1Char(' ') + RtfEscape(p.Text) + QLatin1Char('}');
        }
        body += QStringLiteral("\\par\n");
    }
    QString out = QStringLiteral(
        "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fmodern Courier New;}}\n{\\colortbl ;");
    for (TColor c : colors) {
        // ToRgb's value is read as 0xRRGGBB; e.g. 0x80FF00 gives \red128\green255\blue0.
        const std::uint32_t rgb = TSynHighlighterAttributes::ToRgb(c);
        out += QStringLiteral("\\red%1\\green%2\\blue%3;")
                   .arg((rgb >> 16) & 0xFF)
                   .arg((rgb >> 8) & 0xFF)
                   .arg(rgb & 0xFF);
    }
    // \fs20 is in half-points, so the text is 10 point Courier New.
    out += QStringLiteral("}\n\\f0\\fs20\n") + body + QStringLiteral("}\n");
    return out.toLatin1();
}
} // namespace

// The title is used only by the HTML output, and any format other than Html produces RTF.
QByteArray ExportDocument(TExportFormat format, const QString &text, TSynPICBasic *basic,
                          TSynPicASM *assembler, const QString &title) {
    QList<QList<TPiece>> lines;
    if (basic)
        lines = Tokenize(*basic, text, true);
    else if (assembler)
        lines = Tokenize(*assembler, text, false);
    return format == TExportFormat::Html ? Html(lines, title) : Rtf(lines);
}

} // namespace quillpad
