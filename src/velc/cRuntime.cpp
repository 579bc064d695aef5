#include "cRuntime.h"
#include <algorithm>
#include <cmath>

namespace velc {

namespace {

// System register names in the order of the block.
const char *const kRegs[] = {"V?R0",  "V?R1",  "V?R2",  "V?R3",  "V?R4",  "V?R5",  "V?R6",
                             "V?R7",  "V?R8",  "V?R9",  "V?R10", "V?R11", "V?R12", "V?R13",
                             "V?R14", "V?R15", "V?TO0", "V?TO1", "V?N",   "V?F",   "V?D0",
                             "V?D1",  "V?D2",  "V?X",   "V?LF"};

QString A(int i) {
    return QStringLiteral("V?R%1").arg(i);
}
QString B(int i) {
    return QStringLiteral("V?R%1").arg(4 + i);
}
QString P(int i) {
    return QStringLiteral("V?R%1").arg(8 + i);
}
QString C(int i) {
    return QStringLiteral("V?R%1").arg(12 + i);
}

QString Hex(int v) {
    return QStringLiteral("0x%1").arg(v & 0xFF, 2, 16, QLatin1Char('0'));
}

// Collects assembler lines for one core and counts the cycles of straight-line
// code (the delay routines are timed from it). Lines are written in 14-bit
// mnemonics; on PIC18 rotates, local jumps and bank selection are translated.
class TCode {
public:
    TCode(QStringList &out, bool pic18) : m_out(out), m_pic18(pic18) {}
    int Cycles = 0;
    // The counters Delay() uses.
    QString D0 = QStringLiteral("V?D0"), D1 = QStringLiteral("V?D1");

    void Label(const QString &l) { m_out << l; }
    // One instruction of one cycle (two for jumps, calls and returns).
    void Op(const QString &mn, const QString &args = QString()) {
        QString m = mn;
        if (m_pic18) {
            if (m == QLatin1String("rlf"))
                m = QStringLiteral("rlcf");
            else if (m == QLatin1String("rrf"))
                m = QStringLiteral("rrcf");
            else if (m == QLatin1String("goto"))
                m = QStringLiteral("bra");
            else if (m == QLatin1String("call"))
                m = QStringLiteral("rcall");
        }
        m_out << (args.isEmpty() ? QStringLiteral("\t%1").arg(m)
                                 : QStringLiteral("\t%1 %2").arg(m, args));
        const bool two = mn == QLatin1String("goto") || mn == QLatin1String("call") ||
                         mn == QLatin1String("return") || mn == QLatin1String("retlw");
        Cycles += two ? 2 : 1;
    }
    // Bank selection for a banked SFR (none on PIC18: access SFRs only).
    void Bank(const QString &reg) {
        if (!m_pic18)
            m_out << QStringLiteral("\tbanksel %1").arg(reg);
    }
    void Bank0() { Bank(QStringLiteral("V?R0")); }
    bool Pic18() const { return m_pic18; }

    // Straight-line code wasting exactly n cycles (n >= 0), counters V?D0, V?D1.
    void Delay(long n) {
        const long start = Cycles;
        const long target = start + n;
        // Two nested loops: 1 + m * (3k + 4) cycles.
        if (n > 1 + 3 * 256 + 1) {
            long m = (n - 1 + 771) / 772;
            long k = ((n - 1) / m - 4) / 3;
            k = std::clamp(k, 1L, 256L);
            Op("movlw", Hex(int(m)));
            Op("movwf", D1);
            const QString l1 = NewLabel(), l0 = NewLabel();
            Label(l1);
            Op("movlw", Hex(int(k % 256)));
            Op("movwf", D0);
            Label(l0);
            m_out << QStringLiteral("\tdecfsz %1,f").arg(D0);
            Op(QStringLiteral("goto"), l0);
            m_out << QStringLiteral("\tdecfsz %1,f").arg(D1);
            Op(QStringLiteral("goto"), l1);
            Cycles = start + 1 + m * (3 * k + 4);
        }
        long rest = target - Cycles;
        if (rest >= 4) {
            // One loop: 3k + 1 cycles.
            const long k = std::min((rest - 1) / 3, 256L);
            const long before = Cycles;
            Op("movlw", Hex(int(k % 256)));
            Op("movwf", D0);
            const QString l0 = NewLabel();
            Label(l0);
            m_out << QStringLiteral("\tdecfsz %1,f").arg(D0);
            Op(QStringLiteral("goto"), l0);
            Cycles = before + 3 * k + 1;
            rest = target - Cycles;
        }
        while (rest-- > 0)
            Op("nop");
    }
    QString NewLabel() { return QStringLiteral("%1%2").arg(Prefix).arg(++m_label); }
    QString Prefix = QStringLiteral("V?Dly");

private:
    QStringList &m_out;
    bool m_pic18;
    int m_label = 0;
};

// ---------------------------------------------------------------- multi-byte helpers

// dst -= src (bytes, least significant first), borrow out in C (C = 0: borrowed).
// Constant time: each byte after the first takes 4 cycles whatever the carry.
void SubBytes(TCode &c, const QStringList &dst, const QStringList &src) {
    for (int i = 0; i < dst.size(); ++i) {
        c.Op("movf", src[i] + ",w");
        if (i > 0) {
            c.Op("btfss", "STATUS,C");
            c.Op("incfsz", src[i] + ",w");
        }
        c.Op("subwf", dst[i] + ",f");
    }
}
void AddBytes(TCode &c, const QStringList &dst, const QStringList &src) {
    for (int i = 0; i < dst.size(); ++i) {
        c.Op("movf", src[i] + ",w");
        if (i > 0) {
            c.Op("btfsc", "STATUS,C");
            c.Op("incfsz", src[i] + ",w");
        }
        c.Op("addwf", dst[i] + ",f");
    }
}
void ShiftLeft(TCode &c, const QStringList &r, bool clearCarry = true) {
    if (clearCarry)
        c.Op("bcf", "STATUS,C");
    for (const QString &x : r)
        c.Op("rlf", x + ",f");
}
void ShiftRight(TCode &c, const QStringList &r, bool clearCarry = true) {
    if (clearCarry)
        c.Op("bcf", "STATUS,C");
    for (int i = int(r.size()) - 1; i >= 0; --i)
        c.Op("rrf", r[i] + ",f");
}
void Copy(TCode &c, const QStringList &dst, const QStringList &src) {
    for (int i = 0; i < dst.size(); ++i) {
        c.Op("movf", src[i] + ",w");
        c.Op("movwf", dst[i]);
    }
}
void Clear(TCode &c, const QStringList &r) {
    for (const QString &x : r)
        c.Op("clrf", x);
}
// r = -r (two's complement).
void Negate(TCode &c, const QStringList &r) {
    for (const QString &x : r)
        c.Op("comf", x + ",f");
    c.Op("incf", r[0] + ",f");
    for (int i = 1; i < r.size(); ++i) {
        c.Op("btfsc", "STATUS,Z");
        c.Op("incf", r[i] + ",f");
    }
}
// Z set when all bytes are zero (W changed).
void TestZero(TCode &c, const QStringList &r) {
    c.Op("movf", r[0] + ",w");
    for (int i = 1; i < r.size(); ++i)
        c.Op("iorwf", r[i] + ",w");
}
QStringList Regs(QString (*f)(int), int n, int from = 0) {
    QStringList l;
    for (int i = 0; i < n; ++i)
        l << f(from + i);
    return l;
}

// Shift-add multiply: hi:lo = lo * m, lo holding the multiplier on entry; `count`
// is a work register. hi, lo and m have the same number of bytes.
void MulCore(TCode &c, const QString &name, const QStringList &lo, const QStringList &hi,
             const QStringList &m, const QString &count) {
    Clear(c, hi);
    c.Op("movlw", Hex(int(lo.size()) * 8));
    c.Op("movwf", count);
    const QString loop = name + QStringLiteral("a"), shift = name + QStringLiteral("b");
    c.Label(loop);
    c.Op("bcf", "STATUS,C");
    c.Op("btfss", lo[0] + ",0");
    c.Op("goto", shift);
    AddBytes(c, hi, m);
    c.Label(shift);
    ShiftRight(c, hi + QStringList(), false);
    // the product's high part shifts into its low part
    for (int i = int(lo.size()) - 1; i >= 0; --i)
        c.Op("rrf", lo[i] + ",f");
    c.Op("decfsz", count + ",f");
    c.Op("goto", loop);
}

// Restoring division: q (the dividend on entry, the quotient on exit) / d, the
// remainder in r (one byte more than d, the top byte a work byte).
void DivCore(TCode &c, const QString &name, const QStringList &q, const QStringList &r,
             const QStringList &d, const QString &count) {
    Clear(c, r);
    c.Op("movlw", Hex(int(q.size()) * 8));
    c.Op("movwf", count);
    const QString loop = name + QStringLiteral("a"), restore = name + QStringLiteral("b"),
                  next = name + QStringLiteral("c");
    c.Label(loop);
    ShiftLeft(c, q + r);
    const QStringList low = r.mid(0, d.size());
    SubBytes(c, low, d);
    c.Op("btfss", "STATUS,C");
    c.Op("decf", r.last() + ",f");
    c.Op("btfsc", r.last() + ",7");
    c.Op("goto", restore);
    c.Op("bsf", q[0] + ",0");
    c.Op("goto", next);
    c.Label(restore);
    AddBytes(c, low, d);
    c.Op("clrf", r.last());
    c.Label(next);
    c.Op("decfsz", count + ",f");
    c.Op("goto", loop);
}

// V?PauseUs for an oscillator; returns its fixed cycles (call and return included).
int EmitPauseUs(TCode &c, double osc) {
    // count = (A * M + 128) / 256 - u with M = 32 * cycles per us, then a loop
    // of 8 cycles per count: A us in cycles, less the fixed cycles (u * 8).
    // Every path below up to the loop takes the same number of cycles.
    const int m = int(std::lround(osc * 8.0)); // 32 * osc / 4
    c.Label("V?PauseUs");
    c.Cycles = 2; // the call
    const QStringList acc = Regs(C, 4), t = QStringList{B(0), B(1), B(2), B(3)};
    Copy(c, t.mid(0, 2), Regs(A, 2));
    c.Op("clrf", t[2]);
    c.Op("clrf", t[3]);
    Clear(c, acc);
    for (int bit = 0; (m >> bit) != 0; ++bit) {
        if (m & (1 << bit))
            AddBytes(c, acc, t);
        if ((m >> (bit + 1)) != 0)
            ShiftLeft(c, t);
    }
    // + 128 and carry on
    c.Op("movlw", "0x80");
    c.Op("addwf", acc[0] + ",f");
    for (int i = 1; i < 4; ++i) {
        c.Op("movlw", "0x00");
        c.Op("btfsc", "STATUS,C");
        c.Op("movlw", "0x01");
        c.Op("addwf", acc[i] + ",f");
    }
    // the fixed cycles, in counts: this code so far, the subtraction (10), the
    // test (2), W = 1 (1), the loop's last pass (7), the return (2) and the caller's
    // load of a constant argument (4)
    int fixed = c.Cycles + 10 + 2 + 1 + 7 + 2 + 4;
    // padded to whole counts, so that only the count's rounding (4 cycles) is left
    for (; fixed % 8 != 0; ++fixed)
        c.Op("nop");
    const int u = fixed / 8;
    c.Op("movlw", Hex(u));
    c.Op("subwf", acc[1] + ",f");
    for (int i = 2; i < 4; ++i) {
        c.Op("movlw", "0x00");
        c.Op("btfss", "STATUS,C");
        c.Op("movlw", "0x01");
        c.Op("subwf", acc[i] + ",f");
    }
    c.Op("btfss", "STATUS,C");
    c.Op("return");
    c.Op("movlw", "0x01");
    c.Label("V?PauseUsa");
    c.Op("subwf", acc[1] + ",f");
    c.Op("btfss", "STATUS,C");
    c.Op("subwf", acc[2] + ",f");
    c.Op("btfss", "STATUS,C");
    c.Op("subwf", acc[3] + ",f");
    c.Op("btfsc", "STATUS,C");
    c.Op("goto", "V?PauseUsa");
    c.Op("return");
    return fixed;
}

} // namespace

// ---------------------------------------------------------------- UART set-up

namespace {
QString FirstRegister(const TDevice &dev, std::initializer_list<const char *> names) {
    for (const char *n : names)
        if (dev.Registers.contains(QLatin1String(n)))
            return QLatin1String(n);
    return QString();
}
} // namespace

// The device's own names of the UART registers.
static void UartNames(const TDevice &device, TUartSetup &out) {
    out.TxstaName = FirstRegister(device, {"TXSTA", "TX1STA", "TXSTA1"});
    out.RcstaName = FirstRegister(device, {"RCSTA", "RC1STA", "RCSTA1"});
    out.SpbrgName = FirstRegister(device, {"SPBRG", "SPBRGL", "SP1BRGL", "SPBRG1", "SP1BRG"});
    out.TxregName = FirstRegister(device, {"TXREG", "TX1REG", "TXREG1"});
    out.RcregName = FirstRegister(device, {"RCREG", "RC1REG", "RCREG1"});
    out.PirName = QStringLiteral("PIR1");
}

bool ComputeUart(const TDevice &device, double oscMHz, const TDefines &defines, TUartSetup &out,
                 QString &error) {
    out = TUartSetup();
    UartNames(device, out);
    const QString spbrgh = FirstRegister(device, {"SPBRGH", "SP1BRGH", "SPBRGH1"});
    const QString baudcon = FirstRegister(device, {"BAUDCON", "BAUD1CON", "BAUDCON1", "BAUDCTL"});
    if (out.TxstaName.isEmpty() || out.RcstaName.isEmpty() || out.SpbrgName.isEmpty() ||
        out.TxregName.isEmpty() || out.RcregName.isEmpty()) {
        error = QStringLiteral("%1 has no hardware UART for HSEROUT/HSERIN").arg(device.Name);
        return false;
    }
    // A DEFINE by its HSER_ name or the ICD_HSER_ form the debug monitor's programs use.
    auto get = [&](const char *name, long long &v, bool &given) -> bool {
        given = false;
        for (const char *prefix : {"HSER_", "ICD_HSER_"}) {
            const QString key = QLatin1String(prefix) + QLatin1String(name);
            bool bad = false;
            if (defines.Number(key, v, &bad)) {
                given = true;
                return true;
            }
            if (bad) {
                error = QStringLiteral("DEFINE %1 %2 is not a number").arg(key, defines.Text(key));
                return false;
            }
        }
        return true;
    };
    long long baud = 2400, spbrg = 0, txsta = 0x24, rcsta = 0x90, clroerr = 0;
    bool hasBaud, hasSpbrg, hasTxsta, hasRcsta, hasClr;
    if (!get("BAUD", baud, hasBaud) || !get("SPBRG", spbrg, hasSpbrg) ||
        !get("TXSTA", txsta, hasTxsta) || !get("RCSTA", rcsta, hasRcsta) ||
        !get("CLROERR", clroerr, hasClr))
        return false;
    if (baud <= 0) {
        error = QStringLiteral("DEFINE HSER_BAUD %1 is not a baud rate").arg(baud);
        return false;
    }
    // Parity and 9-bit frames would need the ninth bit sent and checked: until
    // the runtime does that, such a program must not build as 8-bit frames.
    for (const char *name : {"EVEN", "ODD", "BITS"})
        for (const char *prefix : {"HSER_", "ICD_HSER_"})
            if (const QString key = QLatin1String(prefix) + QLatin1String(name); defines.Has(key)) {
                error = QStringLiteral("DEFINE %1 is not supported yet by velc (parity and "
                                       "9-bit frames)")
                            .arg(key);
                return false;
            }
    if ((hasTxsta && (txsta & 0x50)) || (hasRcsta && (rcsta & 0x40))) {
        error = QStringLiteral("HSER_TXSTA %1 / HSER_RCSTA %2: 9-bit frames and synchronous "
                               "mode are not supported yet by velc")
                    .arg(Hex(int(txsta)), Hex(int(rcsta)));
        return false;
    }
    for (auto [name, v] :
         {std::pair<const char *, long long>{"HSER_TXSTA", txsta}, {"HSER_RCSTA", rcsta}}) {
        if (v > 0xFF) {
            error = QStringLiteral("DEFINE %1 %2 does not fit in 8 bits")
                        .arg(QLatin1String(name))
                        .arg(v);
            return false;
        }
    }
    out.Baud = baud;
    out.Rcsta = int(rcsta);
    out.ClearOerr = clroerr != 0;
    const double fosc = oscMHz * 1e6;
    if (hasSpbrg) {
        if (spbrg > 0xFF) {
            error = QStringLiteral("DEFINE HSER_SPBRG %1 does not fit in 8 bits").arg(spbrg);
            return false;
        }
        out.Spbrg = int(spbrg);
        out.Txsta = hasTxsta ? int(txsta) : 0x24;
        const double div = (out.Txsta & 0x04) ? 16 : 64;
        const double actual = fosc / (div * (spbrg + 1));
        out.ErrorPercent = hasBaud ? std::fabs(actual - double(baud)) * 100 / double(baud) : 0;
        out.Baud = hasBaud ? baud : (long long)std::llround(actual);
        return true;
    }
    // SPBRG for one BRGH (and BRG16) choice; its error in percent.
    auto tryMode = [&](bool brgh, bool brg16, long long &value, double &err) {
        const double div = brg16 ? (brgh ? 4 : 16) : (brgh ? 16 : 64);
        value = std::llround(fosc / (div * double(baud))) - 1;
        const long long max = brg16 ? 0xFFFF : 0xFF;
        if (value < 0 || value > max)
            return false;
        const double actual = fosc / (div * double(value + 1));
        err = std::fabs(actual - double(baud)) * 100 / double(baud);
        return true;
    };
    const bool canBrg16 = !spbrgh.isEmpty() && !baudcon.isEmpty();
    long long value = 0;
    double err = 0;
    bool ok = false;
    bool brg16 = false;
    if (hasTxsta) {
        // The BRGH bit of the TXSTA the program asks for decides the divisor.
        const bool brgh = txsta & 0x04;
        ok = tryMode(brgh, false, value, err);
        if (!ok && canBrg16)
            ok = brg16 = tryMode(brgh, true, value, err);
        out.Txsta = int(txsta);
    } else {
        ok = tryMode(true, false, value, err);
        out.Txsta = 0x24;
        if (!ok) {
            ok = tryMode(false, false, value, err);
            out.Txsta = 0x20;
        }
        if (!ok && canBrg16) {
            ok = brg16 = tryMode(false, true, value, err);
            out.Txsta = 0x20;
        }
    }
    if (!ok) {
        error = QStringLiteral("HSER_BAUD %1 cannot be reached at %2 MHz with TXSTA %3")
                    .arg(baud)
                    .arg(oscMHz)
                    .arg(Hex(out.Txsta));
        return false;
    }
    out.ErrorPercent = err;
    if (err > MaxBaudErrorPercent) {
        error = QStringLiteral("HSER_BAUD %1 at %2 MHz is %3 % off with TXSTA %4")
                    .arg(baud)
                    .arg(oscMHz)
                    .arg(err, 0, 'f', 1)
                    .arg(Hex(out.Txsta));
        return false;
    }
    out.Spbrg = int(value & 0xFF);
    if (brg16)
        out.SpbrgHigh = int(value >> 8);
    return true;
}

double PauseUsMinimum(double oscMHz) {
    QStringList scratch;
    TCode c(scratch, false);
    return EmitPauseUs(c, oscMHz) / (oscMHz / 4.0);
}

// ---------------------------------------------------------------- TRuntime

TRuntime::TRuntime(const TDevice &device, double oscMHz, bool longMode)
    : m_dev(device), m_osc(oscMHz), m_long(longMode) {
    UartNames(device, m_uart);
}

QString TRuntime::Name(TRt r) {
    switch (r) {
    case TRt::Mul:
        return QStringLiteral("V?Mul");
    case TRt::Div:
        return QStringLiteral("V?Div");
    case TRt::Div32:
        return QStringLiteral("V?Div32");
    case TRt::Sqr:
        return QStringLiteral("V?Sqr");
    case TRt::Dig:
        return QStringLiteral("V?Dig");
    case TRt::Ncd:
        return QStringLiteral("V?Ncd");
    case TRt::Dcd:
        return QStringLiteral("V?Dcd");
    case TRt::Rev:
        return QStringLiteral("V?Rev");
    case TRt::Shl:
        return QStringLiteral("V?Shl");
    case TRt::Shr:
        return QStringLiteral("V?Shr");
    case TRt::Mul32:
        return QStringLiteral("V?MulL");
    case TRt::Div32L:
        return QStringLiteral("V?DivL");
    case TRt::DivS:
        return QStringLiteral("V?DivS");
    case TRt::Shl32:
        return QStringLiteral("V?ShlL");
    case TRt::Shr32:
        return QStringLiteral("V?ShrL");
    case TRt::Pause:
        return QStringLiteral("V?Pause");
    case TRt::PauseUs:
        return QStringLiteral("V?PauseUs");
    case TRt::Nap:
        return QStringLiteral("V?Nap");
    case TRt::WaitStr:
        return QStringLiteral("V?WStep");
    case TRt::HserOut:
        return QStringLiteral("V?Tx");
    case TRt::HserIn:
        return QStringLiteral("V?Rx");
    case TRt::OutDec:
        return QStringLiteral("V?ODec");
    case TRt::OutHex:
        return QStringLiteral("V?OHex");
    case TRt::OutBin:
        return QStringLiteral("V?OBin");
    case TRt::InDec:
        return QStringLiteral("V?IDec");
    case TRt::InHex:
        return QStringLiteral("V?IHex");
    case TRt::InBin:
        return QStringLiteral("V?IBin");
    case TRt::EeRead:
        return QStringLiteral("V?EeRd");
    case TRt::EeWrite:
        return QStringLiteral("V?EeWr");
    case TRt::LcdInit:
        return QStringLiteral("V?LcdIni");
    case TRt::LcdOut:
        return QStringLiteral("V?LcdOut");
    case TRt::Count:
        break;
    }
    return QString();
}

void TRuntime::Use(TRt r) {
    if (!m_used.insert(r).second)
        return;
    switch (r) {
    case TRt::Dig:
        Use(m_long ? TRt::Div32L : TRt::Div);
        break;
    case TRt::DivS:
        Use(TRt::Div32L);
        break;
    case TRt::InDec:
    case TRt::InHex:
    case TRt::InBin:
        Use(TRt::HserIn);
        break;
    default:
        break;
    }
}

int TRuntime::OutLine(const QString &routine) {
    const qsizetype i = m_outLines.indexOf(routine);
    if (i >= 0)
        return int(i) + 1;
    m_outLines << routine;
    return int(m_outLines.size());
}

int TRuntime::RegisterBytes() {
    return int(std::size(kRegs));
}

QStringList TRuntime::Registers(int base) {
    QStringList l;
    int a = base;
    for (const char *r : kRegs)
        l << QStringLiteral("%1 EQU 0x%2").arg(QLatin1String(r)).arg(a++, 2, 16, QLatin1Char('0'));
    // The line V?Put sends to shares its byte with the receive time-out: an output
    // statement never waits for a byte, and every input statement sets V?TO afresh.
    l << QStringLiteral("V?S EQU V?TO1");
    return l;
}

QStringList TRuntime::InitLines() const {
    QStringList l;
    if (m_hasLcd)
        l << QStringLiteral("\tclrf V?LF"); // the display is set up by the first LCDOUT
    if (!m_hasUart)
        return l;
    TCode c(l, m_dev.Core == TCore::Core16);
    auto put = [&](const QString &reg, int v) {
        c.Op("movlw", Hex(v));
        c.Bank(reg);
        c.Op("movwf", reg);
    };
    if (m_uart.SpbrgHigh >= 0) {
        const QString baudcon =
            FirstRegister(m_dev, {"BAUDCON", "BAUD1CON", "BAUDCON1", "BAUDCTL"});
        c.Bank(baudcon);
        c.Op("bsf", baudcon + ",3"); // BRG16
        put(FirstRegister(m_dev, {"SPBRGH", "SP1BRGH", "SPBRGH1"}), m_uart.SpbrgHigh);
    }
    put(m_uart.SpbrgName, m_uart.Spbrg);
    put(m_uart.TxstaName, m_uart.Txsta);
    put(m_uart.RcstaName, m_uart.Rcsta);
    c.Bank0();
    return l;
}

QStringList TRuntime::Routines() const {
    QStringList a;
    EmitArith(a);
    EmitTime(a);
    EmitUart(a);
    EmitEeprom(a);
    for (const auto &[label, lines] : m_extra)
        a << label << lines;
    EmitLcd(a);
    return a;
}

void TRuntime::EmitArith(QStringList &a) const {
    TCode c(a, m_dev.Core == TCore::Core16);
    const int w = m_long ? 4 : 2;
    const QStringList a2 = Regs(A, 2), b2 = Regs(B, 2), p4 = Regs(P, 4);
    const QStringList aw = Regs(A, w), bw = Regs(B, w);
    if (Uses(TRt::Mul)) {
        // P = A * B (16 x 16 -> 32), A = its low word.
        c.Label("V?Mul");
        Copy(c, p4.mid(0, 2), a2);
        MulCore(c, "V?Mul", p4.mid(0, 2), p4.mid(2, 2), b2, C(0));
        Copy(c, a2, p4.mid(0, 2));
        if (m_long)
            Clear(c, Regs(A, 2, 2));
        c.Op("return");
    }
    if (Uses(TRt::Mul32)) {
        // A = low 32 bits of A * B; C = the high half of the signed 64-bit product
        // (for ** and */): the unsigned product, less the other factor once for each
        // negative factor (a negative x is taken as x + 2^32 by the unsigned multiply).
        c.Label("V?MulL");
        Copy(c, p4, Regs(A, 4));
        MulCore(c, "V?MulL", Regs(A, 4), Regs(C, 4), Regs(B, 4), "V?N");
        c.Op("btfss", P(3) + ",7");
        c.Op("goto", "V?MulLs");
        SubBytes(c, Regs(C, 4), Regs(B, 4));
        c.Label("V?MulLs");
        c.Op("btfss", B(3) + ",7");
        c.Op("return");
        SubBytes(c, Regs(C, 4), p4);
        c.Op("return");
    }
    auto divByZero = [&](const QString &name, const QStringList &q, const QStringList &r) {
        // x / 0: all ones, x // 0: x (the remainder of no subtraction at all).
        TestZero(c, bw);
        c.Op("btfss", "STATUS,Z");
        c.Op("goto", name + "z");
        Copy(c, r, q);
        c.Op("movlw", "0xFF");
        for (const QString &x : q)
            c.Op("movwf", x);
        c.Op("return");
        c.Label(name + "z");
    };
    if (Uses(TRt::Div)) {
        c.Label("V?Div");
        divByZero("V?Div", a2, p4.mid(0, 2));
        DivCore(c, "V?Div", a2, p4.mid(0, 3), b2, C(0));
        if (m_long)
            Clear(c, Regs(A, 2, 2));
        c.Op("return");
    }
    if (Uses(TRt::Div32L)) {
        c.Label("V?DivL");
        divByZero("V?DivL", Regs(A, 4), p4);
        DivCore(c, "V?DivL", Regs(A, 4), p4 + QStringList{C(0)}, Regs(B, 4), C(1));
        c.Op("return");
    }
    if (Uses(TRt::DivS)) {
        // The magnitudes divided, then the signs put back (C2 bit 0: the remainder is
        // negative, bit 1: the quotient). A division by zero is left to V?DivL.
        const QStringList a4 = Regs(A, 4), b4 = Regs(B, 4);
        c.Label("V?DivS");
        TestZero(c, b4);
        c.Op("btfsc", "STATUS,Z");
        c.Op("goto", "V?DivL");
        c.Op("clrf", C(2));
        c.Op("btfss", A(3) + ",7");
        c.Op("goto", "V?DivSa");
        Negate(c, a4);
        c.Op("movlw", "0x03");
        c.Op("xorwf", C(2) + ",f");
        c.Label("V?DivSa");
        c.Op("btfss", B(3) + ",7");
        c.Op("goto", "V?DivSb");
        Negate(c, b4);
        c.Op("movlw", "0x02");
        c.Op("xorwf", C(2) + ",f");
        c.Label("V?DivSb");
        c.Op("call", "V?DivL");
        c.Op("btfss", C(2) + ",1");
        c.Op("goto", "V?DivSc");
        Negate(c, a4);
        c.Label("V?DivSc");
        c.Op("btfss", C(2) + ",0");
        c.Op("return");
        Negate(c, p4);
        c.Op("return");
    }
    if (Uses(TRt::Div32)) {
        // A = P / B: the last product divided, 16-bit quotient (the low word of the
        // 32-bit one). The remainder is left in V?R12..V?R14.
        c.Label("V?Div32");
        TestZero(c, b2);
        c.Op("btfss", "STATUS,Z");
        c.Op("goto", "V?Div32z");
        c.Op("movlw", "0xFF");
        c.Op("movwf", A(0));
        c.Op("movwf", A(1));
        c.Op("return");
        c.Label("V?Div32z");
        DivCore(c, "V?Div32", p4, Regs(C, 3), b2, "V?N");
        Copy(c, a2, p4.mid(0, 2));
        c.Op("return");
    }
    auto countInB = [&](const QString &name, int limit, const QString &bigLabel) {
        // C0 = B, or `limit` when B is above it; jumps to bigLabel when so.
        c.Op("movf", B(0) + ",w");
        c.Op("movwf", C(0));
        for (int i = 1; i < w; ++i) {
            c.Op("movf", B(i) + ",w");
            c.Op("btfss", "STATUS,Z");
            c.Op("goto", bigLabel);
        }
        c.Op("movlw", Hex(limit + 1));
        c.Op("subwf", C(0) + ",w");
        c.Op("btfsc", "STATUS,C");
        c.Op("goto", bigLabel);
        Q_UNUSED(name);
    };
    for (TRt r : {TRt::Shl, TRt::Shr, TRt::Shl32, TRt::Shr32}) {
        if (!Uses(r))
            continue;
        const bool left = r == TRt::Shl || r == TRt::Shl32;
        const int bytes = (r == TRt::Shl32 || r == TRt::Shr32) ? 4 : w;
        const QString n = Name(r);
        const QStringList ar = Regs(A, bytes);
        // A count above the width gives 0 (the loop would give it too, only slower).
        c.Label(n);
        c.Op("movf", B(0) + ",w");
        c.Op("movwf", C(0));
        for (int i = 1; i < bytes; ++i) {
            c.Op("movf", B(i) + ",w");
            c.Op("btfss", "STATUS,Z");
            c.Op("goto", n + "z");
        }
        c.Op("movlw", Hex(bytes * 8));
        c.Op("subwf", C(0) + ",w");
        c.Op("btfsc", "STATUS,C");
        c.Op("goto", n + "z");
        c.Label(n + "a");
        c.Op("movf", C(0) + ",f");
        c.Op("btfsc", "STATUS,Z");
        c.Op("return");
        if (left)
            ShiftLeft(c, ar);
        else
            ShiftRight(c, ar);
        c.Op("decf", C(0) + ",f");
        c.Op("goto", n + "a");
        c.Label(n + "z");
        Clear(c, ar);
        c.Op("return");
    }
    if (Uses(TRt::Ncd)) {
        c.Label("V?Ncd");
        c.Op("clrf", C(0));
        c.Label("V?Ncda");
        TestZero(c, aw);
        c.Op("btfsc", "STATUS,Z");
        c.Op("goto", "V?Ncdb");
        ShiftRight(c, aw);
        c.Op("incf", C(0) + ",f");
        c.Op("goto", "V?Ncda");
        c.Label("V?Ncdb");
        c.Op("movf", C(0) + ",w");
        c.Op("movwf", A(0));
        c.Op("return");
    }
    if (Uses(TRt::Dcd)) {
        c.Label("V?Dcd");
        c.Op("movf", A(0) + ",w");
        c.Op("andlw", Hex(w * 8 - 1));
        c.Op("movwf", C(0));
        Clear(c, aw);
        c.Op("incf", A(0) + ",f");
        c.Label("V?Dcda");
        c.Op("movf", C(0) + ",f");
        c.Op("btfsc", "STATUS,Z");
        c.Op("return");
        ShiftLeft(c, aw);
        c.Op("decf", C(0) + ",f");
        c.Op("goto", "V?Dcda");
    }
    if (Uses(TRt::Rev)) {
        // The low B bits of A, reversed, into C1.. then A.
        c.Label("V?Rev");
        countInB("V?Rev", w * 8, "V?Revw");
        c.Op("goto", "V?Reva");
        c.Label("V?Revw");
        c.Op("movlw", Hex(w * 8));
        c.Op("movwf", C(0));
        c.Label("V?Reva");
        const QStringList res = m_long ? Regs(P, 4) : Regs(C, 2, 1);
        Clear(c, res);
        c.Label("V?Revb");
        c.Op("movf", C(0) + ",f");
        c.Op("btfsc", "STATUS,Z");
        c.Op("goto", "V?Revc");
        ShiftRight(c, aw, false);
        ShiftLeft(c, res, false);
        c.Op("decf", C(0) + ",f");
        c.Op("goto", "V?Revb");
        c.Label("V?Revc");
        Copy(c, aw, res);
        c.Op("return");
    }
    if (Uses(TRt::Sqr)) {
        // Digit by digit: num in P, res in A, bit in C, trial in B.
        const QStringList num = Regs(P, w), bit = m_long ? Regs(C, 4) : Regs(C, 2);
        c.Label("V?Sqr");
        Copy(c, num, aw);
        Clear(c, aw);
        Clear(c, bit);
        c.Op("movlw", "0x40");
        c.Op("movwf", bit.last());
        c.Label("V?Sqra");
        for (int i = 0; i < w; ++i) {
            c.Op("movf", bit[i] + ",w");
            c.Op("iorwf", A(i) + ",w");
            c.Op("movwf", B(i));
        }
        // num - trial, kept only when no borrow
        SubBytes(c, bw, num); // B = trial - num: borrow when num > trial
        c.Op("btfsc", "STATUS,C");
        c.Op("goto", "V?Sqrc"); // trial >= num: equal needs the subtraction too
        c.Label("V?Sqrb");
        // num >= trial: num -= trial (recomputed), res = res >> 1 | bit
        for (int i = 0; i < w; ++i) {
            c.Op("movf", bit[i] + ",w");
            c.Op("iorwf", A(i) + ",w");
            c.Op("movwf", B(i));
        }
        SubBytes(c, num, bw);
        ShiftRight(c, aw);
        for (int i = 0; i < w; ++i) {
            c.Op("movf", bit[i] + ",w");
            c.Op("iorwf", A(i) + ",f");
        }
        c.Op("goto", "V?Sqrd");
        c.Label("V?Sqrc");
        // trial >= num: equal still counts as num >= trial
        TestZero(c, bw);
        c.Op("btfsc", "STATUS,Z");
        c.Op("goto", "V?Sqrb");
        ShiftRight(c, aw);
        c.Label("V?Sqrd");
        ShiftRight(c, bit);
        ShiftRight(c, bit);
        TestZero(c, bit);
        c.Op("btfss", "STATUS,Z");
        c.Op("goto", "V?Sqra");
        c.Op("return");
    }
    if (Uses(TRt::Dig)) {
        // Divide by ten B times, then the remainder of one more division.
        const QString div = m_long ? QStringLiteral("V?DivL") : QStringLiteral("V?Div");
        c.Label("V?Dig");
        countInB("V?Dig", m_long ? 9 : 4, "V?Digz");
        c.Op("movf", C(0) + ",w");
        c.Op("movwf", "V?D2");
        c.Label("V?Diga");
        Clear(c, bw);
        c.Op("movlw", "0x0A");
        c.Op("movwf", B(0));
        c.Op("call", div);
        c.Op("movf", "V?D2,f");
        c.Op("btfsc", "STATUS,Z");
        c.Op("goto", "V?Digb");
        c.Op("decf", "V?D2,f");
        c.Op("goto", "V?Diga");
        c.Label("V?Digb");
        Clear(c, aw);
        c.Op("movf", P(0) + ",w");
        c.Op("movwf", A(0));
        c.Op("return");
        c.Label("V?Digz");
        Clear(c, aw);
        c.Op("return");
    }
}

double Pic18WatchdogBaseMs(const TDevice &dev) {
    // PIC18FXX2 and PIC18FXX8: 18 ms typical. The parts with a 31 kHz INTRC run the
    // watchdog from it divided by 128: 4 ms.
    static const char *const ms18[] = {"18F242", "18F252", "18F442", "18F452",
                                       "18F248", "18F258", "18F448", "18F458"};
    static const char *const ms4[] = {"18F2455", "18F2550", "18F4455", "18F4550",
                                      "18F2420", "18F2520", "18F4420", "18F4520"};
    for (const char *n : ms18)
        if (dev.Name == QLatin1String(n))
            return 18;
    for (const char *n : ms4)
        if (dev.Name == QLatin1String(n))
            return 4;
    return 0;
}

int NapSleeps(int n, double periodMs) {
    if (periodMs <= 0)
        return 1;
    return int(std::max(1L, std::lround(18.0 * double(1 << (n & 7)) / periodMs)));
}

TNapMethod NapMethod(const TDevice &dev) {
    if (dev.Core == TCore::Core16)
        return Pic18WatchdogBaseMs(dev) > 0 && dev.Registers.contains(QStringLiteral("WDTCON"))
                   ? TNapMethod::Repeat
                   : TNapMethod::None;
    if (dev.Registers.contains(QStringLiteral("WDTCON")) &&
        dev.Bits.value(QStringLiteral("WDTPS4"), -1) == 5 &&
        dev.Bits.value(QStringLiteral("SWDTEN"), -1) == 0)
        return TNapMethod::Wdtcon;
    if (dev.Registers.contains(QStringLiteral("OPTION_REG")) &&
        dev.Bits.value(QStringLiteral("PSA"), -1) == 3)
        return TNapMethod::Option;
    return TNapMethod::None;
}

// V?Nap: the watchdog's period set for W, cleared, SLEEP until it runs out (the
// wake-up goes on after SLEEP), then the register it changed restored. A part whose
// WDTCON has SWDTEN keeps the watchdog on by software during the nap (the
// configuration's own setting wins where it is on).
static void EmitNap(TCode &c, const TDevice &dev) {
    const TNapMethod how = NapMethod(dev);
    if (how == TNapMethod::Repeat) {
        // The count for n into V?D2:V?D1 (V?NapKn, set from the configuration's
        // postscaler), SWDTEN on for the nap unless the configuration keeps the
        // watchdog on (V?NapSoft), SLEEP that many times, WDTCON put back.
        c.Label("V?Nap");
        c.Op("andlw", "0x07");
        c.Op("movwf", "V?D0");
        for (int i = 0; i < 8; ++i) {
            c.Op("movlw", QStringLiteral("low V?NapK%1").arg(i));
            c.Op("movwf", "V?D1");
            c.Op("movlw", QStringLiteral("high V?NapK%1").arg(i));
            c.Op("movwf", "V?D2");
            if (i < 7) {
                c.Op("movlw", Hex(i));
                c.Op("cpfsgt", "V?D0");
                c.Op("goto", "V?Napa");
            }
        }
        c.Label("V?Napa");
        c.Label("\tif V?NapSoft");
        c.Op("movf", "WDTCON,w");
        c.Op("movwf", "V?D0");
        c.Op("bsf", "WDTCON,SWDTEN");
        c.Label("\tendif");
        c.Label("V?Napb");
        c.Op("clrwdt");
        c.Op("sleep");
        c.Op("nop");
        c.Op("decf", "V?D1,f");
        c.Op("btfss", "STATUS,C");
        c.Op("decf", "V?D2,f");
        c.Op("movf", "V?D1,w");
        c.Op("iorwf", "V?D2,w");
        c.Op("btfss", "STATUS,Z");
        c.Op("goto", "V?Napb");
        c.Label("\tif V?NapSoft");
        c.Op("movf", "V?D0,w");
        c.Op("movwf", "WDTCON");
        c.Label("\tendif");
        c.Op("clrwdt");
        c.Op("return");
        return;
    }
    const bool swdten = dev.Registers.contains(QStringLiteral("WDTCON")) &&
                        dev.Bits.value(QStringLiteral("SWDTEN"), -1) == 0;
    c.Label("V?Nap");
    c.Op("andlw", "0x07");
    c.Op("movwf", "V?D0");
    if (how == TNapMethod::Wdtcon) {
        // WDTPS = n + 4 (1:512 x 2^n), SWDTEN on
        c.Op("addlw", "0x04");
        c.Op("movwf", "V?D0");
        c.Op("bcf", "STATUS,C");
        c.Op("rlf", "V?D0,f");
        c.Op("bsf", "V?D0,0");
    } else {
        // PSA = 1 (prescaler to the watchdog), PS = n, the other bits kept
        c.Op("bsf", "V?D0,3");
        c.Bank("OPTION_REG");
        c.Op("movf", "OPTION_REG,w");
        c.Bank0();
        c.Op("movwf", "V?D1");
        c.Op("andlw", "0xF0");
        c.Op("iorwf", "V?D0,f");
    }
    if (swdten) {
        c.Bank("WDTCON");
        c.Op("movf", "WDTCON,w");
        c.Bank0();
        c.Op("movwf", "V?D2");
        if (how == TNapMethod::Option) {
            c.Op("iorlw", "0x01");
            c.Bank("WDTCON");
            c.Op("movwf", "WDTCON");
            c.Bank0();
        }
    }
    c.Op("clrwdt");
    c.Op("movf", "V?D0,w");
    const QString reg =
        how == TNapMethod::Wdtcon ? QStringLiteral("WDTCON") : QStringLiteral("OPTION_REG");
    c.Bank(reg);
    c.Op("movwf", reg);
    c.Bank0();
    c.Op("clrwdt");
    c.Op("sleep");
    c.Op("nop");
    c.Op("clrwdt");
    if (how == TNapMethod::Option) {
        c.Op("movf", "V?D1,w");
        c.Bank("OPTION_REG");
        c.Op("movwf", "OPTION_REG");
        c.Bank0();
        c.Op("clrwdt");
    }
    if (swdten) {
        c.Op("movf", "V?D2,w");
        c.Bank("WDTCON");
        c.Op("movwf", "WDTCON");
        c.Bank0();
    }
    c.Op("return");
}

void TRuntime::EmitTime(QStringList &a) const {
    TCode c(a, m_dev.Core == TCore::Core16);
    const long perMs = std::lround(m_osc * 250.0);
    if (Uses(TRt::Pause)) {
        // A pass per millisecond: delay, A - 1 (4), test and jump back (5). The first
        // pass waits 18 cycles less: the call and first test (6), its jump (2) and the
        // last pass's end (10 against 9), so that the call takes A ms to the cycle.
        c.Label("V?Pause");
        TestZero(c, Regs(A, 2));
        c.Op("btfsc", "STATUS,Z");
        c.Op("return");
        c.Cycles = 0;
        c.Delay(perMs - 18);
        c.Op("goto", "V?Pauseb");
        c.Label("V?Pausea");
        c.Cycles = 0;
        // a watchdog that is on (NAP needs it) never runs out in a long PAUSE
        c.Op("clrwdt");
        c.Delay(perMs - 10);
        c.Label("V?Pauseb");
        c.Op("movlw", "0x01");
        c.Op("subwf", A(0) + ",f");
        c.Op("btfss", "STATUS,C");
        c.Op("decf", A(1) + ",f");
        TestZero(c, Regs(A, 2));
        c.Op("btfss", "STATUS,Z");
        c.Op("goto", "V?Pausea");
        c.Op("return");
    }
    if (Uses(TRt::PauseUs))
        EmitPauseUs(c, m_osc);
    if (Uses(TRt::Nap))
        EmitNap(c, m_dev);
}

namespace {

// The number reader of one byte source (`get`: C = 1 with the byte in V?X and W,
// C = 0 when the time-out ran out): entries <p>D, <p>H, <p>B (the UART's: V?IDec,
// V?IHex, V?IBin). Characters that are not digits of the base are skipped until the
// first digit; digits are taken until V?N of them (V?N > 0) or one that is not a
// digit (taken from the line and dropped). C = 0: timed out. The base and the count
// live in P0 and P1, which no receive routine touches. Between two digits of a
// bit-banged line the time is short (the stop bit and the half bit before it), so
// the decimal path is the straightest: about 40 cycles from the byte to the next
// receive call with 16-bit values.
void EmitNumberReader(TCode &c, const QString &p, const QString &get, int w,
                      const std::set<TRt> &entries) {
    const QStringList aw = Regs(A, w), bw = Regs(B, w);
    const bool uart = p == QLatin1String("V?I");
    const QString num = p + QStringLiteral("N");
    for (auto [suffix, base] : {std::pair<const char *, int>{"D", 10}, {"H", 16}, {"B", 2}}) {
        const QString entry = uart ? p + QLatin1String(base == 10   ? "Dec"
                                                       : base == 16 ? "Hex"
                                                                    : "Bin")
                                   : p + QLatin1String(suffix);
        if (uart && !entries.count(base == 10 ? TRt::InDec : base == 16 ? TRt::InHex : TRt::InBin))
            continue;
        c.Label(entry);
        c.Op("movlw", Hex(base));
        c.Op("goto", num);
    }
    const QString base = P(0), count = P(1);
    const QString dec = num + "dec", hex = num + "hex", bin = num + "bin", add = num + "add";
    // The digit test of the byte just received: to dec/hex/bin with its value in C2
    // when it is a digit of the base, else on after it.
    auto digit = [&](const QString &tag, const QString &no) {
        const QString letter = num + tag + "l";
        c.Op("addlw", "0xD0"); // - '0'
        c.Op("movwf", C(2));
        c.Op("sublw", "0x09");
        c.Op("btfss", "STATUS,C");
        c.Op("goto", letter);
        c.Op("btfsc", base + ",3"); // base 10: 0..9 all count
        c.Op("goto", dec);
        c.Op("btfsc", base + ",4"); // base 16 too
        c.Op("goto", hex);
        c.Op("movlw", "0x02"); // base 2: 0 and 1
        c.Op("subwf", C(2) + ",w");
        c.Op("btfss", "STATUS,C");
        c.Op("goto", bin);
        c.Op("goto", no);
        c.Label(letter); // a-f, A-F: base 16 only
        c.Op("btfss", base + ",4");
        c.Op("goto", no);
        c.Op("movf", "V?X,w");
        c.Op("andlw", "0xDF");
        c.Op("addlw", "0xBF"); // - 'A'
        c.Op("movwf", C(2));
        c.Op("sublw", "0x05");
        c.Op("btfss", "STATUS,C");
        c.Op("goto", no);
        c.Op("movlw", "0x0A");
        c.Op("addwf", C(2) + ",f");
        c.Op("goto", hex);
    };
    c.Label(num);
    c.Op("movwf", base);
    Clear(c, aw);
    c.Op("clrf", count);
    c.Op("bcf", "V?F,2");
    c.Label(num + "a"); // before the number
    c.Op("call", get);
    c.Op("btfss", "STATUS,C");
    c.Op("return");
    digit("a", num + "s");
    c.Label(num + "s");
    // V?F.2: the character skipped last is '-' (SDEC, SHEX, SBIN read it as the sign)
    c.Op("bcf", "V?F,2");
    c.Op("movf", "V?X,w");
    c.Op("xorlw", "0x2D");
    c.Op("btfsc", "STATUS,Z");
    c.Op("bsf", "V?F,2");
    c.Op("goto", num + "a");
    c.Label(dec); // A = (A * 4 + A) * 2
    Copy(c, bw, aw);
    ShiftLeft(c, aw);
    ShiftLeft(c, aw);
    AddBytes(c, aw, bw);
    ShiftLeft(c, aw);
    c.Label(add); // A += C2, one digit more
    c.Op("movf", C(2) + ",w");
    c.Op("addwf", A(0) + ",f");
    for (int i = 1; i < w; ++i) {
        c.Op("movlw", "0x00");
        c.Op("btfsc", "STATUS,C");
        c.Op("movlw", "0x01");
        c.Op("addwf", A(i) + ",f");
    }
    c.Op("incf", count + ",f");
    c.Op("movf", "V?N,w");
    c.Op("btfsc", "STATUS,Z");
    c.Op("goto", num + "n");
    c.Op("subwf", count + ",w");
    c.Op("btfsc", "STATUS,C");
    c.Op("goto", num + "x"); // enough digits
    c.Label(num + "n");
    c.Op("call", get);
    c.Op("btfss", "STATUS,C");
    c.Op("return");
    digit("n", num + "x");
    c.Label(num + "x"); // a number: negative when signed with a '-' before it; C = 1
    c.Op("btfss", "V?F,0");
    c.Op("goto", num + "y");
    c.Op("btfss", "V?F,2");
    c.Op("goto", num + "y");
    Negate(c, aw);
    c.Label(num + "y");
    c.Op("bsf", "STATUS,C");
    c.Op("return");
    c.Label(hex);
    for (int i = 0; i < 4; ++i)
        ShiftLeft(c, aw);
    c.Op("goto", add);
    c.Label(bin);
    ShiftLeft(c, aw);
    c.Op("goto", add);
}

} // namespace

namespace {

// V?WStep (see TRt::WaitStr). With k bytes matched, the bytes received last are the
// array's first k and then V?X: the new count is the largest j <= k + 1 whose first
// j - 1 elements equal elements k - j + 1 .. k - 1 and whose element j - 1 is V?X
// (j = k + 1 needs only the last test). C0 = j, C1 = i, C2 = the distance k + 1 - j,
// C3 an element. The array lies within one bank: only the low address byte moves.
// Its cycles: WaitStrStepCycles.
void EmitWaitStr(TCode &c, TCore core) {
    const QString fsr = core == TCore::Core14 ? QStringLiteral("FSR") : QStringLiteral("FSR0L");
    const QString indf = core == TCore::Core14 ? QStringLiteral("INDF") : QStringLiteral("INDF0");
    c.Label("V?WStep");
    if (core == TCore::Core14) {
        c.Op("bcf", "STATUS,IRP");
        c.Op("btfsc", P(3) + ",0");
        c.Op("bsf", "STATUS,IRP");
    } else {
        c.Op("movf", P(3) + ",w");
        c.Op("movwf", "FSR0H");
    }
    c.Op("incf", P(0) + ",w");
    c.Op("movwf", C(0));
    c.Label("V?WSa"); // element j - 1 against the byte
    c.Op("decf", C(0) + ",w");
    c.Op("addwf", P(2) + ",w");
    c.Op("movwf", fsr);
    c.Op("movf", indf + ",w");
    c.Op("xorwf", "V?X,w");
    c.Op("btfss", "STATUS,Z");
    c.Op("goto", "V?WSn");
    c.Op("movf", C(0) + ",w");
    c.Op("subwf", P(0) + ",w");
    c.Op("addlw", "0x01");
    c.Op("movwf", C(2));
    c.Op("btfsc", "STATUS,Z");
    c.Op("goto", "V?WSy");
    c.Op("clrf", C(1));
    c.Label("V?WSb"); // elements i and i + distance, i < j - 1
    c.Op("incf", C(1) + ",w");
    c.Op("subwf", C(0) + ",w");
    c.Op("btfsc", "STATUS,Z");
    c.Op("goto", "V?WSy");
    c.Op("movf", C(1) + ",w");
    c.Op("addwf", P(2) + ",w");
    c.Op("movwf", fsr);
    c.Op("movf", indf + ",w");
    c.Op("movwf", C(3));
    c.Op("movf", C(2) + ",w");
    c.Op("addwf", fsr + ",f");
    c.Op("movf", indf + ",w");
    c.Op("xorwf", C(3) + ",w");
    c.Op("btfss", "STATUS,Z");
    c.Op("goto", "V?WSn");
    c.Op("incf", C(1) + ",f");
    c.Op("goto", "V?WSb");
    c.Label("V?WSy");
    c.Op("movf", C(0) + ",w");
    c.Op("movwf", P(0));
    c.Op("return");
    c.Label("V?WSn");
    c.Op("decfsz", C(0) + ",f");
    c.Op("goto", "V?WSa");
    c.Op("clrf", P(0));
    c.Op("return");
}

} // namespace

long long WaitStrStepCycles(int n) {
    // Call and entry 7, the test of element k 11, then for each j = k .. 1 at
    // most 20 cycles and 19 for each of its j - 1 pairs, the end 3; k = n - 1.
    const long long k = std::max(0, n - 1);
    return 21 + 20 * k + 19 * k * (k - 1) / 2;
}

void TRuntime::EmitUart(QStringList &a) const {
    const bool pic18 = m_dev.Core == TCore::Core16;
    TCode c(a, pic18);
    const int w = m_long ? 4 : 2;
    const QStringList aw = Regs(A, w), bw = Regs(B, w);
    const QString txif = m_dev.Bits.contains(QStringLiteral("TXIF")) ? QStringLiteral("TXIF")
                                                                     : QStringLiteral("TX1IF");
    const QString rcif = m_dev.Bits.contains(QStringLiteral("RCIF")) ? QStringLiteral("RCIF")
                                                                     : QStringLiteral("RC1IF");
    if (Uses(TRt::HserOut)) {
        c.Label("V?Tx");
        c.Op("movwf", "V?X");
        c.Label("V?Txa");
        c.Bank(m_uart.PirName);
        c.Op("btfss", m_uart.PirName + "," + txif);
        c.Op("goto", "V?Txa");
        c.Op("movf", "V?X,w");
        c.Bank(m_uart.TxregName);
        c.Op("movwf", m_uart.TxregName);
        // Each byte leaves the shift register before the next statement runs, so
        // that END's SLEEP (which stops the oscillator) cuts no byte short.
        c.Op("nop");
        c.Op("nop");
        c.Bank(m_uart.TxstaName);
        c.Label("V?Txb");
        c.Op("btfss", m_uart.TxstaName + ",TRMT");
        c.Op("goto", "V?Txb");
        c.Bank0();
        c.Op("return");
    }
    if (Uses(TRt::HserIn)) {
        // An overrun stops the receiver: clear it first. With a time-out, V?TO ms of
        // polling passes (each k * 5 cycles, m of them per ms); C = 0 when it ran out.
        const long perMs = std::lround(m_osc * 250.0);
        const long m = std::max(1L, (perMs + 5 * 256 - 1) / (5 * 256));
        const long k = std::clamp(std::lround(double(perMs) / double(5 * m)), 1L, 256L);
        c.Label("V?Rx");
        c.Bank(m_uart.RcstaName);
        c.Op("btfss", m_uart.RcstaName + ",OERR");
        c.Op("goto", "V?Rxa");
        c.Op("bcf", m_uart.RcstaName + ",CREN");
        c.Op("bsf", m_uart.RcstaName + ",CREN");
        c.Label("V?Rxa");
        c.Bank0();
        TestZero(c, {"V?TO0", "V?TO1"});
        c.Op("btfss", "STATUS,Z");
        c.Op("goto", "V?Rxt");
        c.Label("V?Rxb"); // no time-out: waits as long as it takes, the watchdog cleared
        c.Op("clrwdt");
        c.Bank(m_uart.PirName);
        c.Op("btfss", m_uart.PirName + "," + rcif);
        c.Op("goto", "V?Rxb");
        c.Op("goto", "V?Rxg");
        c.Label("V?Rxt");
        c.Op("movf", "V?TO0,w");
        c.Op("movwf", C(2));
        c.Op("movf", "V?TO1,w");
        c.Op("movwf", C(3));
        c.Label("V?Rxc"); // one ms
        c.Op("clrwdt");
        c.Op("movlw", Hex(int(m)));
        c.Op("movwf", "V?D1");
        c.Label("V?Rxd");
        c.Op("movlw", Hex(int(k % 256)));
        c.Op("movwf", "V?D0");
        c.Bank(m_uart.PirName);
        c.Label("V?Rxe");
        c.Op("btfsc", m_uart.PirName + "," + rcif);
        c.Op("goto", "V?Rxg");
        c.Op("decfsz", "V?D0,f");
        c.Op("goto", "V?Rxe");
        c.Bank0();
        c.Op("decfsz", "V?D1,f");
        c.Op("goto", "V?Rxd");
        c.Op("movlw", "0x01");
        c.Op("subwf", C(2) + ",f");
        c.Op("btfss", "STATUS,C");
        c.Op("decf", C(3) + ",f");
        TestZero(c, {C(2), C(3)});
        c.Op("btfss", "STATUS,Z");
        c.Op("goto", "V?Rxc");
        c.Op("bcf", "STATUS,C");
        c.Op("return");
        c.Label("V?Rxg");
        c.Bank(m_uart.RcregName);
        c.Op("movf", m_uart.RcregName + ",w");
        c.Bank0();
        c.Op("movwf", "V?X");
        c.Op("bsf", "STATUS,C");
        c.Op("return");
    }
    const bool out = Uses(TRt::OutDec) || Uses(TRt::OutHex) || Uses(TRt::OutBin);
    if (out) {
        // V?Put: where the formatted characters go (V?F.3: the display).
        c.Label("V?Put");
        if (!m_outLines.isEmpty()) {
            c.Op("btfsc", "V?F,4");
            c.Op("goto", "V?PutL");
        }
        if (Uses(TRt::HserOut) && Uses(TRt::LcdOut)) {
            c.Op("btfss", "V?F,3");
            c.Op("goto", "V?Tx");
        }
        if (Uses(TRt::HserOut) || Uses(TRt::LcdOut) || m_outLines.isEmpty())
            c.Op("goto", Uses(TRt::LcdOut) ? "V?LcdOut" : "V?Tx");
        else
            c.Op("return"); // only bit-banged lines
        if (!m_outLines.isEmpty()) {
            // V?PutL: to the send routine of line V?S. Its delay counters hold the
            // formatting's digit count and shift: kept in P meanwhile.
            const QStringList d = {QStringLiteral("V?D0"), QStringLiteral("V?D1"),
                                   QStringLiteral("V?D2")};
            const QStringList keep = Regs(P, 3);
            c.Label("V?PutL");
            c.Op("movwf", "V?X");
            Copy(c, keep, d);
            for (int i = 0; i < m_outLines.size(); ++i) {
                const QString next = QStringLiteral("V?PutL%1").arg(i + 1);
                c.Op("movf", "V?S,w");
                c.Op("xorlw", Hex(i + 1));
                c.Op("btfss", "STATUS,Z");
                c.Op("goto", next);
                c.Op("movf", "V?X,w");
                c.Op("call", m_outLines[i]);
                c.Label(next);
            }
            Copy(c, d, keep);
            c.Op("return");
        }
        // V?OPut: the digit C2 at position C3 (0 = units) goes out when the position
        // is below V?N (V?N > 0), or else when it is not a leading zero.
        c.Label("V?OPut");
        c.Op("movf", "V?N,w");
        c.Op("btfsc", "STATUS,Z");
        c.Op("goto", "V?OPuta");
        c.Op("subwf", C(3) + ",w");
        c.Op("btfsc", "STATUS,C");
        c.Op("return");
        c.Op("goto", "V?OPutb");
        c.Label("V?OPuta");
        c.Op("movf", C(2) + ",w");
        c.Op("btfss", "STATUS,Z");
        c.Op("goto", "V?OPutb");
        c.Op("btfsc", "V?F,1");
        c.Op("goto", "V?OPutb");
        c.Op("movf", C(3) + ",w");
        c.Op("btfss", "STATUS,Z");
        c.Op("return");
        c.Label("V?OPutb");
        c.Op("bsf", "V?F,1");
        c.Op("movf", C(2) + ",w");
        c.Op("addlw", "0xF6");
        c.Op("btfsc", "STATUS,C");
        c.Op("addlw", "0x07");
        c.Op("addlw", "0x3A");
        c.Op("goto", "V?Put");
        // V?OZero: the zeros of the positions above the widest number (V?N > W).
        c.Label("V?OZero");
        c.Op("movwf", C(3));
        c.Label("V?OZeroa");
        c.Op("movf", C(3) + ",w");
        c.Op("subwf", "V?N,w");
        c.Op("btfsc", "STATUS,Z");
        c.Op("return");
        c.Op("btfss", "STATUS,C");
        c.Op("return");
        c.Op("incf", C(3) + ",f");
        c.Op("movlw", "0x30");
        c.Op("call", "V?Put");
        c.Op("goto", "V?OZeroa");
    }
    if (Uses(TRt::OutHex) || Uses(TRt::OutBin)) {
        // V?ONum: W digits of V?D0 bits each, highest first, shifted out of A; a
        // negative A with V?F.0 (SHEX, SBIN) as '-' and its magnitude.
        c.Label("V?ONum");
        c.Op("movwf", "V?D2");
        c.Op("bcf", "V?F,1");
        c.Op("btfss", "V?F,0");
        c.Op("goto", "V?ONumz");
        c.Op("btfss", A(w - 1) + ",7");
        c.Op("goto", "V?ONumz");
        Negate(c, aw);
        c.Op("movlw", "0x2D");
        c.Op("call", "V?Put");
        c.Label("V?ONumz");
        c.Op("movf", "V?D2,w");
        c.Op("call", "V?OZero");
        c.Label("V?ONuma");
        c.Op("decf", "V?D2,f");
        c.Op("clrf", C(2));
        c.Op("movf", "V?D0,w");
        c.Op("movwf", "V?D1");
        c.Label("V?ONumb");
        ShiftLeft(c, aw);
        c.Op("rlf", C(2) + ",f");
        c.Op("decfsz", "V?D1,f");
        c.Op("goto", "V?ONumb");
        c.Op("movf", "V?D2,w");
        c.Op("movwf", C(3));
        c.Op("call", "V?OPut");
        c.Op("movf", "V?D2,f");
        c.Op("btfss", "STATUS,Z");
        c.Op("goto", "V?ONuma");
        c.Op("return");
    }
    if (Uses(TRt::OutHex)) {
        c.Label("V?OHex");
        c.Op("movlw", "0x04");
        c.Op("movwf", "V?D0");
        c.Op("movlw", Hex(w * 2));
        c.Op("goto", "V?ONum");
    }
    if (Uses(TRt::OutBin)) {
        c.Label("V?OBin");
        c.Op("movlw", "0x01");
        c.Op("movwf", "V?D0");
        c.Op("movlw", Hex(w * 8));
        c.Op("goto", "V?ONum");
    }
    if (Uses(TRt::OutDec)) {
        // Powers of ten subtracted one after the other; the count is the digit.
        c.Label("V?ODec");
        c.Op("bcf", "V?F,1");
        c.Op("btfss", "V?F,0");
        c.Op("goto", "V?ODeca");
        c.Op("btfss", A(w - 1) + ",7");
        c.Op("goto", "V?ODeca");
        // negative: '-' and the magnitude
        for (const QString &x : aw)
            c.Op("comf", x + ",f");
        c.Op("incf", A(0) + ",f");
        for (int i = 1; i < w; ++i) {
            c.Op("btfsc", "STATUS,Z");
            c.Op("incf", A(i) + ",f");
        }
        c.Op("movlw", "0x2D");
        c.Op("call", "V?Put");
        c.Label("V?ODeca");
        const int digits = w == 2 ? 5 : 10;
        c.Op("movlw", Hex(digits));
        c.Op("call", "V?OZero");
        unsigned long long pow = 1;
        for (int i = 1; i < digits; ++i)
            pow *= 10;
        for (int p = digits - 1; p >= 0; --p, pow /= 10) {
            for (int i = 0; i < w; ++i) {
                c.Op("movlw", Hex(int((pow >> (8 * i)) & 0xFF)));
                c.Op("movwf", B(i));
            }
            c.Op("movlw", Hex(p));
            if (p == 0)
                c.Op("goto", "V?ODig");
            else
                c.Op("call", "V?ODig");
        }
        // V?ODig: C2 = how many times B goes into A (A keeps the rest), then out.
        c.Label("V?ODig");
        c.Op("movwf", C(3));
        c.Op("clrf", C(2));
        c.Label("V?ODiga");
        SubBytes(c, aw, bw);
        c.Op("btfss", "STATUS,C");
        c.Op("goto", "V?ODigb");
        c.Op("incf", C(2) + ",f");
        c.Op("goto", "V?ODiga");
        c.Label("V?ODigb");
        AddBytes(c, aw, bw);
        c.Op("goto", "V?OPut");
    }
    const bool in = Uses(TRt::InDec) || Uses(TRt::InHex) || Uses(TRt::InBin);
    if (in)
        EmitNumberReader(c, QStringLiteral("V?I"), QStringLiteral("V?Rx"), w, m_used);
    for (const QString &line : m_inLines)
        EmitNumberReader(c, line, line, w, {TRt::InDec, TRt::InHex, TRt::InBin});
    if (Uses(TRt::WaitStr))
        EmitWaitStr(c, m_dev.Core);
}

void TRuntime::EmitEeprom(QStringList &a) const {
    const bool pic18 = m_dev.Core == TCore::Core16;
    const bool enh = m_dev.Core == TCore::Core14E;
    TCode c(a, pic18);
    const QString adr = FirstRegister(m_dev, {"EEADRL", "EEADR"});
    const QString adrh = m_dev.EepromSize > 256 ? FirstRegister(m_dev, {"EEADRH"}) : QString();
    const QString dat = FirstRegister(m_dev, {"EEDATL", "EEDATA", "EEDAT"});
    const bool eepgd = m_dev.Bits.contains(QStringLiteral("EEPGD"));
    const bool cfgs = m_dev.Bits.contains(QStringLiteral("CFGS"));
    auto address = [&] {
        c.Op("movf", A(0) + ",w");
        c.Bank(adr);
        c.Op("movwf", adr);
        if (!adrh.isEmpty()) {
            c.Bank0();
            c.Op("movf", A(1) + ",w");
            c.Bank(adrh);
            c.Op("movwf", adrh);
        }
        c.Bank("EECON1");
        if (eepgd)
            c.Op("bcf", "EECON1,EEPGD");
        if (cfgs)
            c.Op("bcf", "EECON1,CFGS");
    };
    if (Uses(TRt::EeRead)) {
        c.Label("V?EeRd");
        address();
        c.Op("bsf", "EECON1,RD");
        if (enh || pic18)
            c.Op("nop"); // the data arrives in the next cycle
        c.Bank(dat);
        c.Op("movf", dat + ",w");
        c.Bank0();
        c.Op("return");
    }
    if (Uses(TRt::EeWrite)) {
        // The unlock sequence must not be interrupted: GIE off around it, back on
        // afterwards if it was on (kept in C0).
        c.Label("V?EeWr");
        c.Op("clrf", C(0));
        c.Op("btfsc", "INTCON,GIE");
        c.Op("bsf", C(0) + ",0");
        c.Label("V?EeWrg");
        c.Op("bcf", "INTCON,GIE");
        c.Op("btfsc", "INTCON,GIE");
        c.Op("goto", "V?EeWrg");
        c.Op("movf", "V?X,w");
        c.Bank(dat);
        c.Op("movwf", dat);
        c.Bank0();
        address();
        c.Op("bsf", "EECON1,WREN");
        c.Op("movlw", "0x55");
        c.Op("movwf", "EECON2");
        c.Op("movlw", "0xAA");
        c.Op("movwf", "EECON2");
        c.Op("bsf", "EECON1,WR");
        c.Label("V?EeWra");
        c.Op("btfsc", "EECON1,WR");
        c.Op("goto", "V?EeWra");
        c.Op("bcf", "EECON1,WREN");
        c.Bank0();
        c.Op("btfsc", C(0) + ",0");
        c.Op("bsf", "INTCON,GIE");
        c.Op("return");
    }
}

void TRuntime::EmitLcd(QStringList &a) const {
    if (!Uses(TRt::LcdOut) && !Uses(TRt::LcdInit))
        return;
    TCode c(a, m_dev.Core == TCore::Core16);
    // The waits count on C0:C1, which no formatting routine uses while it sends.
    c.D0 = C(0);
    c.D1 = C(1);
    c.Prefix = QStringLiteral("V?LcdD");
    const TLcdSetup &l = m_lcd;
    const double perUs = m_osc / 4.0;
    const long perMs = std::lround(m_osc * 250.0);
    auto waitUs = [&](double us) {
        // Rounded up to whole cycles: never shorter than asked. Whole milliseconds
        // loop on V?X (free once the byte is out) and clear the watchdog each time,
        // as PAUSE does, so that a watchdog that is on never runs out here.
        long n = long(std::ceil(us * perUs));
        if (n >= perMs) {
            const long ms = std::min(n / perMs, 255L);
            const QString loop = c.NewLabel();
            c.Op("movlw", Hex(int(ms)));
            c.Op("movwf", "V?X");
            c.Label(loop);
            const long start = c.Cycles;
            c.Op("clrwdt");
            c.Delay(perMs - 4);
            a << QStringLiteral("\tdecfsz V?X,f");
            c.Op("goto", loop);
            // each pass perMs cycles, the last one perMs - 1, and the two loads
            c.Cycles = start + ms * perMs + 1;
            n -= ms * perMs + 1;
        }
        if (n > 0)
            c.Delay(n);
    };
    const int mask = l.Bits == 8 ? 0xFF : 0x0F << l.DataBit;
    // V?LcdNb: the data lines from W (the bits of the mask), then a pulse on E; the
    // display latches at its falling edge. E high >= 450 ns, E cycle >= 1 us.
    c.Label("V?LcdNb");
    if (l.Bits == 8) {
        c.Bank(l.Data);
        c.Op("movwf", l.Data);
    } else {
        // C0 holds the new lines while the port's other bits are read
        c.Op("andlw", Hex(mask));
        c.Op("movwf", C(0));
        c.Bank(l.Data);
        c.Op("movf", l.Data + ",w");
        c.Op("andlw", Hex(~mask & 0xFF));
        c.Bank0();
        c.Op("iorwf", C(0) + ",w");
        c.Bank(l.Data);
        c.Op("movwf", l.Data);
    }
    c.Bank(l.E);
    c.Op("bsf", QStringLiteral("%1,%2").arg(l.E).arg(l.EBit));
    for (long i = 0, n = long(std::ceil(0.5 * perUs)); i < n; ++i)
        c.Op("nop");
    c.Op("bcf", QStringLiteral("%1,%2").arg(l.E).arg(l.EBit));
    c.Bank0();
    waitUs(1.0);
    c.Op("return");
    // V?LcdWr: V?X to the display (two halves, high first, in 4-bit mode).
    c.Label("V?LcdWr");
    if (l.Bits == 8) {
        c.Op("movf", "V?X,w");
        c.Op("goto", "V?LcdNb");
    } else {
        c.Op(l.DataBit == 0 ? "swapf" : "movf", "V?X,w");
        c.Op("call", "V?LcdNb");
        c.Op(l.DataBit == 0 ? "movf" : "swapf", "V?X,w");
        c.Op("goto", "V?LcdNb");
    }
    auto rs = [&](bool high) {
        c.Bank(l.Rs);
        c.Op(high ? "bsf" : "bcf", QStringLiteral("%1,%2").arg(l.Rs).arg(l.RsBit));
        c.Bank0();
    };
    c.Label("V?LcdOut");
    c.Op("movwf", "V?X");
    c.Op("btfsc", "V?LF,1");
    c.Op("goto", "V?LcdOc");
    c.Op("xorlw", "0xFE");
    c.Op("btfss", "STATUS,Z");
    c.Op("goto", "V?LcdOd");
    c.Op("bsf", "V?LF,1");
    c.Op("return");
    c.Label("V?LcdOc"); // a command: LCD_COMMANDUS after it
    c.Op("bcf", "V?LF,1");
    rs(false);
    c.Op("call", "V?LcdWr");
    waitUs(double(l.CommandUs));
    c.Op("return");
    c.Label("V?LcdOd"); // data: LCD_DATAUS after it
    rs(true);
    c.Op("call", "V?LcdWr");
    waitUs(double(l.DataUs));
    c.Op("return");
    // V?LcdIni: once. The pins become outputs (E and RS low first), analog functions
    // off; then the data sheet's initialisation by instruction: more than 15 ms after
    // power-up, 0x3 three times (waits > 4.1 ms and > 100 us; each at least
    // LCD_COMMANDUS), 0x2 for 4-bit mode, function set, display on, clear, entry mode.
    c.Label("V?LcdIni");
    c.Op("btfsc", "V?LF,0");
    c.Op("return");
    c.Bank(l.E);
    c.Op("bcf", QStringLiteral("%1,%2").arg(l.E).arg(l.EBit));
    c.Bank(l.Rs);
    c.Op("bcf", QStringLiteral("%1,%2").arg(l.Rs).arg(l.RsBit));
    c.Bank(l.ETris);
    c.Op("bcf", QStringLiteral("%1,%2").arg(l.ETris).arg(l.EBit));
    c.Bank(l.RsTris);
    c.Op("bcf", QStringLiteral("%1,%2").arg(l.RsTris).arg(l.RsBit));
    c.Bank(l.DataTris);
    c.Op("movlw", Hex(~mask & 0xFF));
    c.Op("andwf", l.DataTris + ",f");
    for (int i = 0; i + 2 < l.Analog.size(); i += 3) {
        c.Bank(l.Analog[i]);
        c.Op("movlw", l.Analog[i + 1]);
        c.Op("andwf", l.Analog[i] + ",f");
        c.Op("movlw", l.Analog[i + 2]);
        c.Op("iorwf", l.Analog[i] + ",f");
    }
    c.Bank0();
    c.Op("clrf", "V?LF");
    waitUs(20000.0);
    const int three = l.Bits == 8 ? 0x30 : 0x03 << l.DataBit;
    const double waits[3] = {5000.0, 200.0, 200.0};
    for (double w : waits) {
        c.Op("movlw", Hex(three));
        c.Op("call", "V?LcdNb");
        waitUs(std::max(w, double(l.CommandUs)));
    }
    int function = 0x20 | (l.Lines > 1 ? 0x08 : 0);
    if (l.Bits == 8) {
        function |= 0x10;
    } else {
        c.Op("movlw", Hex(0x02 << l.DataBit));
        c.Op("call", "V?LcdNb");
        waitUs(double(l.CommandUs));
    }
    for (int cmd : {function, 0x0C, 0x01, 0x06}) {
        c.Op("movlw", "0xFE");
        c.Op("call", "V?LcdOut");
        c.Op("movlw", Hex(cmd));
        c.Op("call", "V?LcdOut");
    }
    c.Op("bsf", "V?LF,0");
    c.Op("return");
}

} // namespace velc
