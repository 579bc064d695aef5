/*
 * Translates a small subset of PIC microcontroller BASIC into assembly source, then runs the gpasm
 * assembler on it and tidies the files it leaves. Compile looks up the device, reads register
 * addresses from the assembler's device header and hands the source to TTranslator::Translate.
 * Translate first prescans all included files for labels and debugger use, then passes each line
 * through conditional directives, labels and Statement. Statements append instructions to m_code
 * and declarations append EQU and #define lines to m_decls, with all RAM coming from one bump
 * allocator that starts at the device's RamStart. Finish joins header, configuration,
 * declarations, vectors, user code, the runtime routines the program used and the start-up code
 * into one text, and any recorded error stops the build before assembly.
 */
#include "cPbpSim.h"
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTextStream>
#include <cmath>

namespace pbpsim {

// Printed into the header line of each generated assembly file by Finish.
const char *const Version = "3.1.0.4";

// Devices pbpsim builds for. RAM is the general purpose RAM of bank 0 (14-bit)
// or the access bank (PIC18), where every variable lives so that no bank
// switching is needed for them.
static const TDevice DeviceTable[] = {
    {"12F675", false, 0x20, 0x5F, false}, {"12F683", false, 0x20, 0x6F, false},
    {"16F84A", false, 0x0C, 0x4F, false}, {"16F628A", false, 0x20, 0x7F, true},
    {"16F648A", false, 0x20, 0x7F, true}, {"16F88", false, 0x20, 0x7F, true},
    {"16F690", false, 0x20, 0x7F, true},  {"16F876A", false, 0x20, 0x7F, true},
    {"16F877A", false, 0x20, 0x7F, true}, {"18F252", true, 0x00, 0x7F, true},
    {"18F452", true, 0x00, 0x7F, true},   {"18F2520", true, 0x00, 0x7F, true},
    {"18F4520", true, 0x00, 0x7F, true},  {"18F2550", true, 0x00, 0x5F, true},
    {"18F4550", true, 0x00, 0x5F, true},  {"18F25K20", true, 0x00, 0x5F, true},
    {"18F45K20", true, 0x00, 0x5F, true}, {"18F2620", true, 0x00, 0x7F, true},
    {"18F4620", true, 0x00, 0x7F, true},
};

// Matches a device name in any letter case and with an optional PIC prefix, so "pic16f877a", "
// PIC16F877A " and "16F877A" all find the same entry. Returns a pointer into the static table,
// valid for the program's life, or nullptr when the part is not listed.
const TDevice *FindDevice(const QString &name) {
    QString n = name.trimmed().toUpper();
    if (n.startsWith(QLatin1String("PIC")))
        n = n.mid(3);
    for (const TDevice &d : DeviceTable)
        if (n == QLatin1String(d.Name))
            return &d;
    return nullptr;
}

// Lists pointers to every entry of the device table in table order; the pointers stay valid
// because the table is static.
QList<const TDevice *> Devices() {
    QList<const TDevice *> l;
    for (const TDevice &d : DeviceTable)
        l << &d;
    return l;
}

// Walks the arguments once, in order: an argument starting with "-" and longer than one character
// is an option, and anything else that is not empty is the source file. A repeated option
// overrides an earlier one, e.g. "-om+ -om-" leaves MacroExpansion false. Unrecognised options and
// empty arguments are skipped. Returns false only when a second source file appears; error is left
// untouched otherwise.
bool ParseArguments(const QStringList &args, TOptions &opt, QString &error) {
    for (const QString &a : args) {
        if (a.startsWith(QLatin1Char('-')) && a.size() > 1) {
            const QString l = a.toLower();
            // The device keeps the case the user typed after -p, because FindDevice uppercases it
            // later; "-P16f84a" works too.
            if (l.startsWith(QLatin1String("-p")))
                opt.Device = a.mid(2);
            else if (l == QLatin1String("-ol"))
                opt.Listing = true;
            else if (l == QLatin1String("-om+"))
                opt.MacroExpansion = true;
            else if (l == QLatin1String("-om-"))
                opt.MacroExpansion = false;
            // -a<assembler>, -os, -n, -k#, -c and the rest are accepted and have no effect here.
            continue;
        }
        // A lone "-" falls through to here and counts as a file name.
        if (!opt.SourceFile.isEmpty() && !a.isEmpty()) {
            error = QStringLiteral("more than one source file given");
            return false;
        }
        if (!a.isEmpty())
            opt.SourceFile = a;
    }
    return true;
}

// Produces the "file(line) ERROR: text" form (or WARNING) that Compile prints, e.g. "main.pbp(12)
// ERROR: Undefined label loop".
QString TMessage::Format() const {
    return QStringLiteral("%1(%2) %3: %4")
        .arg(File)
        .arg(Line)
        .arg(Warning ? "WARNING" : "ERROR", Text);
}

// Builds a map from upper-cased register name to address out of the assembler's device header.
// Only EQU lines between a line containing "Register Files" and the next ";-----" separator that
// mentions " Bits " are taken, which keeps the bit-number EQUs after it out of the map. A line
// such as "NAME EQU H'01A0'" maps NAME to 0x1A0. A header that cannot be opened gives an empty
// map, which ResolveOperand and Statement read as having no register list.
QHash<QString, int> ReadRegisterNames(const QString &includeFile) {
    QHash<QString, int> regs;
    QFile f(includeFile);
    if (!f.open(QIODevice::ReadOnly))
        return regs;
    // Static, so the pattern is compiled once; the value must be written in the H'...' form to
    // match.
    static const QRegularExpression equ(
        QStringLiteral("^\\s*([A-Za-z_][A-Za-z0-9_]*)\\s+EQU\\s+H'([0-9A-Fa-f]+)'"));
    bool inRegs = false;
    QTextStream ts(&f);
    while (!ts.atEnd()) {
        const QString line = ts.readLine();
        if (line.contains(QLatin1String("Register Files"))) {
            inRegs = true;
            continue;
        }
        if (line.startsWith(QLatin1String(";-----")) && line.contains(QLatin1String(" Bits ")))
            inRegs = false;
        if (!inRegs)
            continue;
        const auto m = equ.match(line);
        // A later EQU of the same name replaces the earlier address.
        if (m.hasMatch())
            regs.insert(m.captured(1).toUpper(), m.captured(2).toInt(nullptr, 16));
    }
    return regs;
}

// ---------------------------------------------------------------------------
// Lexical helpers

static bool IsIdentStart(QChar c) {
    return c.isLetter() || c == QLatin1Char('_');
}
static bool IsIdentChar(QChar c) {
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

// The line without its comment ("'" or ";" outside strings).
static QString StripComment(const QString &line) {
    // The flag flips at every double quote, so an unterminated string hides all comment characters
    // after it and the whole rest of the line is kept.
    bool inStr = false;
    for (int i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (c == QLatin1Char('"'))
            inStr = !inStr;
        else if (!inStr && (c == QLatin1Char('\'') || c == QLatin1Char(';')))
            return line.left(i);
    }
    return line;
}

// Statements of a line, split at ":" outside strings and brackets.
static QStringList SplitStatements(const QString &line) {
    QStringList parts;
    bool inStr = false;
    int depth = 0, start = 0;
    for (int i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (c == QLatin1Char('"'))
            inStr = !inStr;
        else if (inStr)
            continue;
        else if (c == QLatin1Char('[') || c == QLatin1Char('('))
            ++depth;
        else if (c == QLatin1Char(']') || c == QLatin1Char(')'))
            --depth;
        else if (c == QLatin1Char(':') && depth <= 0) {
            // Each part split off here gets its ":" back so LabelOf can tell a label from a
            // statement; e.g. "loop: x = 1 : GOTO loop" gives "loop:", " x = 1 :" and " GOTO
            // loop".
            parts << line.mid(start, i - start) + QLatin1Char(':');
            start = i + 1;
        }
    }
    // The text after the last split, which is empty when the line ends with ":".
    parts << line.mid(start);
    return parts;
}

// A lone identifier followed by ":" is a label.
static bool LabelOf(const QString &part, QString &name) {
    // Accepts only "name:" where name is one identifier; "x = 1:" or a bare ":" are statements or
    // empty, not labels.
    const QString t = part.trimmed();
    if (!t.endsWith(QLatin1Char(':')))
        return false;
    const QString n = t.left(t.size() - 1).trimmed();
    if (n.isEmpty() || !IsIdentStart(n[0]))
        return false;
    for (QChar c : n)
        if (!IsIdentChar(c))
            return false;
    name = n;
    return true;
}

// Removes the ":" that SplitStatements appended and leaves the bare statement; an empty result is
// an empty statement that ProcessFile skips.
static QString StatementText(const QString &part) {
    QString t = part.trimmed();
    if (t.endsWith(QLatin1Char(':')))
        t.chop(1);
    return t.trimmed();
}

// Returns the identifier after any leading blanks and, through end, the index just past it. If the
// first non-blank character cannot be part of an identifier, the result is empty and end points at
// that character, e.g. "  = 5" gives "" with end 2.
static QString FirstWord(const QString &t, int *end = nullptr) {
    int i = 0;
    while (i < t.size() && t[i].isSpace())
        ++i;
    const int s = i;
    while (i < t.size() && IsIdentChar(t[i]))
        ++i;
    if (end)
        *end = i;
    return t.mid(s, i - s);
}

// ASM and ENDASM count only when they fill the whole line (a comment may follow), in any letter
// case.
static bool IsAsmStart(const QString &line) {
    const QString t = StripComment(line).trimmed().toUpper();
    return t == QLatin1String("ASM");
}
static bool IsAsmEnd(const QString &line) {
    const QString t = StripComment(line).trimmed().toUpper();
    return t == QLatin1String("ENDASM");
}

// Reads a source file as Latin-1 and returns its lines with any trailing carriage return removed,
// so files with Windows line ends are numbered the same way. ok reports whether the file could be
// opened; an empty file gives one empty line.
static QStringList ReadSourceLines(const QString &file, bool &ok) {
    QStringList lines;
    QFile f(file);
    ok = f.open(QIODevice::ReadOnly);
    if (!ok)
        return lines;
    const QString text = QString::fromLatin1(f.readAll());
    lines = text.split(QLatin1Char('\n'));
    for (QString &l : lines)
        if (l.endsWith(QLatin1Char('\r')))
            l.chop(1);
    return lines;
}

// Conditional compilation: #DEFINE, #UNDEFINE, #IFDEF, #IFNDEF, #ELSE, #ENDIF.
// Returns true when the line is such a directive (or one pbpsim does not
// know, reported through error).
bool TCondState::Directive(const QString &trimmed, QString &error) {
    // A line that does not start with "#" is never a directive, so ordinary statements return
    // false at once.
    if (!trimmed.startsWith(QLatin1Char('#')))
        return false;
    // Directive and name are compared upper-cased, so #ifdef Foo and #IFDEF FOO test the same
    // name.
    const QStringList w =
        trimmed.mid(1).split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    const QString d = w.value(0).toUpper();
    const QString name = w.value(1).toUpper();
    // #IFDEF pushes On when the name is in Defined and Off when it is not; #IFNDEF inverts the
    // test.
    if (d == QLatin1String("IFDEF") || d == QLatin1String("IFNDEF")) {
        if (name.isEmpty()) {
            error = QStringLiteral("#%1 needs a name").arg(d);
            return true;
        }
        // When Active() is false, a nested #IFDEF is pushed as Locked. #ELSE never flips a Locked
        // entry, so nothing in the nested block can switch back on, and #ENDIF still pops exactly
        // one level.
        if (!Active())
            Stack << Locked;
        else
            Stack << ((Defined.contains(name) == (d == QLatin1String("IFDEF"))) ? On : Off);
        return true;
    }
    // #ELSE swaps On and Off of the innermost level; at top level it is reported and has no other
    // effect.
    if (d == QLatin1String("ELSE")) {
        if (Stack.isEmpty())
            error = QStringLiteral("#ELSE without #IFDEF");
        else if (Stack.last() != Locked)
            Stack.last() = Stack.last() == On ? Off : On;
        return true;
    }
    if (d == QLatin1String("ENDIF")) {
        if (Stack.isEmpty())
            error = QStringLiteral("#ENDIF without #IFDEF");
        else
            Stack.removeLast();
        return true;
    }
    // #DEFINE and #UNDEFINE in a switched-off region are consumed without effect and without
    // checking their name.
    if (d == QLatin1String("DEFINE") || d == QLatin1String("UNDEFINE")) {
        if (!Active())
            return true;
        if (name.isEmpty())
            error = QStringLiteral("#%1 needs a name").arg(d);
        else if (d == QLatin1String("DEFINE"))
            Defined.insert(name);
        else
            Defined.remove(name);
        return true;
    }
    // #CONFIG and #ENDCONFIG return false even though they start with "#", so the caller can open
    // and close its configuration block.
    if (d == QLatin1String("CONFIG") || d == QLatin1String("ENDCONFIG"))
        return false; // handled by the caller: a block copied to the assembly
    // Any other # directive is consumed, and it is reported only where it would have taken effect,
    // so unknown directives inside a switched-off block pass silently.
    if (Active())
        error = QStringLiteral("Unsupported directive #%1").arg(w.value(0));
    return true;
}

// ---------------------------------------------------------------------------
// Constant expressions: numbers ($hex, %bin, decimal, "c"), constants, + - * / // & | ^ << >>
// and parentheses.

namespace {
// Recursive-descent evaluator over s starting at i, with two levels of binary precedence. term
// handles * / // << >> and expr handles + - & | ^, all left to right, so "2+3*4" is 14 and
// "1<<2+1" is 5 because << binds as tightly as *. Unary - and ~ apply to one primary. On failure
// why holds the reason; callers check that i reached the end.
struct TConstParser {
    QString s;
    int i = 0;
    const QHash<QString, long> &consts;
    QString why;
    void skip() {
        while (i < s.size() && s[i].isSpace())
            ++i;
    }
    // Current recursion depth of primary, raised on entry and lowered by the Leave guard on every
    // return path.
    int depth = 0;
    bool primary(long &v) {
        // Nesting is bounded so that a pathological line cannot exhaust the stack.
        if (++depth > 200) {
            why = QStringLiteral("expression nested too deeply");
            return false;
        }
        // Guard object whose destructor undoes the ++depth above, whichever return is taken.
        struct Leave {
            int &d;
            ~Leave() { --d; }
        } leave{depth};
        skip();
        if (i >= s.size()) {
            why = QStringLiteral("missing value");
            return false;
        }
        const QChar c = s[i];
        if (c == QLatin1Char('(')) {
            ++i;
            if (!expr(v))
                return false;
            skip();
            if (i >= s.size() || s[i] != QLatin1Char(')')) {
                why = QStringLiteral("missing )");
                return false;
            }
            ++i;
            return true;
        }
        if (c == QLatin1Char('-')) {
            ++i;
            if (!primary(v))
                return false;
            v = -v;
            return true;
        }
        if (c == QLatin1Char('~')) {
            ++i;
            if (!primary(v))
                return false;
            v = ~v;
            return true;
        }
        // Numbers run over letters and digits alike, so "$1F" is 31, "%101" is 5, and "12abc"
        // fails as a bad number instead of stopping after 12.
        if (c == QLatin1Char('$') || c == QLatin1Char('%') || c.isDigit()) {
            int base = 10;
            if (c == QLatin1Char('$')) {
                base = 16;
                ++i;
            } else if (c == QLatin1Char('%')) {
                base = 2;
                ++i;
            }
            const int st = i;
            while (i < s.size() && s[i].isLetterOrNumber())
                ++i;
            bool ok = false;
            // toLong leaves ok false for an empty digit string, so a bare "$" or "%" is rejected.
            v = s.mid(st, i - st).toLong(&ok, base);
            if (!ok)
                why = QStringLiteral("bad number %1").arg(s.mid(st, i - st));
            return ok;
        }
        // A character literal must be exactly one character between double quotes; "A" gives its
        // code, 65.
        if (c == QLatin1Char('"')) {
            if (i + 2 < s.size() && s[i + 2] == QLatin1Char('"')) {
                v = s[i + 1].unicode();
                i += 3;
                return true;
            }
            why = QStringLiteral("string is not a single character");
            return false;
        }
        if (IsIdentStart(c)) {
            const int st = i;
            while (i < s.size() && IsIdentChar(s[i]))
                ++i;
            // Constants are stored under lower-case keys, so the lookup ignores the case the user
            // wrote.
            const QString name = s.mid(st, i - st).toLower();
            const auto it = consts.constFind(name);
            if (it == consts.constEnd()) {
                why = QStringLiteral("not a constant: %1").arg(s.mid(st, i - st));
                return false;
            }
            v = it.value();
            return true;
        }
        why = QStringLiteral("unexpected %1").arg(c);
        return false;
    }
    // Parses a primary, then folds further primaries into v while a multiplicative or shift
    // operator follows.
    bool term(long &v) {
        if (!primary(v))
            return false;
        for (;;) {
            skip();
            if (i < s.size() && (s[i] == QLatin1Char('*') || s[i] == QLatin1Char('/'))) {
                // A second "/" right after the first makes the modulus operator, e.g. "17 // 5" is
                // 2 while "17 / 5" is 3.
                const bool mod = s.mid(i, 2) == QLatin1String("//");
                const QChar op = s[i];
                i += mod ? 2 : 1;
                long r;
                if (!primary(r))
                    return false;
                if (op == QLatin1Char('*'))
                    v *= r;
                else if (r == 0) {
                    why = QStringLiteral("division by zero");
                    return false;
                } else
                    v = mod ? v % r : v / r;
            } else if (i + 1 < s.size() &&
                       (s.mid(i, 2) == QLatin1String("<<") || s.mid(i, 2) == QLatin1String(">>"))) {
                const bool left = s[i] == QLatin1Char('<');
                i += 2;
                long r;
                if (!primary(r))
                    return false;
                // The shift count is masked to its low five bits, so "1 << 33" gives 2.
                v = left ? (v << (r & 31)) : (v >> (r & 31));
            } else
                return true;
        }
    }
    // Folds terms left to right with the additive and bitwise operators. Returns true at the first
    // character that is none of them, such as ")" for the caller in primary, or trailing text for
    // ConstExpr to reject.
    bool expr(long &v) {
        if (!term(v))
            return false;
        for (;;) {
            skip();
            if (i >= s.size())
                return true;
            const QChar op = s[i];
            if (op != QLatin1Char('+') && op != QLatin1Char('-') && op != QLatin1Char('&') &&
                op != QLatin1Char('|') && op != QLatin1Char('^'))
                return true;
            ++i;
            long r;
            if (!term(r))
                return false;
            switch (op.unicode()) {
            case '+':
                v += r;
                break;
            case '-':
                v -= r;
                break;
            case '&':
                v &= r;
                break;
            case '|':
                v |= r;
                break;
            default:
                v ^= r;
                break;
            }
        }
    }
};
} // namespace

// ---------------------------------------------------------------------------

struct TVarInfo {
    QString Basic; // as declared
    QString Asm;   // "_X", or the name itself for SYSTEM variables
    int Size = 1;  // bytes of one element: 1, 2, 4; 0 for a bit
    int Count = 1;
    bool Array = false;
    // The storage: base register (asm text), its address, byte offset, bit.
    QString Base;
    // Absolute RAM or register address of Base, or -1 when it is unknown (a register missing from
    // the device header).
    int Address = -1;
    // Bytes from Base to the variable's first byte; not zero only for aliases of a part of another
    // variable.
    int Offset = 0;
    // Bit number within the byte at Offset for bit variables and bit arrays; -1 for byte-sized
    // data.
    int Bit = -1;
};

struct TTranslator::TRef {
    enum Kind { Const, Reg, BitRef } K = Const;
    long Value = 0;
    QString Asm;
    int Address = -1; // of Asm, before Offset
    int Offset = 0;
    int Size = 1;
    int Bit = -1;
    // Assembler text for the byte lying extra bytes past the operand's start, e.g. Asm "_W" with
    // Offset 1 and extra 1 gives "_W+2".
    QString Operand(int extra = 0) const {
        const int off = Offset + extra;
        return off ? QStringLiteral("%1+%2").arg(Asm).arg(off) : Asm;
    }
    // An unknown address stays -1 whatever the offset, so bank selection can still recognise it.
    int Addr(int extra = 0) const { return Address < 0 ? -1 : Address + Offset + extra; }
};

// Allocation starts at the first general purpose byte of the device; Translate takes the runtime's
// registers from there before any user variable.
TTranslator::TTranslator(const TDevice &device, const TOptions &options)
    : m_dev(device), m_opt(options) {
    m_nextRam = m_dev.RamStart;
}

// The translator owns every TVarInfo it created through m_varList; m_varIndex only points at the
// same objects.
TTranslator::~TTranslator() {
    qDeleteAll(m_varList);
}

// The statement as the user wrote it, for a message: its keyword, then the
// rest up to 40 characters.
static QString StatementName(const QString &keyword, const QString &rest) {
    // simplified collapses runs of blanks; a rest longer than 40 characters becomes its first 37
    // plus "...", so it stays at 40 characters after the keyword.
    QString r = rest.simplified();
    if (r.size() > 40)
        r = r.left(37) + QStringLiteral("...");
    return r.isEmpty() ? keyword : keyword + QLatin1Char(' ') + r;
}

void TTranslator::Error(const QString &file, int line, const QString &text) {
    Messages.append({file, line, text, false});
}

// Labels are numbered from 1 in the order they are asked for; the "?" cannot occur in a user
// identifier, so these never meet a user name.
QString TTranslator::NewLabel() {
    return QStringLiteral("SIM?L%1").arg(++m_labelCounter);
}

// Bump allocator: bytes are handed out one after another from m_nextRam and never freed. It
// reports and fails when the last byte would pass RamEnd; e.g. with RAM 0x20 to 0x5F and m_nextRam
// at 0x5E, two bytes fit (0x5E, 0x5F) but three do not. Returns the first address or -1.
int TTranslator::Allocate(int bytes, const QString &file, int line) {
    if (m_nextRam + bytes - 1 > m_dev.RamEnd) {
        Error(file, line,
              QStringLiteral("Out of RAM: pbpsim places variables in 0x%1-0x%2 only")
                  .arg(m_dev.RamStart, 0, 16)
                  .arg(m_dev.RamEnd, 0, 16));
        return -1;
    }
    const int a = m_nextRam;
    m_nextRam += bytes;
    return a;
}

// Bank selection around an access of a register whose address is known. Every
// statement starts and ends with bank 0 (14-bit) or with plain access-bank
// addressing (PIC18), so variables and the runtime's registers need none.
void TTranslator::RegOp(const QString &op, const TRef &r, int byteOffset, const QString &tail) {
    // Emits one instruction on a register byte, wrapped in the bank selection its address needs
    // and undone afterwards, so the bank rule stated above holds after every access.
    const int a = r.Addr(byteOffset);
    const QString operand = r.Operand(byteOffset);
    if (!m_dev.Pic18) {
        // On 14-bit parts address bits 7 and 8 pick the bank, e.g. 0x86 is bank 1 (RP0 only) and
        // 0x10C is bank 2 (RP1 only); an unknown address is assumed to be in bank 0.
        const int bank = a < 0 ? 0 : (a >> 7) & 3;
        if (bank & 1)
            Emit(QStringLiteral("\tbsf STATUS,RP0"));
        if (bank & 2)
            Emit(QStringLiteral("\tbsf STATUS,RP1"));
        Emit(QStringLiteral("\t%1 %2%3").arg(op, operand, tail));
        if (bank & 1)
            Emit(QStringLiteral("\tbcf STATUS,RP0"));
        if (bank & 2)
            Emit(QStringLiteral("\tbcf STATUS,RP1"));
        return;
    }
    // On PIC18 parts an unknown address, RAM up to RamEnd and addresses from 0xF60 up use access
    // addressing; any other address gets a movlb with its upper bits and the BANKED form, e.g.
    // 0x1A0 gives "movlb 0x1".
    const bool access = a < 0 || a <= m_dev.RamEnd || a >= 0xF60;
    if (access) {
        Emit(QStringLiteral("\t%1 %2%3").arg(op, operand, tail));
    } else {
        Emit(QStringLiteral("\tmovlb 0x%1").arg(a >> 8, 0, 16));
        Emit(QStringLiteral("\t%1 %2%3, BANKED").arg(op, operand, tail));
    }
}

// Loads the 16-bit accumulator named by acc (the SIM?xL/SIM?xH pair, e.g. "A" or "B") from the
// operand. Constants load their low 16 bits, registers their first one or two bytes with the high
// byte cleared for a single byte, and bits become 0 or 1. Returns false only for an unknown kind.
bool TTranslator::LoadAcc(const TRef &r, const QString &acc) {
    const QString L = QStringLiteral("SIM?%1L").arg(acc), H = QStringLiteral("SIM?%1H").arg(acc);
    switch (r.K) {
    case TRef::Const:
        // A constant such as 0x12345 loads 0x45 into L and 0x23 into H; the upper bits are
        // dropped.
        Emit(QStringLiteral("\tmovlw 0x%1").arg(quint8(r.Value & 0xFF), 2, 16, QLatin1Char('0')));
        Emit(QStringLiteral("\tmovwf %1").arg(L));
        Emit(QStringLiteral("\tmovlw 0x%1")
                 .arg(quint8((r.Value >> 8) & 0xFF), 2, 16, QLatin1Char('0')));
        Emit(QStringLiteral("\tmovwf %1").arg(H));
        return true;
    case TRef::Reg:
        RegOp(QStringLiteral("movf"), r, 0, QStringLiteral(",w"));
        Emit(QStringLiteral("\tmovwf %1").arg(L));
        // Only the low word of a LONG is read, because the accumulator is 16 bits wide.
        if (r.Size >= 2) {
            RegOp(QStringLiteral("movf"), r, 1, QStringLiteral(",w"));
            Emit(QStringLiteral("\tmovwf %1").arg(H));
        } else {
            Emit(QStringLiteral("\tclrf %1").arg(H));
        }
        return true;
    case TRef::BitRef: {
        // W carries the bit across the bank switch.
        TRef b = r;
        Emit(QStringLiteral("\tmovlw 0x00"));
        const int a = b.Addr();
        // A bit in a non-zero 14-bit bank or in banked PIC18 RAM is not tested in place; the whole
        // byte is copied into L, which sits in the runtime registers at the start of RAM, and the
        // bit is tested there after the bank is restored.
        const bool banked = !m_dev.Pic18 && a >= 0 && ((a >> 7) & 3);
        if (banked || (m_dev.Pic18 && a > m_dev.RamEnd && a < 0xF60 && a >= 0)) {
            // Read the whole register, then test the bit in the accumulator.
            RegOp(QStringLiteral("movf"), b, 0, QStringLiteral(",w"));
            Emit(QStringLiteral("\tmovwf %1").arg(L));
            Emit(QStringLiteral("\tmovlw 0x00"));
            Emit(QStringLiteral("\tbtfsc %1,%2").arg(L).arg(b.Bit));
            Emit(QStringLiteral("\tmovlw 0x01"));
        } else {
            Emit(QStringLiteral("\tbtfsc %1,%2").arg(b.Operand()).arg(b.Bit));
            Emit(QStringLiteral("\tmovlw 0x01"));
        }
        // W now holds 1 when the tested bit was set and 0 otherwise.
        Emit(QStringLiteral("\tmovwf %1").arg(L));
        Emit(QStringLiteral("\tclrf %1").arg(H));
        return true;
    }
    }
    return false;
}

// Writes accumulator A into the operand; a constant target returns false with no code. A byte
// target takes AL only and a WORD takes AL and AH; the upper two bytes of a LONG are cleared, so a
// LONG gets the 16-bit result zero-extended.
bool TTranslator::StoreAcc(const TRef &r) {
    switch (r.K) {
    case TRef::Const:
        return false;
    case TRef::Reg:
        Emit(QStringLiteral("\tmovf SIM?AL,w"));
        RegOp(QStringLiteral("movwf"), r, 0, QString());
        if (r.Size >= 2) {
            Emit(QStringLiteral("\tmovf SIM?AH,w"));
            RegOp(QStringLiteral("movwf"), r, 1, QString());
        }
        for (int k = 2; k < r.Size; ++k)
            RegOp(QStringLiteral("clrf"), r, k, QString());
        return true;
    case TRef::BitRef: {
        // bit := bit 0 of the value; W carries it across a bank switch.
        Emit(QStringLiteral("\tmovf SIM?AL,w"));
        // andlw leaves Z set exactly when bit 0 of AL is clear; the bank-select bsf, bcf and movlb
        // that follow do not change Z, so the test below still sees it.
        Emit(QStringLiteral("\tandlw 0x01"));
        const int a = r.Addr();
        const int bank = (!m_dev.Pic18 && a >= 0) ? (a >> 7) & 3 : 0;
        const bool banked18 = m_dev.Pic18 && a > m_dev.RamEnd && a < 0xF60 && a >= 0;
        if (bank & 1)
            Emit(QStringLiteral("\tbsf STATUS,RP0"));
        if (bank & 2)
            Emit(QStringLiteral("\tbsf STATUS,RP1"));
        if (banked18)
            Emit(QStringLiteral("\tmovlb 0x%1").arg(a >> 8, 0, 16));
        const QString sfx = banked18 ? QStringLiteral(", BANKED") : QString();
        // The bit is cleared first and then set only when Z is clear, that is when the value is
        // odd; e.g. A = 6 clears the bit and A = 7 sets it.
        Emit(QStringLiteral("\tbcf %1,%2%3").arg(r.Operand()).arg(r.Bit).arg(sfx));
        Emit(QStringLiteral("\tbtfss STATUS,Z"));
        Emit(QStringLiteral("\tbsf %1,%2%3").arg(r.Operand()).arg(r.Bit).arg(sfx));
        if (bank & 1)
            Emit(QStringLiteral("\tbcf STATUS,RP0"));
        if (bank & 2)
            Emit(QStringLiteral("\tbcf STATUS,RP1"));
        return true;
    }
    }
    return false;
}

// Evaluates text as a constant expression over the declared CON and SYMBOL constants. It also
// fails when anything follows a valid expression, e.g. "3 x" gives "unexpected x". On failure
// value is left unchanged.
bool TTranslator::ConstExpr(const QString &text, long &value, QString &why) const {
    TConstParser p{text, 0, m_constants, QString()};
    long v = 0;
    if (!p.expr(v)) {
        why = p.why;
        return false;
    }
    p.skip();
    if (p.i != text.size()) {
        why = QStringLiteral("unexpected %1").arg(text.mid(p.i).trimmed());
        return false;
    }
    value = v;
    return true;
}

// Assembly name of a label: "_" plus the spelling first seen for it in the prescan, so "goto LOOP"
// and "loop:" meet at one symbol however each is cased. A name never seen as a label keeps the
// caller's spelling.
QString TTranslator::UserName(const QString &basicName) const {
    const auto it = m_labels.constFind(basicName.toLower());
    return QLatin1Char('_') + (it == m_labels.constEnd() ? basicName : it.value());
}

// The order matters: ResolveOperand maps positions 0 and 1 to byte 0, 2 and 3 to byte 1, and 4 and
// 5 to bytes 2 and 3.
static const QStringList ByteModifiers = {"LOWBYTE", "BYTE0", "HIGHBYTE",
                                          "BYTE1",   "BYTE2", "BYTE3"};

// Turns operand text into a TRef. A text that is a complete constant expression becomes Const;
// otherwise it must be a name with an optional constant index in [] or () and an optional
// .modifier. Names are looked up among variables and aliases first, then among the device's
// registers; with no register list, any name that is not a constant is taken as a register. Each
// failure is reported once through Error and returns false.
bool TTranslator::ResolveOperand(const QString &file, int line, QString text, TRef &out) {
    text = text.trimmed();
    out = TRef();
    if (text.isEmpty()) {
        Error(file, line, QStringLiteral("Missing value"));
        return false;
    }
    long v = 0;
    QString why;
    // Trying the whole text as a constant first makes "3+4" and a CON name constants before any
    // name lookup.
    if (ConstExpr(text, v, why)) {
        out.K = TRef::Const;
        out.Value = v;
        return true;
    }
    // name [ "[" index "]" ] [ "." modifier ]
    int i = 0;
    while (i < text.size() && IsIdentChar(text[i]))
        ++i;
    const QString name = text.left(i);
    if (name.isEmpty() || !IsIdentStart(name[0])) {
        // When the text does not even start with an identifier, the constant parser's reason is
        // what gets reported.
        Error(file, line, QStringLiteral("Bad expression: %1").arg(why));
        return false;
    }
    QString rest = text.mid(i).trimmed();
    long index = 0;
    bool indexed = false;
    if (rest.startsWith(QLatin1Char('[')) || rest.startsWith(QLatin1Char('('))) {
        // The first closing bracket of the same kind ends the index.
        const int close =
            int(rest.indexOf(rest[0] == QLatin1Char('[') ? QLatin1Char(']') : QLatin1Char(')')));
        if (close < 0) {
            Error(file, line, QStringLiteral("Missing ] after %1").arg(name));
            return false;
        }
        if (!ConstExpr(rest.mid(1, close - 1), index, why)) {
            Error(file, line,
                  QStringLiteral("pbpsim supports constant array indexes only (%1)").arg(why));
            return false;
        }
        indexed = true;
        rest = rest.mid(close + 1).trimmed();
    }
    QString modifier;
    // Everything after the dot is the modifier, upper-cased.
    if (rest.startsWith(QLatin1Char('.'))) {
        modifier = rest.mid(1).trimmed().toUpper();
        rest.clear();
    }
    if (!rest.isEmpty()) {
        Error(file, line, QStringLiteral("Bad expression: %1").arg(text));
        return false;
    }

    const auto vit = m_varIndex.constFind(name.toLower());
    if (vit != m_varIndex.constEnd()) {
        const TVarInfo *vi = vit.value();
        if (indexed && !vi->Array) {
            Error(file, line, QStringLiteral("%1 is not an array").arg(name));
            return false;
        }
        if (indexed && (index < 0 || index >= vi->Count)) {
            Error(file, line,
                  QStringLiteral("Array index %1 out of range for %2").arg(index).arg(name));
            return false;
        }
        out.Asm = vi->Base;
        out.Address = vi->Address;
        out.Offset = vi->Offset;
        // For bit variables the index counts bits from the variable's first bit, e.g. a bit array
        // starting at bit 0 with index 10 gives Offset+1, bit 2.
        if (vi->Size == 0) { // bit or bit array
            out.K = TRef::BitRef;
            const int bitIndex = vi->Bit + int(index);
            out.Offset += bitIndex / 8;
            out.Bit = bitIndex % 8;
            out.Size = 0;
        } else {
            out.K = TRef::Reg;
            out.Size = vi->Size;
            // For byte-sized arrays the index counts elements, e.g. a WORD array at index 3 starts
            // 6 bytes in.
            out.Offset += int(index) * vi->Size;
        }
    } else if (Registers.contains(name.toUpper()) ||
               (Registers.isEmpty() && !m_constants.contains(name.toLower()))) {
        if (indexed) {
            Error(file, line, QStringLiteral("%1 is not an array").arg(name));
            return false;
        }
        // Registers are single bytes here, so .BYTE1 or .HIGHWORD on a register fails the size
        // checks below; an unknown register keeps address -1.
        out.K = TRef::Reg;
        out.Asm = name.toUpper();
        out.Address = Registers.value(name.toUpper(), -1);
        out.Size = 1;
    } else {
        Error(file, line, QStringLiteral("Undefined symbol %1").arg(name));
        return false;
    }
    if (modifier.isEmpty())
        return true;
    if (out.K == TRef::BitRef) {
        Error(file, line, QStringLiteral("A bit has no modifier .%1").arg(modifier));
        return false;
    }
    int bitNo = -1;
    bool isNumber = false;
    // A modifier that is a number, or BIT followed by a number, selects one bit, e.g. .5 or .BIT5.
    const int n = modifier.toInt(&isNumber);
    if (isNumber)
        bitNo = n;
    else if (modifier.startsWith(QLatin1String("BIT")) && modifier.size() > 3) {
        bitNo = modifier.mid(3).toInt(&isNumber);
        if (!isNumber)
            bitNo = -1;
    }
    // A bit modifier must fall inside the operand's bytes, e.g. .12 on a WORD is byte 1, bit 4,
    // while .16 is rejected.
    const int bytes = std::max(out.Size, 1);
    if (bitNo >= 0) {
        if (bitNo >= bytes * 8) {
            Error(file, line, QStringLiteral("Bit %1 is outside %2").arg(bitNo).arg(name));
            return false;
        }
        out.K = TRef::BitRef;
        out.Offset += bitNo / 8;
        out.Bit = bitNo % 8;
        out.Size = 0;
        return true;
    }
    const int bm = int(ByteModifiers.indexOf(modifier));
    if (bm >= 0) {
        // e.g. .HIGHBYTE (index 2) gives byte 1 and .BYTE3 (index 5) gives byte 3, which only a
        // LONG has.
        const int byteNo = bm <= 1 ? 0 : bm == 2 || bm == 3 ? 1 : bm - 2;
        if (byteNo >= bytes) {
            Error(file, line, QStringLiteral("%1 has no .%2").arg(name, modifier));
            return false;
        }
        out.Offset += byteNo;
        out.Size = 1;
        return true;
    }
    if (modifier == QLatin1String("LOWWORD") || modifier == QLatin1String("WORD0") ||
        modifier == QLatin1String("HIGHWORD") || modifier == QLatin1String("WORD1")) {
        // HIGHWORD and WORD1 start at byte 2, LOWWORD and WORD0 at byte 0; all of them need a
        // four-byte operand.
        const int w =
            modifier.contains(QLatin1Char('1')) || modifier.startsWith(QLatin1String("HIGH")) ? 2
                                                                                              : 0;
        if (bytes < 4) {
            Error(file, line, QStringLiteral("%1 has no .%2").arg(name, modifier));
            return false;
        }
        out.Offset += w;
        out.Size = 2;
        return true;
    }
    Error(file, line, QStringLiteral("Unknown modifier .%1").arg(modifier));
    return false;
}

// Splits an expression into signed terms at top-level "+" and "-".
static bool SplitTerms(const QString &text, QList<QPair<bool, QString>> &terms) {
    // A + or - at bracket depth 0 outside strings splits only after an operand has been seen, so a
    // sign at the start, after another sign or after an operator such as * stays part of the next
    // term. "x + 3 - y" gives +x, +3, -y, and "a - -1" gives +a and -"-1". Returns false if any
    // term is empty, e.g. "x +".
    bool inStr = false;
    int depth = 0;
    QString cur;
    bool neg = false;
    bool expectOperand = true;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('"'))
            inStr = !inStr;
        if (!inStr) {
            if (c == QLatin1Char('(') || c == QLatin1Char('['))
                ++depth;
            else if (c == QLatin1Char(')') || c == QLatin1Char(']'))
                --depth;
            else if (depth == 0 && (c == QLatin1Char('+') || c == QLatin1Char('-')) &&
                     !expectOperand) {
                terms.append({neg, cur.trimmed()});
                cur.clear();
                neg = c == QLatin1Char('-');
                expectOperand = true;
                continue;
            }
        }
        // Only a non-blank character updates expectOperand: after one of * / & | ^ < > ( ~ the
        // next sign belongs to an operand, and after anything else it separates terms.
        if (!c.isSpace())
            expectOperand = !inStr && depth == 0 && QStringLiteral("*/&|^<>(~").contains(c);
        cur += c;
    }
    terms.append({neg, cur.trimmed()});
    for (const auto &t : terms)
        if (t.second.isEmpty())
            return false;
    return true;
}

// Evaluates the expression into the accumulator A (16 bits).
bool TTranslator::Expression(const QString &file, int line, const QString &text, TRef &single) {
    // Computes text into A. A whole-constant expression is loaded directly; otherwise the text is
    // split into signed terms that must each resolve to one operand. The first is loaded into A,
    // and each later one is loaded into B and added to or subtracted from A as 16-bit values,
    // carries and borrows included. single receives the operand itself when the expression was one
    // unsigned term, otherwise an empty Const TRef.
    long v = 0;
    QString why;
    if (ConstExpr(text, v, why)) {
        single = TRef();
        single.Value = v;
        return LoadAcc(single, QStringLiteral("A"));
    }
    QList<QPair<bool, QString>> terms;
    if (!SplitTerms(text, terms)) {
        Error(file, line, QStringLiteral("Bad expression: %1").arg(text));
        return false;
    }
    QList<TRef> refs;
    for (const auto &t : terms) {
        TRef r;
        // A term that failed and contains another operator gets its message reworded in place of
        // the one ResolveOperand just appended, since only + and - combine terms that are not
        // constant.
        if (!ResolveOperand(file, line, t.second, r)) {
            if (t.second.contains(QRegularExpression(QStringLiteral("[*/&|^<>]"))))
                Messages.last().Text =
                    QStringLiteral("pbpsim supports only + and - between variables (%1)")
                        .arg(t.second);
            return false;
        }
        refs << r;
    }
    for (int k = 0; k < refs.size(); ++k) {
        if (k == 0) {
            if (terms[0].first) { // leading minus: 0 - x
                TRef zero;
                LoadAcc(zero, QStringLiteral("A"));
            } else {
                LoadAcc(refs[0], QStringLiteral("A"));
                continue;
            }
        }
        LoadAcc(refs[k], QStringLiteral("B"));
        if (terms[k].first) {
            // Subtraction: subwf leaves C clear on a borrow from the low byte, which is taken from
            // AH before the high bytes are subtracted; e.g. 0x0100 - 0x0001 gives AL 0xFF, AH
            // 0x00.
            Emit(QStringLiteral("\tmovf SIM?BL,w"));
            Emit(QStringLiteral("\tsubwf SIM?AL,f"));
            Emit(QStringLiteral("\tbtfss STATUS,C"));
            Emit(QStringLiteral("\tdecf SIM?AH,f"));
            Emit(QStringLiteral("\tmovf SIM?BH,w"));
            Emit(QStringLiteral("\tsubwf SIM?AH,f"));
        } else {
            // Addition: a carry out of the low byte increments AH before the high bytes are added;
            // e.g. 0x00FF + 0x0001 gives 0x0100.
            Emit(QStringLiteral("\tmovf SIM?BL,w"));
            Emit(QStringLiteral("\taddwf SIM?AL,f"));
            Emit(QStringLiteral("\tbtfsc STATUS,C"));
            Emit(QStringLiteral("\tincf SIM?AH,f"));
            Emit(QStringLiteral("\tmovf SIM?BH,w"));
            Emit(QStringLiteral("\taddwf SIM?AH,f"));
        }
    }
    single = refs.size() == 1 && !terms[0].first ? refs[0] : TRef();
    return true;
}

// Resolves an operand that must be a single bit, such as PORTB.0 or a BIT variable; bytes and
// constants are refused with a message naming the expected form.
bool TTranslator::ResolvePin(const QString &file, int line, const QString &text, TRef &out) {
    if (!ResolveOperand(file, line, text, out))
        return false;
    if (out.K != TRef::BitRef) {
        Error(file, line,
              QStringLiteral("%1 is not a pin: pbpsim needs a port bit such as PORTB.0")
                  .arg(text.trimmed()));
        return false;
    }
    return true;
}

// Records a label reference for Translate to check once the whole program has been read, which is
// what allows forward references.
void TTranslator::NeedLabel(const QString &file, int line, const QString &name) {
    m_labelUses.append({file, line, name});
}

// name VAR ... / name CON ...
void TTranslator::Declare(const QString &file, int line, const QString &name,
                          const QString &restIn) {
    // Names share one space, compared in lower case: a variable may not reuse the name of a
    // variable, constant or label. Labels come from the prescan, so a label defined anywhere in
    // the program, even later, blocks a VAR of that name.
    const QString key = name.toLower();
    if (m_varIndex.contains(key) || m_constants.contains(key) || m_labels.contains(key)) {
        // A label of the same name was collected in the prescan; only report
        // a second variable or constant.
        if (m_varIndex.contains(key) || m_constants.contains(key)) {
            Error(file, line, QStringLiteral("Redefinition of %1").arg(name));
            return;
        }
        Error(file, line, QStringLiteral("%1 is already a label").arg(name));
        return;
    }
    QString rest = restIn.trimmed();
    // Trailing placement words: BANKn, SYSTEM.
    bool system = false;
    // Strips trailing placement words until one word is left or the last word is something else;
    // e.g. "BYTE BANK0 SYSTEM" becomes "BYTE" with system set. BANKn words are dropped with no
    // effect, since every allocation comes from the single range Allocate hands out.
    for (;;) {
        const QStringList words =
            rest.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        if (words.size() < 2)
            break;
        const QString last = words.last().toUpper();
        if (last == QLatin1String("SYSTEM"))
            system = true;
        else if (!(last.startsWith(QLatin1String("BANK")) && last.size() <= 6))
            break;
        // lastIndexOf finds the last occurrence of the word, which is the trailing one just
        // checked.
        rest = rest.left(rest.lastIndexOf(words.last())).trimmed();
    }
    auto *vi = new TVarInfo;
    vi->Basic = name;
    vi->Asm = system ? name : QLatin1Char('_') + name;
    int typeEnd = 0;
    const QString type = FirstWord(rest, &typeEnd).toUpper();
    const bool isType = type == QLatin1String("BIT") || type == QLatin1String("BYTE") ||
                        type == QLatin1String("WORD") || type == QLatin1String("LONG");
    if (isType) {
        // Element size in bytes, with 0 marking a bit.
        vi->Size = type == QLatin1String("BIT")    ? 0
                   : type == QLatin1String("BYTE") ? 1
                   : type == QLatin1String("WORD") ? 2
                                                   : 4;
        QString after = rest.mid(typeEnd).trimmed();
        if (after.startsWith(QLatin1Char('[')) || after.startsWith(QLatin1Char('('))) {
            const int close = int(after.lastIndexOf(
                after[0] == QLatin1Char('[') ? QLatin1Char(']') : QLatin1Char(')')));
            long n = 0;
            QString why;
            // An array size must be a constant expression from 1 to 256; the last closing bracket
            // of the text ends it.
            if (close < 0 || !ConstExpr(after.mid(1, close - 1), n, why) || n < 1 || n > 256) {
                Error(file, line, QStringLiteral("Bad array size for %1").arg(name));
                delete vi;
                return;
            }
            vi->Array = true;
            vi->Count = int(n);
            after = after.mid(close + 1).trimmed();
        }
        if (!after.isEmpty()) {
            Error(file, line,
                  QStringLiteral("Unexpected %1 after the type of %2").arg(after, name));
            delete vi;
            return;
        }
        // A single BIT variable shares a PBnn byte with up to seven others.
        if (vi->Size == 0 && !vi->Array) {
            // Single bits are packed into PBnn bytes, eight to a byte.
            if (m_nextBit >= 8) {
                const int a = Allocate(1, file, line);
                if (a < 0) {
                    delete vi;
                    return;
                }
                m_nextBitByte = a;
                m_nextBit = 0;
                ++m_bitBytes;
                m_decls << QStringLiteral("PB%1 EQU 0x%2")
                               .arg(m_bitBytes, 2, 10, QLatin1Char('0'))
                               .arg(a, 2, 16, QLatin1Char('0'));
            }
            vi->Base = QStringLiteral("PB%1").arg(m_bitBytes, 2, 10, QLatin1Char('0'));
            vi->Address = m_nextBitByte;
            vi->Bit = m_nextBit++;
            // A bit becomes "#define _NAME PBnn, b", so its name expands to the register-and-bit
            // pair a bit instruction takes.
            m_decls << QStringLiteral("#define %1 %2, %3").arg(vi->Asm, vi->Base).arg(vi->Bit);
        } else {
            // Arrays and multi-byte variables take one contiguous block: Size times Count bytes,
            // or one byte per eight bits rounded up for bit arrays, e.g. BIT[10] takes 2 bytes and
            // WORD[5] takes 10.
            const int bytes = vi->Size == 0 ? (vi->Count + 7) / 8 : vi->Size * vi->Count;
            const int a = Allocate(bytes, file, line);
            if (a < 0) {
                delete vi;
                return;
            }
            vi->Base = vi->Asm;
            vi->Address = a;
            if (vi->Size == 0)
                vi->Bit = 0;
            m_decls << QStringLiteral("%1 EQU 0x%2").arg(vi->Asm).arg(a, 2, 16, QLatin1Char('0'));
        }
    } else {
        // An alias of a variable, a register, a part or a bit of one.
        TRef r;
        // Without a type, the text names what the new name aliases: a variable, a register, a part
        // of one (by index or modifier) or a bit. No RAM is allocated; the alias shares the
        // target's base, address and offset.
        if (!ResolveOperand(file, line, rest, r)) {
            delete vi;
            return;
        }
        if (r.K == TRef::Const) {
            Error(file, line,
                  QStringLiteral("%1 VAR needs a type or a variable, not a value").arg(name));
            delete vi;
            return;
        }
        vi->Base = r.Asm;
        vi->Address = r.Address;
        vi->Offset = r.Offset;
        if (r.K == TRef::BitRef) {
            vi->Size = 0;
            vi->Bit = r.Bit;
            // e.g. "LED VAR PORTB.3" becomes "#define _LED PORTB, 3", and an alias of byte 1 of _W
            // becomes "#define _X _W + 1".
            m_decls << QStringLiteral("#define %1 %2, %3")
                           .arg(vi->Asm,
                                r.Operand().replace(QLatin1String("+"), QLatin1String(" + ")))
                           .arg(r.Bit);
        } else {
            vi->Size = r.Size;
            m_decls << QStringLiteral("#define %1 %2")
                           .arg(vi->Asm,
                                r.Operand().replace(QLatin1String("+"), QLatin1String(" + ")));
        }
    }
    m_varIndex.insert(key, vi);
    m_varList << vi;
}

// Sends each top-level comma-separated HSEROUT item: a string character by character as literals,
// "DEC expr" as decimal digits, and any other item by evaluating it and sending its low byte. The
// first bad item is reported and ends the statement, after the items before it have already been
// emitted.
void TTranslator::EmitHserSend(const QString &file, int line, const QString &items) {
    // split at top-level commas
    QStringList parts;
    bool inStr = false;
    int depth = 0, start = 0;
    for (int i = 0; i < items.size(); ++i) {
        const QChar c = items[i];
        if (c == QLatin1Char('"'))
            inStr = !inStr;
        else if (inStr)
            continue;
        else if (c == QLatin1Char('(') || c == QLatin1Char('['))
            ++depth;
        else if (c == QLatin1Char(')') || c == QLatin1Char(']'))
            --depth;
        else if (c == QLatin1Char(',') && depth == 0) {
            parts << items.mid(start, i - start);
            start = i + 1;
        }
    }
    parts << items.mid(start);
    for (const QString &p0 : parts) {
        const QString p = p0.trimmed();
        if (p.isEmpty()) {
            Error(file, line, QStringLiteral("Empty item in HSEROUT list"));
            return;
        }
        if (p.startsWith(QLatin1Char('"'))) {
            if (p.size() < 2 || !p.endsWith(QLatin1Char('"'))) {
                Error(file, line, QStringLiteral("Unterminated string"));
                return;
            }
            // Only the low eight bits of each character are sent; e.g. "Hi" becomes two movlw and
            // call pairs.
            for (QChar c : p.mid(1, p.size() - 2)) {
                Emit(QStringLiteral("\tmovlw 0x%1")
                         .arg(c.unicode() & 0xFF, 2, 16, QLatin1Char('0')));
                Emit(QStringLiteral("\tcall SIM?TX"));
            }
            continue;
        }
        int end = 0;
        const QString w = FirstWord(p, &end).toUpper();
        TRef r;
        // DEC counts as a keyword only when a blank follows it, so a variable named DECIMAL, or
        // DEC on its own, is sent as a byte.
        if (w == QLatin1String("DEC") && end < p.size() && p[end].isSpace()) {
            if (!Expression(file, line, p.mid(end), r))
                return;
            Emit(QStringLiteral("\tcall SIM?DEC"));
            m_usesDec = true;
            continue;
        }
        if (!Expression(file, line, p, r))
            return;
        // Only AL is sent, so a WORD item contributes its low byte.
        Emit(QStringLiteral("\tmovf SIM?AL,w"));
        Emit(QStringLiteral("\tcall SIM?TX"));
    }
}

// Reads one received byte for each comma-separated item into that variable, zero-extended through
// A, so a WORD target gets 0 in its high byte.
void TTranslator::EmitHserIn(const QString &file, int line, const QString &items) {
    for (const QString &p0 : items.split(QLatin1Char(','))) {
        TRef r;
        if (!ResolveOperand(file, line, p0, r))
            return;
        if (r.K == TRef::Const) {
            Error(file, line, QStringLiteral("HSERIN needs variables, not %1").arg(p0.trimmed()));
            return;
        }
        // SIM?RX returns the received byte in W.
        Emit(QStringLiteral("\tcall SIM?RX"));
        Emit(QStringLiteral("\tmovwf SIM?AL"));
        Emit(QStringLiteral("\tclrf SIM?AH"));
        StoreAcc(r);
        m_usesRx = true;
    }
}

// Statement keywords; a first word from this list is never read as the name in a VAR, CON or
// assignment.
static const QStringList Executable = {"GOTO",   "GOSUB", "RETURN",  "IF",     "HIGH", "LOW",
                                       "TOGGLE", "PAUSE", "HSEROUT", "HSERIN", "END",  "LET"};

// Translates one statement, already split from its line and without its label, into m_code or the
// declaration lists. Declarations and directives are tried first, then assignments and the
// executable keywords; anything else is reported as unsupported. isMain marks statements of the
// main file, the only ones that get a debugger hook.
void TTranslator::Statement(const QString &file, int line, const QString &text, bool isMain) {
    int end = 0;
    const QString word = FirstWord(text, &end);
    const QString W = word.toUpper();
    QString rest = text.mid(end).trimmed();
    if (word.isEmpty()) {
        Error(file, line, QStringLiteral("Syntax error: %1").arg(text));
        return;
    }
    // Declarations and directives.
    if (W == QLatin1String("DEFINE")) {
        int e2 = 0;
        const QString name = FirstWord(rest, &e2);
        if (name.isEmpty()) {
            Error(file, line, QStringLiteral("DEFINE needs a name"));
            return;
        }
        // DEFINE values are kept as raw text under the upper-cased name; Finish evaluates OSC,
        // LOADER_USED, INTHAND and the HSER_ entries.
        m_defines.insert(name.toUpper(), rest.mid(e2).trimmed());
        // The interrupt handler named by INTHAND must exist as a label, like any GOTO target.
        if (name.toUpper() == QLatin1String("INTHAND"))
            NeedLabel(file, line, rest.mid(e2).trimmed());
        return;
    }
    if (W == QLatin1String("INCLUDE")) {
        if (!rest.startsWith(QLatin1Char('"')) || !rest.endsWith(QLatin1Char('"')) ||
            rest.size() < 3) {
            Error(file, line, QStringLiteral("INCLUDE needs a file name in double quotes"));
            return;
        }
        const QString name = rest.mid(1, rest.size() - 2);
        // Search order: an absolute name as given, then the including file's folder, the main
        // file's folder, the program's own folder and its INC subfolder; the first hit wins.
        QStringList places;
        places << QFileInfo(file).absolutePath() << QFileInfo(m_mainFile).absolutePath()
               << QCoreApplication::applicationDirPath()
               << QCoreApplication::applicationDirPath() + QStringLiteral("/INC");
        QString found;
        if (QFileInfo(name).isAbsolute() && QFileInfo(name).isFile())
            found = name;
        for (const QString &pl : places) {
            if (!found.isEmpty())
                break;
            if (QFileInfo(pl + QLatin1Char('/') + name).isFile()) {
                found = pl + QLatin1Char('/') + name;
                break;
            }
            // Programs written on Windows spell include names in any case.
            const QFileInfo wanted(pl + QLatin1Char('/') + name);
            // When the exact name is missing, a file in that folder whose name differs only in
            // letter case is taken, e.g. "Lcd.PBP" finds lcd.pbp.
            const QDir folder(wanted.absolutePath());
            for (const QString &entry : folder.entryList(QDir::Files))
                if (entry.compare(wanted.fileName(), Qt::CaseInsensitive) == 0) {
                    found = folder.filePath(entry);
                    break;
                }
        }
        if (found.isEmpty()) {
            Error(file, line, QStringLiteral("Unable to open INCLUDE file %1").arg(name));
            return;
        }
        // The included file is translated in place, between this statement and the next, sharing
        // the translator's variables, labels and conditional state.
        ProcessFile(QFileInfo(found).absoluteFilePath(), false, 1);
        return;
    }
    if (W == QLatin1String("SYMBOL")) {
        // SYMBOL name = value defines a constant when value is a constant expression, and
        // otherwise an alias exactly like "name VAR value".
        const int eq = int(rest.indexOf(QLatin1Char('=')));
        if (eq < 0) {
            Error(file, line, QStringLiteral("SYMBOL needs ="));
            return;
        }
        const QString name = rest.left(eq).trimmed();
        const QString value = rest.mid(eq + 1).trimmed();
        long v = 0;
        QString why;
        if (ConstExpr(value, v, why)) {
            m_constants.insert(name.toLower(), v);
            // Constants are also written out as "_NAME EQU" lines; the value is printed as an
            // unsigned 32-bit number, so -1 appears as 0xffffffff.
            m_decls << QStringLiteral("_%1 EQU 0x%2").arg(name).arg(quint32(v), 0, 16);
        } else {
            Declare(file, line, name, value);
        }
        return;
    }
    {
        int e2 = 0;
        // The second word decides VAR and CON declarations, e.g. "count VAR BYTE" or "max CON 10".
        const QString second = FirstWord(rest, &e2).toUpper();
        if (second == QLatin1String("VAR") && !Executable.contains(W)) {
            Declare(file, line, word, rest.mid(e2));
            return;
        }
        if (second == QLatin1String("CON") && !Executable.contains(W)) {
            long v = 0;
            QString why;
            // A constant may not reuse a variable or constant name.
            if (m_varIndex.contains(word.toLower()) || m_constants.contains(word.toLower())) {
                Error(file, line, QStringLiteral("Redefinition of %1").arg(word));
                return;
            }
            if (!ConstExpr(rest.mid(e2), v, why)) {
                Error(file, line, QStringLiteral("Bad constant expression: %1").arg(why));
                return;
            }
            m_constants.insert(word.toLower(), v);
            m_decls << QStringLiteral("_%1 EQU 0x%2").arg(word).arg(quint32(v), 0, 16);
            return;
        }
    }
    if (W == QLatin1String("ON")) {
        // ON DEBUG GOTO names the monitor label that the debugger hook jumps to; any other ON form
        // is unsupported.
        const QRegularExpression re(QStringLiteral("^DEBUG\\s+GOTO\\s+([A-Za-z_][A-Za-z0-9_]*)$"),
                                    QRegularExpression::CaseInsensitiveOption);
        const auto m = re.match(rest);
        if (!m.hasMatch()) {
            Error(file, line,
                  QStringLiteral(
                      "Unsupported statement %1 (pbpsim supports ON DEBUG GOTO label only)")
                      .arg(StatementName(W, rest)));
            return;
        }
        m_monitorLabel = m.captured(1);
        NeedLabel(file, line, m_monitorLabel);
        return;
    }
    if (W == QLatin1String("DISABLE") || W == QLatin1String("ENABLE")) {
        const QString r = rest.toUpper();
        // DISABLE or ENABLE with DEBUG, or with nothing after it, switches the debugger hook for
        // the statements that follow; with INTERRUPT they are accepted and do nothing.
        if (r.isEmpty() || r == QLatin1String("DEBUG"))
            m_debugEnabled = W == QLatin1String("ENABLE");
        else if (r != QLatin1String("INTERRUPT")) {
            Error(file, line, QStringLiteral("Syntax error: %1").arg(text));
        }
        return;
    }

    // An assignment is a first word that is no keyword, followed by "=", an index or a modifier,
    // e.g. "x = 1", "arr[2] = x" or "PORTB.0 = 1"; for the bracket and dot forms the "=" appears
    // later in the text.
    const bool assignment =
        !Executable.contains(W) && text.contains(QLatin1Char('=')) &&
        (rest.startsWith(QLatin1Char('=')) || rest.startsWith(QLatin1Char('[')) ||
         rest.startsWith(QLatin1Char('(')) || rest.startsWith(QLatin1Char('.')));
    // DEBUG gets past this check only to be tested for RESUME below.
    const bool executable = Executable.contains(W) || assignment || W == QLatin1String("DEBUG");
    if (!executable) {
        Error(file, line,
              QStringLiteral(
                  "Unsupported statement %1 (pbpsim translates a small subset of PIC BASIC)")
                  .arg(word));
        return;
    }
    if (W == QLatin1String("DEBUG")) {
        // DEBUG RESUME continues at the address the monitor call stored in DEBUG_ADDRESS: PCLATH
        // gets its high byte, then writing PCL makes the jump, taking the upper bits from PCLATH.
        if (rest.toUpper() != QLatin1String("RESUME")) {
            Error(file, line,
                  QStringLiteral("Unsupported statement %1 (pbpsim supports DEBUG RESUME only)")
                      .arg(StatementName(W, rest)));
            return;
        }
        // Back to the statement the monitor was called from.
        m_usesDebugAddress = true;
        if (m_dev.Pic18)
            Emit(QStringLiteral("\tclrf PCLATU"));
        Emit(QStringLiteral("\tmovf DEBUG_ADDRESS+1,w"));
        Emit(QStringLiteral("\tmovwf PCLATH"));
        Emit(QStringLiteral("\tmovf DEBUG_ADDRESS,w"));
        Emit(QStringLiteral("\tmovwf PCL"));
        return;
    }

    // The hook comes before the statement's own code, so the monitor runs ahead of each statement
    // of the main file while debugging is enabled.
    if (m_icd && isMain && m_debugEnabled) {
        // The debugger finds the statement by this comment (file, five-digit
        // line) and the monitor call that follows it.
        QString shown = text.simplified();
        // Control and non-ASCII characters become blanks so the comment stays one printable line,
        // of which at most 60 characters are shown.
        for (QChar &c : shown)
            if (c.unicode() < 32 || c.unicode() > 126)
                c = QLatin1Char(' ');
        Emit(QStringLiteral("; %1 %2 %3")
                 .arg(QDir::toNativeSeparators(file))
                 .arg(line, 5, 10, QLatin1Char('0'))
                 .arg(shown.left(60)));
        // The monitor label is spelled as the prescan saw it, like any other label.
        Emit(QStringLiteral("\tDCALL?L _%1")
                 .arg(m_labels.value(m_monitorLabel.toLower(), m_monitorLabel)));
        ++m_calls;
    }

    if (assignment || W == QLatin1String("LET")) {
        QString body = assignment ? text : rest;
        // The first "=" separates target and value; for LET the text after the keyword is used.
        const int eq = int(body.indexOf(QLatin1Char('=')));
        if (eq < 0) {
            Error(file, line, QStringLiteral("Syntax error: %1").arg(text));
            return;
        }
        TRef target, dummy;
        if (!ResolveOperand(file, line, body.left(eq), target))
            return;
        if (target.K == TRef::Const) {
            Error(file, line,
                  QStringLiteral("Cannot assign to a constant: %1").arg(body.left(eq).trimmed()));
            return;
        }
        // The value is computed into A before StoreAcc writes it, so "x = x + 1" reads the old x.
        if (!Expression(file, line, body.mid(eq + 1), dummy))
            return;
        StoreAcc(target);
        return;
    }
    if (W == QLatin1String("GOTO") || W == QLatin1String("GOSUB")) {
        int e2 = 0;
        const QString target = FirstWord(rest, &e2);
        // Exactly one label may follow; anything after it is an error.
        if (target.isEmpty() || !rest.mid(e2).trimmed().isEmpty()) {
            Error(file, line, QStringLiteral("%1 needs a label").arg(W));
            return;
        }
        NeedLabel(file, line, target);
        // GOSUB becomes a hardware call, so RETURN comes back from it.
        Emit(QStringLiteral("\t%1 %2").arg(W == QLatin1String("GOTO") ? "goto" : "call",
                                           UserName(target)));
        return;
    }
    if (W == QLatin1String("RETURN")) {
        Emit(QStringLiteral("\treturn"));
        return;
    }
    if (W == QLatin1String("END")) {
        // END parks the program in the runtime's sleep loop.
        Emit(QStringLiteral("\tgoto SIM?END"));
        return;
    }
    if (W == QLatin1String("PAUSE")) {
        TRef r;
        if (!Expression(file, line, rest, r))
            return;
        // The delay in milliseconds is passed in A.
        Emit(QStringLiteral("\tcall SIM?PAUSE"));
        m_usesPause = true;
        return;
    }
    if (W == QLatin1String("HIGH") || W == QLatin1String("LOW") || W == QLatin1String("TOGGLE")) {
        TRef pin;
        if (!ResolvePin(file, line, rest, pin))
            return;
        TRef out = pin;
        TRef tris;
        bool hasTris = false;
        // For a pin whose register is a PORTx or GPIO itself (Offset 0), the matching TRIS
        // register is found by name, e.g. PORTB gives TRISB and GPIO gives TRISIO, and its bit is
        // cleared so the pin is driven. A pin in any other register gets no TRIS change.
        const QString reg = pin.Asm.toUpper();
        if (pin.Offset == 0 &&
            (reg.startsWith(QLatin1String("PORT")) || reg == QLatin1String("GPIO"))) {
            const QString trisName = reg == QLatin1String("GPIO")
                                         ? QStringLiteral("TRISIO")
                                         : QStringLiteral("TRIS") + reg.mid(4);
            const QString latName = QStringLiteral("LAT") + reg.mid(4);
            // On PIC18 parts the level is written to LATx instead of PORTx when LATx is in the
            // register list or there is no list.
            if (m_dev.Pic18 && reg.startsWith(QLatin1String("PORT")) &&
                (Registers.contains(latName) || Registers.isEmpty())) {
                out.Asm = latName;
                out.Address = Registers.value(latName, -1);
            }
            // Without a register list the TRIS register is assumed to exist, with an unknown
            // address.
            if (Registers.contains(trisName) || Registers.isEmpty()) {
                tris = pin;
                tris.Asm = trisName;
                tris.Address = Registers.value(trisName, -1);
                hasTris = true;
            }
        }
        if (W == QLatin1String("TOGGLE")) {
            if (m_dev.Pic18) {
                RegOp(QStringLiteral("btg"), out, 0, QStringLiteral(",%1").arg(out.Bit));
            } else {
                // 14-bit parts have no bit-toggle instruction, so the bit is flipped with an XOR
                // mask, e.g. bit 3 gives 0x08.
                Emit(QStringLiteral("\tmovlw 0x%1").arg(1 << out.Bit, 2, 16, QLatin1Char('0')));
                RegOp(QStringLiteral("xorwf"), out, 0, QStringLiteral(",f"));
            }
        } else {
            RegOp(W == QLatin1String("HIGH") ? QStringLiteral("bsf") : QStringLiteral("bcf"), out,
                  0, QStringLiteral(",%1").arg(out.Bit));
        }
        // The level is written before the TRIS bit is cleared, so the pin drives the new level
        // from the moment it becomes an output.
        if (hasTris)
            RegOp(QStringLiteral("bcf"), tris, 0, QStringLiteral(",%1").arg(tris.Bit));
        return;
    }
    if (W == QLatin1String("HSEROUT") || W == QLatin1String("HSERIN")) {
        // Requires a device marked as having a serial port and, when the register list is known, a
        // TXREG register.
        if (!m_dev.Usart ||
            (!Registers.isEmpty() && !Registers.contains(QStringLiteral("TXREG")))) {
            Error(file, line,
                  QStringLiteral("%1 needs a device with a hardware serial port").arg(W));
            return;
        }
        if (!rest.startsWith(QLatin1Char('[')) || !rest.endsWith(QLatin1Char(']'))) {
            Error(file, line,
                  QStringLiteral("%1 needs a list in square brackets (pbpsim has no time-out form)")
                      .arg(W));
            return;
        }
        // m_usesHser makes Finish emit SIM?TX and the baud-rate setup in SIM?INIT.
        m_usesHser = true;
        const QString items = rest.mid(1, rest.size() - 2);
        if (W == QLatin1String("HSEROUT"))
            EmitHserSend(file, line, items);
        else
            EmitHserIn(file, line, items);
        return;
    }
    if (W == QLatin1String("IF")) {
        // The first group is greedy, so the last THEN in the statement separates condition and
        // target.
        const QRegularExpression re(QStringLiteral("^(.*)\\bTHEN\\b(.*)$"),
                                    QRegularExpression::CaseInsensitiveOption);
        const auto m = re.match(rest);
        if (!m.hasMatch()) {
            Error(file, line, QStringLiteral("IF needs THEN"));
            return;
        }
        QString cond = m.captured(1).trimmed();
        QString target = m.captured(2).trimmed();
        if (target.isEmpty()) {
            Error(file, line,
                  QStringLiteral("pbpsim supports IF ... THEN label only, not block IF"));
            return;
        }
        // IF ... THEN GOTO label is the same as IF ... THEN label.
        if (target.toUpper().startsWith(QLatin1String("GOTO ")))
            target = target.mid(5).trimmed();
        int e2 = 0;
        const QString label = FirstWord(target, &e2);
        if (label.isEmpty() || e2 != target.size()) {
            Error(file, line, QStringLiteral("pbpsim supports IF ... THEN label only"));
            return;
        }
        // Logical operators are refused, so a condition holds at most one comparison.
        if (cond.contains(QRegularExpression(QStringLiteral("\\b(AND|OR|NOT|XOR)\\b"),
                                             QRegularExpression::CaseInsensitiveOption))) {
            Error(file, line, QStringLiteral("pbpsim supports a single comparison in IF"));
            return;
        }
        // At each position the operators are tried longest first, so "<>" is not read as "<"
        // followed by ">"; the first position where any of them matches splits the condition.
        static const char *ops[] = {"<>", "<=", ">=", "=<", "=>", "!=", "==", "=", "<", ">"};
        QString op;
        int at = -1;
        bool inStr = false;
        for (int i = 0; i < cond.size() && at < 0; ++i) {
            if (cond[i] == QLatin1Char('"'))
                inStr = !inStr;
            if (inStr)
                continue;
            for (const char *o : ops)
                if (cond.mid(i, int(strlen(o))) == QLatin1String(o)) {
                    op = QLatin1String(o);
                    at = i;
                    break;
                }
        }
        TRef dummy;
        // A condition without a comparison tests its value against 0: B is cleared and the jump is
        // taken when A is not zero, as with "<> 0".
        if (at < 0) {
            op = QStringLiteral("<>");
            if (!Expression(file, line, cond, dummy))
                return;
            Emit(QStringLiteral("\tclrf SIM?BL"));
            Emit(QStringLiteral("\tclrf SIM?BH"));
        } else {
            // The right side is computed first and parked in C, because computing the left side
            // reuses A and B; afterwards A holds the left value and B the right, e.g. "x > 10"
            // gives A = x and B = 10.
            if (!Expression(file, line, cond.mid(at + op.size()), dummy))
                return;
            Emit(QStringLiteral("\tmovf SIM?AL,w"));
            Emit(QStringLiteral("\tmovwf SIM?CL"));
            Emit(QStringLiteral("\tmovf SIM?AH,w"));
            Emit(QStringLiteral("\tmovwf SIM?CH"));
            if (!Expression(file, line, cond.left(at), dummy))
                return;
            Emit(QStringLiteral("\tmovf SIM?CL,w"));
            Emit(QStringLiteral("\tmovwf SIM?BL"));
            Emit(QStringLiteral("\tmovf SIM?CH,w"));
            Emit(QStringLiteral("\tmovwf SIM?BH"));
        }
        if (op == QLatin1String("=<"))
            op = QStringLiteral("<=");
        if (op == QLatin1String("=>"))
            op = QStringLiteral(">=");
        if (op == QLatin1String("!="))
            op = QStringLiteral("<>");
        if (op == QLatin1String("=="))
            op = QStringLiteral("=");
        // SIM?CMP compares A with B as unsigned 16-bit numbers; each operator then becomes a test
        // of Z (equal) and C (A >= B).
        Emit(QStringLiteral("\tcall SIM?CMP"));
        NeedLabel(file, line, label);
        const QString dest = UserName(label);
        if (op == QLatin1String("=")) {
            Emit(QStringLiteral("\tbtfsc STATUS,Z"));
            Emit(QStringLiteral("\tgoto %1").arg(dest));
        } else if (op == QLatin1String("<>")) {
            Emit(QStringLiteral("\tbtfss STATUS,Z"));
            Emit(QStringLiteral("\tgoto %1").arg(dest));
        } else if (op == QLatin1String(">=")) {
            Emit(QStringLiteral("\tbtfsc STATUS,C"));
            Emit(QStringLiteral("\tgoto %1").arg(dest));
        } else if (op == QLatin1String("<")) {
            Emit(QStringLiteral("\tbtfss STATUS,C"));
            Emit(QStringLiteral("\tgoto %1").arg(dest));
        } else if (op == QLatin1String(">")) {
            // > needs C set and Z clear, so equal values skip past the jump through a new local
            // label.
            const QString skip = NewLabel();
            Emit(QStringLiteral("\tbtfsc STATUS,Z"));
            Emit(QStringLiteral("\tgoto %1").arg(skip));
            Emit(QStringLiteral("\tbtfsc STATUS,C"));
            Emit(QStringLiteral("\tgoto %1").arg(dest));
            EmitLabel(skip);
        } else { // <=
            // <= jumps when A < B (C clear) or when A == B (Z set).
            Emit(QStringLiteral("\tbtfss STATUS,C"));
            Emit(QStringLiteral("\tgoto %1").arg(dest));
            Emit(QStringLiteral("\tbtfsc STATUS,Z"));
            Emit(QStringLiteral("\tgoto %1").arg(dest));
        }
        return;
    }
    Error(file, line, QStringLiteral("Syntax error: %1").arg(text));
}

// Reads the main file and every file it includes, before any translation, for label spellings (for
// UserName and the check in Declare), for whether the program uses the debugger (ON DEBUG or a
// monitor include), and for further includes to follow. It evaluates conditional directives with
// its own m_preCond, so the main pass starts from an untouched m_cond, and it reports nothing.
void TTranslator::Prescan(const QString &file, int depth, QStringList &seen) {
    // Each file is read once and nesting stops after 16 levels, so include cycles end.
    if (depth > 16 || seen.contains(file))
        return;
    seen << file;
    bool ok = false;
    const QStringList lines = ReadSourceLines(file, ok);
    bool inAsm = false, inConfig = false;
    for (const QString &raw : lines) {
        if (inAsm) {
            inAsm = !IsAsmEnd(raw);
            continue;
        }
        const QString trimmed = raw.trimmed();
        if (inConfig) {
            inConfig = trimmed.toUpper() != QLatin1String("#ENDCONFIG");
            continue;
        }
        if (IsAsmStart(raw)) {
            inAsm = true;
            continue;
        }
        QString ignored;
        // Directive errors are ignored here; the main pass reports them on the same lines.
        if (m_preCond.Directive(StripComment(trimmed).trimmed(), ignored))
            continue;
        if (!m_preCond.Active())
            continue;
        if (trimmed.toUpper() == QLatin1String("#CONFIG")) {
            inConfig = true;
            continue;
        }
        if (trimmed.startsWith(QLatin1Char('@')))
            continue;
        for (const QString &part : SplitStatements(StripComment(raw))) {
            QString label;
            // Only the first spelling of a label is kept; a duplicate is left for ProcessFile to
            // report.
            if (LabelOf(part, label)) {
                if (!m_labels.contains(label.toLower()))
                    m_labels.insert(label.toLower(), label);
                continue;
            }
            const QString t = StatementText(part);
            int e = 0;
            const QString w = FirstWord(t, &e).toUpper();
            if (w == QLatin1String("ON") &&
                t.mid(e).trimmed().toUpper().startsWith(QLatin1String("DEBUG")))
                m_icd = true;
            if (w == QLatin1String("INCLUDE")) {
                QString name = t.mid(e).trimmed();
                if (name.size() > 2 && name.startsWith(QLatin1Char('"')) &&
                    name.endsWith(QLatin1Char('"'))) {
                    name = name.mid(1, name.size() - 2);
                    // Including a file whose name starts with the monitor's name also turns on the
                    // debugger hook.
                    if (QFileInfo(name).fileName().startsWith(QLatin1String("VLXMonitor"),
                                                              Qt::CaseInsensitive))
                        m_icd = true;
                    // Here an include is looked for only at its absolute path or next to the
                    // including file and the main file; the first that exists is prescanned.
                    for (const QString &pl :
                         {QFileInfo(file).absolutePath(), QFileInfo(m_mainFile).absolutePath()}) {
                        const QString p =
                            QFileInfo(name).isAbsolute() ? name : pl + QLatin1Char('/') + name;
                        if (QFileInfo(p).isFile()) {
                            Prescan(QFileInfo(p).absoluteFilePath(), depth + 1, seen);
                            break;
                        }
                    }
                }
            }
        }
    }
}

// Translates one file line by line: ASM...ENDASM and #CONFIG...#ENDCONFIG blocks are copied
// verbatim, "@" lines become one assembly line, conditional directives decide which lines count,
// and every other line is split into labels and statements. Translate calls it for the main file
// and Statement for each INCLUDE, on the same translator state. Returns false only when the file
// is refused or cannot be read; errors in its lines are reported and it still returns true.
bool TTranslator::ProcessFile(const QString &file, bool isMain, int depth) {
    // A file included a second time is refused, whether it is named twice or reached through a
    // cycle.
    if (m_includedFiles.count(file) > 0 && !isMain) {
        Error(file, 1, QStringLiteral("File included twice"));
        return false;
    }
    m_includedFiles << file;
    if (m_includedFiles.size() > 64 || depth > 16) {
        Error(file, 1, QStringLiteral("Too many nested INCLUDE files"));
        return false;
    }
    bool ok = false;
    const QStringList lines = ReadSourceLines(file, ok);
    if (!ok) {
        Error(file, 1, QStringLiteral("Unable to open file"));
        return false;
    }
    bool inAsm = false, inConfig = false;
    int asmStart = 0, configStart = 0;
    // Conditional levels opened in this file are closed at its end, so an #IFDEF left open in an
    // include cannot switch off the rest of the file that included it.
    const int depthAtStart = int(m_cond.Stack.size());
    for (int n = 0; n < lines.size(); ++n) {
        const QString &raw = lines[n];
        const int lineNo = n + 1;
        if (inAsm) {
            // Inside ASM, lines go out unchanged but only where conditions are active; ASM and
            // ENDASM themselves are recognised even in switched-off regions.
            if (IsAsmEnd(raw))
                inAsm = false;
            else if (m_cond.Active())
                Emit(raw);
            continue;
        }
        const QString trimmed = raw.trimmed();
        if (inConfig) {
            // #CONFIG ... #ENDCONFIG: configuration directives for the assembler.
            if (trimmed.toUpper() == QLatin1String("#ENDCONFIG"))
                inConfig = false;
            else if (m_cond.Active())
                Emit(raw);
            continue;
        }
        if (IsAsmStart(raw)) {
            inAsm = true;
            asmStart = lineNo;
            continue;
        }
        QString condError;
        if (m_cond.Directive(StripComment(trimmed).trimmed(), condError)) {
            if (!condError.isEmpty())
                Error(file, lineNo, condError);
            continue;
        }
        if (!m_cond.Active())
            continue;
        if (trimmed.toUpper() == QLatin1String("#CONFIG")) {
            inConfig = true;
            m_hasConfig = true;
            configStart = lineNo;
            continue;
        }
        // A line starting with "@" is one assembly instruction, e.g. "@ nop" becomes a tab
        // followed by "nop".
        if (trimmed.startsWith(QLatin1Char('@'))) {
            Emit(QLatin1Char('\t') + trimmed.mid(1).trimmed());
            continue;
        }
        for (const QString &part : SplitStatements(StripComment(raw))) {
            QString label;
            // Labels are checked against variables and constants here because those only become
            // known while the files are read.
            if (LabelOf(part, label)) {
                const QString key = label.toLower();
                if (m_varIndex.contains(key) || m_constants.contains(key)) {
                    Error(file, lineNo,
                          QStringLiteral("%1 is already a variable or constant").arg(label));
                    continue;
                }
                // m_definedLabels holds the labels actually emitted; Translate checks every
                // recorded use against it.
                if (m_definedLabels.contains(key)) {
                    Error(file, lineNo, QStringLiteral("Duplicate label %1").arg(label));
                    continue;
                }
                m_definedLabels.insert(key);
                EmitLabel(UserName(label));
                continue;
            }
            const QString t = StatementText(part);
            if (t.isEmpty())
                continue;
            // A line such as "x = 1 : ASM" would otherwise reach Statement as an unknown
            // statement.
            if (t.toUpper() == QLatin1String("ASM") || t.toUpper() == QLatin1String("ENDASM")) {
                Error(file, lineNo,
                      QStringLiteral("ASM and ENDASM must stand on lines of their own"));
                continue;
            }
            Statement(file, lineNo, t, isMain);
        }
    }
    if (inAsm)
        Error(file, asmStart, QStringLiteral("ASM without ENDASM"));
    if (inConfig)
        Error(file, configStart, QStringLiteral("#CONFIG without #ENDCONFIG"));
    // Reported at the last line of the file.
    if (m_cond.Stack.size() > depthAtStart) {
        Error(file, int(lines.size()), QStringLiteral("#IFDEF without #ENDIF"));
        m_cond.Stack.resize(depthAtStart);
    }
    return true;
}

// Runtime routines shared by the statements.
// The configuration words a program without its own #CONFIG block gets: the
// crystal oscillator its DEFINE OSC needs (XT up to 4 MHz, HS above), the
// watchdog off and, where the part has it, low-voltage programming off (its
// pin stays an ordinary I/O pin). Every other bit keeps its erased value.
static QStringList ConfigLines(const TDevice &dev, int oscMHz) {
    // Above 4 MHz HS is chosen, else XT, e.g. DEFINE OSC 20 gives HS and the default 4 gives XT.
    const bool hs = oscMHz > 4;
    const QString name = QString::fromLatin1(dev.Name);
    if (!dev.Pic18) {
        static const QStringList withLvp = {"16F628A", "16F648A", "16F88", "16F876A", "16F877A"};
        QString word = QStringLiteral("%1 & _WDT_OFF").arg(hs ? "_HS_OSC" : "_XT_OSC");
        // The listed parts also get the low-voltage programming bit in their word.
        if (withLvp.contains(name))
            word += QStringLiteral(" & _LVP_OFF");
        // Parts with two configuration words name the first.
        const QString at =
            name == QLatin1String("16F88") ? QStringLiteral("_CONFIG1, ") : QString();
        return {QStringLiteral("\t__config %1%2").arg(at, word)};
    }
    QString osc, wdt = QStringLiteral("WDT");
    // PIC18 families spell the oscillator and watchdog settings differently: K20 parts use FOSC
    // and WDTEN, parts ending in 550 use FOSC with XT_XT, and the rest use OSC and WDT.
    if (name.contains(QLatin1String("K20"))) {
        osc = QStringLiteral("FOSC = %1").arg(hs ? "HS" : "XT");
        wdt = QStringLiteral("WDTEN");
    } else if (name.endsWith(QLatin1String("550"))) {
        osc = QStringLiteral("FOSC = %1").arg(hs ? "HS" : "XT_XT");
    } else {
        osc = QStringLiteral("OSC = %1").arg(hs ? "HS" : "XT");
    }
    return {QStringLiteral("\tCONFIG %1, %2 = OFF, LVP = OFF").arg(osc, wdt)};
}

// Appends the runtime routines after the user code: SIM?END and SIM?CMP always, and SIM?PAUSE,
// SIM?TX, SIM?RX and SIM?DEC only when a statement needed them. They pass data through the SIM?
// registers that Translate allocated, with A as the main argument.
static void Runtime(QStringList &c, const TDevice &dev, int osc, bool pause, bool hser, bool rx,
                    bool dec) {
    // END jumps here: the controller sleeps and, if anything wakes it, sleeps again.
    c << QStringLiteral("SIM?END") << QStringLiteral("\tsleep") << QStringLiteral("\tgoto SIM?END");
    // Compare A with B: C set when A >= B, Z set when A == B.
    c << QStringLiteral("SIM?CMP") << QStringLiteral("\tmovf SIM?BH,w")
      << QStringLiteral("\tsubwf SIM?AH,w") << QStringLiteral("\tbtfss STATUS,Z")
      << QStringLiteral("\treturn") << QStringLiteral("\tmovf SIM?BL,w")
      << QStringLiteral("\tsubwf SIM?AL,w") << QStringLiteral("\treturn");
    // A zero A returns at once; otherwise A is decremented by one per pass until it reaches zero.
    // The outer count per millisecond is the oscillator in MHz clamped to 1..255, e.g. 20 for
    // DEFINE OSC 20.
    if (pause) {
        // A milliseconds: OSC passes of a 250-cycle loop per millisecond.
        c << QStringLiteral("SIM?PAUSE") << QStringLiteral("\tmovf SIM?AL,w")
          << QStringLiteral("\tiorwf SIM?AH,w") << QStringLiteral("\tbtfsc STATUS,Z")
          << QStringLiteral("\treturn") << QStringLiteral("SIM?P1")
          << QStringLiteral("\tmovlw 0x%1").arg(std::clamp(osc, 1, 255), 2, 16, QLatin1Char('0'))
          << QStringLiteral("\tmovwf SIM?D2") << QStringLiteral("SIM?P2")
          << QStringLiteral("\tmovlw 0x52") << QStringLiteral("\tmovwf SIM?D1")
          << QStringLiteral("SIM?P3") << QStringLiteral("\tdecfsz SIM?D1,f")
          << QStringLiteral("\tgoto SIM?P3") << QStringLiteral("\tdecfsz SIM?D2,f")
          << QStringLiteral("\tgoto SIM?P2") << QStringLiteral("\tmovlw 0x01")
          << QStringLiteral("\tsubwf SIM?AL,f") << QStringLiteral("\tbtfss STATUS,C")
          << QStringLiteral("\tdecf SIM?AH,f") << QStringLiteral("\tgoto SIM?PAUSE");
    }
    if (hser) {
        // Transmits the byte in W once TXIF shows the transmit buffer is free.
        c << QStringLiteral("SIM?TX") << QStringLiteral("\tmovwf SIM?T")
          << QStringLiteral("SIM?TX1") << QStringLiteral("\tbtfss PIR1,TXIF")
          << QStringLiteral("\tgoto SIM?TX1") << QStringLiteral("\tmovf SIM?T,w")
          << QStringLiteral("\tmovwf TXREG") << QStringLiteral("\treturn");
    }
    if (rx) {
        // Receives one byte into W; an overrun is cleared first by turning continuous receive off
        // and on again, then the routine waits for RCIF.
        c << QStringLiteral("SIM?RX") << QStringLiteral("\tbtfss RCSTA,OERR")
          << QStringLiteral("\tgoto SIM?RX1") << QStringLiteral("\tbcf RCSTA,CREN")
          << QStringLiteral("\tbsf RCSTA,CREN") << QStringLiteral("SIM?RX1")
          << QStringLiteral("\tbtfss PIR1,RCIF") << QStringLiteral("\tgoto SIM?RX")
          << QStringLiteral("\tmovf RCREG,w") << QStringLiteral("\treturn");
    }
    if (dec) {
        // A in decimal without leading zeros.
        c << QStringLiteral("SIM?DEC") << QStringLiteral("\tclrf SIM?S");
        const int divisors[] = {10000, 1000, 100, 10};
        int k = 0;
        // For each divisor, G counts how often it can be subtracted from A, and S collects the
        // digits so far by OR, so a digit is sent only once a non-zero digit has been seen. e.g. A
        // = 205: the 10000 and 1000 digits are 0 with S still 0 and are skipped, then 2 and 0 are
        // sent, and finally the ones digit 5 gives "205".
        for (int d : divisors) {
            ++k;
            // The divisor goes into B because SIM?CMP compares A with B; C clear ends the
            // subtraction loop for this digit.
            c << QStringLiteral("\tmovlw 0x%1").arg(d & 0xFF, 2, 16, QLatin1Char('0'))
              << QStringLiteral("\tmovwf SIM?BL")
              << QStringLiteral("\tmovlw 0x%1").arg(d >> 8, 2, 16, QLatin1Char('0'))
              << QStringLiteral("\tmovwf SIM?BH") << QStringLiteral("\tclrf SIM?G")
              << QStringLiteral("SIM?DL%1").arg(k) << QStringLiteral("\tcall SIM?CMP")
              << QStringLiteral("\tbtfss STATUS,C") << QStringLiteral("\tgoto SIM?DD%1").arg(k)
              << QStringLiteral("\tmovf SIM?BL,w") << QStringLiteral("\tsubwf SIM?AL,f")
              << QStringLiteral("\tbtfss STATUS,C") << QStringLiteral("\tdecf SIM?AH,f")
              << QStringLiteral("\tmovf SIM?BH,w") << QStringLiteral("\tsubwf SIM?AH,f")
              << QStringLiteral("\tincf SIM?G,f") << QStringLiteral("\tgoto SIM?DL%1").arg(k)
              << QStringLiteral("SIM?DD%1").arg(k) << QStringLiteral("\tmovf SIM?G,w")
              << QStringLiteral("\tiorwf SIM?S,f") << QStringLiteral("\tbtfsc STATUS,Z")
              << QStringLiteral("\tgoto SIM?DS%1").arg(k) << QStringLiteral("\tmovlw 0x30")
              << QStringLiteral("\taddwf SIM?G,w") << QStringLiteral("\tcall SIM?TX")
              << QStringLiteral("SIM?DS%1").arg(k);
        }
        // The ones digit is always sent, so A = 0 prints "0"; jumping to SIM?TX lets its return
        // end SIM?DEC.
        c << QStringLiteral("\tmovlw 0x30") << QStringLiteral("\taddwf SIM?AL,w")
          << QStringLiteral("\tgoto SIM?TX");
    }
    (void)dev;
}

// Runs the whole translation: prescan, runtime register allocation, the main pass over all files,
// then the checks that need the complete program. asmText is produced only when no message was
// recorded; otherwise Messages holds every error and the result is false.
bool TTranslator::Translate(const QString &mainFile, QString &asmText) {
    m_mainFile = QFileInfo(mainFile).absoluteFilePath();
    Messages.clear();
    if (!QFileInfo(m_mainFile).isFile()) {
        Error(m_mainFile, 1, QStringLiteral("Unable to open file"));
        return false;
    }
    QStringList seen;
    // The prescan must come first, because labels and the debugger flag have to be known before
    // the first statement is translated.
    Prescan(m_mainFile, 0, seen);
    // The monitor call is only put in with the listing and macro expansion
    // on, that is for a debugger build.
    m_icd = m_icd && m_opt.Listing && m_opt.MacroExpansion;

    // The runtime's own registers come first.
    static const char *const sys[] = {"SIM?AL", "SIM?AH", "SIM?BL", "SIM?BH", "SIM?CL", "SIM?CH",
                                      "SIM?D1", "SIM?D2", "SIM?T",  "SIM?G",  "SIM?S"};
    // Taking the runtime registers first puts them at the start of general purpose RAM, reached
    // without bank switching, e.g. 0x20 to 0x2A on a part whose RAM starts at 0x20.
    for (const char *s : sys) {
        const int a = Allocate(1, m_mainFile, 1);
        m_decls
            << QStringLiteral("%1 EQU 0x%2").arg(QLatin1String(s)).arg(a, 2, 16, QLatin1Char('0'));
    }
    ProcessFile(m_mainFile, true, 0);

    // Label uses are checked only now, after every file, so forward GOTOs and IF targets resolve.
    for (const TLabelUse &u : m_labelUses)
        if (!m_definedLabels.contains(u.Name.toLower()))
            Error(u.File, u.Line, QStringLiteral("Undefined label %1").arg(u.Name));
    // DEBUG_ADDRESS gets two bytes when DEBUG RESUME or a monitor call uses it, unless the program
    // declared a variable of that name itself.
    if ((m_usesDebugAddress || (m_icd && m_calls > 0)) &&
        !m_varIndex.contains(QStringLiteral("debug_address"))) {
        const int a = Allocate(2, m_mainFile, 1);
        m_decls << QStringLiteral("DEBUG_ADDRESS EQU 0x%1").arg(a, 2, 16, QLatin1Char('0'));
    }
    if (!Messages.isEmpty())
        return false;
    Finish(asmText);
    return true;
}

void TTranslator::Finish(QString &asmText) {
    QStringList a;
    const QString dev = QString::fromLatin1(m_dev.Name);
    a << QStringLiteral(";  pbpsim %1 - SIMULATED PIC BASIC compiler output for %2")
             .arg(QLatin1String(Version), dev);
    a << QStringLiteral(";  from %1").arg(QDir::toNativeSeparators(m_mainFile));
    a << QStringLiteral("\tlist p=%1").arg(dev);
    a << QStringLiteral("\t#include <p%1.inc>").arg(dev.toLower());
    a << QStringLiteral("\terrorlevel -302, -306");
    // Oscillator in MHz: 4 unless DEFINE OSC gives a constant expression, and a bad value leaves 4
    // because ConstExpr does not touch it on failure.
    long osc = 4;
    QString why;
    if (m_defines.contains(QStringLiteral("OSC")))
        ConstExpr(m_defines.value(QStringLiteral("OSC")), osc, why);
    // A program with its own #CONFIG block gets no default configuration.
    if (!m_hasConfig)
        a << ConfigLines(m_dev, int(osc));
    a << m_decls;
    if (m_icd) {
        // The monitor call: the return address goes to DEBUG_ADDRESS, then a
        // jump to the monitor, which comes back through DEBUG_ADDRESS.
        a << QStringLiteral("DCALL?L macro Target") << QStringLiteral("\tlocal label")
          << QStringLiteral("\tmovlw low (label)") << QStringLiteral("\tmovwf DEBUG_ADDRESS")
          << QStringLiteral("\tmovlw high (label)") << QStringLiteral("\tmovwf DEBUG_ADDRESS+1")
          << QStringLiteral("\tgoto    Target") << QStringLiteral("label")
          << QStringLiteral("\tendm");
    }
    // The reset vector jumps to SIM?INIT, which sets up the hardware and then jumps to SIM?MAIN.
    a << QStringLiteral("\torg 0x0000") << QStringLiteral("\tgoto SIM?INIT");
    // A serial bootloader keeps its own jump at address 0 and runs the
    // program's first words from its store, so on 14-bit parts nothing may
    // be placed at (or jump to) addresses 1 to 3.
    long loader = 0;
    if (m_defines.contains(QStringLiteral("LOADER_USED")))
        ConstExpr(m_defines.value(QStringLiteral("LOADER_USED")), loader, why);
    // With a loader and no interrupt handler, code starts at 0x0004 on 14-bit parts.
    if (loader != 0 && !m_dev.Pic18 && !m_defines.contains(QStringLiteral("INTHAND")))
        a << QStringLiteral("\torg 0x0004");
    // INTHAND places a jump to the handler at the interrupt vector: 0x0004 on 14-bit parts, 0x0008
    // on PIC18.
    if (m_defines.contains(QStringLiteral("INTHAND"))) {
        a << QStringLiteral("\torg 0x%1").arg(m_dev.Pic18 ? 8 : 4, 4, 16, QLatin1Char('0'));
        a << QStringLiteral("\tgoto %1").arg(UserName(m_defines.value(QStringLiteral("INTHAND"))));
    }
    a << QStringLiteral("SIM?MAIN");
    a << m_code;
    // A program that runs off its end stops in SIM?END, as END does.
    a << QStringLiteral("\tgoto SIM?END");
    // SIM?TX is emitted for DEC as well, since SIM?DEC sends its digits through it.
    Runtime(a, m_dev, int(osc), m_usesPause, m_usesHser || m_usesDec, m_usesRx, m_usesDec);

    a << QStringLiteral("SIM?INIT");
    if (!m_dev.Pic18)
        a << QStringLiteral("\tbcf STATUS,RP0") << QStringLiteral("\tbcf STATUS,RP1");
    if (m_usesHser) {
        // Reads a numeric DEFINE, trying the HSER_ name before the ICD_HSER_ one and falling back
        // when neither holds a constant expression.
        auto def = [&](const char *name, long fallback) {
            long v = fallback;
            for (const QString &k : {QStringLiteral("HSER_"), QStringLiteral("ICD_HSER_")}) {
                const QString key = k + QLatin1String(name);
                if (m_defines.contains(key) && ConstExpr(m_defines.value(key), v, why))
                    return v;
            }
            return fallback;
        };
        const long baud = std::max(1L, def("BAUD", 2400));
        // Baud divisor for the high-speed setting: SPBRG = round(OSC·1e6 / (16·baud)) − 1, e.g. 4
        // MHz at 2400 baud gives round(104.17) − 1 = 103.
        long spbrg = std::lround(double(osc) * 1e6 / (16.0 * double(baud))) - 1;
        long txsta = 0x24;
        // Above 255 the divisor of 64 is used with the other TXSTA value, e.g. 20 MHz at 2400 baud
        // first gives 520, then round(130.2) − 1 = 129.
        if (spbrg > 255) {
            spbrg = std::lround(double(osc) * 1e6 / (64.0 * double(baud))) - 1;
            txsta = 0x20;
        }
        // DEFINE HSER_SPBRG, HSER_TXSTA and HSER_RCSTA override the computed values; only the low
        // byte of each is written.
        spbrg = def("SPBRG", std::clamp(spbrg, 0L, 255L));
        txsta = def("TXSTA", txsta);
        const long rcsta = def("RCSTA", 0x90);
        TRef r;
        r.K = TRef::Reg;
        // Emit and RegOp write to m_code, so the user code is set aside while the setup is
        // generated and put back afterwards.
        QStringList saved = m_code;
        m_code.clear();
        for (const auto &[name, value] :
             {std::pair<QString, long>{"SPBRG", spbrg}, {"TXSTA", txsta}, {"RCSTA", rcsta}}) {
            r.Asm = name;
            r.Address = Registers.value(name, -1);
            Emit(QStringLiteral("\tmovlw 0x%1").arg(value & 0xFF, 2, 16, QLatin1Char('0')));
            RegOp(QStringLiteral("movwf"), r, 0, QString());
        }
        a << m_code;
        m_code = saved;
    }
    a << QStringLiteral("\tgoto SIM?MAIN") << QStringLiteral("\tend");
    asmText = a.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

// ---------------------------------------------------------------------------

QString FindAssembler() {
    // PBP_MPASM may hold several folders separated by ";", and the first that contains an
    // executable gpasm wins; otherwise the PATH is searched. An empty result means no assembler
    // was found.
    const QString env = qEnvironmentVariable("PBP_MPASM");
    for (QString dir : env.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        dir = dir.trimmed();
        if (dir.isEmpty())
            continue;
        const QFileInfo fi(QDir(dir).filePath(QStringLiteral("gpasm")));
        if (fi.isFile() && fi.isExecutable())
            return fi.absoluteFilePath();
    }
    return QStandardPaths::findExecutable(QStringLiteral("gpasm"));
}

QString FindDeviceInclude(const QString &assembler, const TDevice &device) {
    const QString name = QStringLiteral("p%1.inc").arg(QString::fromLatin1(device.Name).toLower());
    // The header is looked for first in the gputils tree beside the assembler's folder, then in
    // the usual system locations.
    const QStringList dirs = {QFileInfo(assembler).absolutePath() +
                                  QStringLiteral("/../share/gputils/header"),
                              QStringLiteral("/usr/share/gputils/header"),
                              QStringLiteral("/usr/local/share/gputils/header")};
    for (const QString &d : dirs)
        if (QFileInfo(d + QLatin1Char('/') + name).isFile())
            return QDir::cleanPath(d + QLatin1Char('/') + name);
    return QString();
}

// Converts gpasm's "file:line:Error[n] text" to the MPASM form the IDE reads:
// "Error[n]   file line : text".
static QString ToMpasmForm(const QString &l) {
    // Lines that do not match are returned unchanged. e.g. "a.asm:12:Error[1] text" becomes
    // "Error[1]   a.asm 12 : text".
    static const QRegularExpression re(
        QStringLiteral("^(.*):(\\d+):((?:Error|Warning|Message)\\[\\d+\\])\\s*(.*)$"));
    const auto m = re.match(l);
    if (!m.hasMatch())
        return l;
    return QStringLiteral("%1   %2 %3 : %4")
        .arg(m.captured(3), m.captured(1))
        .arg(m.captured(2))
        .arg(m.captured(4));
}

// Scans an Intel HEX file and returns the highest program word address that holds data, or -1 when
// the file cannot be read or has no data below the limit.
int HighestCodeWord(const QString &hexFile) {
    QFile f(hexFile);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    int highest = -1;
    quint32 upper = 0;
    for (const QByteArray &raw : f.readAll().split('\n')) {
        const QByteArray l = raw.trimmed();
        if (l.size() < 11 || l[0] != ':')
            continue;
        bool ok = false;
        const int count = l.mid(1, 2).toInt(&ok, 16);
        const quint32 addr = l.mid(3, 4).toUInt(&ok, 16);
        const int type = l.mid(7, 2).toInt(&ok, 16);
        // An extended linear address record (type 4) sets the upper 16 bits of the byte addresses
        // that follow.
        if (type == 4 && count == 2)
            upper = l.mid(9, 4).toUInt(&ok, 16) << 16;
        if (type != 0 || count == 0)
            continue;
        const quint32 lastByte = upper + addr + quint32(count) - 1;
        // Byte addresses are halved to word addresses, e.g. a 2-byte data record at 0x0FFE ends at
        // byte 0x0FFF, which is word 0x7FF.
        const int word = int(lastByte / 2);
        // 0x2000 and above: IDs, configuration, EEPROM data.
        if (word < 0x2000)
            highest = std::max(highest, word);
    }
    return highest;
}

// Builds one source file, returning 0 on success and 1 on any failure, with messages appended to
// out. Translation errors stop the build before any file is written. Otherwise the .asm is written
// next to the source and gpasm assembles it, and its messages go into an .err file in the form the
// IDE reads. Only a program that assembled and fits the first code page keeps its .hex.
int Compile(const TOptions &options, QStringList &out) {
    const TDevice *dev = FindDevice(options.Device);
    const QFileInfo src(options.SourceFile);
    const QString file = src.absoluteFilePath();
    if (!dev) {
        out << QStringLiteral("%1(1) ERROR: pbpsim does not support the device %2")
                   .arg(file, options.Device);
        return 1;
    }
    const QString assembler = FindAssembler();
    TTranslator tr(*dev, options);
    // Without a device header the register list stays empty, and the translator then accepts any
    // register name with an unknown address.
    const QString inc = assembler.isEmpty() ? QString() : FindDeviceInclude(assembler, *dev);
    if (!inc.isEmpty())
        tr.Registers = ReadRegisterNames(inc);
    QString asmText;
    if (!tr.Translate(file, asmText)) {
        for (const TMessage &m : tr.Messages)
            out << m.Format();
        return 1;
    }
    const QString dir = src.absolutePath();
    const QString name = src.fileName();
    const int lastDot = int(name.lastIndexOf(QLatin1Char('.')));
    const int firstDot = int(name.indexOf(QLatin1Char('.')));
    // The intermediate files use the source name without its last extension and the .hex uses the
    // name up to its first dot, e.g. "prog.v2.pbp" gives "prog.v2.asm" and "prog.hex".
    const QString base = dir + QLatin1Char('/') + (lastDot < 0 ? name : name.left(lastDot));
    const QString hexName = dir + QLatin1Char('/') + (firstDot < 0 ? name : name.left(firstDot)) +
                            QStringLiteral(".hex");
    // An error file left by an earlier build is removed before anything else.
    QFile::remove(base + QStringLiteral(".err"));
    {
        // QSaveFile writes to a temporary file and replaces the .asm only on commit, so a failed
        // write leaves the old file in place.
        QSaveFile f(base + QStringLiteral(".asm"));
        if (!f.open(QIODevice::WriteOnly) || f.write(asmText.toLatin1()) < 0 || !f.commit()) {
            out << QStringLiteral("%1(1) ERROR: Unable to write %2")
                       .arg(file, base + QStringLiteral(".asm"));
            return 1;
        }
    }
    // The .asm has already been written when this error is reported.
    if (assembler.isEmpty()) {
        out << QStringLiteral("ERROR: Unable to find the assembler gpasm - install gputils or name "
                              "its folder in PBP_MPASM");
        return 1;
    }
    QProcess gp;
    gp.setWorkingDirectory(dir);
    gp.setProcessChannelMode(QProcess::MergedChannels);
    gp.start(assembler,
             {QStringLiteral("-k"), QStringLiteral("-w"), QStringLiteral("1"), QStringLiteral("-e"),
              options.MacroExpansion ? QStringLiteral("ON") : QStringLiteral("OFF"),
              base + QStringLiteral(".asm")});
    if (!gp.waitForStarted(10000)) {
        out << QStringLiteral("ERROR: Unable to start the assembler %1").arg(assembler);
        return 1;
    }
    gp.waitForFinished(120000);
    const QString gpOut = QString::fromLocal8Bit(gp.readAll());
    // An assembler that crashed counts as exit code 1.
    const int rc = gp.exitStatus() == QProcess::NormalExit ? gp.exitCode() : 1;

    // The error file in the form the IDE reads; gone when there is nothing in it.
    const QString errFile = base + QStringLiteral(".err");
    QStringList errLines;
    {
        QFile ef(errFile);
        if (ef.open(QIODevice::ReadOnly))
            for (const QString &l : QString::fromLocal8Bit(ef.readAll()).split(QLatin1Char('\n')))
                if (!l.trimmed().isEmpty())
                    errLines << l.trimmed();
    }
    // When the assembler left no .err of its own but failed, its console output is converted line
    // by line instead.
    if (errLines.isEmpty() && rc != 0)
        for (const QString &l : gpOut.split(QLatin1Char('\n')))
            if (!l.trimmed().isEmpty())
                errLines << ToMpasmForm(l.trimmed());
    if (errLines.isEmpty()) {
        QFile::remove(errFile);
    } else {
        QSaveFile ef(errFile);
        if (ef.open(QIODevice::WriteOnly)) {
            // Lines are joined with CR LF.
            ef.write(
                (errLines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toLocal8Bit());
            ef.commit();
        }
    }
    // gpasm's .cod file is always deleted, and the .lst unless a listing was asked for.
    QFile::remove(base + QStringLiteral(".cod"));
    if (!options.Listing)
        QFile::remove(base + QStringLiteral(".lst"));
    if (rc != 0) {
        QFile::remove(base + QStringLiteral(".hex"));
        return 1;
    }
    // Word 0x800 is the first beyond 2K words.
    if (!dev->Pic18 && HighestCodeWord(base + QStringLiteral(".hex")) >= 0x800) {
        // The generated gotos and calls carry no page bits.
        out << QStringLiteral(
                   "%1(1) ERROR: The program is larger than the first code page (2K words); pbpsim "
                   "does not switch code pages")
                   .arg(file);
        QFile::remove(base + QStringLiteral(".hex"));
        return 1;
    }
    // The hex is renamed only when the source name has more than one dot; an existing file of the
    // target name is removed first because QFile::rename does not overwrite.
    if (base + QStringLiteral(".hex") != hexName) {
        QFile::remove(hexName);
        QFile::rename(base + QStringLiteral(".hex"), hexName);
    }
    return 0;
}

} // namespace pbpsim
