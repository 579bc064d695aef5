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

inline constexpr std::size_t kCocoMaxTokenText = 512;

class TCocoBuffer {
public:
    void Clear() { fText.clear(); }
    void Assign(std::string_view text) { fText.assign(text.data(), text.size()); }
    void Append(std::string_view text) { fText.append(text.data(), text.size()); }
    // Appends one line followed by carriage return and line feed.
    void AppendLine(std::string_view line) {
        fText.append(line.data(), line.size());
        fText.append("\r\n", 2);
    }
    // Splits text at CR LF, CR or LF and appends each line with CR LF, the way
    // the explorer hands a document to the parser.
    void AssignLines(std::string_view text);

    char At(std::size_t pos) const {
        if (pos >= fText.size())
            return 0;
        const char c = fText[pos];
        return c == 26 ? 0 : c;
    }
    std::size_t Size() const { return fText.size(); }
    std::string_view Text() const { return fText; }
    void Reserve(std::size_t n) { fText.reserve(n); }

private:
    std::string fText;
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

    TCocoBuffer &Buffer() { return fBuffer; }
    const TCocoBuffer &Buffer() const { return fBuffer; }

    // Back to the start of the buffer: line 1, first character read.
    void Reset();
    // The next token.
    virtual void Get(TCocoToken &token) = 0;

    // Original-case text of a token, at most 512 characters.
    std::string_view TokenText(const TCocoToken &t) const {
        const std::string_view all = fBuffer.Text();
        if (t.Pos >= all.size())
            return {};
        return all.substr(t.Pos, t.Len < kCocoMaxTokenText ? t.Len : kCocoMaxTokenText);
    }

    int CurrLine() const { return fLine; }

protected:
    // Reads the next character into fCh (upper-cased) and fPos.
    void NextCh() {
        const char prev = fRaw;
        if (prev == '\r') {
            ++fLine;
            fLineStart = fPos + 1;
        } else if (prev == '\n') {
            if (fPrevRaw != '\r')
                ++fLine;
            fLineStart = fPos + 1; // columns count from after the line feed
        }
        fPrevRaw = prev;
        ++fPos;
        fRaw = fBuffer.At(fPos);
        fCh = (fRaw >= 'a' && fRaw <= 'z') ? char(fRaw - 32) : fRaw;
    }
    void BeginToken(TCocoToken &t) const {
        t.Pos = fPos;
        t.Line = fLine;
        t.Col = int(fPos - fLineStart) + 1;
    }
    void EndToken(TCocoToken &t) const { t.Len = fPos - t.Pos; }

    TCocoBuffer fBuffer;
    std::size_t fPos = 0;
    std::size_t fLineStart = 0;
    int fLine = 1;
    char fRaw = 0;     // current character as in the source
    char fPrevRaw = 0; // the one before
    char fCh = 0;      // current character, upper-cased
};

struct TCocoError {
    int Number = 0;
    int Line = 0;
    int Col = 0;
};

class TCocoParserBase {
public:
    virtual ~TCocoParserBase() = default;

    const std::vector<TCocoError> &Errors() const { return fErrors; }
    bool Successful() const { return fErrors.empty(); }
    void ClearErrors() { fErrors.clear(); }
    // Text of an error number (the generated grammar's message table).
    virtual std::string ErrorText(int number) const = 0;
    const TCocoToken &LookAhead() const { return fLa; }
    const TCocoToken &Previous() const { return fT; }

protected:
    explicit TCocoParserBase(TCocoScannerBase &scanner) : fScanner(scanner) {}

    void Get() {
        fT = fLa;
        fScanner.Get(fLa);
        ++fErrDist;
    }
    void Expect(int kind) {
        if (fLa.Kind == kind)
            Get();
        else
            SynError(kind);
    }
    // Records the error only when at least two tokens were read since the last one.
    void SynError(int number) {
        ++fSynErrorCalls;
        if (fErrDist >= kMinErrDist)
            fErrors.push_back({number, fLa.Line, fLa.Col});
        fErrDist = 0;
    }
    void ResetParser() {
        fErrors.clear();
        fErrDist = kMinErrDist;
        fSynErrorCalls = 0;
        fT = TCocoToken{};
        fLa = TCocoToken{};
        fScanner.Reset();
        Get();
    }

    static constexpr int kMinErrDist = 2;
    TCocoScannerBase &fScanner;
    TCocoToken fT, fLa;
    int fErrDist = kMinErrDist;
    int fSynErrorCalls = 0; // every syntax error seen, recorded or not
    std::vector<TCocoError> fErrors;
};
