// Lowering of SERIN, SERIN2 and DEBUGIN: asynchronous serial received on one
// port pin by polling (start bit, 8 data bits LSB first or 7 and an even parity
// bit, one stop bit). Each pin, polarity, bit time and frame gets a receive
// routine of its own among the runtime's routines: it waits for the line to be
// idle, then for the start bit's edge, checks the start bit in its middle and
// samples every data bit in its middle, each sample exactly one bit time after
// the one before (delay loops counted by the compiler from the oscillator).
#include "cAsmText.h"
#include "cCodeGenApi.h"
#include "cExactDelay.h"
#include "cPortPin.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace velc {

namespace {

// Where the bits come in and how fast.
struct TInLine : TPortPin {
    bool Inverted = false;
    bool Parity = false; // 7 data bits and an even parity bit
    long long Baud = 2400;
    double BitUs = 1e6 / 2400;
};

// The fewest cycles a bit may last: the caller stores a byte (or takes a digit
// of a number) and calls the routine again within the stop bit and the half bit
// before it.
constexpr long long kMinBitCycles = 48;
// A LONG number takes longer over each digit (32-bit steps).
constexpr long long kMinBitCyclesLong = 80;

class TSerialIn {
public:
    explicit TSerialIn(TCodeGen &cg)
        : m_cg(cg), m_pic18(cg.Device().Core == TCore::Core16),
          m_paged(!m_pic18 && cg.Device().PageCount() > 1) {}

    bool Lower(const TStmt &s);

private:
    void Raw(const QString &mn, const QString &args = QString()) {
        m_cg.Emit(args.isEmpty() ? QStringLiteral("\t") + mn
                                 : QStringLiteral("\t%1 %2").arg(mn, args));
    }
    QString Rot(bool left) const {
        return m_pic18 ? (left ? QStringLiteral("rlcf") : QStringLiteral("rrcf"))
                       : (left ? QStringLiteral("rlf") : QStringLiteral("rrf"));
    }
    // A jump to a label of this statement, its page selected first.
    void Jump(const QString &label) {
        if (m_paged)
            m_cg.Emit(QStringLiteral("\tpagesel %1").arg(label));
        Raw(QStringLiteral("goto"), label);
    }
    void JumpIf(const QString &skip, const QString &flag, const QString &label) {
        if (m_paged)
            m_cg.Emit(QStringLiteral("\tpagesel %1").arg(label));
        Raw(skip, flag);
        Raw(QStringLiteral("goto"), label);
    }
    void Local(const QString &label) {
        m_cg.EmitLabel(label);
        m_cg.Bank0();
    }
    bool LineOf(const TStmt &s, TInLine &line);
    bool Routine(const TInLine &line, const TPos &pos);
    // One byte into V?X (and W); the time-out and parity jumps after it.
    void Receive();
    // A call of a routine of this line, then the time-out and parity jumps.
    void CallChecked(const QString &routine);
    bool Number(const TIoItem &it, int base, int digits);
    bool Item(const TIoItem &it);
    bool Const(const TExpr *e, long long &v, const TPos &pos, const QString &what) {
        if (e && m_cg.ConstValue(*e, v))
            return true;
        m_cg.Diag().Report(403, e ? e->Pos : pos, {what});
        return false;
    }

    TCodeGen &m_cg;
    bool m_pic18;
    bool m_paged;
    QString m_stmt; // SERIN / SERIN2 / DEBUGIN, for messages
    QString m_routine;
    long long m_bitCycles = 0;
    long long m_baud = 0;
    QString m_timeout; // the time-out label's assembler name, or ""
    QString m_parity;  // the parity error label's, or ""
};

bool TSerialIn::LineOf(const TStmt &s, TInLine &line) {
    const TDefines &d = m_cg.Defines();
    auto number = [&](const char *name, long long &v, long long lo, long long hi) {
        return DefineNumber(m_cg, 410, s.Pos, name, v, lo, hi);
    };
    if (s.Name == QLatin1String("DEBUGIN")) {
        // Defaults as DEBUG's: PORTB bit 0, inverted; DEBUG_BAUD is shared.
        long long bit = 0, mode = 1;
        const QString reg = d.Has(QStringLiteral("DEBUGIN_REG"))
                                ? d.Text(QStringLiteral("DEBUGIN_REG")).trimmed().toUpper()
                                : QStringLiteral("PORTB");
        if (!number("DEBUGIN_BIT", bit, 0, 7) || !number("DEBUGIN_MODE", mode, 0, 1) ||
            !number("DEBUG_BAUD", line.Baud, 1, 1000000))
            return false;
        line.BitUs = 1e6 / double(line.Baud);
        line.Inverted = mode == 1;
        return ResolvePortPin(m_cg, reg, int(bit), s.Pos, m_stmt, line);
    }
    long long mode = 0;
    if (s.Args.size() < 2 || !s.Args[1] || !m_cg.ConstValue(*s.Args[1], mode)) {
        m_cg.Unsupported(s.Pos,
                         QStringLiteral("%1 with a mode that is not a constant").arg(m_stmt));
        return false;
    }
    if (s.Name == QLatin1String("SERIN2")) {
        // Bits 0..12 the bit time in us less 20, bit 13 even parity, bit 14
        // inverted; bit 15 (open) changes nothing for a receiver.
        if (mode < 0 || mode > 0xFFFF) {
            m_cg.Diag().Report(411, s.Args[1]->Pos,
                               {QStringLiteral("SERIN2 mode %1 is not 0 to 65535").arg(mode)});
            return false;
        }
        line.BitUs = double((mode & 0x1FFF) + 20);
        line.Baud = std::llround(1e6 / line.BitUs);
        line.Parity = (mode & 0x2000) != 0;
        line.Inverted = (mode & 0x4000) != 0;
    } else {
        // modedefs.bas: bits 0-1 the baud, bit 2 inverted, bit 3 open (no
        // difference to a receiver).
        if (mode < 0 || mode > 15) {
            m_cg.Diag().Report(411, s.Args[1]->Pos,
                               {QStringLiteral("SERIN mode %1 is not 0 to 15").arg(mode)});
            return false;
        }
        static const long long bauds[4] = {2400, 1200, 9600, 300};
        line.Baud = bauds[mode & 3];
        line.BitUs = 1e6 / double(line.Baud);
        line.Inverted = (mode & 4) != 0;
    }
    return ResolvePortPin(m_cg, *s.Args[0], m_stmt, line);
}

// The receive routine: V?TO0:1 = the time-out in ms (0: none). Returns C = 1 with
// the byte in V?X and W, or C = 0 when the time-out ran out; V?F bit 5 set on a
// parity error (the caller clears it: a number's digits gather it). Uses
// V?D0..V?D2, V?R12, V?R13.
bool TSerialIn::Routine(const TInLine &line, const TPos &pos) {
    const double osc = m_cg.Settings().OscMHz;
    const long long bit = std::llround(line.BitUs * osc / 4.0);
    if (bit < kMinBitCycles) {
        m_cg.Diag().Report(
            410, pos,
            {QStringLiteral("%1 at %2 baud is too fast to receive at DEFINE OSC %3 (a bit "
                            "must last %4 instruction cycles or more)")
                 .arg(m_stmt)
                 .arg(line.Baud)
                 .arg(osc)
                 .arg(kMinBitCycles)});
        return false;
    }
    m_bitCycles = bit;
    m_baud = line.Baud;
    m_routine = QStringLiteral("V?SI%1%2%3%4_%5")
                    .arg(line.Port.mid(4))
                    .arg(line.Bit)
                    .arg(line.Inverted ? QLatin1Char('N') : QLatin1Char('T'))
                    .arg(line.Parity ? QStringLiteral("E") : QString())
                    .arg(bit);
    if (m_cg.Runtime().HasRoutine(m_routine))
        return true;
    QStringList a;
    auto op = [&](const QString &mn, const QString &args = QString()) {
        a << (args.isEmpty() ? QStringLiteral("\t") + mn : QStringLiteral("\t%1 %2").arg(mn, args));
    };
    const QString pin = QStringLiteral("%1, %2").arg(line.Port).arg(line.Bit);
    // Skips when the line is at its idle level / at the start bit's level.
    const QString skipIdle = line.Inverted ? QStringLiteral("btfsc") : QStringLiteral("btfss");
    const QString skipStart = line.Inverted ? QStringLiteral("btfss") : QStringLiteral("btfsc");
    // A skip over a one-word jump: 2 cycles on every core (PIC18's goto has two).
    const QString jump = m_pic18 ? QStringLiteral("bra") : QStringLiteral("goto");
    // Polling passes of 5 cycles, m * k of them a millisecond.
    const long perMs = std::lround(osc * 250.0);
    const long m = std::max(1L, (perMs + 5 * 256 - 1) / (5 * 256));
    const long k = std::clamp(std::lround(double(perMs) / double(5 * m)), 1L, 256L);
    const QString r = m_routine;
    op(QStringLiteral("movf"), QStringLiteral("V?TO0,w"));
    op(QStringLiteral("movwf"), QStringLiteral("V?R12"));
    op(QStringLiteral("movf"), QStringLiteral("V?TO1,w"));
    op(QStringLiteral("movwf"), QStringLiteral("V?R13"));
    // Two waits of the same shape: A until the line is idle (a stop bit, or a
    // line not yet driven), B until the start bit's edge.
    for (int phase = 0; phase < 2; ++phase) {
        const QString p = r + (phase == 0 ? QStringLiteral("A") : QStringLiteral("B"));
        a << p + QStringLiteral("ms");
        op(QStringLiteral("movlw"), Hex2(int(m)));
        op(QStringLiteral("movwf"), QStringLiteral("V?D1"));
        a << p + QStringLiteral("mid");
        op(QStringLiteral("movlw"), Hex2(int(k % 256)));
        op(QStringLiteral("movwf"), QStringLiteral("V?D0"));
        a << p + QStringLiteral("in");
        op(phase == 0 ? skipStart : skipIdle, pin);
        op(jump, phase == 0 ? r + QStringLiteral("Bin") : r + QStringLiteral("F"));
        op(QStringLiteral("decfsz"), QStringLiteral("V?D0,f"));
        op(jump, p + QStringLiteral("in"));
        op(QStringLiteral("decfsz"), QStringLiteral("V?D1,f"));
        op(jump, p + QStringLiteral("mid"));
        // A millisecond has passed: count it off the time-out (none: wait on).
        op(QStringLiteral("clrwdt"));
        op(QStringLiteral("movf"), QStringLiteral("V?R12,w"));
        op(QStringLiteral("iorwf"), QStringLiteral("V?R13,w"));
        op(QStringLiteral("btfsc"), QStringLiteral("STATUS, Z"));
        op(jump, p + QStringLiteral("ms"));
        op(QStringLiteral("movlw"), QStringLiteral("0x01"));
        op(QStringLiteral("subwf"), QStringLiteral("V?R12,f"));
        op(QStringLiteral("btfss"), QStringLiteral("STATUS, C"));
        op(QStringLiteral("decf"), QStringLiteral("V?R13,f"));
        op(QStringLiteral("movf"), QStringLiteral("V?R12,w"));
        op(QStringLiteral("iorwf"), QStringLiteral("V?R13,w"));
        op(QStringLiteral("btfss"), QStringLiteral("STATUS, Z"));
        op(jump, p + QStringLiteral("ms"));
        op(QStringLiteral("bcf"), QStringLiteral("STATUS, C"));
        op(QStringLiteral("return"));
    }
    // The edge was seen by the test 3 cycles before F, on average 2 cycles after
    // it came: the middle of the start bit is half a bit after the edge.
    a << r + QStringLiteral("F");
    TExactDelay delay(a, m_pic18, r);
    delay.Emit(std::max(0LL, bit / 2 - 5));
    op(skipStart, pin); // still the start bit? Else a glitch: wait on
    op(jump, r + QStringLiteral("Bin"));
    op(QStringLiteral("movlw"), Hex2(8));
    op(QStringLiteral("movwf"), QStringLiteral("V?D2"));
    op(QStringLiteral("nop"));
    op(QStringLiteral("nop"));
    // One bit a pass of exactly `bit` cycles, the sample in the btfsc/btfss.
    a << r + QStringLiteral("L");
    delay.Emit(bit - 7);
    op(QStringLiteral("bcf"), QStringLiteral("STATUS, C"));
    op(line.Inverted ? QStringLiteral("btfss") : QStringLiteral("btfsc"), pin);
    op(QStringLiteral("bsf"), QStringLiteral("STATUS, C"));
    op(Rot(false), QStringLiteral("V?X,f"));
    op(QStringLiteral("decfsz"), QStringLiteral("V?D2,f"));
    op(jump, r + QStringLiteral("L"));
    if (line.Parity) {
        // The eighth bit is the parity: an odd count of ones in all eight is an
        // error. The nibbles' xor, then the xor of its four bits in bit 0.
        op(QStringLiteral("swapf"), QStringLiteral("V?X,w"));
        op(QStringLiteral("xorwf"), QStringLiteral("V?X,w"));
        op(QStringLiteral("movwf"), QStringLiteral("V?R12"));
        op(Rot(false), QStringLiteral("V?R12,w"));
        op(QStringLiteral("xorwf"), QStringLiteral("V?R12,f"));
        op(QStringLiteral("btfsc"), QStringLiteral("V?R12, 2"));
        op(QStringLiteral("incf"), QStringLiteral("V?R12,f"));
        op(QStringLiteral("btfsc"), QStringLiteral("V?R12, 0"));
        op(QStringLiteral("bsf"), QStringLiteral("V?F, 5"));
        op(QStringLiteral("bcf"), QStringLiteral("V?X, 7"));
    }
    op(QStringLiteral("movf"), QStringLiteral("V?X,w"));
    op(QStringLiteral("bsf"), QStringLiteral("STATUS, C"));
    op(QStringLiteral("return"));
    m_cg.Runtime().AddRoutine(m_routine, a);
    return true;
}

void TSerialIn::Receive() {
    m_cg.Bank0();
    if (!m_parity.isEmpty())
        Raw(QStringLiteral("bcf"), QStringLiteral("V?F, 5"));
    CallChecked(m_routine);
}

void TSerialIn::CallChecked(const QString &routine) {
    m_cg.Bank0();
    m_cg.Call(routine);
    if (m_paged)
        m_cg.Emit(QStringLiteral("\tpagesel $"));
    m_cg.Bank0();
    if (!m_timeout.isEmpty()) {
        const QString ok = m_cg.NewLabel();
        JumpIf(QStringLiteral("btfsc"), m_cg.CarryBit(), ok);
        m_cg.Goto(m_timeout);
        Local(ok);
    }
    if (!m_parity.isEmpty()) {
        const QString ok = m_cg.NewLabel();
        JumpIf(QStringLiteral("btfss"), QStringLiteral("V?F, 5"), ok);
        m_cg.Goto(m_parity);
        Local(ok);
    }
}

// DEC/HEX/BIN, SERIN's # and the signed and prefixed forms: the runtime's number
// reader of this line (the one HSERIN's is made from), so every statement reads a
// number the same way. The I prefix's '$' or '%' is a character before the digits
// like any other: skipped when it comes, not required.
bool TSerialIn::Number(const TIoItem &it, int base, int digits) {
    const int w = m_cg.ValueWidth();
    if (w == 4 && m_bitCycles < kMinBitCyclesLong) {
        m_cg.Diag().Report(
            412, it.Pos,
            {QStringLiteral("%1 reads a LONG number at %2 baud, too fast at DEFINE OSC %3 (a bit "
                            "must last %4 instruction cycles or more)")
                 .arg(m_stmt)
                 .arg(m_baud)
                 .arg(m_cg.Settings().OscMHz)
                 .arg(kMinBitCyclesLong)});
        return false;
    }
    m_cg.Runtime().InLineNumbers(m_routine);
    m_cg.LoadLiteral(QStringLiteral("V?N"), 1, digits);
    m_cg.LoadLiteral(QStringLiteral("V?F"), 1, it.Signed ? 1 : 0); // also clears the parity flag
    CallChecked(m_routine + (base == 10   ? QStringLiteral("D")
                             : base == 16 ? QStringLiteral("H")
                                          : QStringLiteral("B")));
    return m_cg.Store(*it.Expr, QStringLiteral("V?R0"), w);
}

bool TSerialIn::Item(const TIoItem &it) {
    switch (it.Kind) {
    case TItemKind::Value:
        Receive();
        Raw(QStringLiteral("movf"), QStringLiteral("V?X,w"));
        return m_cg.StoreW(*it.Expr);
    case TItemKind::Dec:
    case TItemKind::Hex:
    case TItemKind::Bin:
        if (!InputDigitsFit(m_cg, it, m_stmt))
            return false;
        return Number(it,
                      it.Kind == TItemKind::Dec   ? 10
                      : it.Kind == TItemKind::Hex ? 16
                                                  : 2,
                      it.Digits);
    case TItemKind::Skip: {
        long long n = 0;
        if (!Const(it.Count.get(), n, it.Pos, QStringLiteral("The SKIP count")))
            return false;
        if (n < 0 || n > 255) {
            m_cg.Diag().Report(411, it.Pos, {QStringLiteral("SKIP %1 is not 0 to 255").arg(n)});
            return false;
        }
        if (n == 0)
            return true;
        const QString loop = m_cg.NewLabel();
        const QString count = m_cg.TakeTemp();
        m_cg.Bank0();
        Raw(QStringLiteral("movlw"), Hex2(int(n)));
        Raw(QStringLiteral("movwf"), count);
        Local(loop);
        Receive();
        JumpIf(QStringLiteral("decfsz"), count + QStringLiteral(",f"), loop);
        m_cg.ReleaseTemp();
        return true;
    }
    case TItemKind::Str: {
        // STR arr\n{\end}: n bytes, or fewer when the end character comes (it is
        // not stored).
        const TPlace place = m_cg.PlaceOf(*it.Expr);
        if (place.Kind != TPlace::TKind::Byte || place.Count < 1) {
            m_cg.Diag().Report(404, it.Pos, {QStringLiteral("STR")});
            return false;
        }
        long long n = place.Count, end = -1;
        if (it.End && !Const(it.End.get(), end, it.Pos, QStringLiteral("The STR end character")))
            return false;
        if (it.Count && !m_cg.ConstValue(*it.Count, n))
            return LowerStrLoop(m_cg, it, place, true, end, [this] { Receive(); });
        if (n < 0 || n > place.Count) {
            m_cg.Diag().Report(405, it.Pos, {QString::number(n), QString::number(place.Count)});
            return false;
        }
        const QString done = m_cg.NewLabel();
        for (long long i = 0; i < n; ++i) {
            Receive();
            if (end >= 0) {
                Raw(QStringLiteral("movf"), QStringLiteral("V?X,w"));
                Raw(QStringLiteral("xorlw"), Hex2(int(end & 0xFF)));
                JumpIf(QStringLiteral("btfsc"), m_cg.ZeroBit(), done);
            }
            const int addr = place.Address + int(i) * place.Size;
            m_cg.Bank0();
            Raw(QStringLiteral("movf"), QStringLiteral("V?X,w"));
            m_cg.SelectBank(addr);
            m_cg.Op(QStringLiteral("movwf"),
                    QStringLiteral("%1 + %2").arg(place.Asm).arg(i * place.Size), addr);
            if (place.Size > 1) {
                m_cg.Op(QStringLiteral("clrf"),
                        QStringLiteral("%1 + %2").arg(place.Asm).arg(i * place.Size + 1), addr + 1);
            }
            m_cg.Bank0();
        }
        Local(done);
        return true;
    }
    case TItemKind::Wait:
        LowerWaitText(m_cg, it.Text.toLatin1(), [this] { Receive(); });
        return true;
    case TItemKind::WaitStr:
        // Each step must end within the stop bit and the half bit before it (less
        // a fifth of a bit for a sender a little fast).
        return LowerWaitStr(m_cg, it, QStringLiteral("%1 at %2 baud").arg(m_stmt).arg(m_baud),
                            1.3 * double(m_bitCycles), [this] { Receive(); });
    default:
        m_cg.Unsupported(it.Pos, QStringLiteral("This %1 item").arg(m_stmt));
        return false;
    }
}

bool TSerialIn::Lower(const TStmt &s) {
    m_stmt = s.Name;
    TInLine line;
    if (!LineOf(s, line) || !Routine(line, s.Pos))
        return false;
    const TExpr *timeout = s.Args.size() > 2 ? s.Args[2].get() : nullptr;
    QString timeoutLabel = s.Labels.isEmpty() ? QString() : s.Labels[0];
    size_t first = 0;
    if (s.OneLine && s.Items.size() >= 2 && s.Items[0].Kind == TItemKind::Value &&
        s.Items[1].Kind == TItemKind::Value && s.Items[1].Expr->Kind == TExprKind::Name &&
        m_cg.PlaceOf(*s.Items[1].Expr).Kind == TPlace::TKind::None) {
        // SERIN pin, mode, timeout, label, items: the second is no variable.
        timeout = s.Items[0].Expr.get();
        timeoutLabel = s.Items[1].Expr->Text;
        first = 2;
    }
    if (timeout) {
        m_timeout = m_cg.LabelName(timeoutLabel, s.Pos);
        if (m_timeout.isEmpty())
            return false;
        if (!m_cg.EvalTo(*timeout, QStringLiteral("V?TO0"), 2))
            return false;
    } else {
        m_cg.LoadLiteral(QStringLiteral("V?TO0"), 2, 0);
    }
    if (!s.ParityLabel.isEmpty()) {
        if (!line.Parity) {
            m_cg.Diag().Report(411, s.Pos,
                               {QStringLiteral("%1 has a parity error label but its mode has "
                                               "no parity (bit 13, 8192)")
                                    .arg(m_stmt)});
            return false;
        }
        m_parity = m_cg.LabelName(s.ParityLabel, s.Pos);
        if (m_parity.isEmpty())
            return false;
    }
    // The pin an input.
    m_cg.SelectBank(line.TrisAddr);
    m_cg.BitOp(QStringLiteral("bsf"), line.Tris, line.TrisAddr, line.Bit);
    m_cg.Bank0();
    if (!s.List.empty()) {
        QByteArray qualifiers;
        for (const TExprPtr &q : s.List) {
            long long v = 0;
            if (q->Kind == TExprKind::String) {
                qualifiers += q->Text.toLatin1();
            } else if (m_cg.ConstValue(*q, v)) {
                qualifiers += char(v & 0xFF);
            } else {
                m_cg.Unsupported(q->Pos,
                                 QStringLiteral("SERIN with a qualifier that is not a constant"));
                return false;
            }
        }
        LowerWaitText(m_cg, qualifiers, [this] { Receive(); });
    }
    for (size_t i = first; i < s.Items.size(); ++i)
        if (!Item(s.Items[i]))
            return false;
    return true;
}

} // namespace

bool LowerSerialInStatement(TCodeGen &cg, const TStmt &s) {
    TSerialIn in(cg);
    return in.Lower(s);
}

} // namespace velc
