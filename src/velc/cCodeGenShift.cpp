// Lowering of SHIFTOUT and SHIFTIN: a synchronous shift on a data pin and a clock pin. Each
// pair of pins, bit order, clock idle level and clock pace gets a send routine of
// its own among the runtime's routines; the clock's high and low times are made to
// the cycle by straight-line delay loops computed here from the oscillator.
#include "cAsmText.h"
#include "cCodeGenApi.h"
#include "cExactDelay.h"
#include "cPortPin.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace velc {

namespace {

using TPin = TPortPin;

class TShift {
public:
    explicit TShift(TCodeGen &cg) : m_cg(cg), m_core(cg.Device().Core) {}

    bool Lower(const TStmt &s);

private:
    bool Pic18() const { return m_core == TCore::Core16; }
    void Raw(const QString &mn, const QString &args) {
        m_cg.Emit(QStringLiteral("\t%1 %2").arg(mn, args));
    }
    bool PinOf(const TExpr &e, TPin &pin);
    void Routine(const TPin &data, const TPin &clock, bool msbFirst, bool idleHigh,
                 long long halfCycles);

    TCodeGen &m_cg;
    TCore m_core;
    QString m_routine;
};

bool TShift::PinOf(const TExpr &e, TPin &pin) {
    return ResolvePortPin(m_cg, e, QStringLiteral("SHIFTOUT"), pin);
}

// The routine: V?R0:V?R1 = the value, W = the number of bits (1..16). For each bit
// the data pin is set while the clock is at its idle level, then the clock leaves
// idle (the receiver's edge) and comes back; each of the two halves lasts at least
// halfCycles.
void TShift::Routine(const TPin &data, const TPin &clock, bool msbFirst, bool idleHigh,
                     long long halfCycles) {
    const bool pic18 = Pic18();
    const bool enhanced = m_core == TCore::Core14E;
    const int e = enhanced ? 1 : 0;
    // The loop's own cycles in each half (movlb around the pin writes on enhanced
    // parts, whose LATx are banked).
    const long long ownHigh = 1 + 2 * e;
    const long long ownLow = 10 + 4 * e;
    const long long delayHigh = std::max(0LL, halfCycles - ownHigh);
    const long long delayLow = std::max(0LL, halfCycles - ownLow);
    m_routine = QStringLiteral("V?SH%1%2%3%4%5%6_%7_%8")
                    .arg(data.Port.mid(4))
                    .arg(data.Bit)
                    .arg(clock.Port.mid(4))
                    .arg(clock.Bit)
                    .arg(msbFirst ? QLatin1Char('M') : QLatin1Char('L'))
                    .arg(idleHigh ? QLatin1Char('H') : QLatin1Char('L'))
                    .arg(delayHigh)
                    .arg(delayLow);
    if (m_cg.Runtime().HasRoutine(m_routine))
        return;
    QStringList a;
    auto op = [&](const QString &mn, const QString &args) {
        a << QStringLiteral("\t%1 %2").arg(mn, args);
    };
    const QString jump = pic18 ? QStringLiteral("bra") : QStringLiteral("goto");
    const QString rotl = pic18 ? QStringLiteral("rlcf") : QStringLiteral("rlf");
    const QString rotr = pic18 ? QStringLiteral("rrcf") : QStringLiteral("rrf");
    auto bank = [&](const TPin &p) {
        if (enhanced)
            op(QStringLiteral("movlb"), Hex2(p.OutAddr >> 7));
    };
    auto bank0 = [&] {
        if (enhanced)
            op(QStringLiteral("movlb"), QStringLiteral("0x00"));
    };
    auto pinOp = [&](const QString &mn, const TPin &p) {
        op(mn, QStringLiteral("%1, %2").arg(p.Out).arg(p.Bit));
    };
    const QString loop = m_routine + QStringLiteral("L");
    op(QStringLiteral("movwf"), QStringLiteral("V?D2"));
    if (msbFirst) {
        // The first bit to go out up to bit 15: 16 - n shifts left.
        const QString pre = m_routine + QStringLiteral("P");
        op(QStringLiteral("sublw"), Hex2(16));
        op(QStringLiteral("btfsc"), QStringLiteral("STATUS, Z"));
        op(jump, loop);
        op(QStringLiteral("movwf"), QStringLiteral("V?X"));
        a << pre;
        op(rotl, QStringLiteral("V?R0,f"));
        op(rotl, QStringLiteral("V?R1,f"));
        op(QStringLiteral("decfsz"), QStringLiteral("V?X,f"));
        op(jump, pre);
    }
    a << loop;
    // The next bit into C.
    if (msbFirst) {
        op(rotl, QStringLiteral("V?R0,f"));
        op(rotl, QStringLiteral("V?R1,f"));
    } else {
        op(rotr, QStringLiteral("V?R1,f"));
        op(rotr, QStringLiteral("V?R0,f"));
    }
    // One write of the data pin either way (4 cycles).
    bank(data);
    op(QStringLiteral("btfss"), QStringLiteral("STATUS, C"));
    pinOp(QStringLiteral("bcf"), data);
    op(QStringLiteral("btfsc"), QStringLiteral("STATUS, C"));
    pinOp(QStringLiteral("bsf"), data);
    bank0();
    TExactDelay delay(a, pic18, m_routine);
    delay.Emit(delayLow);
    bank(clock);
    pinOp(idleHigh ? QStringLiteral("bcf") : QStringLiteral("bsf"), clock);
    bank0();
    delay.Emit(delayHigh);
    bank(clock);
    pinOp(idleHigh ? QStringLiteral("bsf") : QStringLiteral("bcf"), clock);
    bank0();
    op(QStringLiteral("decfsz"), QStringLiteral("V?D2,f"));
    op(jump, loop);
    op(QStringLiteral("return"), QString());
    m_cg.Runtime().AddRoutine(m_routine, a);
}

bool TShift::Lower(const TStmt &s) {
    TPin data, clock;
    if (s.Args.size() < 3 || !PinOf(*s.Args[0], data) || !PinOf(*s.Args[1], clock))
        return false;
    if (data.Out == clock.Out && data.Bit == clock.Bit) {
        m_cg.Diag().Report(400, s.Args[1]->Pos,
                           {QStringLiteral("SHIFTOUT's data and clock are the same pin")});
        return false;
    }
    // Modes: 0 LSB first, 1 MSB first with the clock idle low; 4 and 5 the same
    // with the clock idle high.
    long long mode = 0;
    if (!m_cg.ConstValue(*s.Args[2], mode) || (mode != 0 && mode != 1 && mode != 4 && mode != 5)) {
        m_cg.Unsupported(s.Args[2]->Pos,
                         QStringLiteral("SHIFTOUT with a mode other than 0, 1, 4 or 5"));
        return false;
    }
    long long pauseUs = 0;
    bool bad = false;
    if ((m_cg.Defines().Number(QStringLiteral("SHIFT_PAUSEUS"), pauseUs, &bad) || bad) &&
        (bad || pauseUs < 0 || pauseUs > 65535)) {
        m_cg.Diag().Report(
            400, s.Pos, {QStringLiteral("DEFINE SHIFT_PAUSEUS must be a number from 0 to 65535")});
        return false;
    }
    // Each clock half lasts 1 us (the loop's own pace on fast parts) plus the DEFINE's.
    const double cyclesPerUs = m_cg.Settings().OscMHz / 4.0;
    const long long half = std::llround(std::ceil(double(1 + pauseUs) * cyclesPerUs - 1e-9));
    Routine(data, clock, (mode & 1) != 0, (mode & 4) != 0, half);

    // The clock at its idle level, then both pins outputs.
    m_cg.SelectBank(clock.OutAddr);
    m_cg.BitOp((mode & 4) ? QStringLiteral("bsf") : QStringLiteral("bcf"), clock.Out, clock.OutAddr,
               clock.Bit);
    m_cg.SelectBank(clock.TrisAddr);
    m_cg.BitOp(QStringLiteral("bcf"), clock.Tris, clock.TrisAddr, clock.Bit);
    m_cg.SelectBank(data.TrisAddr);
    m_cg.BitOp(QStringLiteral("bcf"), data.Tris, data.TrisAddr, data.Bit);
    m_cg.Bank0();
    for (const TIoItem &it : s.Items) {
        long long bits = 8;
        if (it.Count && !m_cg.ConstValue(*it.Count, bits)) {
            m_cg.Unsupported(it.Count->Pos,
                             QStringLiteral("SHIFTOUT with a bit count that is not a constant"));
            return false;
        }
        if (bits < 1 || bits > 16) {
            m_cg.Diag().Report(400, it.Count ? it.Count->Pos : it.Pos,
                               {QStringLiteral("SHIFTOUT bit count %1 is not 1 to 16").arg(bits)});
            return false;
        }
        if (!it.Expr || !m_cg.EvalTo(*it.Expr, QStringLiteral("V?R0"), 2))
            return false;
        m_cg.Bank0();
        Raw(QStringLiteral("movlw"), Hex2(bits));
        m_cg.Call(m_routine);
        // After the call PCLATH points at the first page.
        if (!Pic18() && m_cg.Device().PageCount() > 1)
            m_cg.Emit(QStringLiteral("\tpagesel $"));
        m_cg.Bank0();
    }
    return true;
}

// SHIFTIN: the receiving side, one routine per pin pair, bit order, sample
// point (before or after the clock pulse), clock idle level and pace.
class TShiftIn {
public:
    explicit TShiftIn(TCodeGen &cg) : m_cg(cg), m_core(cg.Device().Core) {}

    bool Lower(const TStmt &s);

private:
    bool Pic18() const { return m_core == TCore::Core16; }
    void Raw(const QString &mn, const QString &args) {
        m_cg.Emit(QStringLiteral("\t%1 %2").arg(mn, args));
    }
    void Routine(const TPin &data, const TPin &clock, bool msbFirst, bool post, bool idleHigh,
                 long long halfCycles);

    TCodeGen &m_cg;
    TCore m_core;
    QString m_routine;
};

// The routine: W = the number of bits (1..16); V?R0:V?R1 = the bits received,
// the first one highest (MSB first) or lowest (LSB first), the others clear.
// Each bit: PRE modes sample the data pin, then pulse the clock; POST modes pulse
// the clock, then sample. Both clock halves last at least halfCycles.
void TShiftIn::Routine(const TPin &data, const TPin &clock, bool msbFirst, bool post, bool idleHigh,
                       long long halfCycles) {
    const bool pic18 = Pic18();
    const int e = m_core == TCore::Core14E ? 1 : 0;
    // The loop's own cycles from one clock write to the next (movlb around the
    // clock writes on enhanced parts, whose LATx are banked).
    const long long ownHigh = 1 + 2 * e;
    const long long ownLow = 9 + 2 * e;
    const long long delayHigh = std::max(0LL, halfCycles - ownHigh);
    const long long delayLow = std::max(0LL, halfCycles - ownLow);
    m_routine = QStringLiteral("V?SHI%1%2%3%4%5%6%7_%8_%9")
                    .arg(data.Port.mid(4))
                    .arg(data.Bit)
                    .arg(clock.Port.mid(4))
                    .arg(clock.Bit)
                    .arg(msbFirst ? QLatin1Char('M') : QLatin1Char('L'))
                    .arg(post ? QLatin1Char('A') : QLatin1Char('B'))
                    .arg(idleHigh ? QLatin1Char('H') : QLatin1Char('L'))
                    .arg(delayHigh)
                    .arg(delayLow);
    if (m_cg.Runtime().HasRoutine(m_routine))
        return;
    QStringList a;
    auto op = [&](const QString &mn, const QString &args) {
        a << QStringLiteral("\t%1 %2").arg(mn, args);
    };
    const QString jump = pic18 ? QStringLiteral("bra") : QStringLiteral("goto");
    const QString rotl = pic18 ? QStringLiteral("rlcf") : QStringLiteral("rlf");
    const QString rotr = pic18 ? QStringLiteral("rrcf") : QStringLiteral("rrf");
    auto clockTo = [&](bool active) {
        if (e)
            op(QStringLiteral("movlb"), Hex2(clock.OutAddr >> 7));
        op(active != idleHigh ? QStringLiteral("bsf") : QStringLiteral("bcf"),
           QStringLiteral("%1, %2").arg(clock.Out).arg(clock.Bit));
        if (e)
            op(QStringLiteral("movlb"), QStringLiteral("0x00"));
    };
    // 5 cycles: the data pin into C, C into the value.
    auto sample = [&] {
        op(QStringLiteral("bcf"), QStringLiteral("STATUS, C"));
        op(QStringLiteral("btfsc"), QStringLiteral("%1, %2").arg(data.Port).arg(data.Bit));
        op(QStringLiteral("bsf"), QStringLiteral("STATUS, C"));
        if (msbFirst) {
            op(rotl, QStringLiteral("V?R0,f"));
            op(rotl, QStringLiteral("V?R1,f"));
        } else {
            op(rotr, QStringLiteral("V?R1,f"));
            op(rotr, QStringLiteral("V?R0,f"));
        }
    };
    const QString loop = m_routine + QStringLiteral("L");
    op(QStringLiteral("movwf"), QStringLiteral("V?D2"));
    // LSB first fills from bit 15 down: 16 - n shifts right after the loop.
    op(QStringLiteral("sublw"), Hex2(16));
    op(QStringLiteral("movwf"), QStringLiteral("V?X"));
    op(QStringLiteral("clrf"), QStringLiteral("V?R0"));
    op(QStringLiteral("clrf"), QStringLiteral("V?R1"));
    a << loop;
    TExactDelay delay(a, pic18, m_routine);
    if (!post)
        sample();
    clockTo(true);
    delay.Emit(delayHigh);
    clockTo(false);
    if (post)
        sample();
    delay.Emit(delayLow);
    op(QStringLiteral("decfsz"), QStringLiteral("V?D2,f"));
    op(jump, loop);
    if (!msbFirst) {
        const QString done = m_routine + QStringLiteral("E");
        const QString align = m_routine + QStringLiteral("R");
        op(QStringLiteral("movf"), QStringLiteral("V?X,f"));
        op(QStringLiteral("btfsc"), QStringLiteral("STATUS, Z"));
        op(jump, done);
        a << align;
        op(QStringLiteral("bcf"), QStringLiteral("STATUS, C"));
        op(rotr, QStringLiteral("V?R1,f"));
        op(rotr, QStringLiteral("V?R0,f"));
        op(QStringLiteral("decfsz"), QStringLiteral("V?X,f"));
        op(jump, align);
        a << done;
    }
    op(QStringLiteral("return"), QString());
    m_cg.Runtime().AddRoutine(m_routine, a);
}

bool TShiftIn::Lower(const TStmt &s) {
    TPin data, clock;
    if (s.Args.size() < 3 || !ResolvePortPin(m_cg, *s.Args[0], QStringLiteral("SHIFTIN"), data) ||
        !ResolvePortPin(m_cg, *s.Args[1], QStringLiteral("SHIFTIN"), clock))
        return false;
    if (data.Out == clock.Out && data.Bit == clock.Bit) {
        m_cg.Diag().Report(411, s.Args[1]->Pos,
                           {QStringLiteral("SHIFTIN's data and clock are the same pin")});
        return false;
    }
    // Modes (modedefs.bas): 0 MSBPRE, 1 LSBPRE, 2 MSBPOST, 3 LSBPOST with the
    // clock idle low; 4..7 the same with the clock idle high.
    long long mode = 0;
    if (!m_cg.ConstValue(*s.Args[2], mode)) {
        m_cg.Unsupported(s.Args[2]->Pos,
                         QStringLiteral("SHIFTIN with a mode that is not a constant"));
        return false;
    }
    if (mode < 0 || mode > 7) {
        m_cg.Diag().Report(411, s.Args[2]->Pos,
                           {QStringLiteral("SHIFTIN mode %1 is not 0 to 7").arg(mode)});
        return false;
    }
    long long pauseUs = 0;
    bool bad = false;
    if ((m_cg.Defines().Number(QStringLiteral("SHIFT_PAUSEUS"), pauseUs, &bad) || bad) &&
        (bad || pauseUs < 0 || pauseUs > 65535)) {
        m_cg.Diag().Report(
            410, s.Pos, {QStringLiteral("DEFINE SHIFT_PAUSEUS must be a number from 0 to 65535")});
        return false;
    }
    const double cyclesPerUs = m_cg.Settings().OscMHz / 4.0;
    const long long half = std::llround(std::ceil(double(1 + pauseUs) * cyclesPerUs - 1e-9));
    const bool msbFirst = (mode & 1) == 0, post = (mode & 2) != 0, idleHigh = (mode & 4) != 0;
    Routine(data, clock, msbFirst, post, idleHigh, half);

    // The clock at its idle level and an output, the data pin an input.
    m_cg.SelectBank(clock.OutAddr);
    m_cg.BitOp(idleHigh ? QStringLiteral("bsf") : QStringLiteral("bcf"), clock.Out, clock.OutAddr,
               clock.Bit);
    m_cg.SelectBank(clock.TrisAddr);
    m_cg.BitOp(QStringLiteral("bcf"), clock.Tris, clock.TrisAddr, clock.Bit);
    m_cg.SelectBank(data.TrisAddr);
    m_cg.BitOp(QStringLiteral("bsf"), data.Tris, data.TrisAddr, data.Bit);
    m_cg.Bank0();
    for (const TIoItem &it : s.Items) {
        long long bits = 8;
        if (it.Count && !m_cg.ConstValue(*it.Count, bits)) {
            m_cg.Unsupported(it.Count->Pos,
                             QStringLiteral("SHIFTIN with a bit count that is not a constant"));
            return false;
        }
        if (bits < 1 || bits > 16) {
            m_cg.Diag().Report(411, it.Count ? it.Count->Pos : it.Pos,
                               {QStringLiteral("SHIFTIN bit count %1 is not 1 to 16").arg(bits)});
            return false;
        }
        m_cg.Bank0();
        Raw(QStringLiteral("movlw"), Hex2(bits));
        m_cg.Call(m_routine);
        if (!Pic18() && m_cg.Device().PageCount() > 1)
            m_cg.Emit(QStringLiteral("\tpagesel $"));
        m_cg.Bank0();
        if (!it.Expr || !m_cg.Store(*it.Expr, QStringLiteral("V?R0"), 2))
            return false;
    }
    return true;
}

} // namespace

bool LowerShiftStatement(TCodeGen &cg, const TStmt &s) {
    TShift shift(cg);
    return shift.Lower(s);
}

bool LowerShiftInStatement(TCodeGen &cg, const TStmt &s) {
    TShiftIn shift(cg);
    return shift.Lower(s);
}

} // namespace velc
