/*
 * Turns highlighter output into compact strings and reads text files into lines for the kernel
 * tests. Dump works with any highlighter type that offers SetLine, GetEol, GetTokenKind, GetToken
 * and Next. It steps from SetLine until GetEol and maps each token kind to one letter through
 * KindLetter. ReadLines splits a whole file on '\n' and drops one trailing '\r' from each line, so
 * CRLF and LF files give the same lines.
 */
#pragma once
// Helpers shared by the kernel tests: compact token dumps and corpus loading.
#include "SynHighlighterPICASM.h"
#include "SynHighlighterPICBasic.h"

#include <QFile>
#include <string>
#include <vector>

// One letter per token kind. The '?' after the switch is reached only for a value outside the
// listed enumerators.
inline char KindLetter(quillpad::TtkTokenKind k) {
    switch (k) {
    case quillpad::TtkTokenKind::tkAsm:
        return 'A';
    case quillpad::TtkTokenKind::tkComment:
        return 'C';
    case quillpad::TtkTokenKind::tkIdentifier:
        return 'I';
    case quillpad::TtkTokenKind::tkPreprocessor:
        return 'P';
    case quillpad::TtkTokenKind::tkKey:
        return 'K';
    case quillpad::TtkTokenKind::tkNull:
        return '0';
    case quillpad::TtkTokenKind::tkNumber:
        return 'N';
    case quillpad::TtkTokenKind::tkSpace:
        return 'W';
    case quillpad::TtkTokenKind::tkString:
        return 'S';
    case quillpad::TtkTokenKind::tkSymbol:
        return 'Y';
    case quillpad::TtkTokenKind::tkUnknown:
        return 'O';
    }
    return '?';
}

// "K(pause)W( )N(100)": painted kind letter and text of every token of a line.
template <class H> std::string Dump(H &h, std::string_view line, int lineNo = 0) {
    std::string out;
    // SetLine comes first because it places the highlighter on the line and its first token;
    // without it, GetEol and GetToken would describe whatever line was set before.
    h.SetLine(line, lineNo);
    int guard = 0;
    // The guard caps a dump at 100000 tokens, so a highlighter whose Next never reaches the end of
    // line ends the loop instead of hanging the test.
    while (!h.GetEol() && guard++ < 100000) {
        out += KindLetter(h.GetTokenKind());
        out += '(';
        out.append(h.GetToken());
        out += ')';
        h.Next();
    }
    return out;
}

// Lines of a file, without their line breaks.
inline std::vector<std::string> ReadLines(const QString &path) {
    std::vector<std::string> lines;
    QFile f(path);
    // An unreadable file gives an empty vector, which callers check before use.
    if (!f.open(QIODevice::ReadOnly))
        return lines;
    const QByteArray all = f.readAll();
    std::string_view s(all.constData(), std::size_t(all.size()));
    std::size_t i = 0;
    while (i < s.size()) {
        std::size_t j = s.find('\n', i);
        if (j == std::string_view::npos)
            j = s.size();
        std::string_view l = s.substr(i, j - i);
        if (!l.empty() && l.back() == '\r')
            l.remove_suffix(1);
        lines.emplace_back(l);
        // Jumping past the '\n' means a file that ends in a line break adds no empty last line:
        // "a\n\nb\n" gives {"a", "", "b"}.
        i = j + 1;
    }
    return lines;
}
