/*
 * Turns the source files into the statement tree of TProgram by recursive descent. TParser pulls
 * logical lines from TSourceReader and lexes each one into m_toks. ParseBody reads statements into
 * a body until it meets an end word it waits for, recursing for IF, FOR, WHILE, DO, REPEAT and
 * SELECT; the m_open stack of awaited end-word sets lets a stray end word close an enclosing
 * block. A syntax error is reported, thrown as TGiveUp and caught per statement, so parsing
 * resumes at the next line. Expressions go through one precedence ladder, and ToValue or
 * ToCondition then decide whether AND, OR, XOR and NOT are bitwise or logical.
 */
#include "cParser.h"
#include "cLexer.h"
#include "cSource.h"
#include <algorithm>
#include <array>

namespace velc {

namespace {

// ---------------------------------------------------------------- keywords

enum class K {
    None,
    // statements
    Var,
    Con,
    Symbol,
    Define,
    Include,
    Let,
    Goto,
    Gosub,
    Return,
    If,
    For,
    While,
    Do,
    Repeat,
    Select,
    Exit,
    Branch,
    BranchL,
    On,
    Lookup,
    Lookup2,
    Lookdown,
    Lookdown2,
    End,
    Stop,
    High,
    Low,
    Toggle,
    Input,
    Output,
    Pause,
    PauseUs,
    Nap,
    Sleep,
    ClearWdt,
    Swap,
    Clear,
    Read,
    Write,
    Data,
    Eeprom,
    HserOut,
    HserIn,
    SerOut,
    ShiftOut,
    LcdOut,
    SerIn,
    ShiftIn,
    Debug,
    Enable,
    Disable,
    Resume,
    Asm,
    EndAsm,
    Unsupported,
    Pulse,
    OneWire,
    I2c,
    // ends of blocks
    ElseIf,
    Else,
    EndIf,
    Next,
    Wend,
    Loop,
    Until,
    Case,
    EndSelect,
    // other words of the grammar that cannot be names
    Reserved,
};

struct TKeyword {
    std::string_view Word;
    K Kind;
};

// Statements of the dialect velc knows but does not translate yet: code generation
// reports them by name.
constexpr std::string_view UnsupportedWords[] = {
    "ARRAYREAD", "ARRAYWRITE", "CALL",   "ERASECODE",  "HSERIN2",   "HSEROUT2", "LCDIN",
    "PEEK",      "PEEKCODE",   "POKE",   "POKECODE",   "RANDOM",    "READCODE", "REVERSE",
    "USBIN",     "USBINIT",    "USBOUT", "USBSERVICE", "WRITECODE", "XIN",      "XOUT",
};

// Pulses, tones and analog inputs: one parse function (ParsePulse).
constexpr std::string_view PulseWords[] = {
    "ADCIN", "BUTTON", "COUNT",   "DTMFOUT", "FREQOUT", "HPWM",
    "POT",   "PULSIN", "PULSOUT", "PWM",     "RCTIME",  "SOUND",
};

// Built once on first use and sorted by word, so KeywordOf can binary-search it. SERIN, SERIN2 and
// DEBUGIN share one kind, as do the OWOUT/OWIN and I2CWRITE/I2CREAD pairs.
const std::vector<TKeyword> &Keywords() {
    static const std::vector<TKeyword> table = [] {
        std::vector<TKeyword> t = {
            {"VAR", K::Var},
            {"CON", K::Con},
            {"SYMBOL", K::Symbol},
            {"DEFINE", K::Define},
            {"INCLUDE", K::Include},
            {"LET", K::Let},
            {"GOTO", K::Goto},
            {"GOSUB", K::Gosub},
            {"RETURN", K::Return},
            {"IF", K::If},
            {"FOR", K::For},
            {"WHILE", K::While},
            {"DO", K::Do},
            {"REPEAT", K::Repeat},
            {"SELECT", K::Select},
            {"EXIT", K::Exit},
            {"BRANCH", K::Branch},
            {"BRANCHL", K::BranchL},
            {"ON", K::On},
            {"LOOKUP", K::Lookup},
            {"LOOKUP2", K::Lookup2},
            {"LOOKDOWN", K::Lookdown},
            {"LOOKDOWN2", K::Lookdown2},
            {"END", K::End},
            {"STOP", K::Stop},
            {"HIGH", K::High},
            {"LOW", K::Low},
            {"TOGGLE", K::Toggle},
            {"INPUT", K::Input},
            {"OUTPUT", K::Output},
            {"PAUSE", K::Pause},
            {"PAUSEUS", K::PauseUs},
            {"NAP", K::Nap},
            {"SLEEP", K::Sleep},
            {"CLEARWDT", K::ClearWdt},
            {"SWAP", K::Swap},
            {"CLEAR", K::Clear},
            {"READ", K::Read},
            {"WRITE", K::Write},
            {"SERIN", K::SerIn},
            {"SERIN2", K::SerIn},
            {"DEBUGIN", K::SerIn},
            {"SHIFTIN", K::ShiftIn},
            {"DATA", K::Data},
            {"EEPROM", K::Eeprom},
            {"HSEROUT", K::HserOut},
            {"LCDOUT", K::LcdOut},
            {"HSERIN", K::HserIn},
            {"SEROUT", K::SerOut},
            {"SEROUT2", K::SerOut},
            {"SHIFTOUT", K::ShiftOut},
            {"OWOUT", K::OneWire},
            {"OWIN", K::OneWire},
            {"I2CWRITE", K::I2c},
            {"I2CREAD", K::I2c},
            {"DEBUG", K::Debug},
            {"ENABLE", K::Enable},
            {"DISABLE", K::Disable},
            {"RESUME", K::Resume},
            {"ASM", K::Asm},
            {"ENDASM", K::EndAsm},
            {"ELSEIF", K::ElseIf},
            {"ELSE", K::Else},
            {"ENDIF", K::EndIf},
            {"NEXT", K::Next},
            {"WEND", K::Wend},
            {"LOOP", K::Loop},
            {"UNTIL", K::Until},
            {"CASE", K::Case},
            {"ENDSELECT", K::EndSelect},
            {"THEN", K::Reserved},
            {"TO", K::Reserved},
            {"STEP", K::Reserved},
            {"AND", K::Reserved},
            {"OR", K::Reserved},
            {"XOR", K::Reserved},
            {"NOT", K::Reserved},
            {"MIN", K::Reserved},
            {"MAX", K::Reserved},
            {"DIG", K::Reserved},
            {"REV", K::Reserved},
            {"ABS", K::Reserved},
            {"SQR", K::Reserved},
            {"NCD", K::Reserved},
            {"DCD", K::Reserved},
            {"DIV32", K::Reserved},
            {"SIN", K::Reserved},
            {"COS", K::Reserved},
            {"ATN", K::Reserved},
            {"HYP", K::Reserved},
            {"IS", K::Reserved},
            {"BIT", K::Reserved},
            {"BYTE", K::Reserved},
            {"WORD", K::Reserved},
            {"LONG", K::Reserved},
        };
        for (std::string_view w : UnsupportedWords)
            t.push_back({w, K::Unsupported});
        for (std::string_view w : PulseWords)
            t.push_back({w, K::Pulse});
        std::sort(t.begin(), t.end(),
                  [](const TKeyword &a, const TKeyword &b) { return a.Word < b.Word; });
        return t;
    }();
    return table;
}

K KeywordOf(const TToken &t) {
    // No word in the table is longer than 12 letters. So a longer identifier is always a name, and
    // the fixed buffer never overflows.
    if (t.Kind != TTok::Ident || t.Text.size() > 12)
        return K::None;
    std::array<char, 12> buf{};
    for (size_t i = 0; i < t.Text.size(); ++i) {
        char c = t.Text[i];
        buf[i] = (c >= 'a' && c <= 'z') ? char(c - 32) : c;
    }
    const std::string_view up(buf.data(), t.Text.size());
    const auto &table = Keywords();
    auto it = std::lower_bound(table.begin(), table.end(), up,
                               [](const TKeyword &k, std::string_view w) { return k.Word < w; });
    return (it != table.end() && it->Word == up) ? it->Kind : K::None;
}

// Each byte maps to one Latin-1 character, so any byte of the source survives the conversion.
QString Str(std::string_view s) {
    return QString::fromLatin1(s.data(), qsizetype(s.size()));
}
QString Up(std::string_view s) {
    return Str(s).toUpper();
}

// A syntax error already reported: the statement is given up and parsing goes on at
// the next line.
struct TGiveUp {};

// The ends of blocks, as bits of the set of ends a body waits for.
enum TEnd : unsigned {
    // There is one bit per end word, so a body can wait for several at once, e.g. ELSEIF | ELSE |
    // ENDIF. EEof is only ever returned, never awaited.
    ENone = 0,
    EElseIf = 1,
    EElse = 2,
    EEndIf = 4,
    ENext = 8,
    EWend = 16,
    ELoop = 32,
    EUntil = 64,
    ECase = 128,
    EEndSelect = 256,
    EEof = 512,
};

// Returns empty for ENone and EEof, which are never reported as stray words.
const char *EndName(unsigned e) {
    switch (e) {
    case EElseIf:
        return "ELSEIF";
    case EElse:
        return "ELSE";
    case EEndIf:
        return "ENDIF";
    case ENext:
        return "NEXT";
    case EWend:
        return "WEND";
    case ELoop:
        return "LOOP";
    case EUntil:
        return "UNTIL";
    case ECase:
        return "CASE";
    case EEndSelect:
        return "END SELECT";
    default:
        return "";
    }
}

// The opener a stray end word lacks, for "NEXT without FOR".
const char *OpenerOf(unsigned e) {
    // ECase and EEndSelect both fall to the default.
    switch (e) {
    case EElseIf:
    case EElse:
    case EEndIf:
        return "IF";
    case ENext:
        return "FOR";
    case EWend:
        return "WHILE";
    case ELoop:
        return "DO";
    case EUntil:
        return "REPEAT";
    default:
        return "SELECT CASE";
    }
}

bool IsComparison(TOp op) {
    return op == TOp::Eq || op == TOp::Ne || op == TOp::Lt || op == TOp::Gt || op == TOp::Le ||
           op == TOp::Ge;
}

// ---------------------------------------------------------------- the parser

class TParser {
public:
    TParser(TSourceReader &src, TDiagnostics &diag, TProgram &program)
        : m_src(src), m_diag(diag), m_program(program) {}

    // The top level waits for no end word (0). Every end word without an open block is therefore
    // reported as stray, and ParseBody here always returns EEof.
    void Run() {
        NextLine();
        const unsigned end = ParseBody(m_program.Statements, 0);
        (void)end;
    }

private:
    // ------------------------------------------------------------ token stream
    const TToken &Peek(size_t k = 0) const {
        // Clamped to the last token, which is always an Eol. Looking past the end therefore yields
        // Eol instead of reading out of range.
        const size_t i = std::min(m_i + k, m_toks.size() - 1);
        return m_toks[i];
    }
    TToken Take() {
        const TToken t = m_toks[m_i];
        // Never advances past the final Eol, so taking at the end keeps returning it.
        if (m_i + 1 < m_toks.size())
            ++m_i;
        return t;
    }
    bool AtEol() const { return Peek().Kind == TTok::Eol; }
    bool AtStatementEnd() const { return AtEol() || Peek().IsOp(":"); }

    // Moves to the next logical line; false at the end of the program.
    bool NextLine() {
        // Every path leaves at least one token, and the last one is an Eol; Peek, Take and
        // SkipLine rely on this.
        m_toks.clear();
        m_i = 0;
        m_lineKind = TSourceLine::Code;
        // After the end of the program, each call yields a single default token (kind Eol) and
        // returns false.
        if (m_eof) {
            m_toks.push_back(TToken{});
            return false;
        }
        if (!m_src.Next(m_line)) {
            // The closing Eol is placed in file 0, at the last line number read.
            m_eof = true;
            TToken eol;
            eol.Pos = TPos{0, m_line.Line, 1};
            m_toks.push_back(eol);
            return false;
        }
        m_lineKind = m_line.Kind;
        // The included file is done. The tokens that ParseInclude saved resume the INCLUDE's line,
        // newest first when includes are nested.
        if (m_line.Kind == TSourceLine::IncludeEnd) {
            // The rest of the line that held the INCLUDE.
            if (!m_pending.empty()) {
                m_toks = std::move(m_pending.back());
                m_pending.pop_back();
            } else {
                m_toks.push_back(TToken{});
            }
            m_lineKind = TSourceLine::Code;
            return true;
        }
        if (m_line.Kind == TSourceLine::Code) {
            LexLine(m_line, m_toks);
        } else {
            // Config, header and assembler lines are not lexed. A lone Eol stands for them, and
            // ParseBody hands them to ParseRaw.
            TToken eol;
            eol.Pos = TPos{m_line.File, m_line.Line, 1};
            m_toks.push_back(eol);
        }
        return true;
    }
    bool Eof() const { return m_eof; }

    // Moves the cursor to the Eol, so the rest of the line is ignored and the next statement
    // starts on the next line.
    void SkipLine() { m_i = m_toks.size() - 1; }

    // ------------------------------------------------------------ errors
    [[noreturn]] void Fail(const TPos &pos, int code, const QStringList &args = {}) {
        // The message is reported before the throw, so it is already out whichever catch stops the
        // statement.
        m_diag.Report(code, pos, args);
        throw TGiveUp{};
    }
    [[noreturn]] void Syntax(const TToken &at, const QString &text) { Fail(at.Pos, 150, {text}); }
    // Quotes the token as written. The Eol token has no text, so it is named in words instead.
    static QString Shown(const TToken &t) {
        if (t.Kind == TTok::Eol)
            return QStringLiteral("the end of the line");
        return QLatin1Char('\'') + Str(t.Text) + QLatin1Char('\'');
    }
    [[noreturn]] void Expected(const QString &what) {
        const TToken &t = Peek();
        // A Bad token where something was expected is reported with its own lexer message (e.g.
        // 116 for 24h), not with a generic syntax error.
        if (t.Kind == TTok::Bad)
            BadToken(t);
        Syntax(t, QStringLiteral("%1 expected, found %2").arg(what, Shown(t)));
    }
    [[noreturn]] void BadToken(const TToken &t) {
        if (t.BadCode == 115)
            Fail(t.Pos, 115, {Str(t.Text)});
        if (t.BadCode == 114)
            Fail(t.Pos, 114);
        Fail(t.Pos, t.BadCode, {Str(t.Text)});
    }
    void ExpectOp(std::string_view op) {
        if (!Peek().IsOp(op))
            Expected(QLatin1Char('\'') + Str(op) + QLatin1Char('\''));
        Take();
    }
    void ExpectWord(std::string_view upper) {
        if (!Peek().IsWord(upper))
            Expected(Str(upper));
        Take();
    }
    // A name the program declares or jumps to: not a word of the dialect.
    TToken TakeName(const char *what) {
        // Keywords of every kind are refused, including reserved words such as TO or WORD. A
        // declaration or label therefore never takes a word of the grammar.
        const TToken &t = Peek();
        if (t.Kind != TTok::Ident)
            Expected(QString::fromLatin1(what));
        if (KeywordOf(t) != K::None)
            Syntax(t, QStringLiteral("%1 is a word of the language, not a %2")
                          .arg(Str(t.Text), QString::fromLatin1(what)));
        return Take();
    }
    // A label jumped to. LOOP is a word of the language, yet many older programs
    // name their main loop "loop:"; it stays a label wherever no DO is open.
    TToken TakeLabel() {
        // LOOP is accepted here even while a DO is open. In a jump's label position it cannot be
        // the block's end.
        if (KeywordOf(Peek()) == K::Loop)
            return Take();
        return TakeName("label");
    }
    bool DoIsOpen() const {
        // True when any enclosing body, however deep, waits for LOOP.
        for (unsigned o : m_open)
            if (o & ELoop)
                return true;
        return false;
    }
    bool LoopIsLabelHere() const {
        // Only 'loop:' with no DO open is a label. A bare LOOP, or 'loop:' inside a DO, closes the
        // block.
        return KeywordOf(Peek()) == K::Loop && Peek(1).IsOp(":") && !DoIsOpen();
    }
    void EndStatement() {
        // A block statement that ended at a line's end leaves the next line's first
        // token here.
        if (AtEol() || m_i == 0)
            return;
        // A ':' ends the statement and is consumed, so ParseBody finds the next statement on the
        // same line.
        if (Peek().IsOp(":")) {
            Take();
            return;
        }
        if (Peek().Kind == TTok::Bad)
            BadToken(Peek());
        Syntax(Peek(), QStringLiteral("unexpected %1 after the statement").arg(Shown(Peek())));
    }

    // ------------------------------------------------------------ statements
    TStmtPtr NewStmt(TStmtKind kind, const TToken &first) {
        // The statement takes the position of its first token; file index 0 marks the main file.
        auto s = std::make_unique<TStmt>();
        s->Kind = kind;
        s->Pos = first.Pos;
        s->InMainFile = first.Pos.File == 0;
        return s;
    }
    // The text of tokens [first, m_i) of the current line, as written.
    QString SourceFrom(size_t first) const {
        // Empty when no token was taken since `first`.
        if (first >= m_i || first >= m_toks.size())
            return QString();
        // Slices the raw text from the first to the last token of each run on one physical line,
        // so spacing and spelling stay as written. Runs from different lines are joined with one
        // space. Example: tokens 'x = 1 +' on one line and '2' on the next give 'x = 1 + 2'.
        QString text;
        size_t groupStart = first;
        for (size_t i = first; i < m_i; ++i) {
            const bool lastOfGroup = i + 1 == m_i || m_toks[i + 1].Pos.Line != m_toks[i].Pos.Line ||
                                     m_toks[i + 1].Pos.File != m_toks[i].Pos.File;
            if (!lastOfGroup)
                continue;
            const char *b = m_toks[groupStart].Text.data();
            const char *e = m_toks[i].Text.data() + m_toks[i].Text.size();
            if (!text.isEmpty())
                text += QLatin1Char(' ');
            text += QString::fromLatin1(b, qsizetype(e - b));
            groupStart = i + 1;
        }
        return text;
    }

    // Parses statements into `body` until one begins with an end word in `ends` (left
    // for the caller); returns that end, or EEof at the end of the program or when an
    // enclosing block's end word comes first.
    unsigned ParseBody(TBody &body, unsigned ends) {
        // Pushed before the loop and popped on every exit. Nested bodies can thus see which end
        // words their enclosing blocks wait for.
        m_open.push_back(ends);
        for (;;) {
            // Empty code lines are skipped. A raw line also holds a lone Eol but must reach
            // ParseRaw, hence the line-kind test.
            while (!Eof() && (AtEol() && m_lineKind == TSourceLine::Code)) {
                NextLine();
            }
            if (Eof())
                break;
            if (m_lineKind != TSourceLine::Code) {
                ParseRaw(body);
                NextLine();
                continue;
            }
            // A leading ':' is an empty statement, e.g. the ':' that starts the restored rest of
            // an INCLUDE's line.
            if (Peek().IsOp(":")) {
                Take();
                continue;
            }
            const unsigned e = EndWordHere();
            if (e != ENone) {
                // The end word is left unconsumed. The block statement that called ParseBody takes
                // it, or reports its block open when another word came.
                if (ends & e) {
                    m_open.pop_back();
                    return e;
                }
                bool outer = false;
                for (unsigned o : m_open)
                    outer = outer || (o & e);
                // An enclosing block waits for this word. This body therefore stops with EEof, and
                // each level returns until the one that waits for the word. The inner blocks
                // report themselves open through CloseBlock; e.g. a NEXT inside an unclosed IF
                // ends the IF with 151 and still closes the FOR.
                if (outer)
                    break;
                // No open block waits for the word. Message 151 names it and its opener (e.g. NEXT
                // and FOR), and the rest of the line is dropped.
                m_diag.Report(151, Peek().Pos,
                              {QString::fromLatin1(EndName(e)), QString::fromLatin1(OpenerOf(e))});
                SkipLine();
                continue;
            }
            try {
                // Expression depth and the one-line-IF flag start fresh with every statement of a
                // body, even after a TGiveUp left them set.
                m_depth = 0;
                m_inOneLine = false;
                ParseStatement(body);
                // Skipping EndStatement after a label matters. On 'start: x = 1' it would find x
                // and report it as unexpected.
                if (m_labelJustTaken)
                    m_labelJustTaken = false; // the next statement may follow on the line
                else
                    EndStatement();
            } catch (const TGiveUp &) {
                SkipLine();
            }
        }
        m_open.pop_back();
        return EEof;
    }

    // Tells which end word starts the current statement, or ENone. END alone is the END statement,
    // while END IF and END SELECT are end words.
    unsigned EndWordHere() const {
        switch (KeywordOf(Peek())) {
        case K::ElseIf:
            return EElseIf;
        case K::Else:
            return EElse;
        case K::EndIf:
            return EEndIf;
        case K::Next:
            return ENext;
        case K::Wend:
            return EWend;
        case K::Loop:
            return LoopIsLabelHere() ? ENone : ELoop;
        case K::Until:
            return EUntil;
        case K::Case:
            return ECase;
        case K::EndSelect:
            return EEndSelect;
        case K::End:
            if (Peek(1).IsWord("IF"))
                return EEndIf;
            if (Peek(1).IsWord("SELECT"))
                return EEndSelect;
            return ENone;
        default:
            return ENone;
        }
    }
    // Consumes the end word (one or two words).
    void TakeEndWord() {
        // For the two-word form, END is taken first.
        if (KeywordOf(Peek()) == K::End)
            Take();
        Take();
    }

    void ParseRaw(TBody &body) {
        // Each non-code line becomes one statement that keeps its raw lines. Header lines become
        // an unsupported #HEADER, #CONFIG lines become Config, and @ lines or ASM blocks become
        // Asm, with OneLine marking the @ form.
        TToken first;
        // No token exists for these lines, so the statement is placed at column 1 of the source
        // line.
        first.Pos = TPos{m_line.File, m_line.Line, 1};
        if (m_lineKind == TSourceLine::Header) {
            // Lines for the top of the assembler file: not translated yet.
            auto h = NewStmt(TStmtKind::Unsupported, first);
            h->Name = QStringLiteral("#HEADER");
            h->AsmLines = m_line.Raw;
            h->Source = h->Name;
            body.push_back(std::move(h));
            return;
        }
        auto s =
            NewStmt(m_lineKind == TSourceLine::Config ? TStmtKind::Config : TStmtKind::Asm, first);
        s->AsmLines = m_line.Raw;
        s->OneLine = m_lineKind == TSourceLine::At;
        if (s->OneLine)
            s->Source = QLatin1String("@ ") + m_line.Raw.value(0);
        else
            s->Source =
                s->Kind == TStmtKind::Config ? QStringLiteral("#CONFIG") : QStringLiteral("ASM");
        body.push_back(std::move(s));
    }

    void ParseStatement(TBody &body) {
        const TToken &t = Peek();
        // Index of the statement's first token; SourceFrom rebuilds the statement's text from it
        // at the end.
        const size_t first = m_i;
        // Blocks and one-line IFs nest by recursion: a bound keeps a pathological file
        // from exhausting the stack.
        struct TNest {
            int &n;
            // Runs on every exit, including a thrown TGiveUp, so m_nest always equals the number
            // of statements still being parsed.
            ~TNest() { --n; }
        } nest{++m_nest};
        if (m_nest > 200)
            Syntax(t, QStringLiteral("statements nested too deeply"));
        if (t.Kind == TTok::Bad)
            BadToken(t);
        if (t.Kind != TTok::Ident) {
            Syntax(t, QStringLiteral("a statement cannot begin with %1").arg(Shown(t)));
        }
        // Each case consumes its own keyword and leaves the cursor after the statement. Block
        // statements and INCLUDE return early, because they push their own statements or none.
        const K k = KeywordOf(t);
        TStmtPtr s;
        switch (k) {
        case K::Loop:
            // only a label gets here: a LOOP that closes a DO is taken by the block
            s = ParseNameFirst();
            break;
        case K::None:
            s = ParseNameFirst();
            break;
        case K::Let:
            Take();
            s = ParseAssign();
            break;
        case K::Symbol:
            s = ParseSymbol();
            break;
        case K::Define:
            s = ParseDefine();
            break;
        case K::Include:
            // INCLUDE yields no statement. The included lines arrive through later NextLine calls.
            ParseInclude();
            return;
        case K::Goto:
        case K::Gosub: {
            s = NewStmt(k == K::Goto ? TStmtKind::Goto : TStmtKind::Gosub, Take());
            s->Labels << Str(TakeLabel().Text);
            break;
        }
        case K::Return:
            s = NewStmt(TStmtKind::Return, Take());
            break;
        case K::End:
            s = NewStmt(TStmtKind::End, Take());
            break;
        case K::Stop:
            s = NewStmt(TStmtKind::Stop, Take());
            break;
        case K::Exit:
            s = NewStmt(TStmtKind::Exit, Take());
            break;
        case K::ClearWdt:
            s = NewStmt(TStmtKind::ClearWdt, Take());
            break;
        case K::Clear:
            s = NewStmt(TStmtKind::Clear, Take());
            break;
        case K::If:
            ParseIf(body);
            return;
        case K::For:
            ParseFor(body);
            return;
        case K::While:
            ParseWhile(body);
            return;
        case K::Do:
            ParseDo(body);
            return;
        case K::Repeat:
            ParseRepeat(body);
            return;
        case K::Select:
            ParseSelect(body);
            return;
        case K::Branch:
        case K::BranchL:
            s = ParseBranch();
            break;
        case K::On:
            s = ParseOn();
            break;
        case K::Lookup:
        case K::Lookup2:
        case K::Lookdown:
        case K::Lookdown2:
            s = ParseLookup(k);
            break;
        case K::High:
        case K::Low:
        case K::Toggle:
        case K::Input:
        case K::Output:
        case K::Pause:
        case K::PauseUs:
        case K::Nap:
        case K::Sleep:
            s = ParseOneArg(k);
            break;
        case K::Swap: {
            s = NewStmt(TStmtKind::Swap, Take());
            s->Args.push_back(ParseTarget());
            ExpectOp(",");
            s->Args.push_back(ParseTarget());
            break;
        }
        case K::Read:
        case K::Write:
            s = ParseReadWrite(k);
            break;
        case K::Data:
        case K::Eeprom:
            s = ParseData(k);
            break;
        case K::HserOut:
            s = ParseHserOut();
            break;
        case K::LcdOut:
            s = ParseLcdOut();
            break;
        case K::HserIn:
            s = ParseHserIn();
            break;
        case K::SerOut:
            s = ParseSerOut();
            break;
        case K::ShiftOut:
            s = ParseShiftOut();
            break;
        case K::OneWire:
        case K::I2c:
            s = ParseBus(k);
            break;
        case K::SerIn:
            s = ParseSerIn();
            break;
        case K::ShiftIn:
            s = ParseShiftIn();
            break;
        case K::Debug:
            s = ParseDebug();
            break;
        case K::Enable:
        case K::Disable: {
            s = NewStmt(k == K::Enable ? TStmtKind::Enable : TStmtKind::Disable, Take());
            // Only DEBUG or INTERRUPT is taken as the object; otherwise Text stays empty.
            if (Peek().IsWord("DEBUG") || Peek().IsWord("INTERRUPT"))
                s->Text = Up(Take().Text);
            break;
        }
        case K::Resume:
            s = ParseResume();
            break;
        case K::Unsupported:
            s = Unsupported(Up(t.Text));
            break;
        case K::Pulse:
            s = ParsePulse();
            break;
        case K::EndAsm:
            // Fail and Syntax never return, so these cases do not fall into the next label.
            Fail(t.Pos, 151, {QStringLiteral("ENDASM"), QStringLiteral("ASM")});
        case K::Asm:
            Syntax(t, QStringLiteral("ASM must stand alone on its line"));
        // VAR and CON need a name before them, and reserved words such as THEN or TO never begin a
        // statement.
        case K::Var:
        case K::Con:
        case K::Reserved:
        default:
            Syntax(t, QStringLiteral("a statement cannot begin with %1").arg(Up(t.Text)));
        }
        // s is always set here: every case that leaves it empty either returns or throws.
        s->Source = SourceFrom(first);
        body.push_back(std::move(s));
    }

    // A statement the dialect has and velc does not translate yet: its words are
    // skipped up to the end of the statement.
    TStmtPtr Unsupported(const QString &name) {
        auto s = NewStmt(TStmtKind::Unsupported, Take());
        s->Name = name;
        // Bracket depth keeps a ':' inside brackets or parentheses from ending the statement. A
        // stray closer cannot drive the depth below 0.
        int depth = 0;
        while (!AtEol() && !(depth == 0 && Peek().IsOp(":"))) {
            const TToken t = Take();
            if (t.IsOp("[") || t.IsOp("(") || t.IsOp("{"))
                ++depth;
            else if (t.IsOp("]") || t.IsOp(")") || t.IsOp("}"))
                depth = std::max(0, depth - 1);
        }
        return s;
    }

    // A statement that begins with a name: a label, a declaration or an assignment.
    TStmtPtr ParseNameFirst() {
        const TToken &next = Peek(1);
        // The token after the name decides the form. A ':' makes a label, VAR or CON a
        // declaration, DATA a named table, and '=', '[' or '.' an assignment.
        if (next.IsOp(":") && Peek().Kind == TTok::Ident) {
            if (m_inOneLine)
                Syntax(Peek(), QStringLiteral("a label cannot stand inside a one-line IF"));
            const TToken name = Take();
            auto s = NewStmt(TStmtKind::Label, name);
            s->Name = Str(name.Text);
            // the ":" belongs to the label; EndStatement must not take another one
            Take();
            m_labelJustTaken = true;
            return s;
        }
        if (KeywordOf(next) == K::Var)
            return ParseVar();
        if (KeywordOf(next) == K::Con)
            return ParseCon();
        if (KeywordOf(next) == K::Data && Peek().Kind == TTok::Ident) {
            // "name DATA ...": the name is a constant, the location of its first byte
            const TToken name = Take();
            TStmtPtr s = ParseData(K::Data);
            s->Name = Str(name.Text);
            s->Pos = name.Pos;
            return s;
        }
        if (next.IsOp("=") || next.IsOp("[") || next.IsOp("."))
            return ParseAssign();
        // Anything else, e.g. an unknown word followed by a value such as 'FOO 5', is reported
        // with 152 naming it.
        m_diag.Report(152, Peek().Pos, {Str(Peek().Text)});
        throw TGiveUp{};
    }

    TStmtPtr ParseVar() {
        const TToken name = TakeName("variable name");
        auto s = NewStmt(TStmtKind::Var, name);
        s->Name = Str(name.Text);
        Take(); // VAR
        const TToken &t = Peek();
        if (t.IsWord("BIT") || t.IsWord("BYTE") || t.IsWord("WORD") || t.IsWord("LONG")) {
            s->TypeName = Up(Take().Text);
            // An array count may be written in [] or (). The closer must match the opener, so
            // 'BYTE[4)' fails.
            if (Peek().IsOp("[") || Peek().IsOp("(")) {
                const bool square = Take().IsOp("[");
                s->Args.push_back(ParseValue());
                ExpectOp(square ? "]" : ")");
            }
        } else if (t.Kind == TTok::Ident) {
            s->Alias = ParsePostfix();
        } else {
            Expected(QStringLiteral("BIT, BYTE, WORD, LONG or a name"));
        }
        // Any number of modifiers may follow. BANKn takes 0..15 written without leading zeros, so
        // BANK3 passes while BANK03 and BANK16 are refused.
        while (Peek().Kind == TTok::Ident) {
            const QString m = Up(Peek().Text);
            bool ok = m == QLatin1String("SYSTEM") || m == QLatin1String("BANKA");
            if (!ok && m.startsWith(QLatin1String("BANK"))) {
                bool num = false;
                const int n = m.mid(4).toInt(&num);
                ok = num && n >= 0 && n <= 15 && m.mid(4) == QString::number(n);
            }
            if (!ok)
                Syntax(Peek(),
                       QStringLiteral("unknown modifier %1 (BANK0..BANK15, BANKA or SYSTEM)")
                           .arg(Str(Peek().Text)));
            s->Modifiers << m;
            Take();
        }
        return s;
    }

    TStmtPtr ParseCon() {
        const TToken name = TakeName("constant name");
        auto s = NewStmt(TStmtKind::Con, name);
        s->Name = Str(name.Text);
        Take(); // CON
        s->Args.push_back(ParseValue());
        return s;
    }

    TStmtPtr ParseSymbol() {
        auto s = NewStmt(TStmtKind::Symbol, Take());
        s->Name = Str(TakeName("name").Text);
        ExpectOp("=");
        s->Args.push_back(ParseValue());
        return s;
    }

    TStmtPtr ParseDefine() {
        auto s = NewStmt(TStmtKind::Define, Take());
        const TToken name = Peek();
        if (name.Kind != TTok::Ident)
            Expected(QStringLiteral("the DEFINE's name"));
        Take();
        // The name is stored in capitals; the value keeps its spelling.
        s->Name = Up(name.Text);
        // The value is kept as written (24h, 0x24, PORTB...): its readers decide.
        const size_t first = m_i;
        // Tokens of every kind, Bad ones included, are taken up to ':' or the line's end.
        while (!AtStatementEnd())
            Take();
        s->Text = SourceFrom(first);
        if (s->Text.isEmpty())
            Expected(QStringLiteral("the DEFINE's value"));
        return s;
    }

    void ParseInclude() {
        const TToken kw = Take();
        const TToken name = Peek();
        // A token shorter than 3 bytes is an empty pair of quotes, so "" is refused like a missing
        // name.
        if (name.Kind != TTok::String || name.Text.size() < 3)
            Syntax(kw, QStringLiteral("INCLUDE needs a file name in double quotes"));
        Take();
        // The rest of this line comes after the included file.
        if (!AtStatementEnd())
            EndStatement();
        // Anything but ':' or the line's end after the name has already failed in EndStatement.
        // With a ':', the saved rest starts at it and its Eol comes along.
        std::vector<TToken> rest(m_toks.begin() + std::ptrdiff_t(m_i), m_toks.end());
        // The rest is saved, and cut from this line down to its Eol, only when the reader accepts
        // the file. Otherwise the line goes on as if no INCLUDE had been there.
        if (m_src.Include(Str(name.Inner()), kw.Pos)) {
            m_pending.push_back(std::move(rest));
            m_toks.erase(m_toks.begin() + std::ptrdiff_t(m_i), m_toks.end() - 1);
        }
    }

    TStmtPtr ParseAssign() {
        const TToken &first = Peek();
        auto s = NewStmt(TStmtKind::Assign, first);
        s->Args.push_back(ParseTarget());
        ExpectOp("=");
        s->Args.push_back(ParseValue());
        return s;
    }

    TExprPtr ParseTarget() {
        // A target must be a name that is not a keyword, such as x, arr[i] or PORTB.0. A number or
        // an expression is refused.
        if (Peek().Kind != TTok::Ident || KeywordOf(Peek()) != K::None)
            Expected(QStringLiteral("a variable"));
        return ParsePostfix();
    }

    // ------------------------------------------------------------ IF
    void ParseIf(TBody &body) {
        const size_t first = m_i;
        auto s = NewStmt(TStmtKind::If, Take());
        try {
            s->Conds.push_back(ParseCondition());
            ExpectWord("THEN");
        } catch (const TGiveUp &) {
            // A bad block IF still owns its lines up to its ENDIF, so that they do not
            // add errors of their own.
            if (m_toks.size() < 2 || !m_toks[m_toks.size() - 2].IsWord("THEN"))
                throw;
            // The token before the line's Eol is THEN, so this is a block IF. Its condition
            // becomes null, and the body is still parsed up to ENDIF.
            SkipLine();
            s->Conds.clear();
            s->Conds.push_back(nullptr);
        }
        // Nothing after THEN makes a block IF. It is pushed before its body is read and then
        // filled through a raw pointer. The pointer stays valid because the body holds the
        // statement by unique_ptr, even if the vector grows.
        if (AtStatementEnd()) {
            s->Source = SourceFrom(first);
            TStmt *ifs = s.get();
            body.push_back(std::move(s));
            ParseIfBlock(*ifs);
            return;
        }
        // One line: IF c THEN label | IF c THEN stmt {: stmt} {ELSE stmt {: stmt}}
        s->OneLine = true;
        s->Bodies.emplace_back();
        ParseOneLinePart(s->Bodies.back(), true);
        // ELSE belongs to this IF only when the then part stopped at it; ParseOneLinePart returns
        // exactly there.
        if (Peek().IsWord("ELSE")) {
            Take();
            ParseOneLinePart(s->Else, false);
        }
        s->Source = SourceFrom(first);
        body.push_back(std::move(s));
    }

    void ParseOneLinePart(TBody &part, bool thenPart) {
        // A jump target comes directly after THEN and is followed by the line's end, ELSE or ':'.
        // It must be a non-keyword name, or LOOP while no DO is open. 'IF x THEN done' thus
        // becomes GOTO done.
        const bool name =
            KeywordOf(Peek()) == K::None || (KeywordOf(Peek()) == K::Loop && !DoIsOpen());
        if (thenPart && Peek().Kind == TTok::Ident && name &&
            (Peek(1).Kind == TTok::Eol || Peek(1).IsWord("ELSE") || Peek(1).IsOp(":"))) {
            const TToken label = Take();
            auto g = NewStmt(TStmtKind::Goto, label);
            g->Labels << Str(label.Text);
            g->Source = Str(label.Text);
            part.push_back(std::move(g));
            // After 'label :', more statements may still follow in the same part.
            if (!Peek().IsOp(":"))
                return;
            Take();
            if (AtEol() || Peek().IsWord("ELSE"))
                return;
        }
        // Makes ParseNameFirst refuse labels among these statements; ParseBody clears the flag at
        // its next statement.
        m_inOneLine = true;
        for (;;) {
            // A part must hold at least one statement, so 'IF x THEN ELSE y = 1' is an error.
            if (AtEol() || Peek().IsWord("ELSE"))
                Syntax(Peek(), QStringLiteral("a statement expected, found %1").arg(Shown(Peek())));
            ParseStatement(part);
            if (Peek().IsOp(":")) {
                Take();
                if (AtEol() || Peek().IsWord("ELSE"))
                    return;
                continue;
            }
            if (AtEol() || Peek().IsWord("ELSE"))
                return;
            EndStatement();
        }
    }

    void ParseIfBlock(TStmt &s) {
        s.Bodies.emplace_back();
        unsigned e = ParseBody(s.Bodies.back(), EElseIf | EElse | EEndIf);
        bool seenElse = false;
        // Each ELSEIF adds a body and a condition together, keeping Conds and Bodies the same
        // length. All ELSE bodies go into s.Else.
        while (e == EElseIf || e == EElse) {
            const TToken word = Peek();
            TakeEndWord();
            // An ELSEIF or ELSE after ELSE is reported, but its body is still parsed so that the
            // ENDIF is found.
            if (seenElse) {
                m_diag.Report(150, word.Pos, {QStringLiteral("%1 after ELSE").arg(Up(word.Text))});
            }
            if (e == EElseIf) {
                TBody &b = s.Bodies.emplace_back();
                try {
                    s.Conds.push_back(ParseCondition());
                    ExpectWord("THEN");
                    EndStatement();
                } catch (const TGiveUp &) {
                    // When the failure came before the condition was pushed, a null one keeps
                    // Conds aligned with Bodies.
                    if (s.Conds.size() < s.Bodies.size())
                        s.Conds.push_back(nullptr);
                    SkipLine();
                }
                e = ParseBody(b, EElseIf | EElse | EEndIf);
            } else {
                seenElse = true;
                e = ParseBody(s.Else, EElseIf | EElse | EEndIf);
            }
        }
        // e is EEndIf here, or EEof when the program ended or an enclosing block's end word came
        // first.
        CloseBlock(s, e, EEndIf, "IF", "ENDIF");
    }

    // Takes the end word `want` when it came, else reports the block as open.
    void CloseBlock(const TStmt &s, unsigned got, unsigned want, const char *opener,
                    const char *end) {
        // A missing end is reported at the opening statement's position, e.g. 151 with IF and
        // ENDIF. Nothing is consumed, so an enclosing block can still take the word.
        if (got != want) {
            m_diag.Report(151, s.Pos, {QString::fromLatin1(opener), QString::fromLatin1(end)});
            return;
        }
        TakeEndWord();
    }

    // The header of a block statement: an error in it is reported and the block's
    // body is still read, so that its end word finds it.
    template <class F> void Header(TStmt &s, size_t first, F parse) {
        // parse reads the header after the keyword. EndStatement then refuses any trailing tokens
        // on the header line.
        try {
            parse();
            EndStatement();
        } catch (const TGiveUp &) {
            SkipLine();
        }
        s.Source = SourceFrom(first);
    }

    // ------------------------------------------------------------ loops
    void ParseFor(TBody &body) {
        const size_t first = m_i;
        auto s = NewStmt(TStmtKind::For, Take());
        TStmt &f = *s;
        // Pushed before the header is read, so a FOR with a bad header still owns its body up to
        // NEXT.
        body.push_back(std::move(s));
        Header(f, first, [&] {
            f.Args.push_back(ParseTarget());
            ExpectOp("=");
            f.Args.push_back(ParseValue());
            ExpectWord("TO");
            f.Args.push_back(ParseValue());
            if (Peek().IsWord("STEP")) {
                Take();
                f.Args.push_back(ParseValue());
            } else {
                f.Args.push_back(nullptr);
            }
        });
        // Args always ends with four entries: counter, start, end and step. An entry is null where
        // the header failed or STEP was absent.
        while (f.Args.size() < 4)
            f.Args.push_back(nullptr);
        f.Bodies.emplace_back();
        const unsigned e = ParseBody(f.Bodies.back(), ENext);
        if (e != ENext) {
            CloseBlock(f, e, ENext, "FOR", "NEXT");
            return;
        }
        const TToken next = Take();
        // The optional name after NEXT is checked, ignoring case, only when the counter is a plain
        // name. A mismatch is reported, but the loop is kept.
        if (Peek().Kind == TTok::Ident) {
            const TToken n = Take();
            f.NextName = Str(n.Text);
            const TExpr *counter = f.Args.empty() ? nullptr : f.Args[0].get();
            if (counter && counter->Kind == TExprKind::Name &&
                counter->Text.compare(f.NextName, Qt::CaseInsensitive) != 0)
                m_diag.Report(150, n.Pos,
                              {QStringLiteral("NEXT %1 does not match FOR %2")
                                   .arg(f.NextName, counter->Text)});
        }
        (void)next;
    }

    void ParseWhile(TBody &body) {
        const size_t first = m_i;
        auto s = NewStmt(TStmtKind::While, Take());
        TStmt &w = *s;
        body.push_back(std::move(s));
        Header(w, first, [&] { w.Conds.push_back(ParseCondition()); });
        w.Bodies.emplace_back();
        CloseBlock(w, ParseBody(w.Bodies.back(), EWend), EWend, "WHILE", "WEND");
    }

    void ParseDo(TBody &body) {
        const size_t first = m_i;
        auto s = NewStmt(TStmtKind::DoLoop, Take());
        TStmt &d = *s;
        body.push_back(std::move(s));
        Header(d, first, [&] {
            // WHILE or UNTIL after DO puts the test first (PreTest); Until records which of the
            // two words was used.
            if (Peek().IsWord("WHILE") || Peek().IsWord("UNTIL")) {
                d.Until = Take().IsWord("UNTIL");
                d.PreTest = true;
                d.Conds.push_back(ParseCondition());
            }
        });
        d.Bodies.emplace_back();
        const unsigned e = ParseBody(d.Bodies.back(), ELoop);
        if (e != ELoop) {
            CloseBlock(d, e, ELoop, "DO", "LOOP");
            return;
        }
        const TToken loop = Take();
        if (Peek().IsWord("WHILE") || Peek().IsWord("UNTIL")) {
            // A condition at both ends is reported, and the rest of the LOOP line is dropped.
            if (d.PreTest) {
                m_diag.Report(150, Peek().Pos,
                              {QStringLiteral("a DO loop tests its condition either after DO "
                                              "or after LOOP, not both")});
                SkipLine();
                return;
            }
            d.Until = Take().IsWord("UNTIL");
            try {
                d.Conds.push_back(ParseCondition());
            } catch (const TGiveUp &) {
                SkipLine();
            }
        }
        // A loop with no condition written gets one null entry.
        if (d.Conds.empty())
            d.Conds.push_back(nullptr);
        (void)loop;
    }

    void ParseRepeat(TBody &body) {
        const size_t first = m_i;
        auto s = NewStmt(TStmtKind::Repeat, Take());
        TStmt &r = *s;
        body.push_back(std::move(s));
        // The empty header still runs EndStatement, so anything after REPEAT on its line is an
        // error.
        Header(r, first, [] {});
        r.Bodies.emplace_back();
        const unsigned e = ParseBody(r.Bodies.back(), EUntil);
        if (e != EUntil) {
            CloseBlock(r, e, EUntil, "REPEAT", "UNTIL");
            return;
        }
        // Takes UNTIL; its condition follows on the same line.
        Take();
        try {
            r.Conds.push_back(ParseCondition());
        } catch (const TGiveUp &) {
            SkipLine();
        }
    }

    // ------------------------------------------------------------ SELECT CASE
    void ParseSelect(TBody &body) {
        const size_t first = m_i;
        auto s = NewStmt(TStmtKind::Select, Take());
        TStmt &sel = *s;
        body.push_back(std::move(s));
        Header(sel, first, [&] {
            ExpectWord("CASE");
            sel.Args.push_back(ParseValue());
        });
        // Statements between SELECT CASE and the first CASE are parsed into a discarded body and
        // reported once, at the first of them.
        TBody before;
        unsigned e = ParseBody(before, ECase | EEndSelect);
        if (!before.empty())
            m_diag.Report(150, before.front()->Pos,
                          {QStringLiteral("a statement before the first CASE")});
        bool seenElse = false;
        // Each CASE pushes one TCase and one body, so Cases and Bodies stay parallel even when the
        // tests fail to parse. CASE ELSE bodies go into sel.Else.
        while (e == ECase) {
            const TToken caseWord = Take();
            TBody *target = nullptr;
            if (Peek().IsWord("ELSE")) {
                Take();
                // A second CASE ELSE is reported, and its statements are appended to the same Else
                // body.
                if (seenElse)
                    m_diag.Report(150, caseWord.Pos, {QStringLiteral("a second CASE ELSE")});
                seenElse = true;
                target = &sel.Else;
                try {
                    EndStatement();
                } catch (const TGiveUp &) {
                    SkipLine();
                }
            } else {
                if (seenElse)
                    m_diag.Report(150, caseWord.Pos, {QStringLiteral("CASE after CASE ELSE")});
                TCase c;
                c.Pos = caseWord.Pos;
                try {
                    for (;;) {
                        c.Tests.push_back(ParseCaseTest());
                        if (!Peek().IsOp(","))
                            break;
                        Take();
                    }
                    EndStatement();
                } catch (const TGiveUp &) {
                    SkipLine();
                }
                sel.Cases.push_back(std::move(c));
                target = &sel.Bodies.emplace_back();
            }
            e = ParseBody(*target, ECase | EEndSelect);
        }
        CloseBlock(sel, e, EEndSelect, "SELECT CASE", "END SELECT");
    }

    TCaseTest ParseCaseTest() {
        TCaseTest t;
        if (Peek().IsWord("IS")) {
            Take();
            const TToken op = Peek();
            t.Op = ComparisonOp(op);
            if (t.Op == TOp::None)
                Expected(QStringLiteral("a comparison after IS"));
            Take();
            t.Kind = TCaseTest::Is;
            t.Low = ParseValue();
            return t;
        }
        // "CASE < 5" is read as "CASE IS < 5".
        if (ComparisonOp(Peek()) != TOp::None) {
            t.Op = ComparisonOp(Take());
            t.Kind = TCaseTest::Is;
            t.Low = ParseValue();
            return t;
        }
        // Otherwise the test is one value, or 'low TO high' for a range. 'CASE 1, 3 TO 5, IS > 9'
        // gives three tests.
        t.Low = ParseValue();
        if (Peek().IsWord("TO")) {
            Take();
            t.Kind = TCaseTest::Range;
            t.High = ParseValue();
        }
        return t;
    }

    static TOp ComparisonOp(const TToken &t) {
        if (t.Kind != TTok::Op)
            return TOp::None;
        const std::string_view o = t.Text;
        // Each operator has two accepted spellings: = and ==, <> and !=, <= and =<, >= and =>.
        if (o == "=" || o == "==")
            return TOp::Eq;
        if (o == "<>" || o == "!=")
            return TOp::Ne;
        if (o == "<")
            return TOp::Lt;
        if (o == ">")
            return TOp::Gt;
        if (o == "<=" || o == "=<")
            return TOp::Le;
        if (o == ">=" || o == "=>")
            return TOp::Ge;
        return TOp::None;
    }

    // ------------------------------------------------------------ jumps and tables
    QStringList ParseLabelList(bool bracketed) {
        QStringList labels;
        if (bracketed)
            ExpectOp("[");
        // At least one label is required, and labels are separated by commas.
        for (;;) {
            labels << Str(TakeLabel().Text);
            if (!Peek().IsOp(","))
                break;
            Take();
        }
        if (bracketed)
            ExpectOp("]");
        return labels;
    }

    TStmtPtr ParseBranch() {
        const TToken kw = Take();
        auto s = NewStmt(TStmtKind::Branch, kw);
        s->Long = kw.IsWord("BRANCHL");
        s->Args.push_back(ParseValue());
        ExpectOp(",");
        s->Labels = ParseLabelList(true);
        return s;
    }

    TStmtPtr ParseOn() {
        const TToken kw = Take();
        if (Peek().IsWord("DEBUG")) {
            Take();
            auto s = NewStmt(TStmtKind::OnDebug, kw);
            ExpectWord("GOTO");
            s->Labels << Str(TakeLabel().Text);
            return s;
        }
        if (Peek().IsWord("INTERRUPT"))
            return ParseOnInterrupt(kw);
        // ON value GOTO/GOSUB takes its labels with or without brackets, depending on whether '['
        // follows the word.
        auto s = NewStmt(TStmtKind::OnGoto, kw);
        s->Args.push_back(ParseValue());
        if (Peek().IsWord("GOSUB"))
            s->Gosub = true;
        else if (!Peek().IsWord("GOTO"))
            Expected(QStringLiteral("GOTO or GOSUB"));
        Take();
        s->Labels = ParseLabelList(Peek().IsOp("["));
        return s;
    }

    TStmtPtr ParseLookup(K k) {
        auto s = NewStmt(
            (k == K::Lookup || k == K::Lookup2) ? TStmtKind::Lookup : TStmtKind::Lookdown, Take());
        s->Long = k == K::Lookup2 || k == K::Lookdown2;
        s->Args.push_back(ParseValue());
        ExpectOp(",");
        // LOOKDOWN2 may put a comparison before the list, and its canonical text goes to Text. The
        // names are indexed by the operator's distance from TOp::Eq, so the six comparisons must
        // follow Eq in the array's order.
        if (k == K::Lookdown2 && ComparisonOp(Peek()) != TOp::None) {
            static const char *const names[] = {"=", "<>", "<", ">", "<=", ">="};
            const TOp op = ComparisonOp(Take());
            s->Text = QString::fromLatin1(names[int(op) - int(TOp::Eq)]);
        }
        ExpectOp("[");
        for (;;) {
            // A string of several characters stays one String item. A one-character string goes
            // through ParseValue and becomes its character code.
            if (Peek().Kind == TTok::String && Peek().Inner().size() != 1)
                s->List.push_back(StringExpr(Take()));
            else
                s->List.push_back(ParseValue());
            if (!Peek().IsOp(","))
                break;
            Take();
        }
        ExpectOp("]");
        ExpectOp(",");
        s->Args.push_back(ParseTarget());
        return s;
    }

    // ------------------------------------------------------------ pins, time, data
    TStmtPtr ParseOneArg(K k) {
        // K::High keeps the initial kind, and every other key maps to its own kind. Each takes
        // exactly one value operand.
        TStmtKind kind = TStmtKind::High;
        switch (k) {
        case K::Low:
            kind = TStmtKind::Low;
            break;
        case K::Toggle:
            kind = TStmtKind::Toggle;
            break;
        case K::Input:
            kind = TStmtKind::Input;
            break;
        case K::Output:
            kind = TStmtKind::Output;
            break;
        case K::Pause:
            kind = TStmtKind::Pause;
            break;
        case K::PauseUs:
            kind = TStmtKind::PauseUs;
            break;
        case K::Nap:
            kind = TStmtKind::Nap;
            break;
        case K::Sleep:
            kind = TStmtKind::Sleep;
            break;
        default:
            break;
        }
        auto s = NewStmt(kind, Take());
        s->Args.push_back(ParseValue());
        return s;
    }

    TStmtPtr ParseReadWrite(K k) {
        const TToken kw = Take();
        auto s = NewStmt(k == K::Read ? TStmtKind::Read : TStmtKind::Write, kw);
        s->Args.push_back(ParseValue());
        ExpectOp(",");
        // An optional WORD before the second operand sets Word, while LONG is refused with 153.
        // READ stores into a target; WRITE takes any value.
        if (Peek().IsWord("WORD")) {
            Take();
            s->Word = true;
        } else if (Peek().IsWord("LONG")) {
            Fail(Peek().Pos, 153, {Up(kw.Text) + QStringLiteral(" with LONG")});
        }
        s->Args.push_back(k == K::Read ? ParseTarget() : ParseValue());
        return s;
    }

    TStmtPtr ParseData(K k) {
        const TToken kw = Take();
        auto s = NewStmt(k == K::Data ? TStmtKind::Data : TStmtKind::Eeprom, kw);
        // DATA takes an optional '@ address,' and then the bare items. EEPROM takes an optional
        // address and then the items in brackets. In both, Args[0] is null when no address is
        // given.
        if (k == K::Data) {
            if (Peek().IsOp("@")) {
                Take();
                s->Args.push_back(ParseValue());
                ExpectOp(",");
            } else {
                s->Args.push_back(nullptr);
            }
            ParseDataItems(*s, kw);
            return s;
        }
        if (!Peek().IsOp("[")) {
            s->Args.push_back(ParseValue());
            ExpectOp(",");
        } else {
            s->Args.push_back(nullptr);
        }
        ExpectOp("[");
        ParseDataItems(*s, kw);
        ExpectOp("]");
        return s;
    }

    void ParseDataItems(TStmt &s, const TToken &kw) {
        for (;;) {
            bool word = false;
            if (Peek().IsWord("WORD")) {
                Take();
                word = true;
            } else if (Peek().IsWord("LONG")) {
                Fail(Peek().Pos, 153, {Up(kw.Text) + QStringLiteral(" with LONG")});
            }
            // WordItems runs parallel to List, with one flag per item. A WORD item always goes
            // through ParseValue, which refuses a multi-character string.
            if (!word && Peek().Kind == TTok::String && Peek().Inner().size() != 1)
                s.List.push_back(StringExpr(Take()));
            else
                s.List.push_back(ParseValue());
            s.WordItems.push_back(word);
            if (!Peek().IsOp(","))
                break;
            Take();
        }
    }

    // ------------------------------------------------------------ serial port
    TStmtPtr ParseHserOut() {
        auto s = NewStmt(TStmtKind::HserOut, Take());
        ExpectOp("[");
        ParseItems(*s, false);
        ExpectOp("]");
        return s;
    }

    // LCDOUT item{, item}: the items of HSEROUT without the brackets.
    TStmtPtr ParseLcdOut() {
        auto s = NewStmt(TStmtKind::LcdOut, Take());
        // Unlike HSEROUT, LCDOUT refuses an empty list.
        if (AtStatementEnd())
            Expected(QStringLiteral("what LCDOUT sends"));
        for (;;) {
            s->Items.push_back(ParseItem(false));
            if (!Peek().IsOp(","))
                break;
            Take();
        }
        return s;
    }

    TStmtPtr ParseHserIn() {
        auto s = NewStmt(TStmtKind::HserIn, Take());
        // {ParityLabel,}{Timeout,Label,}[items]
        std::vector<TExprPtr> heads;
        // Collects the values before '['; reaching the statement's end first is an error.
        while (!Peek().IsOp("[")) {
            if (AtStatementEnd())
                Expected(QStringLiteral("'['"));
            heads.push_back(ParseValue());
            ExpectOp(",");
        }
        auto labelOf = [&](TExprPtr &e) {
            // Labels are parsed as values, so only a bare name is accepted as one.
            if (e->Kind != TExprKind::Name)
                Fail(e->Pos, 150, {QStringLiteral("a label expected in HSERIN")});
            return e->Text;
        };
        // The count of values decides their roles. One is a parity label; two are a timeout and
        // its label; three are all of them. Example: 'HSERIN 100, tmo, [x]' gives Args[0] = 100
        // and Labels = {tmo}.
        if (heads.size() == 1 || heads.size() == 3)
            s->ParityLabel = labelOf(heads[0]);
        if (heads.size() >= 2) {
            s->Args.push_back(std::move(heads[heads.size() - 2]));
            s->Labels << labelOf(heads.back());
        } else {
            s->Args.push_back(nullptr);
        }
        if (heads.size() > 3)
            Fail(s->Pos, 150,
                 {QStringLiteral("HSERIN takes at most a parity label, a timeout "
                                 "and its label before '['")});
        Take(); // [
        ParseItems(*s, true);
        ExpectOp("]");
        return s;
    }

    // DEC, SDEC, IHEX, ISBIN2 ... : the kind, digits and flags of a number modifier.
    static bool NumberModifier(const TToken &t, TIoItem &item) {
        if (t.Kind != TTok::Ident)
            return false;
        QString w = Up(t.Text);
        if (w.startsWith(QLatin1Char('I'))) {
            item.Prefix = QStringLiteral("I");
            w = w.mid(1);
        }
        if (w.startsWith(QLatin1Char('S'))) {
            item.Signed = true;
            w = w.mid(1);
        }
        int maxDigits = 0;
        if (w.startsWith(QLatin1String("DEC"))) {
            item.Kind = TItemKind::Dec;
            maxDigits = 10;
        } else if (w.startsWith(QLatin1String("HEX"))) {
            item.Kind = TItemKind::Hex;
            maxDigits = 8;
        } else if (w.startsWith(QLatin1String("BIN"))) {
            item.Kind = TItemKind::Bin;
            maxDigits = 32;
        } else {
            return false;
        }
        const QString digits = w.mid(3);
        if (!digits.isEmpty()) {
            bool ok = false;
            item.Digits = digits.toInt(&ok);
            // The digits must be within 1..max for the base and have no leading zeros. So DEC05 or
            // BIN33 makes the word no modifier.
            if (!ok || item.Digits < 1 || item.Digits > maxDigits ||
                digits != QString::number(item.Digits))
                return false;
        }
        if (item.Kind == TItemKind::Dec && !item.Prefix.isEmpty())
            return false; // IDEC is no modifier of the dialect
        if (!item.Prefix.isEmpty())
            item.Prefix = item.Kind == TItemKind::Hex ? QStringLiteral("$") : QStringLiteral("%");
        return true;
    }

    void ParseItems(TStmt &s, bool in) {
        if (Peek().IsOp("]"))
            return; // an empty list sends or waits for nothing
        for (;;) {
            s.Items.push_back(ParseItem(in));
            if (!Peek().IsOp(","))
                break;
            Take();
        }
    }

    TIoItem ParseItem(bool in) {
        TIoItem item;
        const TToken t = Peek();
        item.Pos = t.Pos;
        const TToken &after = Peek(1);
        // A modifier word counts only where an operand can follow it. Before ',', ']', '=', '[' or
        // '.' it is a variable, so '[dec]' sends the variable named dec.
        const bool modifierPlace = !(after.IsOp(",") || after.IsOp("]") || after.IsOp("=") ||
                                     after.IsOp("[") || after.IsOp("."));
        if (modifierPlace && NumberModifier(t, item)) {
            Take();
            item.Expr = in ? ParseTarget() : ParseValue();
            return item;
        }
        // NumberModifier may have set Prefix, Signed or Kind before refusing the word, so the item
        // starts over.
        item = TIoItem{};
        item.Pos = t.Pos;
        // STR var\count\end: an input STR must have a count, and only input takes the end value.
        if (modifierPlace && t.IsWord("STR")) {
            Take();
            item.Kind = TItemKind::Str;
            item.Expr = ParseTarget();
            if (Peek().IsOp("\\")) {
                Take();
                item.Count = ParseValue();
                if (in && Peek().IsOp("\\")) {
                    Take();
                    item.End = ParseValue();
                }
            } else if (in) {
                Expected(QStringLiteral("'\\' and the count of STR"));
            }
            return item;
        }
        if (!in && modifierPlace && t.IsWord("REP")) {
            Take();
            item.Kind = TItemKind::Rep;
            item.Expr = ParseValue();
            ExpectOp("\\");
            item.Count = ParseValue();
            return item;
        }
        // WAIT must be followed directly by '(' and then by a quoted text of at least one
        // character.
        if (in && t.IsWord("WAIT") && after.IsOp("(")) {
            Take();
            Take();
            if (Peek().Kind != TTok::String || Peek().Text.size() < 3)
                Expected(QStringLiteral("the text to wait for in double quotes"));
            item.Kind = TItemKind::Wait;
            item.Text = Str(Take().Inner());
            ExpectOp(")");
            return item;
        }
        if (in && modifierPlace && t.IsWord("WAITSTR")) {
            Take();
            item.Kind = TItemKind::WaitStr;
            item.Expr = ParseTarget();
            if (Peek().IsOp("\\")) {
                Take();
                item.Count = ParseValue();
            }
            return item;
        }
        if (in && modifierPlace && t.IsWord("SKIP")) {
            Take();
            item.Kind = TItemKind::Skip;
            item.Count = ParseValue();
            return item;
        }
        // In output, a string of several characters is sent as text. A one-character string falls
        // through to ParseValue as its code.
        if (!in && t.Kind == TTok::String && t.Inner().size() != 1) {
            Take();
            item.Kind = TItemKind::String;
            item.Text = Str(t.Inner());
            return item;
        }
        item.Kind = TItemKind::Value;
        item.Expr = in ? ParseTarget() : ParseValue();
        return item;
    }

    // ---- interrupts: ON INTERRUPT GOTO label, RESUME {label}
    TStmtPtr ParseOnInterrupt(const TToken &kw) {
        Take(); // INTERRUPT
        auto s = NewStmt(TStmtKind::OnInterrupt, kw);
        ExpectWord("GOTO");
        s->Labels << Str(TakeLabel().Text);
        return s;
    }

    TStmtPtr ParseResume() {
        auto s = NewStmt(TStmtKind::Resume, Take());
        // The label is optional; any identifier that follows is taken as one.
        if (Peek().Kind == TTok::Ident)
            s->Labels << Str(TakeLabel().Text);
        return s;
    }

    TStmtPtr ParseDebug() {
        const TToken kw = Take();
        if (Peek().IsWord("RESUME")) {
            Take();
            auto s = NewStmt(TStmtKind::DebugResume, kw);
            if (Peek().Kind == TTok::Ident)
                s->Labels << Str(TakeLabel().Text);
            return s;
        }
        // DEBUG's items use the HSEROUT item syntax without brackets and are stored as a SEROUT
        // statement named DEBUG.
        auto s = NewStmt(TStmtKind::SerOut, kw);
        s->Name = QStringLiteral("DEBUG");
        ParseItems(*s, false);
        return s;
    }

    // SEROUT pin, mode, [items]: an item is a value (its low byte), a string, or
    // #value (its decimal digits). SEROUT2 pin, mode, {pace,} [items] takes the
    // items of HSEROUT.
    TStmtPtr ParseSerOut() {
        const size_t start = m_i;
        const TToken kw = Take();
        auto s = NewStmt(TStmtKind::SerOut, kw);
        s->Name = Up(kw.Text);
        s->Args.push_back(ParseValue());
        if (Peek().IsOp("\\")) { // SEROUT2's flow control pin
            // A '\' after the pin means a flow-control pin. The cursor goes back to the keyword,
            // and the whole statement is skipped as unsupported.
            m_i = start;
            return Unsupported(s->Name + QStringLiteral(" with a flow control pin"));
        }
        ExpectOp(",");
        s->Args.push_back(ParseValue());
        ExpectOp(",");
        if (s->Name == QLatin1String("SEROUT2")) {
            // SEROUT2 pin, mode, {pace,} [items with the HSEROUT modifiers]
            if (!Peek().IsOp("[")) {
                s->Args.push_back(ParseValue());
                ExpectOp(",");
            }
            ExpectOp("[");
            ParseItems(*s, false);
            ExpectOp("]");
            return s;
        }
        ExpectOp("[");
        if (!Peek().IsOp("]")) {
            for (;;) {
                TIoItem item;
                const TToken t = Peek();
                item.Pos = t.Pos;
                // Plain SEROUT items: #value sends decimal digits, a text of several characters is
                // sent as text, and anything else is a value.
                if (t.IsOp("#")) {
                    Take();
                    item.Kind = TItemKind::Dec;
                    item.Expr = ParseValue();
                } else if (t.Kind == TTok::String && t.Inner().size() != 1) {
                    Take();
                    item.Kind = TItemKind::String;
                    item.Text = Str(t.Inner());
                } else {
                    item.Expr = ParseValue();
                }
                s->Items.push_back(std::move(item));
                if (!Peek().IsOp(","))
                    break;
                Take();
            }
        }
        ExpectOp("]");
        return s;
    }

    // SHIFTOUT datapin, clockpin, mode, [value{\\bits}, ...]
    TStmtPtr ParseShiftOut() {
        const TToken kw = Take();
        auto s = NewStmt(TStmtKind::ShiftOut, kw);
        s->Name = Up(kw.Text);
        for (int i = 0; i < 3; ++i) {
            s->Args.push_back(ParseValue());
            ExpectOp(",");
        }
        ExpectOp("[");
        for (;;) {
            TIoItem item;
            item.Pos = Peek().Pos;
            item.Expr = ParseValue();
            // An optional \bits after a value goes to Count.
            if (Peek().IsOp("\\")) {
                Take();
                item.Count = ParseValue();
            }
            s->Items.push_back(std::move(item));
            if (!Peek().IsOp(","))
                break;
            Take();
        }
        ExpectOp("]");
        return s;
    }

    // ------------------------------------------------------------ pulses and analog
    // PULSOUT pin, period          SOUND pin, [note, duration, ...]
    // FREQOUT pin, ms, f1 {, f2}   PWM pin, duty, cycles       HPWM channel, duty, freq
    // PULSIN pin, state, var       COUNT pin, ms, var          RCTIME pin, state, var
    // POT pin, scale, var          ADCIN channel, var
    // BUTTON pin, down, delay, rate, bvar, action, label
    // DTMFOUT pin, {onms, offms,} [tone, ...]
    TStmtPtr ParsePulse() {
        const TToken kw = Take();
        auto s = NewStmt(TStmtKind::Pulse, kw);
        s->Name = Up(kw.Text);
        const QString &n = s->Name;
        // DTMFOUT takes the pin, then optionally the on and off times, then the tone list, so Args
        // has 1 or 3 entries.
        if (n == QLatin1String("DTMFOUT")) {
            s->Args.push_back(ParseValue());
            ExpectOp(",");
            if (!Peek().IsOp("[")) {
                s->Args.push_back(ParseValue());
                ExpectOp(",");
                s->Args.push_back(ParseValue());
                ExpectOp(",");
            }
            ExpectOp("[");
            for (;;) {
                s->List.push_back(ParseValue());
                if (!Peek().IsOp(","))
                    break;
                Take();
            }
            ExpectOp("]");
            return s;
        }
        if (n == QLatin1String("SOUND")) {
            s->Args.push_back(ParseValue());
            ExpectOp(",");
            ExpectOp("[");
            // SOUND reads note and duration in pairs, so List always has an even size.
            for (;;) {
                s->List.push_back(ParseValue());
                ExpectOp(",");
                s->List.push_back(ParseValue());
                if (!Peek().IsOp(","))
                    break;
                Take();
            }
            ExpectOp("]");
            return s;
        }
        // Operands before the variable (or the label), and whether one follows.
        int values = 2;
        bool target = false;
        // values counts the operands read first. BUTTON, for example, reads pin, down, delay and
        // rate, then its variable, action and label, giving six Args and one label. ADCIN reads
        // the channel and then its variable.
        if (n == QLatin1String("PULSIN") || n == QLatin1String("COUNT") ||
            n == QLatin1String("RCTIME") || n == QLatin1String("POT")) {
            target = true;
        } else if (n == QLatin1String("ADCIN")) {
            values = 1;
            target = true;
        } else if (n == QLatin1String("PWM") || n == QLatin1String("HPWM")) {
            values = 3;
        } else if (n == QLatin1String("BUTTON")) {
            values = 4;
        }
        for (int i = 0; i < values; ++i) {
            if (i > 0)
                ExpectOp(",");
            s->Args.push_back(ParseValue());
        }
        // After pin and duration, FREQOUT reads one frequency and an optional second.
        if (n == QLatin1String("FREQOUT")) {
            ExpectOp(",");
            s->Args.push_back(ParseValue());
            if (Peek().IsOp(",")) {
                Take();
                s->Args.push_back(ParseValue());
            }
        } else if (n == QLatin1String("BUTTON")) {
            ExpectOp(",");
            s->Args.push_back(ParseTarget());
            ExpectOp(",");
            s->Args.push_back(ParseValue());
            ExpectOp(",");
            s->Labels << Str(TakeLabel().Text);
        } else if (target) {
            ExpectOp(",");
            s->Args.push_back(ParseTarget());
        }
        return s;
    }

    // ------------------------------------------------------------ 1-wire and I2C
    // OWOUT/OWIN pin, mode, [items] {,label}
    // I2CWRITE/I2CREAD datapin, clockpin, control, {address,} [items] {,label}
    TStmtPtr ParseBus(K k) {
        const TToken kw = Take();
        const QString word = Up(kw.Text);
        const bool in = word == QLatin1String("OWIN") || word == QLatin1String("I2CREAD");
        TStmtKind kind = TStmtKind::OwOut;
        if (k == K::OneWire)
            kind = in ? TStmtKind::OwIn : TStmtKind::OwOut;
        else
            kind = in ? TStmtKind::I2cRead : TStmtKind::I2cWrite;
        auto s = NewStmt(kind, kw);
        s->Name = word;
        // OWOUT and OWIN start with pin and mode; the I2C pair starts with datapin, clockpin and
        // control. OWIN and I2CREAD read their items as targets.
        const int fixed = k == K::OneWire ? 2 : 3;
        for (int i = 0; i < fixed; ++i) {
            s->Args.push_back(ParseValue());
            ExpectOp(",");
        }
        if (k == K::I2c) {
            // An I2C statement always gets a fourth argument, which is null when the list follows
            // the control directly.
            if (Peek().IsOp("[")) {
                s->Args.push_back(nullptr);
            } else {
                s->Args.push_back(ParseValue());
                ExpectOp(",");
            }
        }
        ExpectOp("[");
        ParseItems(*s, in);
        ExpectOp("]");
        // A ',' after the list must be followed by a label.
        if (Peek().IsOp(",")) {
            Take();
            if (Peek().Kind != TTok::Ident)
                Expected(QStringLiteral("a label after %1's items").arg(word));
            s->Labels << Str(TakeLabel().Text);
        }
        return s;
    }

    // ------------------------------------------------------------ serial and clocked input
    // SERIN pin, mode, {timeout, label,} {[qual, ...],} {item, ...}: an item is a
    // variable or #variable (a decimal number). SERIN2 pin, mode, {parity label,}
    // {timeout, label,} [items of HSERIN]. DEBUGIN {timeout, label,} [items].
    TStmtPtr ParseSerIn() {
        const size_t start = m_i;
        const TToken kw = Take();
        auto s = NewStmt(TStmtKind::SerIn, kw);
        s->Name = Up(kw.Text);
        const bool serin = s->Name == QLatin1String("SERIN");
        auto labelOf = [&](TExprPtr &e) {
            if (e->Kind != TExprKind::Name)
                Fail(e->Pos, 150, {QStringLiteral("a label expected in %1").arg(s->Name)});
            return e->Text;
        };
        // DEBUGIN has no pin or mode, so two nulls keep the argument positions the same as in
        // SERIN.
        if (s->Name == QLatin1String("DEBUGIN")) {
            s->Args.push_back(nullptr);
            s->Args.push_back(nullptr);
        } else {
            s->Args.push_back(ParseValue());
            if (Peek().IsOp("\\")) { // a flow control pin
                m_i = start;
                return Unsupported(s->Name + QStringLiteral(" with a flow control pin"));
            }
            ExpectOp(",");
            s->Args.push_back(ParseValue());
            ExpectOp(",");
        }
        if (serin) {
            // Values before the qualifiers are the timeout and its label.
            std::vector<TIoItem> before;
            bool qualifiers = false;
            // Items before '[' go to `before` and may be values, because two of them can be the
            // timeout and its label. Items after the qualifiers are targets, and so is any
            // #variable.
            for (;;) {
                if (Peek().IsOp("[")) {
                    if (qualifiers)
                        Fail(Peek().Pos, 150,
                             {QStringLiteral("SERIN takes one list of qualifiers")});
                    qualifiers = true;
                    // The qualifier list may come only once, before any item, and after either
                    // nothing or exactly two values.
                    if (!s->Items.empty() || (before.size() != 0 && before.size() != 2))
                        Fail(Peek().Pos, 150,
                             {QStringLiteral("SERIN takes a timeout and its label before "
                                             "the qualifiers")});
                    Take();
                    for (;;) {
                        if (Peek().Kind == TTok::String && Peek().Inner().size() != 1)
                            s->List.push_back(StringExpr(Take()));
                        else
                            s->List.push_back(ParseValue());
                        if (!Peek().IsOp(","))
                            break;
                        Take();
                    }
                    ExpectOp("]");
                } else {
                    TIoItem item;
                    item.Pos = Peek().Pos;
                    if (Peek().IsOp("#")) {
                        Take();
                        item.Kind = TItemKind::Dec;
                    }
                    // Before any qualifiers a value may be the timeout.
                    item.Expr =
                        qualifiers || item.Kind == TItemKind::Dec ? ParseTarget() : ParseValue();
                    (qualifiers ? s->Items : before).push_back(std::move(item));
                }
                if (!Peek().IsOp(","))
                    break;
                Take();
            }
            // Example: 'SERIN 1, 2, 500, tmo, ["A"], x' gives Args {1, 2, 500}, Labels {tmo}, List
            // {"A"} and Items {x}.
            if (qualifiers && before.size() == 2) {
                if (before[0].Kind != TItemKind::Value || before[1].Kind != TItemKind::Value)
                    Fail(before[0].Pos, 150, {QStringLiteral("a timeout and a label expected")});
                s->Labels << labelOf(before[1].Expr);
                s->Args.push_back(std::move(before[0].Expr));
            } else {
                s->Args.push_back(nullptr);
                // Without qualifiers, every value read is an item, the timeout slot stays null,
                // and OneLine marks this form.
                if (!qualifiers) {
                    s->Items = std::move(before);
                    s->OneLine = true;
                }
            }
            return s;
        }
        // {parity label,}{timeout, label,} before '['
        std::vector<TExprPtr> heads;
        while (!Peek().IsOp("[")) {
            if (AtStatementEnd())
                Expected(QStringLiteral("'['"));
            heads.push_back(ParseValue());
            ExpectOp(",");
        }
        // SERIN2 allows up to three values before '[', like HSERIN. DEBUGIN allows none or exactly
        // two.
        const size_t most = s->Name == QLatin1String("SERIN2") ? 3 : 2;
        if (heads.size() > most || (most == 2 && heads.size() == 1))
            Fail(s->Pos, 150,
                 {most == 3 ? QStringLiteral("SERIN2 takes at most a parity label, a timeout "
                                             "and its label before '['")
                            : QStringLiteral("DEBUGIN takes a timeout and its label before '['")});
        if (heads.size() == 1 || heads.size() == 3)
            s->ParityLabel = labelOf(heads[0]);
        if (heads.size() >= 2) {
            s->Args.push_back(std::move(heads[heads.size() - 2]));
            s->Labels << labelOf(heads.back());
        } else {
            s->Args.push_back(nullptr);
        }
        Take(); // [
        ParseItems(*s, true);
        ExpectOp("]");
        return s;
    }

    // SHIFTIN datapin, clockpin, mode, [var{\\bits}, ...]
    TStmtPtr ParseShiftIn() {
        const TToken kw = Take();
        auto s = NewStmt(TStmtKind::ShiftIn, kw);
        s->Name = Up(kw.Text);
        for (int i = 0; i < 3; ++i) {
            s->Args.push_back(ParseValue());
            ExpectOp(",");
        }
        ExpectOp("[");
        for (;;) {
            TIoItem item;
            item.Pos = Peek().Pos;
            // Each item is a variable with an optional \bits count.
            item.Expr = ParseTarget();
            if (Peek().IsOp("\\")) {
                Take();
                item.Count = ParseValue();
            }
            s->Items.push_back(std::move(item));
            if (!Peek().IsOp(","))
                break;
            Take();
        }
        ExpectOp("]");
        return s;
    }

    // ------------------------------------------------------------ expressions
    TExprPtr NewExpr(TExprKind kind, const TPos &pos) {
        auto e = std::make_unique<TExpr>();
        e->Kind = kind;
        e->Pos = pos;
        return e;
    }
    TExprPtr Binary(TOp op, TExprPtr l, TExprPtr r, const TPos &pos) {
        auto e = NewExpr(TExprKind::Binary, pos);
        e->Op = op;
        e->Args.push_back(std::move(l));
        e->Args.push_back(std::move(r));
        return e;
    }
    // Built directly rather than through ParseValue, so lists can hold multi-character strings
    // that ToValue would refuse.
    TExprPtr StringExpr(const TToken &t) {
        auto e = NewExpr(TExprKind::String, t.Pos);
        e->Text = Str(t.Inner());
        return e;
    }

    // A value: AND, OR, XOR and NOT are bitwise; a comparison is an error.
    TExprPtr ParseValue() {
        // m_condMode is saved and restored around the parse, also when it throws. A value read
        // inside a condition, such as an array index, therefore leaves the outer mode intact.
        const bool was = m_condMode;
        m_condMode = false;
        TExprPtr e;
        try {
            e = Level12();
        } catch (...) {
            m_condMode = was;
            throw;
        }
        m_condMode = was;
        // Runs after the whole tree is built. It turns logical operators into bitwise ones and
        // refuses comparisons with 154.
        ToValue(*e);
        return e;
    }
    // A condition: AND, OR, XOR and NOT are logical down to the comparisons, whose
    // operands are values again.
    TExprPtr ParseCondition() {
        const bool was = m_condMode;
        // Only Level10 reads differently in condition mode: NOT binds loosely, so 'NOT a = b'
        // means NOT (a = b). In a value, NOT binds tightly as a bitwise operator.
        m_condMode = true;
        TExprPtr e;
        try {
            e = Level12();
        } catch (...) {
            m_condMode = was;
            throw;
        }
        m_condMode = was;
        ToCondition(*e);
        return e;
    }

    void ToValue(TExpr &e) {
        // Recurses through all arguments. A comparison nested in a value, as in 'x = (a < b)',
        // fails with 154.
        if (e.Kind == TExprKind::String)
            Fail(e.Pos, 150, {QStringLiteral("a text in double quotes is not a number here")});
        if (e.Kind == TExprKind::Unary && e.Op == TOp::Not)
            e.Op = TOp::BitNot;
        if (e.Kind == TExprKind::Binary) {
            if (IsComparison(e.Op))
                Fail(e.Pos, 154);
            if (e.Op == TOp::And)
                e.Op = TOp::BitAnd;
            else if (e.Op == TOp::Or)
                e.Op = TOp::BitOr;
            else if (e.Op == TOp::Xor)
                e.Op = TOp::BitXor;
        }
        for (TExprPtr &a : e.Args)
            if (a)
                ToValue(*a);
    }
    void ToCondition(TExpr &e) {
        // Logical operators stay logical down to the comparisons. 'a < b < c' parses as (a < b) <
        // c, and ToValue then refuses the inner comparison.
        if ((e.Kind == TExprKind::Binary &&
             (e.Op == TOp::And || e.Op == TOp::Or || e.Op == TOp::Xor)) ||
            (e.Kind == TExprKind::Unary && e.Op == TOp::Not)) {
            for (TExprPtr &a : e.Args)
                ToCondition(*a);
            return;
        }
        if (e.Kind == TExprKind::Binary && IsComparison(e.Op)) {
            ToValue(*e.Args[0]);
            ToValue(*e.Args[1]);
            return;
        }
        ToValue(e); // a value counts as true when it is not zero
    }

    // Counts recursion through unary operators, NOT, parentheses and indexes; binary chains are
    // loops and do not count. Past 100 levels the counter is zeroed before failing. The destructor
    // only decrements above 0, so unwinding cannot drive the counter negative.
    struct TDepth {
        int &d;
        TDepth(TParser &p, const TToken &at) : d(p.m_depth) {
            if (++d > 100) {
                d = 0;
                p.Fail(at.Pos, 150, {QStringLiteral("expression nested too deeply")});
            }
        }
        ~TDepth() {
            if (d > 0)
                --d;
        }
    };

    TOp WordOp(const TToken &t, std::initializer_list<std::pair<std::string_view, TOp>> ops) {
        for (const auto &[w, op] : ops) {
            // Identifiers match the word ignoring case, and operator tokens match exactly, so one
            // list can mix NOT with '~'.
            if (t.Kind == TTok::Ident ? t.Is(w) : (t.Kind == TTok::Op && t.Text == w))
                return op;
        }
        return TOp::None;
    }

    TExprPtr Level12() {
        TExprPtr l = Level11();
        for (;;) {
            const TToken t = Peek();
            const TOp op =
                WordOp(t, {{"OR", TOp::Or}, {"||", TOp::Or}, {"XOR", TOp::Xor}, {"^^", TOp::Xor}});
            if (op == TOp::None)
                return l;
            Take();
            l = Binary(op, std::move(l), Level11(), t.Pos);
        }
    }
    TExprPtr Level11() {
        TExprPtr l = Level10();
        for (;;) {
            const TToken t = Peek();
            const TOp op = WordOp(t, {{"AND", TOp::And}, {"&&", TOp::And}});
            if (op == TOp::None)
                return l;
            Take();
            l = Binary(op, std::move(l), Level10(), t.Pos);
        }
    }
    TExprPtr Level10() {
        if (m_condMode && Peek().IsWord("NOT")) {
            const TToken t = Take();
            TDepth depth(*this, t);
            auto e = NewExpr(TExprKind::Unary, t.Pos);
            e->Op = TOp::Not;
            e->Args.push_back(Level10());
            return e;
        }
        return Level9();
    }
    TExprPtr Level9() {
        TExprPtr l = Level8();
        for (;;) {
            const TToken t = Peek();
            // Comparisons chain here without check; ToValue and ToCondition later decide whether
            // they are allowed.
            const TOp op = ComparisonOp(t);
            if (op == TOp::None)
                return l;
            Take();
            l = Binary(op, std::move(l), Level8(), t.Pos);
        }
    }
    TExprPtr Level8() {
        TExprPtr l = Level7();
        for (;;) {
            const TToken t = Peek();
            const TOp op = WordOp(t, {{"&", TOp::BitAnd},
                                      {"|", TOp::BitOr},
                                      {"^", TOp::BitXor},
                                      {"&/", TOp::BitAndNot},
                                      {"|/", TOp::BitOrNot},
                                      {"^/", TOp::BitXorNot}});
            if (op == TOp::None)
                return l;
            Take();
            l = Binary(op, std::move(l), Level7(), t.Pos);
        }
    }
    TExprPtr Level7() {
        TExprPtr l = Level6();
        for (;;) {
            const TToken t = Peek();
            const TOp op = WordOp(t, {{"MIN", TOp::Min}, {"MAX", TOp::Max}});
            if (op == TOp::None)
                return l;
            Take();
            l = Binary(op, std::move(l), Level6(), t.Pos);
        }
    }
    // Example: 'a + b * c << 2' groups as (a + (b * c)) << 2.
    TExprPtr Level6() {
        TExprPtr l = Level5();
        for (;;) {
            const TToken t = Peek();
            const TOp op = WordOp(t, {{"<<", TOp::Shl}, {">>", TOp::Shr}});
            if (op == TOp::None)
                return l;
            Take();
            l = Binary(op, std::move(l), Level5(), t.Pos);
        }
    }
    TExprPtr Level5() {
        TExprPtr l = Level4();
        for (;;) {
            const TToken t = Peek();
            const TOp op = WordOp(t, {{"+", TOp::Add}, {"-", TOp::Sub}});
            if (op == TOp::None)
                return l;
            Take();
            l = Binary(op, std::move(l), Level4(), t.Pos);
        }
    }
    TExprPtr Level4() {
        TExprPtr l = Level3();
        for (;;) {
            const TToken t = Peek();
            const TOp op = WordOp(t, {{"*", TOp::Mul},
                                      {"**", TOp::MulHigh},
                                      {"*/", TOp::MulMid},
                                      {"/", TOp::Div},
                                      {"//", TOp::Mod}});
            if (op == TOp::None)
                return l;
            Take();
            l = Binary(op, std::move(l), Level3(), t.Pos);
        }
    }
    TExprPtr Level3() {
        TExprPtr l = Level2();
        for (;;) {
            const TToken t = Peek();
            const TOp op = WordOp(t, {{"DIG", TOp::Dig}, {"REV", TOp::Rev}});
            if (op == TOp::None)
                return l;
            Take();
            l = Binary(op, std::move(l), Level2(), t.Pos);
        }
    }
    TExprPtr Level2() {
        const TToken t = Peek();
        // Prefix operators apply to a Level2 operand, so they bind tighter than any binary one.
        // '-x * y' is (-x) * y, and '-5' is a negation of 5, not a negative literal.
        const TOp op = WordOp(t, {{"-", TOp::Neg},
                                  {"~", TOp::BitNot},
                                  {"NOT", TOp::BitNot},
                                  {"ABS", TOp::Abs},
                                  {"SQR", TOp::Sqr},
                                  {"NCD", TOp::Ncd},
                                  {"DCD", TOp::Dcd},
                                  {"DIV32", TOp::Div32}});
        if (op == TOp::None)
            return Level1();
        Take();
        TDepth depth(*this, t);
        auto e = NewExpr(TExprKind::Unary, t.Pos);
        e->Op = op;
        e->Args.push_back(Level2());
        return e;
    }
    TExprPtr Level1() {
        const TToken t = Peek();
        switch (t.Kind) {
        case TTok::Number: {
            Take();
            auto e = NewExpr(TExprKind::Number, t.Pos);
            e->Value = t.Value;
            return e;
        }
        case TTok::String: {
            Take();
            // A one-character string is its character code, and its text is kept; "A" becomes 65.
            if (t.Inner().size() == 1) {
                auto e = NewExpr(TExprKind::Number, t.Pos);
                e->Value = static_cast<unsigned char>(t.Inner()[0]);
                e->Text = Str(t.Inner());
                return e;
            }
            return StringExpr(t);
        }
        case TTok::Bad:
            BadToken(t);
        case TTok::Op:
            if (t.IsOp("(")) {
                Take();
                TDepth depth(*this, t);
                // A group in parentheses reads a full expression in the current mode, so '(a < b)
                // AND c' works in a condition.
                TExprPtr e = Level12();
                ExpectOp(")");
                return e;
            }
            break;
        case TTok::Ident:
            // SIN, COS, ATN and HYP are refused with 153. Other keywords fall through to 'a value
            // expected'.
            if (t.IsWord("SIN") || t.IsWord("COS") || t.IsWord("ATN") || t.IsWord("HYP"))
                Fail(t.Pos, 153, {Up(t.Text)});
            if (KeywordOf(t) == K::None)
                return ParsePostfix();
            break;
        case TTok::Eol:
            break;
        }
        Expected(QStringLiteral("a value"));
    }

    // name, name[index], name.member, and their combinations: Arr[3].1, W.0[i].
    TExprPtr ParsePostfix() {
        const TToken t = Take();
        auto e = NewExpr(TExprKind::Name, t.Pos);
        e->Text = Str(t.Text);
        for (;;) {
            // Indexes and members chain in any order. 'W.0[i]' becomes Index(Member(W, 0), i), and
            // 'Arr[3].1' becomes Member(Index(Arr, 3), 1).
            if (Peek().IsOp("[")) {
                const TToken b = Take();
                TDepth depth(*this, b);
                auto ix = NewExpr(TExprKind::Index, b.Pos);
                ix->Args.push_back(std::move(e));
                ix->Args.push_back(ParseValue());
                ExpectOp("]");
                e = std::move(ix);
            } else if (Peek().IsOp(".")) {
                const TToken dot = Take();
                const TToken m = Peek();
                QString text;
                // A bit number must be plain decimal digits no greater than 31, so $1 or %1 after
                // '.' is refused.
                if (m.Kind == TTok::Number &&
                    m.Text.find_first_not_of("0123456789") == std::string_view::npos) {
                    if (m.Value > 31)
                        Syntax(m, QStringLiteral("bit %1 does not exist").arg(m.Value));
                    text = QString::number(m.Value);
                } else if (m.Kind == TTok::Ident && IsMember(Up(m.Text))) {
                    text = Up(m.Text);
                } else {
                    Expected(QStringLiteral("a bit number or a modifier (BIT0, LOWBYTE, "
                                            "HIGHBYTE, BYTE0, LOWWORD ...) after '.'"));
                }
                Take();
                auto mem = NewExpr(TExprKind::Member, dot.Pos);
                mem->Text = text;
                mem->Args.push_back(std::move(e));
                e = std::move(mem);
            } else {
                return e;
            }
        }
    }

    static bool IsMember(const QString &m) {
        static const QStringList fixed = {QStringLiteral("LOWBYTE"), QStringLiteral("HIGHBYTE"),
                                          QStringLiteral("LOWWORD"), QStringLiteral("HIGHWORD"),
                                          QStringLiteral("LOWBIT"),  QStringLiteral("HIGHBIT")};
        if (fixed.contains(m))
            return true;
        // Numbered members need an exact decimal suffix in range: BIT0..BIT31, BYTE0..BYTE3,
        // WORD0..WORD1. A bare BIT, or BYTE04, is refused.
        auto numbered = [&](const char *prefix, int max) {
            const QString p = QString::fromLatin1(prefix);
            if (!m.startsWith(p) || m.size() == p.size())
                return false;
            bool ok = false;
            const int n = m.mid(p.size()).toInt(&ok);
            return ok && n >= 0 && n <= max && m.mid(p.size()) == QString::number(n);
        };
        return numbered("BIT", 31) || numbered("BYTE", 3) || numbered("WORD", 1);
    }

    TSourceReader &m_src;
    TDiagnostics &m_diag;
    TProgram &m_program;
    // The line the reader last returned. Its kind can differ from m_lineKind after an INCLUDE's
    // rest is restored.
    TSourceLine m_line;
    TSourceLine::TKind m_lineKind = TSourceLine::Code;
    // Tokens of the current logical line, always ending with an Eol; m_i indexes into them.
    std::vector<TToken> m_toks;
    size_t m_i = 0;
    bool m_eof = false;
    // True while the expression being read is a condition, which changes how NOT is parsed.
    bool m_condMode = false;
    bool m_labelJustTaken = false;
    bool m_inOneLine = false; // inside the statements of a one-line IF
    // Expression nesting depth, guarded by TDepth and reset for each statement by ParseBody.
    int m_depth = 0;
    int m_nest = 0; // statements being parsed inside each other
    // Rests of the lines that hold an INCLUDE, newest last; NextLine restores one as each included
    // file ends.
    std::vector<std::vector<TToken>> m_pending;
    // End-word sets awaited by the bodies being parsed, innermost last.
    std::vector<unsigned> m_open;
};

} // namespace

bool ParseProgram(const QString &mainFile, const TFrontEndOptions &options, TProgram &program,
                  TDiagnostics &diag) {
    // Starts from an empty program and points the diagnostics at program.Files, so reported
    // positions can be turned into file paths.
    program.Files.clear();
    program.Statements.clear();
    diag.SetFiles(&program.Files);
    // Errors counted before this call are excluded, so the parse fails only on errors it adds
    // itself.
    const int before = diag.ErrorCount();
    TSourceReader src(program.Files, diag, options.IncludeFolders, options.Predefined,
                      options.Processor);
    // A main file that cannot be opened returns false at once, with no statements.
    if (!src.OpenMain(mainFile))
        return false;
    TParser parser(src, diag, program);
    parser.Run();
    return diag.ErrorCount() == before;
}

} // namespace velc
