/*
 * Reads DEFINE values and checks DEFINE names. ParseDefineNumber turns a DEFINE's text into a
 * non-negative integer. TDefines::Collect indexes every DEFINE in the tree by upper-cased name,
 * and Text and Number look names up there. KnownDefines lists each recognised name as read,
 * accepted with no effect, or refused unless it has its harmless value. CheckDefineNames walks the
 * program and reports unknown names, with close matches found by edit distance, and refused ones.
 */
#include "cDefines.h"
#include <algorithm>
#include <functional>

namespace velc {

bool ParseDefineNumber(const QString &text, long long &value) {
    QString t = text.trimmed();
    // a comment after the value
    for (const QChar c : {QLatin1Char('\''), QLatin1Char(';')}) {
        const int at = t.indexOf(c);
        if (at >= 0)
            t = t.left(at).trimmed();
    }
    if (t.isEmpty())
        return false;
    // Prefix $ or 0x and suffix h mean hex, and prefix % means binary: "$1F", "0x1F" and "1Fh"
    // give 31, and "%101" gives 5. A bare "$" or "h" leaves no digits and fails.
    int base = 10;
    QString digits = t;
    if (t.startsWith(QLatin1Char('$'))) {
        base = 16;
        digits = t.mid(1);
    } else if (t.startsWith(QLatin1Char('%'))) {
        base = 2;
        digits = t.mid(1);
    } else if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        base = 16;
        digits = t.mid(2);
    } else if (t.endsWith(QLatin1Char('h'), Qt::CaseInsensitive)) {
        base = 16;
        digits = t.chopped(1);
    }
    if (digits.isEmpty())
        return false;
    bool ok = false;
    const long long v = digits.toLongLong(&ok, base);
    // toLongLong accepts a sign, so signs are refused here; "-5" fails, and overflow fails through
    // ok.
    if (!ok || digits.startsWith(QLatin1Char('-')) || digits.startsWith(QLatin1Char('+')))
        return false;
    value = v;
    return true;
}

void TDefines::Collect(const TProgram &program) {
    m_map.clear();
    Walk(program.Statements);
}

// Descends into every nested body and Else, so a DEFINE inside an IF block is indexed too.
void TDefines::Walk(const TBody &body) {
    for (const TStmtPtr &s : body) {
        if (s->Kind == TStmtKind::Define)
            m_map.insert(s->Name.toUpper(), s.get());
        for (const TBody &b : s->Bodies)
            Walk(b);
        Walk(s->Else);
    }
}

QString TDefines::Text(const QString &name) const {
    const TStmt *s = Find(name);
    return s ? s->Text.trimmed() : QString();
}

// Three outcomes: an absent name gives false with *bad false, unparsable text gives false with
// *bad true, and value is written only on success. bad may be null.
bool TDefines::Number(const QString &name, long long &value, bool *bad) const {
    if (bad)
        *bad = false;
    const TStmt *s = Find(name);
    if (!s)
        return false;
    long long v = 0;
    if (!ParseDefineNumber(s->Text, v)) {
        if (bad)
            *bad = true;
        return false;
    }
    value = v;
    return true;
}

} // namespace velc

namespace velc {

namespace {
using U = TDefineUse;
} // namespace

const std::vector<TKnownDefine> &KnownDefines() {
    // A refused entry's fourth field is the value that asks only for what velc already does;
    // CheckDefineNames accepts that value silently. A # in a name stands for a channel number.
    static const std::vector<TKnownDefine> table = {
        // ---- read by the build and the statements
        {"OSC", U::Read, "the oscillator in MHz: all timing"},
        {"LOADER_USED", U::Read, "a serial bootloader owns addresses 1 to 3 (14-bit parts)"},
        {"ONINT_USED", U::Read, "the older name of LOADER_USED, read the same way"},
        {"INTHAND", U::Read, "an assembler interrupt handler at the vector"},
        {"INTLHAND", U::Read, "an assembler handler at PIC18's low-priority vector"},
        {"HSER_BAUD", U::Read, "HSEROUT, HSERIN"},
        {"HSER_SPBRG", U::Read, "HSEROUT, HSERIN"},
        {"HSER_TXSTA", U::Read, "HSEROUT, HSERIN"},
        {"HSER_RCSTA", U::Read, "HSEROUT, HSERIN"},
        {"HSER_CLROERR", U::Read, "HSERIN"},
        {"HSER_EVEN", U::Read, "HSEROUT, HSERIN (refused with its reason)"},
        {"HSER_ODD", U::Read, "HSEROUT, HSERIN (refused with its reason)"},
        {"HSER_BITS", U::Read, "HSEROUT, HSERIN (refused with its reason)"},
        // The debugger's build renames the program's HSER_ DEFINEs so that its monitor
        // owns the UART set-up.
        {"ICD_HSER_BAUD", U::Read, "HSEROUT, HSERIN in a debug build"},
        {"ICD_HSER_SPBRG", U::Read, "HSEROUT, HSERIN in a debug build"},
        {"ICD_HSER_TXSTA", U::Read, "HSEROUT, HSERIN in a debug build"},
        {"ICD_HSER_RCSTA", U::Read, "HSEROUT, HSERIN in a debug build"},
        {"ICD_HSER_CLROERR", U::Read, "HSERIN in a debug build"},
        {"ICD_HSER_EVEN", U::Read, "HSEROUT, HSERIN in a debug build"},
        {"ICD_HSER_ODD", U::Read, "HSEROUT, HSERIN in a debug build"},
        {"ICD_HSER_BITS", U::Read, "HSEROUT, HSERIN in a debug build"},
        {"CHAR_PACING", U::Read, "SEROUT"},
        {"DEBUG_REG", U::Read, "DEBUG"},
        {"DEBUG_BIT", U::Read, "DEBUG"},
        {"DEBUG_BAUD", U::Read, "DEBUG, DEBUGIN"},
        {"DEBUG_MODE", U::Read, "DEBUG"},
        {"DEBUG_PACING", U::Read, "DEBUG"},
        {"DEBUGIN_REG", U::Read, "DEBUGIN"},
        {"DEBUGIN_BIT", U::Read, "DEBUGIN"},
        {"DEBUGIN_MODE", U::Read, "DEBUGIN"},
        {"LCD_DREG", U::Read, "LCDOUT"},
        {"LCD_DBIT", U::Read, "LCDOUT"},
        {"LCD_RSREG", U::Read, "LCDOUT"},
        {"LCD_RSBIT", U::Read, "LCDOUT"},
        {"LCD_EREG", U::Read, "LCDOUT"},
        {"LCD_EBIT", U::Read, "LCDOUT"},
        {"LCD_BITS", U::Read, "LCDOUT"},
        {"LCD_LINES", U::Read, "LCDOUT"},
        {"LCD_COMMANDUS", U::Read, "LCDOUT"},
        {"LCD_DATAUS", U::Read, "LCDOUT"},
        {"SHIFT_PAUSEUS", U::Read, "SHIFTOUT, SHIFTIN"},
        {"BUTTON_PAUSE", U::Read, "BUTTON"},
        {"ADC_BITS", U::Read, "ADCIN"},
        {"ADC_CLOCK", U::Read, "ADCIN"},
        {"ADC_SAMPLEUS", U::Read, "ADCIN"},
        {"CCP#_REG", U::Read, "HPWM"},
        {"CCP#_BIT", U::Read, "HPWM"},
        {"I2C_SCLOUT", U::Read, "I2CWRITE, I2CREAD"},
        {"I2C_HOLD", U::Read, "I2CWRITE, I2CREAD"},
        {"I2C_SLOW", U::Read, "I2CWRITE, I2CREAD"},
        {"I2C_INTERNAL", U::Read, "I2CWRITE, I2CREAD (refused)"},

        // ---- accepted on purpose: nothing velc builds depends on them
        {"LCD_RWREG", U::NoEffect, "LCDOUT never reads the display; only LCDIN would (refused)"},
        {"LCD_RWBIT", U::NoEffect, "LCDOUT never reads the display; only LCDIN would (refused)"},
        {"HSER2_BAUD", U::NoEffect, "the second UART's HSEROUT2/HSERIN2 are refused"},
        {"HSER2_SPBRG", U::NoEffect, "the second UART's HSEROUT2/HSERIN2 are refused"},
        {"HSER2_TXSTA", U::NoEffect, "the second UART's HSEROUT2/HSERIN2 are refused"},
        {"HSER2_RCSTA", U::NoEffect, "the second UART's HSEROUT2/HSERIN2 are refused"},
        {"HSER2_CLROERR", U::NoEffect, "the second UART's HSEROUT2/HSERIN2 are refused"},
        {"HSER2_EVEN", U::NoEffect, "the second UART's HSEROUT2/HSERIN2 are refused"},
        {"HSER2_ODD", U::NoEffect, "the second UART's HSEROUT2/HSERIN2 are refused"},
        {"HSER2_BITS", U::NoEffect, "the second UART's HSEROUT2/HSERIN2 are refused"},
        {"WRITE_INT", U::NoEffect, "WRITE always turns interrupts off around its unlock sequence"},
        {"CODE_SIZE", U::NoEffect, "velc takes the program memory's size from the device"},
        {"USE_LFSR", U::NoEffect, "velc chooses the PIC18 instructions itself"},

        // ---- refused: velc would build something else than they ask for
        {"RESET_ORG", U::Refused, "the program is always placed from address 0", "0"},
        {"NO_CLRWDT", U::Refused, "PAUSE, SLEEP and HSERIN clear the watchdog", "0"},
        {"OSCCAL_1K", U::Refused, "the oscillator calibration is not loaded at start", "0"},
        {"OSCCAL_2K", U::Refused, "the oscillator calibration is not loaded at start", "0"},
        {"SER2_BITS", U::Refused, "SERIN2 and SEROUT2 send and take 8 data bits", "8"},
        {"SER2_ODD", U::Refused, "SERIN2 and SEROUT2 parity is even", "0"},
        {"PULSIN_MAX", U::Refused, "PULSIN and RCTIME wait 65536 units", "65535"},
    };
    return table;
}

const TKnownDefine *FindKnownDefine(const QString &name) {
    const QString n = name.toUpper();
    for (const TKnownDefine &k : KnownDefines()) {
        const QString pattern = QLatin1String(k.Name);
        const int hash = int(pattern.indexOf(QLatin1Char('#')));
        if (hash < 0) {
            if (n == pattern)
                return &k;
            continue;
        }
        // CCP#_REG: a channel number of one or two digits in place of the #.
        const QString head = pattern.left(hash), tail = pattern.mid(hash + 1);
        if (!n.startsWith(head) || !n.endsWith(tail))
            continue;
        const QString digits = n.mid(head.size(), n.size() - head.size() - tail.size());
        bool ok = false;
        if (!digits.isEmpty() && digits.size() <= 2 && digits.toInt(&ok) > 0 && ok &&
            !digits.startsWith(QLatin1Char('0')))
            return &k;
    }
    return nullptr;
}

namespace {

// Optimal string alignment distance: a swap of two neighbours (LCD_DERG) counts one.
int EditDistance(const QString &a, const QString &b) {
    // d[i][j] is the distance between the first i letters of a and the first j of b; an insert, a
    // delete or a substitution each costs one.
    const int n = int(a.size()), m = int(b.size());
    std::vector<std::vector<int>> d(size_t(n + 1), std::vector<int>(size_t(m + 1), 0));
    for (int i = 0; i <= n; ++i)
        d[size_t(i)][0] = i;
    for (int j = 0; j <= m; ++j)
        d[0][size_t(j)] = j;
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= m; ++j) {
            const int cost = a[i - 1] == b[j - 1] ? 0 : 1;
            int v = std::min({d[size_t(i - 1)][size_t(j)] + 1, d[size_t(i)][size_t(j - 1)] + 1,
                              d[size_t(i - 1)][size_t(j - 1)] + cost});
            // For LCD_DERG against LCD_DREG, the swapped E and R cost 1 here instead of two
            // substitutions.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                v = std::min(v, d[size_t(i - 2)][size_t(j - 2)] + 1);
            d[size_t(i)][size_t(j)] = v;
        }
    return d[size_t(n)][size_t(m)];
}

} // namespace

QStringList CloseDefineNames(const QString &name) {
    const QString n = name.toUpper();
    // best starts at 3, so names up to three edits away are kept until a closer one appears. Every
    // name at the smallest distance is returned, in table order.
    int best = 3;
    QStringList out;
    for (const TKnownDefine &k : KnownDefines()) {
        // A channel pattern is compared as channel 1 (CCP1_REG).
        const QString known =
            QString::fromLatin1(k.Name).replace(QLatin1Char('#'), QLatin1Char('1'));
        const int d = EditDistance(n, known);
        // A short name is not "close" to one it shares fewer letters with than it changes.
        if (d == 0 || d * 2 > int(n.size()))
            continue;
        if (d < best) {
            best = d;
            out.clear();
        }
        if (d == best)
            out << known;
    }
    return out;
}

void CheckDefineNames(const TProgram &program, TDiagnostics &diag) {
    // Recursive over every body and Else; null statements and DEFINEs without a name are skipped.
    std::function<void(const TBody &)> walk = [&](const TBody &body) {
        for (const TStmtPtr &s : body) {
            if (!s)
                continue;
            if (s->Kind == TStmtKind::Define && !s->Name.isEmpty()) {
                const TKnownDefine *k = FindKnownDefine(s->Name);
                if (!k) {
                    const QStringList close = CloseDefineNames(s->Name);
                    // The second argument is empty or " (did you mean A or B?)" listing every
                    // closest match.
                    diag.Report(480, s->Pos,
                                {s->Name, close.isEmpty()
                                              ? QString()
                                              : QStringLiteral(" (did you mean %1?)")
                                                    .arg(close.join(QStringLiteral(" or ")))});
                } else if (k->Use == TDefineUse::Refused) {
                    // A refused DEFINE stays silent only if its text and the harmless value both
                    // parse and are equal. DEFINE SER2_BITS 8 passes, while 7 gives 481 with the
                    // reason; Read and NoEffect names are never reported.
                    long long v = 0, harmless = 0;
                    const bool same = k->Harmless && ParseDefineNumber(s->Text, v) &&
                                      ParseDefineNumber(QLatin1String(k->Harmless), harmless) &&
                                      v == harmless;
                    if (!same)
                        diag.Report(481, s->Pos, {s->Name, QLatin1String(k->Why)});
                }
            }
            for (const TBody &b : s->Bodies)
                walk(b);
            walk(s->Else);
        }
    };
    walk(program.Statements);
}

} // namespace velc
