#pragma once
// The syntax tree velc's parser builds and its later passes read. One program is
// a list of statements; block statements own their bodies. Names are kept as the
// user wrote them: the symbol pass resolves them (so forward references work).
//
// The tree is plain data: every pass that needs more (resolved symbols, RAM
// places, code) keeps it beside the tree, keyed by the node's address.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace velc {

// Where something stands in the sources: an index into TProgram::Files, the
// 1-based line in that file and the 1-based column.
struct TPos {
    int File = 0;
    int Line = 0;
    int Column = 0;
};

// ---------------------------------------------------------------- expressions

enum class TExprKind {
    Number, // Value; also a character literal "A" (its code)
    String, // Text: a string literal of more than one character (HSEROUT items, DATA)
    Name,   // Text: a variable, constant, register, port, label or alias name
    Index,  // Args[0] = the array (a Name), Args[1] = the index expression: name[i]
    Member, // Args[0] = the base, Text = the member in upper case: "0".."31", "BIT5",
            // "BYTE1", "LOWBYTE", "HIGHBYTE", "LOWWORD", "HIGHWORD", "WORD0".. e.g.
            // PORTB.0, W.HIGHBYTE, Arr[3].1; a variable index is a Member with Args[1]:
            // PORTB.0[i] is not valid, but Var.0[i] is written as Index of a Member.
    Unary,  // Op, Args[0]
    Binary, // Op, Args[0] (left), Args[1] (right)
};

enum class TOp {
    None,
    // unary
    Neg,    // -x
    BitNot, // ~x, and NOT in a value context
    Not,    // NOT in a condition (logical)
    Abs,
    Sqr,
    Ncd,
    Dcd,
    // binary, arithmetic
    Mul,     // *  (low 16 bits of the product)
    MulHigh, // ** (high 16 bits of the 32-bit product)
    MulMid,  // */ (middle 16 bits of the 32-bit product)
    Div,     // /
    Mod,     // //
    Add,
    Sub,
    Shl, // <<
    Shr, // >>
    Min,
    Max,
    Dig,       // x DIG n
    Rev,       // x REV n
    BitAnd,    // &, and AND in a value context
    BitOr,     // |, and OR in a value context
    BitXor,    // ^, and XOR in a value context
    BitAndNot, // &/
    BitOrNot,  // |/
    BitXorNot, // ^/
    // comparisons (conditions only)
    Eq,
    Ne,
    Lt,
    Gt,
    Le,
    Ge,
    // logical (conditions only)
    And,
    Or,
    Xor,
    // DIV32 n: the 32-bit product left by the last * / ** / */ divided by n
    Div32,
};

struct TExpr;
using TExprPtr = std::unique_ptr<TExpr>;

struct TExpr {
    TExprKind Kind = TExprKind::Number;
    TOp Op = TOp::None;
    TPos Pos;
    long long Value = 0; // Number
    QString Text;        // Name, String (Latin-1 bytes as chars), Member
    std::vector<TExprPtr> Args;
};

// ---------------------------------------------------------------- statements

// Items of HSEROUT/HSERIN (and, later, SEROUT/SERIN/LCDOUT/DEBUG...).
enum class TItemKind {
    Value,   // a value: sent as the low byte (out) / a byte received into it (in)
    String,  // "text" (out)
    Dec,     // DEC / DECn: Digits = n or 0; Signed for SDEC
    Hex,     // HEX / HEXn; IHEX (Prefix = "$")
    Bin,     // BIN / BINn; IBIN (Prefix = "%")
    Str,     // STR array\n {\end}: Expr = array, Count = n, End = end character (in)
    Rep,     // REP c\n: Expr = c, Count = n (out)
    Wait,    // WAIT ("text") (in); Text = the text
    WaitStr, // WAITSTR array{\n} (in)
    Skip,    // SKIP n (in); Count = n
};

struct TIoItem {
    TItemKind Kind = TItemKind::Value;
    TPos Pos;
    TExprPtr Expr;  // the value or variable
    TExprPtr Count; // STR/REP count, SKIP count, may be null
    TExprPtr End;   // STR end character (in), may be null
    int Digits = 0; // DECn / HEXn / BINn, 0 = as many as needed
    bool Signed = false;
    QString Prefix; // "$" for IHEX, "%" for IBIN, "#" for I... (DEC with I)
    QString Text;   // WAIT text
};

enum class TStmtKind {
    // declarations (the symbol pass reads them; code generation skips them)
    Var,    // Name VAR type[n] | Name VAR alias: Name, TypeName ("BIT","BYTE","WORD",
            // "LONG" or ""), Args[0] = array size (or null), Alias = the aliased expression
            // (or null), Modifiers = "BANK0".."BANK15", "SYSTEM", "BANKA" in upper case
    Con,    // Name CON expr: Args[0]
    Symbol, // SYMBOL Name = expr: Args[0] (a constant, a variable or a member)
    Define, // DEFINE NAME value: Name (upper case), Text = the value text as written
    Label,  // Name:
    // flow
    Assign, // Args[0] = target, Args[1] = value (LET is dropped)
    Goto,   // Labels[0]
    Gosub,  // Labels[0]
    Return,
    If,       // Conds[i] with Bodies[i] for IF and each ELSEIF; Else = the ELSE body (may be
              // empty); OneLine = written on one line (THEN label also becomes Goto in Bodies)
    For,      // Args[0] = counter, Args[1] = start, Args[2] = end, Args[3] = step (or null);
              // Bodies[0]; NextName = the name after NEXT (may be empty)
    While,    // Conds[0], Bodies[0]
    DoLoop,   // Bodies[0]; Conds[0] (may be null) with PreTest (DO WHILE/UNTIL c) or post
              // (LOOP WHILE/UNTIL c); Until = the condition ends the loop when true
    Repeat,   // Bodies[0], Conds[0] (REPEAT ... UNTIL c)
    Select,   // Args[0] = the selector; Cases[i] with Bodies[i]; Else = CASE ELSE body
    Exit,     // EXIT (leaves the innermost FOR/WHILE/DO/REPEAT/SELECT)
    Branch,   // Args[0] = index, Labels; Long for BRANCHL
    OnGoto,   // ON Args[0] GOTO Labels; Gosub = true for ON ... GOSUB
    Lookup,   // Args[0] = index, List = values, Args[1] = target; Long for LOOKUP2
    Lookdown, // Args[0] = search, List, Args[1] = target; Long for LOOKDOWN2; Text = test op
              // for LOOKDOWN2 ("=", "<", ...; "" means "=")
    End,
    Stop,
    // pins and time
    High, // Args[0] = pin
    Low,
    Toggle,
    Input,
    Output,
    Pause,   // Args[0] = milliseconds
    PauseUs, // Args[0] = microseconds
    Nap,     // Args[0] = period 0..7
    Sleep,   // Args[0] = seconds
    ClearWdt,
    Swap, // Args[0], Args[1]
    Clear,
    // data
    Read,    // Args[0] = address, Args[1] = target (a WORD target: WORD modifier, Word = true)
    Write,   // Args[0] = address, Args[1] = value
    Data,    // DATA {@Location,} items: Args[0] = location (or null), List = values (Number,
             // String, or WORD x as a Unary? no: WordItems marks them)
    Eeprom,  // EEPROM {Location,} [items]: the same fields
    HserOut, // Items
    SerOut,  // SEROUT / DEBUG (Name): Args[0] = pin, Args[1] = mode (SEROUT); Items
    // SHIFTOUT: Args[0] = data pin, Args[1] = clock pin, Args[2] = mode; Items (Expr =
    // the value, Count = its bit count or null)
    ShiftOut,
    HserIn, // Items; Args[0] = timeout (or null) with Labels[0] = time-out label;
            // ParityLabel = parity error label (or "")
    LcdOut, // LCDOUT items: Items (as HSEROUT's)
    // assembler and debugging
    Asm,         // AsmLines: the lines of ASM ... ENDASM or the text after "@" (one line);
                 // OneLine = it was an "@" line
    Config,      // #CONFIG ... #ENDCONFIG: AsmLines = the lines between
    OnDebug,     // ON DEBUG GOTO Labels[0]
    DebugResume, // DEBUG RESUME (Labels may hold a label)
    Enable,      // ENABLE [DEBUG|INTERRUPT]: Text = "" / "DEBUG" / "INTERRUPT"
    Disable,     // likewise
    // everything the parser knows as a statement of the dialect but velc does not
    // translate yet: Name = the keyword in upper case. Code generation reports it.
    Unsupported,
    // pulses, tones and analog (cCodeGenPulse.cpp): Name = the keyword in upper case
    // (PULSOUT, SOUND, FREQOUT, PWM, HPWM, PULSIN, COUNT, BUTTON, RCTIME, POT,
    // ADCIN); Args = the operands in order (a variable last where the statement
    // stores one); SOUND: Args[0] = pin, List = note, duration, note, duration...;
    // BUTTON: Labels[0] = the label.
    Pulse,
    // 1-wire and I2C (cCodeGenBus.cpp)
    OwOut,    // OWOUT pin, mode, [items] {,label}: Args[0] = pin, Args[1] = mode; Items;
              // Labels[0] (may be absent) = taken when no device answers a reset
    OwIn,     // OWIN: the same fields; Items are targets, STR and SKIP
    I2cWrite, // I2CWRITE sda, scl, control, {address,} [items] {,label}: Args[0..2],
              // Args[3] = address (or null); Items; Labels[0] = taken on a missing ACK
    I2cRead,  // I2CREAD: the same fields; Items are targets and STR
    // interrupts (cCodeGenInt.cpp)
    OnInterrupt, // ON INTERRUPT GOTO Labels[0]
    Resume,      // RESUME {label}: Labels may hold the label
    // serial and clocked input on any pin (SERIN, SERIN2, DEBUGIN, SHIFTIN)
    // SERIN / SERIN2 / DEBUGIN (Name): Args[0] = pin, Args[1] = mode (null for
    // DEBUGIN), Args[2] = timeout (or null) with Labels[0] = its label; ParityLabel
    // (SERIN2); List = SERIN's qualifiers; Items (SERIN: Value, or Dec for #var).
    // SERIN without qualifiers keeps its leading values in Items: a timeout and its
    // label there are told apart from variables by the code generator (OneLine set).
    SerIn,
    // SHIFTIN: Args[0] = data pin, Args[1] = clock pin, Args[2] = mode; Items (Expr =
    // the target, Count = its bit count or null)
    ShiftIn,
};

struct TStmt;
using TStmtPtr = std::unique_ptr<TStmt>;
using TBody = std::vector<TStmtPtr>;

// One CASE of SELECT CASE: a list of tests, any of which selects the case.
struct TCaseTest {
    enum TKind { Value, Range, Is } Kind = Value;
    TOp Op = TOp::Eq; // for IS: the comparison
    TExprPtr Low;     // Value / Range low / IS operand
    TExprPtr High;    // Range high
};
struct TCase {
    TPos Pos;
    std::vector<TCaseTest> Tests;
};

struct TStmt {
    TStmtKind Kind = TStmtKind::Unsupported;
    TPos Pos;
    QString Source; // the statement's text as written (trimmed), for debug build comments
    QString Name;   // declared name, label name, DEFINE name, unsupported keyword
    QString TypeName;
    QString Text;
    QStringList Modifiers;
    QStringList Labels; // label names as written
    std::vector<TExprPtr> Args;
    TExprPtr Alias;
    std::vector<TExprPtr> List;  // LOOKUP/LOOKDOWN values, DATA/EEPROM values
    std::vector<bool> WordItems; // DATA/EEPROM: true where written WORD value
    std::vector<TIoItem> Items;  // HSEROUT/HSERIN
    std::vector<TExprPtr> Conds; // IF/ELSEIF, WHILE, DO/LOOP, UNTIL conditions
    std::vector<TBody> Bodies;
    TBody Else;
    std::vector<TCase> Cases;
    QStringList AsmLines;
    QString NextName;
    QString ParityLabel;
    bool OneLine = false;
    bool Long = false;       // BRANCHL, LOOKUP2, LOOKDOWN2
    bool Gosub = false;      // ON ... GOSUB
    bool PreTest = false;    // DO WHILE/UNTIL
    bool Until = false;      // UNTIL rather than WHILE
    bool Word = false;       // READ/WRITE with the WORD modifier
    bool InMainFile = false; // written in the main file, not an include (debug build)
};

// The whole program: the source files (index 0 is the main file; full paths) and
// its statements in source order, includes expanded where they stand.
struct TProgram {
    QStringList Files;
    TBody Statements;
};

// A readable dump of a tree, one node per line, for the parser's tests.
QString DumpExpr(const TExpr &e);
QString DumpProgram(const TProgram &p);

} // namespace velc
