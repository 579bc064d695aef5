/*
 * Recognises, in a line of assembler, the statement naming the target device and keeps the device
 * text. The scanner skips whitespace and ';' comments and classifies words, digit runs, quoted
 * strings, '#INCLUDE' and angle brackets. The parser reads one statement from the buffer start by
 * recursive descent, with ProcessorType at the top, and fills m_kind and m_device. Parse clears
 * both along with the errors and rewinds the scanner before each run.
 */
#include "PicASM.h"

namespace quillpad {

using namespace PicASMSym;

namespace {
inline bool IdentStart(char c) {
    return (c >= 'A' && c <= 'Z') || c == '_' || c == '.';
}
inline bool IdentCont(char c) {
    return IdentStart(c) || (c >= '0' && c <= '9');
}
inline char Up(char c) {
    return (c >= 'a' && c <= 'z') ? char(c - 32) : c;
}

// Compares case-insensitively against an upper-case keyword and requires equal length; e.g.
// "include" matches "INCLUDE" but "includes" does not.
bool EqUpper(std::string_view s, const char *kw) {
    std::size_t i = 0;
    for (; i < s.size(); ++i)
        if (kw[i] == 0 || Up(s[i]) != kw[i])
            return false;
    return kw[i] == 0;
}
} // namespace

void TPicASMScanner::Get(TCocoToken &t) {
    for (;;) {
        // Every byte up to 32 counts as whitespace, line breaks and tabs included; the unsigned
        // cast keeps bytes above 127 out, and 0 ends the input.
        while (m_ch != 0 && static_cast<unsigned char>(m_ch) <= 32)
            NextCh();
        if (m_ch == ';') {
            while (m_ch != 0 && m_ch != '\r' && m_ch != '\n')
                NextCh();
            continue;
        }
        break;
    }
    BeginToken(t);
    if (m_ch == 0) {
        t.Kind = EOF_;
    } else if (IdentStart(m_ch)) {
        do
            NextCh();
        while (IdentCont(m_ch));
        EndToken(t);
        const std::string_view w = m_buffer.Text().substr(t.Pos, t.Len);
        t.Kind = EqUpper(w, "INCLUDE")     ? INCLUDE
                 : EqUpper(w, "PROCESSOR") ? PROCESSOR
                                           : TokenIdentifier;
        return;
    } else if (m_ch >= '0' && m_ch <= '9') {
        do
            NextCh();
        while (m_ch >= '0' && m_ch <= '9');
        t.Kind = TokenInteger;
    } else if (m_ch == '"') {
        NextCh();
        t.Kind = TokenString;
        for (;;) {
            if (m_ch == '"') {
                NextCh();
                break;
            }
            // A string not closed on its line becomes NoSym, which DeviceAsInclude rejects.
            if (m_ch == 0 || m_ch == '\r' || m_ch == '\n') {
                t.Kind = NoSym;
                break;
            }
            NextCh();
        }
    } else if (m_ch == '#') {
        // Matching runs on the upper-cased m_ch, so "#include" is accepted. A shorter or different
        // spelling such as "#inc" gives NoSym, and the scanner stops after the matched part.
        NextCh();
        static const char kRest[] = "INCLUDE";
        int i = 0;
        while (kRest[i] != 0 && m_ch == kRest[i]) {
            NextCh();
            ++i;
        }
        t.Kind = kRest[i] == 0 ? HashINCLUDE : NoSym;
    } else if (m_ch == '<') {
        NextCh();
        t.Kind = Less;
    } else if (m_ch == '>') {
        NextCh();
        t.Kind = Greater;
    } else {
        NextCh();
        t.Kind = NoSym;
    }
    EndToken(t);
}

TPicASM::TPicASM() : TCocoParserBase(m_scan) {
    m_errors.reserve(8);
}

// Numbers 0..9 give the "expected" texts of the token kinds, and 10..12 the production errors; any
// other number gets a generic text with the number.
std::string TPicASM::ErrorText(int n) const {
    static const char *const kTexts[] = {
        "EOF expected",         "TokenIdentifier expected", "TokenInteger expected",
        "TokenString expected", "\"PROCESSOR\" expected",   "\"#INCLUDE\" expected",
        "\"INCLUDE\" expected", "\"<\" expected",           "\">\" expected",
        "not expected",         "invalid ProcessorType",    "invalid DeviceAsInclude",
        "invalid Device",
    };
    if (n >= 0 && n <= errInvalidDevice)
        return kTexts[n];
    return "error " + std::to_string(n);
}

void TPicASM::ParseLine(std::string_view line) {
    m_scan.Buffer().Assign(line);
    Parse();
}

void TPicASM::Parse() {
    m_kind = TPicASMKind::None;
    m_device.clear();
    // ResetParser rewinds the scanner and reads the first look-ahead, so it has to follow the
    // buffer being filled.
    ResetParser();
    ProcessorType();
}

// Tokens after a complete statement are never read, so "PROCESSOR 16F84 junk" parses without
// errors.
void TPicASM::ProcessorType() {
    if (m_la.Kind == PROCESSOR) {
        Get();
        Device();
        // m_kind is set even when Device recorded an error; e.g. "PROCESSOR" alone gives Processor
        // together with errInvalidDevice.
        m_kind = TPicASMKind::Processor;
    } else if (m_la.Kind == HashINCLUDE || m_la.Kind == INCLUDE) {
        Get();
        DeviceAsInclude();
        m_kind = TPicASMKind::DeviceInclude;
    } else {
        SynError(errInvalidProcessorType);
    }
}

void TPicASM::DeviceAsInclude() {
    // For "#include <p16f84.inc>" the dot is an identifier character, so the whole name is one
    // identifier and m_device is "p16f84.inc" without the brackets. A missing '>' records the
    // "\">\" expected" error.
    if (m_la.Kind == Less) {
        Get();
        Device();
        Expect(Greater);
    } else if (m_la.Kind == TokenString) {
        Get();
        m_device.assign(m_scan.TokenText(m_t));
    } else {
        SynError(errInvalidDeviceAsInclude);
    }
}

void TPicASM::Device() {
    if (m_la.Kind == TokenInteger) {
        Get();
        m_device.assign(m_scan.TokenText(m_t));
        if (m_la.Kind == TokenIdentifier) {
            Get();
            m_device.append(m_scan.TokenText(m_t));
        }
    } else if (m_la.Kind == TokenIdentifier) {
        Get();
        m_device.assign(m_scan.TokenText(m_t));
    } else {
        SynError(errInvalidDevice);
    }
}

} // namespace quillpad
