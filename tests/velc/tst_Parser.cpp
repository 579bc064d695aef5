// The parser: statements to syntax trees (dumps), the dialect's operator precedence,
// and errors with their lines. Every expected dump is written from the grammar by
// hand.
#include "FrontTestUtil.h"
#include <gtest/gtest.h>

using namespace velc;
using namespace velc::test;

namespace {

// A statement source and its expected dump. A dump has one line per statement, with nested bodies
// indented two spaces per level, as the IF and loop rows show.
struct TRow {
    const char *Source;
    const char *Dump;
};

// Parses each row on its own and checks both success and an exact dump match. Both are EXPECTs, so
// one bad row does not hide the rows after it. On failure the parser's messages are printed next
// to the source.
void CheckRows(const TRow *rows, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        const TParsed p = ParseText(QByteArray(rows[i].Source));
        EXPECT_TRUE(p.Ok) << rows[i].Source << "\n" << p.Lines().join('\n').toStdString();
        EXPECT_EQ(p.Dump().toStdString(), std::string(rows[i].Dump)) << rows[i].Source;
    }
}

} // namespace

// These rows show the dump's normal forms. Type and modifier names are upper-cased. An array size
// appears in brackets whether written "[16]" or "(8)". An alias VAR is shown with "=". A
// one-character string constant becomes its character code. A DEFINE keeps its value as raw quoted
// text, such as "24h", with the trailing comment dropped. ':' splits a line into separate
// statements, and a leading label is its own statement.
TEST(Parser, Declarations) {
    const TRow rows[] = {
        {"x VAR BYTE", "Var x BYTE"},
        {"arr VAR WORD[16] BANK1", "Var arr WORD [16] BANK1"},
        {"buf var byte(8)", "Var buf BYTE [8]"},
        {"big VAR BYTE[N * 2]", "Var big BYTE [(* N 2)]"},
        {"led VAR PORTB.0", "Var led = (. PORTB 0)"},
        {"hi VAR w.HIGHBYTE", "Var hi = (. w HIGHBYTE)"},
        {"b5 VAR w.bit5", "Var b5 = (. w BIT5)"},
        {"el VAR arr[3]", "Var el = (idx arr 3)"},
        {"other VAR x", "Var other = x"},
        {"flag VAR BIT SYSTEM", "Var flag BIT SYSTEM"},
        {"cnt VAR LONG BANKA", "Var cnt LONG BANKA"},
        {"N CON 10 * 2", "Con N (* 10 2)"},
        {"M CON -1", "Con M (neg 1)"},
        {"C CON \"A\"", "Con C 65"},
        {"SYMBOL LED2 = PORTB.1", "Symbol LED2 (. PORTB 1)"},
        {"DEFINE HSER_TXSTA 24h ' TX on", "Define HSER_TXSTA \"24h\""},
        {"define osc 20", "Define OSC \"20\""},
        {"DEFINE HSER_SPBRG 0x19", "Define HSER_SPBRG \"0x19\""},
        {"DEFINE LCD_DREG PORTB", "Define LCD_DREG \"PORTB\""},
        {"main: HIGH PORTB.0", "Label main\nHigh (. PORTB 0)"},
        {"a VAR BYTE : b VAR WORD", "Var a BYTE\nVar b WORD"},
        {"Loop1:", "Label Loop1"},
    };
    CheckRows(rows, std::size(rows));
}

// Numbers in any base dump as decimal: $FF is 255, %1010 is 10. A statement that stores a result
// shows its target after "->". DATA and EEPROM show "@-" when no address is given. A label before
// DATA names the table. One-character strings are folded to codes, but longer ones such as "hi"
// and "xy" stay as text. LOOKDOWN2's "=<" is shown as "<=".
TEST(Parser, SimpleStatements) {
    const TRow rows[] = {
        {"LET x = x + 1", "Assign x (+ x 1)"},
        {"arr[i + 1] = $FF", "Assign (idx arr (+ i 1)) 255"},
        {"w.LOWBYTE = %1010", "Assign (. w LOWBYTE) 10"},
        {"PORTB.0 = 1", "Assign (. PORTB 0) 1"},
        {"c = \"A\"", "Assign c 65"},
        {"b = DIV32 100", "Assign b (div32 100)"},
        {"GOTO main", "Goto main"},
        {"gosub Sub1 : RETURN", "Gosub Sub1\nReturn"},
        {"END", "End"},
        {"STOP", "Stop"},
        {"EXIT", "Exit"},
        {"CLEAR : CLEARWDT", "Clear\nClearWdt"},
        {"PAUSE 500", "Pause 500"},
        {"PAUSEUS t * 10", "PauseUs (* t 10)"},
        {"NAP 3 : SLEEP 1", "Nap 3\nSleep 1"},
        {"HIGH PORTB.0 : LOW led", "High (. PORTB 0)\nLow led"},
        {"TOGGLE led", "Toggle led"},
        {"INPUT PORTA.1 : OUTPUT 3", "Input (. PORTA 1)\nOutput 3"},
        {"SWAP a, b", "Swap a b"},
        {"READ 5, WORD w", "Read 5 WORD -> w"},
        {"READ addr, b", "Read addr -> b"},
        {"WRITE addr + 1, b", "Write (+ addr 1) b"},
        {"WRITE 0, WORD w", "Write 0 WORD w"},
        {"DATA @10, 1, WORD 1000, \"hi\"", "Data @10 [1, WORD 1000, \"hi\"]"},
        {"DATA 7, \"A\"", "Data @- [7, 65]"},
        {"EEPROM 5, [1, 2]", "Eeprom @5 [1, 2]"},
        {"EEPROM [\"ab\", 2]", "Eeprom @- [\"ab\", 2]"},
        {"Table DATA WORD $1234, 5", "Table Data @- [WORD 4660, 5]"},
        {"Tab2 DATA @4, 1", "Tab2 Data @4 [1]"},
        {"BRANCH b, [l0, l1, l2]", "Branch b [l0, l1, l2]"},
        {"BRANCHL b, [far]", "BranchL b [far]"},
        {"ON b GOSUB s1, s2", "OnGosub b [s1, s2]"},
        {"ON b GOTO [a1, a2]", "OnGoto b [a1, a2]"},
        {"LOOKUP b, [1, 2, \"xy\"], c", "Lookup b [1, 2, \"xy\"] -> c"},
        {"LOOKUP2 b, [1000, x * 2], w", "Lookup2 b [1000, (* x 2)] -> w"},
        {"LOOKDOWN c, [\"A\", \"B\"], b", "Lookdown c [65, 66] -> b"},
        {"LOOKDOWN2 w, =< [10, 100, 1000], b", "Lookdown2 w <= [10, 100, 1000] -> b"},
        {"ON DEBUG GOTO mon", "OnDebug mon"},
        {"DEBUG RESUME", "DebugResume"},
        {"DISABLE DEBUG : ENABLE : disable interrupt", "Disable DEBUG\nEnable\nDisable INTERRUPT"},
        {"ON INTERRUPT GOTO isr", "OnInterrupt isr"},
        {"on interrupt goto Tick : RESUME : resume Again",
         "OnInterrupt Tick\nResume\nResume Again"},
    };
    CheckRows(rows, std::size(rows));
}

// STR and REP take their counts after a backslash, and STR on HSERIN may add a second count.
// HSERIN's optional parity label comes before the optional timeout and its label, and the dump
// names each one, so "PErr, 50, Late" shows all three. SHIFTOUT dumps in a different style from
// HSEROUT: upper-case keyword and commas between operands.
TEST(Parser, SerialItems) {
    const TRow rows[] = {
        {"HSEROUT [\"x=\", DEC3 x, 13, 10]", "HserOut [\"x=\", DEC3 x, 13, 10]"},
        {"HSEROUT [HEX2 b, IHEX w, SBIN s, ISHEX4 t, SDEC v, BIN16 w]",
         "HserOut [HEX2 b, IHEX w, SBIN s, ISHEX4 t, SDEC v, BIN16 w]"},
        {"HSEROUT [STR arr\\4, STR buf, REP \"-\"\\5]", "HserOut [STR arr\\4, STR buf, REP 45\\5]"},
        {"HSEROUT [DEC (a + b), b + 1]", "HserOut [DEC (+ a b), (+ b 1)]"},
        {"HSEROUT [dec, \"A\"]", "HserOut [dec, 65]"}, // a variable named like a modifier
        {"HSEROUT []", "HserOut []"},
        {"HSERIN [b]", "HserIn [b]"},
        {"HSERIN 1000, NoData, [WAIT(\"OK\"), DEC b, STR arr\\8\\13, SKIP 2, WAITSTR arr\\3]",
         "HserIn timeout 1000 NoData [WAIT(\"OK\"), DEC b, STR arr\\8\\13, SKIP 2, WAITSTR "
         "arr\\3]"},
        {"HSERIN PErr, [HEX2 b]", "HserIn parity PErr [HEX2 b]"},
        {"HSERIN PErr, 50, Late, [b]", "HserIn parity PErr timeout 50 Late [b]"},
        {"SHIFTOUT PORTB.0, clk, MSBFIRST, [w\\12, b + 1, $A5]",
         "SHIFTOUT (. PORTB 0), clk, MSBFIRST [w\\12, (+ b 1), 165]"},
    };
    CheckRows(rows, std::size(rows));
}

// One-line IFs are marked "oneline", and block IFs are not. A bare label after THEN becomes a
// Goto, exactly like "THEN GOTO". A block IF may end with ENDIF or "end if". A one-line IF nested
// inside a block IF needs no closer of its own, so only the outer ENDIF appears.
TEST(Parser, IfForms) {
    const TRow rows[] = {
        {"IF x = 1 THEN done", "If oneline\n  Then (= x 1)\n    Goto done"},
        {"IF x THEN GOTO done", "If oneline\n  Then x\n    Goto done"},
        {"IF a > 1 AND b < 2 THEN x = 1 : y = 2 ELSE x = 0",
         "If oneline\n  Then (and (> a 1) (< b 2))\n    Assign x 1\n    Assign y 2\n  Else\n"
         "    Assign x 0"},
        {"IF b THEN RETURN", "If oneline\n  Then b\n    Return"},
        {"IF b THEN HIGH led ELSE LOW led",
         "If oneline\n  Then b\n    High led\n  Else\n    Low led"},
        {"IF x < 10 THEN\n  y = 1\nELSEIF x < 20 THEN\n  y = 2\nELSE\n  y = 3\nENDIF",
         "If\n  Then (< x 10)\n    Assign y 1\n  ElseIf (< x 20)\n    Assign y 2\n  Else\n"
         "    Assign y 3"},
        {"if x then\n  y = 1\nend if", "If\n  Then x\n    Assign y 1"},
        // ELSE IF on one line opens an IF of its own, with its own ENDIF
        {"IF a THEN\nx = 1\nELSE IF b THEN\nx = 2\nENDIF\nENDIF",
         "If\n  Then a\n    Assign x 1\n  Else\n    If\n      Then b\n        Assign x 2"},
        {"IF a THEN\n  IF b THEN c = 1 ELSE c = 2\nENDIF",
         "If\n  Then a\n    If oneline\n      Then b\n        Assign c 1\n      Else\n"
         "        Assign c 2"},
    };
    CheckRows(rows, std::size(rows));
}

// A FOR dumps its variable, start and end. It adds "step" and "next var" only when they are
// written, and the control variable may be an indexed element. A DO dumps "pre" or "post" with
// while or until, depending on where its condition stands; a bare DO has neither. A CASE with a
// bare comparison such as "< 5" dumps as "IS < 5". While a DO is open, "LOOP:" closes it instead
// of defining a label, as the last row shows.
TEST(Parser, Loops) {
    const TRow rows[] = {
        {"FOR i = 10 TO 0 STEP -2\n  HSEROUT [DEC i]\nNEXT i",
         "For i 10 0 step (neg 2) next i\n  HserOut [DEC i]"},
        {"FOR i = 1 TO n : x = x + i : NEXT", "For i 1 n\n  Assign x (+ x i)"},
        {"FOR arr[1] = a TO b STEP s\nNEXT", "For (idx arr 1) a b step s"},
        {"FOR i = 0 TO 2\nFOR j = 0 TO 2\nNEXT j\nNEXT i", "For i 0 2 next i\n  For j 0 2 next j"},
        {"WHILE x > 0 : x = x - 1 : WEND", "While (> x 0)\n  Assign x (- x 1)"},
        {"DO\n x = x + 1\nLOOP UNTIL x = 5", "Do post until (= x 5)\n  Assign x (+ x 1)"},
        {"DO WHILE x < 3\nLOOP", "Do pre while (< x 3)"},
        {"DO UNTIL x\nx = 1\nLOOP", "Do pre until x\n  Assign x 1"},
        {"DO\nEXIT\nLOOP", "Do\n  Exit"},
        {"REPEAT\n x = x + 1\nUNTIL x >= 5", "Repeat until (>= x 5)\n  Assign x (+ x 1)"},
        {"SELECT CASE x\n  CASE 1, 2\n    y = 1\n  CASE IS > 100\n    y = 2\n  CASE 10 TO 20 : y "
         "= 3\n  CASE < 5\n  CASE ELSE\n    y = 4\nEND SELECT",
         "Select x\n  Case 1, 2\n    Assign y 1\n  Case IS > 100\n    Assign y 2\n  Case 10 TO "
         "20\n    Assign y 3\n  Case IS < 5\n  CaseElse\n    Assign y 4"},
        {"SELECT CASE c\nCASE \"a\"\nENDSELECT", "Select c\n  Case 97"},
        // Older programs call their main loop "loop": a label wherever no DO is open.
        {"loop:\n  IF x THEN loop\nGOTO Loop", "Label loop\nIf oneline\n  Then x\n    Goto "
                                               "loop\nGoto Loop"},
        {"DO\nx = 1\nLOOP: GOTO done", "Do\n  Assign x 1\nGoto done"},
    };
    CheckRows(rows, std::size(rows));
}

// ASM and #CONFIG bodies are kept line by line, with their leading spaces and ';' comments. An "@"
// line keeps the text after "@ ". SEROUT's "#x" becomes a DEC item. Omitted optional operands of
// DEBUGIN, SERIN and I2CREAD dump as "-". Flow-control forms of SEROUT2 and SERIN2, USBSERVICE and
// XOUT become Unsupported nodes. These still count as a successful parse, so the statement after
// ':' or inside a one-line IF is still read.
TEST(Parser, AsmConfigAndUnsupported) {
    const TRow rows[] = {
        {"ASM\n  movlw 5 ; five\nENDASM\n@ nop ; x", "Asm [\"  movlw 5 ; five\"]\n@ [\"nop ; x\"]"},
        {"asm\nendasm", "Asm []"},
        {"#CONFIG\n  __config _XT_OSC\n#ENDCONFIG", "Config [\"  __config _XT_OSC\"]"},
        {"SEROUT PORTB.0, 2, [\"hi\", 13] : x = 1",
         "SEROUT (. PORTB 0), 2 [\"hi\", 13]\nAssign x 1"},
        {"SEROUT p, T2400, [#x + 1, \"A\", b]", "SEROUT p, T2400 [DEC (+ x 1), 65, b]"},
        {"SEROUT2 PORTB.0, 396, 5, [\"hi\", HEX2 b] : x = 1",
         "SEROUT2 (. PORTB 0), 396, 5 [\"hi\", HEX2 b]\nAssign x 1"},
        {"SEROUT2 PORTB.0\\PORTB.1, 396, [\"hi\"] : x = 1",
         "Unsupported SEROUT2 with a flow control pin\nAssign x 1"},
        {"LCDOUT $FE, 1", "LcdOut [254, 1]"},
        {"DEBUG \"x\", DEC b", "DEBUG [120, DEC b]"},
        {"DEBUGIN [b]", "DEBUGIN - - - [b]"},
        {"DEBUGIN 100, late, [DEC2 b]", "DEBUGIN - - 100 label late [DEC2 b]"},
        {"SERIN PORTB.0, T2400, 100, late, [\"ok\", 13], b, #w",
         "SERIN (. PORTB 0) T2400 100 label late qualifiers [\"ok\", 13] [b, DEC w]"},
        {"SERIN PORTB.0, N9600, b, #w", "SERIN (. PORTB 0) N9600 - [b, DEC w]"},
        {"SERIN2 PORTB.0, 8588, bad, 50, late, [WAIT(\"x\"), STR a\\4\\13, SKIP 2, HEX b]",
         "SERIN2 parity bad (. PORTB 0) 8588 50 label late [WAIT(\"x\"), STR a\\4\\13, SKIP 2, "
         "HEX b]"},
        {"SERIN2 PORTB.0\\PORTB.1, 396, [b] : x = 1",
         "Unsupported SERIN2 with a flow control pin\nAssign x 1"},
        {"SHIFTIN PORTB.0, PORTB.1, MSBPOST, [b, w\\12]",
         "SHIFTIN (. PORTB 0) (. PORTB 1) MSBPOST [b, w\\12]"},
        {"I2CREAD d, c, $A0, [b], fail", "I2CREAD d, c, 160, - [b] -> fail"},
        {"I2CWRITE PORTC.4, PORTC.3, ctl, addr, [w, \"ab\", STR a\\2] : x = 1",
         "I2CWRITE (. PORTC 4), (. PORTC 3), ctl, addr [w, \"ab\", STR a\\2]\nAssign x 1"},
        {"OWOUT PORTB.0, 1, [$CC, $44], nodev", "OWOUT (. PORTB 0), 1 [204, 68] -> nodev"},
        {"OWIN dq, 2, [STR r\\8, SKIP 2, b]", "OWIN dq, 2 [STR r\\8, SKIP 2, b]"},
        {"usbservice", "Unsupported USBSERVICE"},
        {"XOUT PORTA.0, PORTA.1, [b]", "Unsupported XOUT"},
        {"IF b THEN USBSERVICE", "If oneline\n  Then b\n    Unsupported USBSERVICE"},
    };
    CheckRows(rows, std::size(rows));
}

// Operator precedence of the dialect, highest first: unary; DIG REV; * ** */ / //;
// + -; << >>; MIN MAX; & | ^ &/ |/ ^/; comparisons; NOT; AND; OR XOR.
TEST(Parser, PrecedenceInValues) {
    // Operators on the same level group left to right, so "a - b - c" is (- (- a b) c). Unary
    // operators bind tighter than any binary one, so "ABS a - 5" applies abs to a alone. In values
    // AND and OR are bitwise. AND shares a level with "|", so "a | b AND c" groups as (& (| a b)
    // c). OR sits lower than AND, so "a OR b AND c" gives (| a (& b c)). Bit and index selectors
    // chain in either order.
    const TRow rows[] = {
        {"x = a + b * c", "Assign x (+ a (* b c))"},
        {"x = a - b - c", "Assign x (- (- a b) c)"},
        {"x = a * b / c // d", "Assign x (// (/ (* a b) c) d)"},
        {"x = a ** b */ c", "Assign x (*/ (** a b) c)"},
        {"x = a + b << 2", "Assign x (<< (+ a b) 2)"},
        {"x = a >> 1 + 1", "Assign x (>> a (+ 1 1))"},
        {"x = a << 1 MIN 100", "Assign x (min (<< a 1) 100)"},
        {"x = a MAX 3 & $0F", "Assign x (& (max a 3) 15)"},
        {"x = a & b | c ^ d", "Assign x (^ (| (& a b) c) d)"},
        {"x = a &/ b |/ c ^/ d", "Assign x (^/ (|/ (&/ a b) c) d)"},
        {"x = -a * b", "Assign x (* (neg a) b)"},
        {"x = - - a", "Assign x (neg (neg a))"},
        {"x = ~a + 1", "Assign x (+ (~ a) 1)"},
        {"x = NOT a + 1", "Assign x (+ (~ a) 1)"},
        {"x = ABS a - 5", "Assign x (- (abs a) 5)"},
        {"x = SQR w DIG 1", "Assign x (dig (sqr w) 1)"},
        {"x = a DIG 2 * 3", "Assign x (* (dig a 2) 3)"},
        {"x = NCD w REV 4", "Assign x (rev (ncd w) 4)"},
        {"x = DCD 3 + 1", "Assign x (+ (dcd 3) 1)"},
        {"x = (a + b) * c", "Assign x (* (+ a b) c)"},
        {"x = b AND $0F", "Assign x (& b 15)"},
        {"x = a OR b XOR c", "Assign x (^ (| a b) c)"},
        {"x = a | b AND c", "Assign x (& (| a b) c)"},
        {"x = a OR b AND c", "Assign x (| a (& b c))"},
        {"x = arr[i].0 + w.0[i]", "Assign x (+ (. (idx arr i) 0) (idx (. w 0) i))"},
        {"x = arr[arr[i] - 1]", "Assign x (idx arr (- (idx arr i) 1))"},
    };
    CheckRows(rows, std::size(rows));
}

// Each source is wrapped as "IF ... THEN yes", and the expected dump is built around the
// condition. At condition level NOT, AND, OR and XOR are logical and apply to comparisons, so "NOT
// a = 1" negates the whole comparison. Inside a value they stay bitwise: "a = NOT b" gives (~ b),
// and "(PORTB AND $0F) = 0" gives (&). The spellings "!=", "&&", "||", "==", "=<", "=>" and "^^"
// map to the same nodes as the keywords.
TEST(Parser, PrecedenceInConditions) {
    const TRow rows[] = {
        {"a = 1 AND b = 2 OR c", "(or (and (= a 1) (= b 2)) c)"},
        {"a = 1 OR b = 2 AND c = 3", "(or (= a 1) (and (= b 2) (= c 3)))"},
        {"NOT a = 1", "(not (= a 1))"},
        {"NOT a = 1 AND NOT b", "(and (not (= a 1)) (not b))"},
        {"a + 1 > b * 2", "(> (+ a 1) (* b 2))"},
        {"(PORTB AND $0F) = 0", "(= (& PORTB 15) 0)"},
        {"a <> b && c != d || e == f", "(or (and (<> a b) (<> c d)) (= e f))"},
        {"a =< b ^^ c => d", "(xor (<= a b) (>= c d))"},
        {"a = NOT b", "(= a (~ b))"},
        {"(a = 1) OR (b = 2)", "(or (= a 1) (= b 2))"},
        {"x", "x"},
        {"a & 1", "(& a 1)"},
        {"a >> 2 < b << 1", "(< (>> a 2) (<< b 1))"},
    };
    for (const TRow &r : rows) {
        const QByteArray src = QByteArray("IF ") + r.Source + " THEN yes";
        const TParsed p = ParseText(src);
        EXPECT_TRUE(p.Ok) << r.Source << "\n" << p.Lines().join('\n').toStdString();
        const std::string want = std::string("If oneline\n  Then ") + r.Dump + "\n    Goto yes";
        EXPECT_EQ(p.Dump().toStdString(), want) << r.Source;
    }
    // The conditions of the other statements are read the same way.
    const TRow loops[] = {
        {"WHILE NOT a AND b : WEND", "While (and (not a) b)"},
        {"REPEAT : UNTIL a > 1 OR b", "Repeat until (or (> a 1) b)"},
    };
    // WHILE and REPEAT conditions go through CheckRows, so their whole dump, including the
    // statement name, must match.
    CheckRows(loops, std::size(loops));
}

// Positions are 1-based. In "  main:  HIGH" the label starts at column 3 and HIGH at column 10.
// Source is the statement's own text: inner runs of spaces are kept, while the trailing comment
// and the line end are dropped. The statement list has four entries: Var, Label, High and If. The
// IF's body keeps its own line number, 4. Text parsed directly counts as the main file.
TEST(Parser, SourceTextPositionAndMainFile) {
    const TParsed p = ParseText("x VAR BYTE\r\n  main:  HIGH   PORTB.0 ' on\r\nIF x = 1 THEN\r\n"
                                "x = 2\r\nENDIF\r\n");
    ASSERT_TRUE(p.Ok) << p.Lines().join('\n').toStdString();
    const TBody &b = p.Program.Statements;
    ASSERT_EQ(b.size(), 4u);
    EXPECT_EQ(b[1]->Pos.Line, 2);
    EXPECT_EQ(b[1]->Pos.Column, 3);
    EXPECT_EQ(b[2]->Source, QStringLiteral("HIGH   PORTB.0"));
    EXPECT_EQ(b[2]->Pos.Column, 10);
    EXPECT_EQ(b[3]->Source, QStringLiteral("IF x = 1 THEN"));
    EXPECT_EQ(b[3]->Bodies[0][0]->Source, QStringLiteral("x = 2"));
    EXPECT_EQ(b[3]->Bodies[0][0]->Pos.Line, 4);
    for (const TStmtPtr &s : b)
        EXPECT_TRUE(s->InMainFile);
}

TEST(Parser, ErrorsWithTheirLines) {
    struct TErrRow {
        const char *Source;
        const char *Messages;
    } rows[] = {
        {"x = ", "1: Syntax error: a value expected, found the end of the line"},
        {"FOO BAR", "1: Syntax error: FOO is not a statement"},
        {"b = a > 1", "1: A comparison has no value: it can only be tested by IF, ELSEIF, WHILE, "
                      "UNTIL or LOOP"},
        {"NEXT", "1: NEXT without FOR"},
        {"x = 1\nWEND", "2: WEND without WHILE"},
        {"FOR i = 1 TO 3\nx = 1", "1: FOR without NEXT"},
        {"IF x THEN\nFOR i = 1 TO 2\nENDIF", "2: FOR without NEXT"},
        {"IF x THEN\ny = 1", "1: IF without ENDIF"},
        {"SELECT CASE x\nCASE 1\n", "1: SELECT CASE without END SELECT"},
        {"SELECT CASE x\ny = 1\nCASE 1\nEND SELECT", "2: Syntax error: a statement before the "
                                                     "first CASE"},
        {"DO WHILE a\nLOOP UNTIL b", "2: Syntax error: a DO loop tests its condition either "
                                     "after DO or after LOOP, not both"},
        {"FOR i = 1 TO 3\nNEXT j", "2: Syntax error: NEXT j does not match FOR i"},
        {"x = 12ab", "1: Syntax error: bad number 12ab"},
        {"x = $", "1: Syntax error: bad number $"},
        {"x = %102", "1: Syntax error: bad number %102"},
        {"x = 4294967296", "1: Number 4294967296 is too large (more than 32 bits)"},
        {"HSEROUT [\"abc]", "1: Syntax error: string without its closing double quote"},
        {"y = SIN x", "1: SIN is not supported yet by velc"},
        {"READ 1, LONG l", "1: READ with LONG is not supported yet by velc"},
        {"GOTO", "1: Syntax error: label expected, found the end of the line"},
        {"GOTO 5", "1: Syntax error: label expected, found '5'"},
        {"x VAR BYTE BANK99",
         "1: Syntax error: unknown modifier BANK99 (BANK0..BANK15, BANKA or SYSTEM)"},
        {"HIGH", "1: Syntax error: a value expected, found the end of the line"},
        {"IF x = 1 y = 2", "1: Syntax error: THEN expected, found 'y'"},
        {"x = (a + 1", "1: Syntax error: ')' expected, found the end of the line"},
        {"x = 1 2", "1: Syntax error: unexpected '2' after the statement"},
        {"ENDASM", "1: ENDASM without ASM"},
        {"GOTO = 1", "1: Syntax error: label expected, found '='"},
        {"HSEROUT [\"ab\" + 1]", "1: Syntax error: ']' expected, found '+'"},
        {"x = \"ab\"", "1: Syntax error: a text in double quotes is not a number here"},
        {"THEN = 1", "1: Syntax error: a statement cannot begin with THEN"},
        {"x = a.BYTE9", "1: Syntax error: a bit number or a modifier (BIT0, LOWBYTE, HIGHBYTE, "
                        "BYTE0, LOWWORD ...) after '.' expected, found 'BYTE9'"},
        {"x = a.32", "1: Syntax error: bit 32 does not exist"},
        {"DEFINE OSC", "1: Syntax error: the DEFINE's value expected, found the end of the line"},
        {"IF a THEN b : lbl: c = 1", "1: Syntax error: a label cannot stand inside a one-line IF"},
        {"x = 1 : CASE 2", "1: CASE without SELECT CASE"},
        {"ELSE", "1: ELSE without IF"},
        {"HSEROUT [HEX9 w]", "1: Syntax error: ']' expected, found 'w'"},
        {"HSERIN [STR arr]", "1: Syntax error: '\\' and the count of STR expected, found ']'"},
        {"x = ((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((("
         "((((((((((((((((((((((((((((((((((((((((((((((((((((((1",
         "1: Syntax error: expression nested too deeply"},
    };
    for (const TErrRow &r : rows) {
        const TParsed p = ParseText(QByteArray(r.Source));
        EXPECT_FALSE(p.Ok) << r.Source;
        EXPECT_EQ(p.Lines().join('\n').toStdString(), std::string(r.Messages)) << r.Source;
    }
}

// Every error of a file is reported, and parsing goes on at the next line.
TEST(Parser, ReportsAllErrorsAndRecovers) {
    const TParsed p = ParseText("x VAR BYTE\n"
                                "x = = 1\n"
                                "HIGH PORTB.0\n"
                                "FOR i = TO 3\n"
                                "  y = 1\n"
                                "NEXT\n"
                                "BOGUS 1, 2\n"
                                "IF x THEN\n"
                                "  z = (1\n"
                                "ENDIF\n"
                                "IF x = = 1 THEN\n"
                                "  z = 2\n"
                                "ENDIF\n"
                                "END\n");
    EXPECT_FALSE(p.Ok);
    EXPECT_EQ(p.Lines().join(QLatin1Char(10)).toStdString(),
              QStringList({QStringLiteral("2: Syntax error: a value expected, found '='"),
                           QStringLiteral("4: Syntax error: a value expected, found 'TO'"),
                           QStringLiteral("7: Syntax error: BOGUS is not a statement"),
                           QStringLiteral("9: Syntax error: ')' expected, found the end of the "
                                          "line"),
                           QStringLiteral("11: Syntax error: a value expected, found '='")})
                  .join(QLatin1Char(10))
                  .toStdString());
    // what could be parsed is still in the tree: the FOR kept its body and NEXT
    EXPECT_EQ(p.Dump().toStdString(),
              std::string("Var x BYTE\nHigh (. PORTB 0)\nFor i - -\n  Assign y 1\n"
                          "If\n  Then x\nIf\n  Then -\n    Assign z 2\nEnd"));
}

// Deep nesting and random input end in errors, never in a crash or a hang.
TEST(Parser, PathologicalInputEndsInErrors) {
    QByteArray deep;
    for (int i = 0; i < 5000; ++i)
        deep += "FOR i = 1 TO 2\n";
    const TParsed d = ParseText(deep);
    EXPECT_FALSE(d.Ok);
    EXPECT_TRUE(d.Lines().contains(QStringLiteral("201: Syntax error: statements nested too "
                                                  "deeply")));
    QByteArray oneLine;
    for (int i = 0; i < 5000; ++i)
        oneLine += "IF a THEN ";
    oneLine += "b = 1\n";
    // All 5000 IFs sit on one line, yet exactly one message is expected. Once the depth error is
    // reported, the rest of that line adds no further errors.
    const TParsed o = ParseText(oneLine);
    EXPECT_FALSE(o.Ok);
    EXPECT_EQ(o.Lines().join('\n').toStdString(), "1: Syntax error: statements nested too deeply");

    // Lines made of random pieces of the dialect, bad bytes among them.
    const char *const pieces[] = {
        "IF ",      "THEN ",   "ELSE ",      "ENDIF",    "FOR ",   "NEXT ",     "TO ",
        "STEP ",    "WHILE ",  "WEND",       "DO ",      "LOOP ",  "UNTIL ",    "SELECT CASE ",
        "CASE ",    "END ",    "x ",         "= ",       "+ ",     "(",         ")",
        "[",        "]",       ", ",         ": ",       "\"s\" ", "\"",        "$1F ",
        "%10 ",     "12 ",     "_\n",        "\n",       "\r\n",   "'c",        "ASM\n",
        "ENDASM\n", "@ nop\n", "#IFDEF A\n", "#ENDIF\n", "#IF ",   "HSEROUT [", "DEC ",
        "STR ",     "\\",      "INCLUDE ",   "lbl: ",    "GOTO ",  "AND ",      "NOT ",
        "\xE9",     "(NUL)",
    };
    const int count = int(std::size(pieces));
    // The fixed seed makes all 40 texts the same on every run, so a failure reproduces. Each step
    // is a linear congruential update with unsigned wraparound, and the bits above 16 pick the
    // piece.
    unsigned seed = 12345;
    for (int run = 0; run < 40; ++run) {
        QByteArray text;
        for (int i = 0; i < 300; ++i) {
            seed = seed * 1103515245u + 12345u;
            const int k = int((seed >> 16) % unsigned(count));
            // The last entry of pieces is only a placeholder name. When its index is drawn, a real
            // NUL byte is appended instead of its text.
            text += k == count - 1 ? QByteArray(1, '\0') : QByteArray(pieces[k]);
        }
        // Random text may parse or not, so Ok itself is not checked. What counts is that ParseText
        // returns, that a failure carries at least one message, and that Dump runs on whatever
        // tree remains.
        const TParsed p = ParseText(text);
        // A failed parse always says why.
        if (!p.Ok) {
            EXPECT_FALSE(p.Messages.empty()) << run;
        }
        (void)p.Dump();
    }
}

// The pulse, tone and analog statements: their operands in order, SOUND's pairs in
// brackets, BUTTON's label last.
TEST(Parser, PulseStatements) {
    // FREQOUT accepts one or two frequencies. DTMFOUT accepts optional on and off times before its
    // bracketed tones. SOUND's list holds value pairs. BUTTON takes seven operands ending in its
    // label.
    const TRow rows[] = {
        {"PULSOUT PORTB.0, w * 2", "PULSOUT (. PORTB 0), (* w 2)"},
        {"SOUND spk, [100, 10, 0, n + 1]", "SOUND spk, [100, 10, 0, (+ n 1)]"},
        {"FREQOUT PORTB.1, 500, 1000", "FREQOUT (. PORTB 1), 500, 1000"},
        {"FREQOUT PORTB.1, 500, 1000, 1200", "FREQOUT (. PORTB 1), 500, 1000, 1200"},
        {"DTMFOUT PORTB.1, [1, 2, d + 1]", "DTMFOUT (. PORTB 1), [1, 2, (+ d 1)]"},
        {"DTMFOUT PORTB.1, 100, off, [11]", "DTMFOUT (. PORTB 1), 100, off, [11]"},
        {"PWM led, d, 100", "PWM led, d, 100"},
        {"HPWM 1, 127, 1000", "HPWM 1, 127, 1000"},
        {"PULSIN PORTB.0, 1, w", "PULSIN (. PORTB 0), 1, w"},
        {"RCTIME PORTB.0, 0, arr[2]", "RCTIME (. PORTB 0), 0, (idx arr 2)"},
        {"COUNT PORTB.3, 100, c", "COUNT (. PORTB 3), 100, c"},
        {"POT PORTB.4, 127, b", "POT (. PORTB 4), 127, b"},
        {"ADCIN 0, w", "ADCIN 0, w"},
        {"BUTTON PORTB.0, 0, 100, 10, bv, 1, pressed",
         "BUTTON (. PORTB 0), 0, 100, 10, bv, 1, pressed"},
    };
    CheckRows(rows, std::size(rows));
    // Here an expected message only has to appear among the reported ones, so the check holds
    // whatever else the parser adds. SOUND [100] fails because the value lacks its pair. ADCIN's
    // last operand must be a variable. DTMFOUT with one timing finds '[' where the second value is
    // expected.
    struct TErrRow {
        const char *Source;
        const char *Message;
    } errors[] = {
        {"SOUND spk, [100]", "1: Syntax error: ',' expected, found ']'"},
        {"ADCIN 0, 5", "1: Syntax error: a variable expected, found '5'"},
        {"BUTTON PORTB.0, 0, 100, 10, bv, 1", "1: Syntax error: ',' expected"},
        {"PULSOUT PORTB.0", "1: Syntax error: ',' expected"},
        {"DTMFOUT PORTB.0, 100, [1]", "1: Syntax error: a value expected, found '['"},
        {"DTMFOUT PORTB.0, [1, 2", "1: Syntax error: ']' expected"},
    };
    for (const TErrRow &r : errors) {
        const TParsed p = ParseText(QByteArray(r.Source));
        EXPECT_FALSE(p.Ok) << r.Source;
        EXPECT_TRUE(p.Lines().join('\n').contains(QString::fromLatin1(r.Message)))
            << r.Source << "\n"
            << p.Lines().join('\n').toStdString();
    }
}
