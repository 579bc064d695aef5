#pragma once
// Run-time base of the generated recursive-descent parsers (BASIC declarations,
// assembler device statement, debugger constant expressions).
//
// TCocoBuffer holds the source as bytes: reading at or past the end, or the
// byte 26 (Ctrl-Z), gives 0, the end of input. TCocoScannerBase reads it one
// character at a time, upper-cased for lexical decisions, counting lines (a
// carriage return, or a line feed that does not follow one, starts a new line)
// and columns; token texts are views into the buffer in their original case,
// cut at 512 characters. TCocoParserBase keeps the look-ahead and previous
// tokens, the error distance and the error list. Nothing here allocates per
// token: errors store numbers and positions, their texts are looked up only
// when asked for.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quillpad {

inline constexpr std::size_t kCocoMaxTokenText = 512;

class TCocoBuffer {
public:
    void Clear() { m_text.clear(); }
    void Assign(std::string_view text) { m_text.assign(text.data(), text.size()); }
    void Append(std::string_view text) { m_text.append(text.data(), text.size()); }
    // Appends one line followed by carriage return and line feed.
    void AppendLine(std::string_view line) {
        m_text.append(line.data(), line.size());
        m_text.append("\r\n", 2);
    }
    // Splits text at CR LF, CR or LF and appends each line with CR LF, the way
    // the explorer hands a document to the parser.
    void AssignLines(std::string_view text);

    char At(std::size_t pos) const {
        if (pos >= m_text.size())
            return 0;
        const char c = m_text[pos];
        return c == 26 ? 0 : c;
    }
    std::size_t Size() const { return m_text.size(); }
    std::string_view Text() const { return m_text; }
    void Reserve(std::size_t n) { m_text.reserve(n); }

private:
    std::string m_text;
};

struct TCocoToken {
    int Kind = 0;
    std::size_t Pos = 0; // byte offset in the buffer
    std::size_t Len = 0;
    int Line = 1;
    int Col = 1;
};

class TCocoScannerBase {
public:
    virtual ~TCocoScannerBase() = default;

    TCocoBuffer &Buffer() { return m_buffer; }
    const TCocoBuffer &Buffer() const { return m_buffer; }

    // Back to the start of the buffer: line 1, first character read.
    void Reset();
    // The next token.
    virtual void Get(TCocoToken &token) = 0;

    // Original-case text of a token, at most 512 characters.
    std::string_view TokenText(const TCocoToken &t) const {
        const std::string_view all = m_buffer.Text();
        if (t.Pos >= all.size())
            return {};
        return all.substr(t.Pos, t.Len < kCocoMaxTokenText ? t.Len : kCocoMaxTokenText);
    }

    int CurrLine() const { return m_line; }

protected:
    // Reads the next character into m_ch (upper-cased) and m_pos.
    void NextCh() {
        const char prev = m_raw;
        if (prev == '\r') {
            ++m_line;
            m_lineStart = m_pos + 1;
        } else if (prev == '\n') {
            if (m_prevRaw != '\r')
                ++m_line;
            m_lineStart = m_pos + 1; // columns count from after the line feed
        }
        m_prevRaw = prev;
        ++m_pos;
        m_raw = m_buffer.At(m_pos);
        m_ch = (m_raw >= 'a' && m_raw <= 'z') ? char(m_raw - 32) : m_raw;
    }
    void BeginToken(TCocoToken &t) const {
        t.Pos = m_pos;
        t.Line = m_line;
        t.Col = int(m_pos - m_lineStart) + 1;
    }
    void EndToken(TCocoToken &t) const { t.Len = m_pos - t.Pos; }

    TCocoBuffer m_buffer;
    std::size_t m_pos = 0;
    std::size_t m_lineStart = 0;
    int m_line = 1;
    char m_raw = 0;     // current character as in the source
    char m_prevRaw = 0; // the one before
    char m_ch = 0;      // current character, upper-cased
};

struct TCocoError {
    int Number = 0;
    int Line = 0;
    int Col = 0;
};

class TCocoParserBase {
public:
    virtual ~TCocoParserBase() = default;

    const std::vector<TCocoError> &Errors() const { return m_errors; }
    bool Successful() const { return m_errors.empty(); }
    void ClearErrors() { m_errors.clear(); }
    // Text of an error number (the generated grammar's message table).
    virtual std::string ErrorText(int number) const = 0;
    const TCocoToken &LookAhead() const { return m_la; }
    const TCocoToken &Previous() const { return m_t; }

protected:
    explicit TCocoParserBase(TCocoScannerBase &scanner) : m_scanner(scanner) {}

    void Get() {
        m_t = m_la;
        m_scanner.Get(m_la);
        ++m_errDist;
    }
    void Expect(int kind) {
        if (m_la.Kind == kind)
            Get();
        else
            SynError(kind);
    }
    // Records the error only when at least two tokens were read since the last one.
    void SynError(int number) {
        ++m_synErrorCalls;
        if (m_errDist >= kMinErrDist)
            m_errors.push_back({number, m_la.Line, m_la.Col});
        m_errDist = 0;
    }
    void ResetParser() {
        m_errors.clear();
        m_errDist = kMinErrDist;
        m_synErrorCalls = 0;
        m_t = TCocoToken{};
        m_la = TCocoToken{};
        m_scanner.Reset();
        Get();
    }

    static constexpr int kMinErrDist = 2;
    TCocoScannerBase &m_scanner;
    TCocoToken m_t, m_la;
    int m_errDist = kMinErrDist;
    int m_synErrorCalls = 0; // every syntax error seen, recorded or not
    std::vector<TCocoError> m_errors;
};

} // namespace quillpad
