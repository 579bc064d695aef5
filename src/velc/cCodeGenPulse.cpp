// Lowering of the pulse and tone statements: PULSOUT, SOUND, FREQOUT and PWM drive a
// pin from timed loops of our own (one routine per pin among the runtime's
// routines, every path through a loop counted to the cycle), HPWM sets up a CCP
// module and Timer2.
//
// Every timed loop reaches the pin by one instruction at a fixed place in the loop,
// so that the distance between two edges is a whole number of loop passes. The
// loops clear the watchdog (a clrwdt where a nop would stand), as PAUSE does, so
// that long tones and waits do not reset a part whose watchdog runs. The pin
// is written through PORTx on 14-bit parts (read-modify-write, as HIGH/LOW there),
// LATx on PIC18 parts and, on enhanced 14-bit parts, through INDF0 pointed at LATx
// so that the loops never switch banks.
#include "cAsmText.h"
#include "cCodeGenApi.h"
#include "cExactDelay.h"
#include "cPortPin.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>
#include <vector>

namespace velc {

namespace {

// The unit of PULSOUT, PULSIN and RCTIME is 10 instruction cycles (10 us at 4 MHz,
// 2 us at 20 MHz): each routine's loop below is counted to take that long a pass.
// SOUND's tick: 40 us at every oscillator; a tone's half period is a whole number
// of ticks, its duration 300 ticks (12 ms) a unit.
constexpr double SoundTickUs = 40;
constexpr int SoundTicksPerUnit = 300;
// The cycles of SOUND's loop without its padding.
constexpr int SoundLoopCycles = 29;
// FREQOUT's loop without its padding (cycles of a half period).
constexpr int FreqLoopCycles = 16;
// FREQOUT with two tones: passes of 40 us (OSC x 10 cycles), 25 a millisecond; each
// pass writes the pin twice, first with the first tone's square wave, then with the
// second's. Its halves need 17 and 18 cycles of their own.
constexpr double TwoTonePassUs = 40;
constexpr int TwoTonePassesPerMs = 25;
constexpr int TwoToneMinPass = 36;
// DTMFOUT's tone and silence without onms and offms.
constexpr int DtmfOnMs = 200;
constexpr int DtmfOffMs = 50;
// Software PWM: 256 steps of 20 cycles a cycle.
constexpr int PwmStepCycles = 20;
// POT drives its capacitor high this long before it lets go (us): 0.1 uF through a
// pin's output (tens of Ohm) settles within a few tens of microseconds.
constexpr double PotChargeUs = 1000;

class TPulse {
public:
    explicit TPulse(TCodeGen &cg) : m_cg(cg), m_core(cg.Device().Core) {}

    bool Lower(const TStmt &s);

private:
    bool Pic18() const { return m_core == TCore::Core16; }
    bool Enhanced() const { return m_core == TCore::Core14E; }
    double Osc() const { return m_cg.Settings().OscMHz; }
    void Raw(const QString &mn, const QString &args = QString()) {
        m_cg.Emit(args.isEmpty() ? QStringLiteral("\t") + mn
                                 : QStringLiteral("\t%1 %2").arg(mn, args));
    }
    bool Error(const TPos &pos, const QString &text) {
        m_cg.Diag().Report(430, pos, {text});
        return false;
    }
    bool Arity(const TStmt &s, size_t min, size_t max);
    bool PinOf(const TStmt &s, const TExpr &e, TPortPin &pin) {
        return ResolvePortPin(m_cg, e, s.Name, pin);
    }
    void MakeOutput(const TPortPin &pin);
    void MakeInput(const TPortPin &pin);
    void CallRoutine(const QString &name);
    // The register the loops write the pin through, with the lines that point
    // FSR0 at it on enhanced parts.
    QString OutReg(const TPortPin &pin) const {
        return Enhanced() ? QStringLiteral("INDF0") : pin.Out;
    }
    void PointAtOut(QStringList &a, const TPortPin &pin) const;
    QString Jump() const { return Pic18() ? QStringLiteral("bra") : QStringLiteral("goto"); }
    QString Rrf() const { return Pic18() ? QStringLiteral("rrcf") : QStringLiteral("rrf"); }
    static QString Mask(const TPortPin &pin) { return Hex2(1 << pin.Bit); }

    bool PulsOut(const TStmt &s);
    bool Sound(const TStmt &s);
    bool FreqOut(const TStmt &s);
    bool Pwm(const TStmt &s);
    bool Hpwm(const TStmt &s);

    bool PulsIn(const TStmt &s, bool rctime);
    bool Count(const TStmt &s);
    bool Button(const TStmt &s);
    bool AdcIn(const TStmt &s);
    // Stores V?R0:V?R1 into the target; a BYTE target gets 0 when the count does
    // not fit (the overflow rule of PULSIN and RCTIME).
    bool StoreCount(const TExpr &target, bool zeroOnOverflow);
    bool ConstArg(const TExpr &e, const QString &what, long long &v);

    QString PulsOutRoutine(const TPortPin &pin);
    QString PulsInRoutine(const TPortPin &pin, bool state);
    QString CountRoutine(const TPortPin &pin);
    QString SoundRoutine(const TPortPin &pin, long long tick);
    QString FreqRoutine(const TPortPin &pin, long long half);
    QString TwoToneRoutine(const TPortPin &pin, long long pass);
    QString PhaseIncRoutine(long long m, long long highest);
    bool FreqOut2(const TStmt &s, const TPortPin &pin);
    // The two-tone loop's pass in cycles, 0 (with error 431 for `what`) when the
    // oscillator is too slow for it.
    long long TwoTonePass(const TStmt &s, const QString &what);
    // V?R8..V?R10 = ontime x 25 passes (a constant or the product of a variable).
    bool TwoTonePasses(const TExpr &ontime);
    bool DtmfOut(const TStmt &s);
    QString DtmfKeyRoutine(const std::function<long long(int)> &inc);
    QString PwmRoutine(const TPortPin &pin);

    bool Pot(const TStmt &s);
    QString PotChargeRoutine();
    QString PotRoutine(const TPortPin &pin);

    TCodeGen &m_cg;
    TCore m_core;
};

void Op(QStringList &a, const QString &mn, const QString &args = QString()) {
    a << (args.isEmpty() ? QStringLiteral("\t") + mn : QStringLiteral("\t%1 %2").arg(mn, args));
}

bool TPulse::Arity(const TStmt &s, size_t min, size_t max) {
    if (s.Args.size() >= min && s.Args.size() <= max)
        return true;
    for (const auto &a : s.Args)
        if (!a)
            return false; // the parser has reported it
    return Error(s.Pos, QStringLiteral("%1 takes %2 operands").arg(s.Name).arg(min));
}

void TPulse::MakeOutput(const TPortPin &pin) {
    m_cg.SelectBank(pin.TrisAddr);
    m_cg.BitOp(QStringLiteral("bcf"), pin.Tris, pin.TrisAddr, pin.Bit);
    m_cg.Bank0();
}

void TPulse::MakeInput(const TPortPin &pin) {
    m_cg.SelectBank(pin.TrisAddr);
    m_cg.BitOp(QStringLiteral("bsf"), pin.Tris, pin.TrisAddr, pin.Bit);
    m_cg.Bank0();
}

void TPulse::CallRoutine(const QString &name) {
    m_cg.Bank0();
    m_cg.Call(name);
    // After the call PCLATH points at the first page.
    if (!Pic18() && m_cg.Device().PageCount() > 1)
        m_cg.Emit(QStringLiteral("\tpagesel $"));
    m_cg.Bank0();
}

void TPulse::PointAtOut(QStringList &a, const TPortPin &pin) const {
    if (!Enhanced())
        return;
    Op(a, QStringLiteral("movlw"), Hex2(pin.OutAddr));
    Op(a, QStringLiteral("movwf"), QStringLiteral("FSR0L"));
    Op(a, QStringLiteral("movlw"), Hex2(pin.OutAddr >> 8));
    Op(a, QStringLiteral("movwf"), QStringLiteral("FSR0H"));
}

// ---------------------------------------------------------------- PULSOUT

// V?R0:V?R1 = the period in units (0: no pulse). The pin is toggled, and toggled
// back exactly 10 x period cycles later: period - 1 passes of a 10-cycle loop
// (its last pass 9) and the straight code around it make up the rest.
QString TPulse::PulsOutRoutine(const TPortPin &pin) {
    const QString name = QStringLiteral("V?PO%1%2").arg(pin.Port.mid(4)).arg(pin.Bit);
    if (m_cg.Runtime().HasRoutine(name))
        return name;
    QStringList a;
    const QString out = OutReg(pin);
    auto op = [&](const char *mn, const QString &args = QString()) {
        Op(a, QString::fromLatin1(mn), args);
    };
    const QString loop = name + QStringLiteral("L");
    auto toggleBack = [&] {
        op("movlw", Mask(pin));
        op("xorwf", out + QStringLiteral(",f"));
        op("return");
    };
    op("movf", QStringLiteral("V?R0,w"));
    op("iorwf", QStringLiteral("V?R1,w"));
    op("btfsc", QStringLiteral("STATUS,Z"));
    op("return");
    op("movlw", QStringLiteral("0x01"));
    op("subwf", QStringLiteral("V?R0,f"));
    op("btfss", QStringLiteral("STATUS,C"));
    op("decf", QStringLiteral("V?R1,f"));
    PointAtOut(a, pin);
    op("movlw", Mask(pin));
    op("xorwf", out + QStringLiteral(",f"));
    // period 1: xorwf 1, 4 nops, test 2, skip 2, movlw 1; else 10 to the loop.
    for (int i = 0; i < 4; ++i)
        op("nop");
    op("movf", QStringLiteral("V?R0,w"));
    op("iorwf", QStringLiteral("V?R1,w"));
    op("btfss", QStringLiteral("STATUS,Z"));
    op(Jump().toLatin1().constData(), loop);
    toggleBack();
    a << loop;
    op("clrwdt");
    op("movlw", QStringLiteral("0x01"));
    op("subwf", QStringLiteral("V?R0,f"));
    op("btfss", QStringLiteral("STATUS,C"));
    op("decf", QStringLiteral("V?R1,f"));
    op("movf", QStringLiteral("V?R0,w"));
    op("iorwf", QStringLiteral("V?R1,w"));
    op("btfss", QStringLiteral("STATUS,Z"));
    op(Jump().toLatin1().constData(), loop);
    toggleBack();
    m_cg.Runtime().AddRoutine(name, a);
    return name;
}

bool TPulse::PulsOut(const TStmt &s) {
    TPortPin pin;
    if (!Arity(s, 2, 2) || !PinOf(s, *s.Args[0], pin))
        return false;
    const QString routine = PulsOutRoutine(pin);
    if (!m_cg.EvalTo(*s.Args[1], QStringLiteral("V?R0"), 2))
        return false;
    MakeOutput(pin);
    CallRoutine(routine);
    return true;
}

// ---------------------------------------------------------------- SOUND

// V?R0 = the note, V?R8..V?R10 = the duration in ticks (not 0). Ticks of `tick`
// cycles; a counter of V?R2 ticks (reloaded from V?R3) runs out each half period,
// and then the pin is xor-ed with V?R14 (tones), V?R14 | V?R15 (noise, when the
// shift register's bit falls out as 1) or nothing (rests). The pin starts low and
// ends low.
QString TPulse::SoundRoutine(const TPortPin &pin, long long tick) {
    const QString name = QStringLiteral("V?SN%1%2").arg(pin.Port.mid(4)).arg(pin.Bit);
    if (m_cg.Runtime().HasRoutine(name))
        return name;
    QStringList a;
    const QString out = OutReg(pin);
    auto op = [&](const char *mn, const QString &args = QString()) {
        Op(a, QString::fromLatin1(mn), args);
    };
    const QString rest = name + QStringLiteral("R"), noise = name + QStringLiteral("N"),
                  go = name + QStringLiteral("G"), loop = name + QStringLiteral("T"),
                  quiet = name + QStringLiteral("Q"), joined = name + QStringLiteral("J"),
                  done = name + QStringLiteral("E");
    op("movf", QStringLiteral("V?R8,w"));
    op("iorwf", QStringLiteral("V?R9,w"));
    op("iorwf", QStringLiteral("V?R10,w"));
    op("btfsc", QStringLiteral("STATUS,Z"));
    op("return");
    op("clrf", QStringLiteral("V?R14"));
    op("clrf", QStringLiteral("V?R15"));
    op("movf", QStringLiteral("V?R0,w"));
    op("btfsc", QStringLiteral("STATUS,Z"));
    op(Jump().toLatin1().constData(), rest);
    op("btfsc", QStringLiteral("V?R0,7"));
    op(Jump().toLatin1().constData(), noise);
    // A tone: 128 - note ticks a half period.
    op("sublw", QStringLiteral("0x80"));
    op("movwf", QStringLiteral("V?R3"));
    op("movlw", Mask(pin));
    op("movwf", QStringLiteral("V?R14"));
    op(Jump().toLatin1().constData(), go);
    // Noise: the pin may change each 256 - note ticks.
    a << noise;
    op("sublw", QStringLiteral("0x00"));
    op("movwf", QStringLiteral("V?R3"));
    op("movlw", Mask(pin));
    op("movwf", QStringLiteral("V?R15"));
    op(Jump().toLatin1().constData(), go);
    a << rest;
    op("movlw", QStringLiteral("0x01"));
    op("movwf", QStringLiteral("V?R3"));
    a << go;
    op("movf", QStringLiteral("V?R3,w"));
    op("movwf", QStringLiteral("V?R2"));
    // The noise's shift register starts from the same value each time.
    op("movlw", QStringLiteral("0xE1"));
    op("movwf", QStringLiteral("V?R12"));
    op("movlw", QStringLiteral("0xAC"));
    op("movwf", QStringLiteral("V?R13"));
    PointAtOut(a, pin);
    op("movlw", Hex2(~(1 << pin.Bit)));
    op("andwf", out + QStringLiteral(",f"));
    // One tick: 16 cycles for the half period's counter (either way), clrwdt, 6 for
    // the tick count, 6 for its test and the jump back, the rest padding.
    a << loop;
    op("decfsz", QStringLiteral("V?R2,f"));
    op(Jump().toLatin1().constData(), quiet);
    op("movf", QStringLiteral("V?R3,w"));
    op("movwf", QStringLiteral("V?R2"));
    // The noise's next bit: a 16-bit Galois shift register (x^16+x^14+x^13+x^11+1).
    op("bcf", QStringLiteral("STATUS,C"));
    op(Rrf().toLatin1().constData(), QStringLiteral("V?R13,f"));
    op(Rrf().toLatin1().constData(), QStringLiteral("V?R12,f"));
    op("movlw", QStringLiteral("0xB4"));
    op("btfsc", QStringLiteral("STATUS,C"));
    op("xorwf", QStringLiteral("V?R13,f"));
    op("movf", QStringLiteral("V?R14,w"));
    op("btfsc", QStringLiteral("STATUS,C"));
    op("iorwf", QStringLiteral("V?R15,w"));
    op("xorwf", out + QStringLiteral(",f"));
    op(Jump().toLatin1().constData(), joined);
    a << quiet;
    TExactDelay pad(a, Pic18(), name);
    pad.Emit(13);
    a << joined;
    op("clrwdt");
    pad.Emit(tick - SoundLoopCycles);
    op("movlw", QStringLiteral("0x01"));
    op("subwf", QStringLiteral("V?R8,f"));
    op("btfss", QStringLiteral("STATUS,C"));
    op("subwf", QStringLiteral("V?R9,f"));
    op("btfss", QStringLiteral("STATUS,C"));
    op("subwf", QStringLiteral("V?R10,f"));
    op("movf", QStringLiteral("V?R8,w"));
    op("iorwf", QStringLiteral("V?R9,w"));
    op("iorwf", QStringLiteral("V?R10,w"));
    op("btfss", QStringLiteral("STATUS,Z"));
    op(Jump().toLatin1().constData(), loop);
    a << done;
    op("movlw", Hex2(~(1 << pin.Bit)));
    op("andwf", out + QStringLiteral(",f"));
    op("return");
    m_cg.Runtime().AddRoutine(name, a);
    return name;
}

bool TPulse::Sound(const TStmt &s) {
    TPortPin pin;
    if (!Arity(s, 1, 1) || !PinOf(s, *s.Args[0], pin))
        return false;
    if (s.List.size() < 2 || s.List.size() % 2 != 0)
        return Error(s.Pos, QStringLiteral("SOUND takes pairs of a note and a duration"));
    const long long tick = std::llround(SoundTickUs * Osc() / 4);
    if (tick < SoundLoopCycles) {
        m_cg.Diag().Report(431, s.Pos,
                           {QStringLiteral("SOUND"),
                            QString::number(std::ceil(SoundLoopCycles * 4 / SoundTickUs)),
                            QString::number(Osc())});
        return false;
    }
    const QString routine = SoundRoutine(pin, tick);
    MakeOutput(pin);
    for (size_t i = 0; i + 1 < s.List.size(); i += 2) {
        // Note and duration take their low bytes; the ticks (duration x 300) come
        // from the multiplication's 32-bit product.
        const QString note = m_cg.TakeTemp();
        if (!m_cg.EvalTo(*s.List[i], note, 1) ||
            !m_cg.EvalTo(*s.List[i + 1], QStringLiteral("V?R0"), 1)) {
            m_cg.ReleaseTemp();
            return false;
        }
        m_cg.Bank0();
        m_cg.Op(QStringLiteral("clrf"), QStringLiteral("V?R1"), -1);
        m_cg.LoadLiteral(QStringLiteral("V?R4"), 2, SoundTicksPerUnit);
        m_cg.CallRuntime(TRt::Mul);
        m_cg.Op(QStringLiteral("movf"), note, -1, QStringLiteral("W"));
        m_cg.Op(QStringLiteral("movwf"), QStringLiteral("V?R0"), -1);
        m_cg.ReleaseTemp();
        CallRoutine(routine);
    }
    return true;
}

// ---------------------------------------------------------------- FREQOUT

// V?R8..V?R10 = the number of half periods (not 0), each `half` cycles. The pin
// goes low, then high at once and changes at the end of each half period but the
// last, which ends low.
QString TPulse::FreqRoutine(const TPortPin &pin, long long half) {
    const QString name = QStringLiteral("V?FO%1%2_%3").arg(pin.Port.mid(4)).arg(pin.Bit).arg(half);
    if (m_cg.Runtime().HasRoutine(name))
        return name;
    QStringList a;
    const QString out = OutReg(pin);
    const QString loop = name + QStringLiteral("L"), end = name + QStringLiteral("E");
    Op(a, QStringLiteral("movf"), QStringLiteral("V?R8,w"));
    Op(a, QStringLiteral("iorwf"), QStringLiteral("V?R9,w"));
    Op(a, QStringLiteral("iorwf"), QStringLiteral("V?R10,w"));
    Op(a, QStringLiteral("btfsc"), QStringLiteral("STATUS,Z"));
    Op(a, QStringLiteral("return"));
    PointAtOut(a, pin);
    Op(a, QStringLiteral("movlw"), Hex2(~(1 << pin.Bit)));
    Op(a, QStringLiteral("andwf"), out + QStringLiteral(",f"));
    Op(a, QStringLiteral("movlw"), Mask(pin));
    Op(a, QStringLiteral("xorwf"), out + QStringLiteral(",f"));
    Op(a, Jump(), loop);
    // From one change of the pin to the next: xorwf 1, jump 2, clrwdt, padding,
    // count 6, test 3, skip 2, movlw 1 (the same to the final andwf by the other
    // branch).
    a << loop;
    TExactDelay pad(a, Pic18(), name);
    Op(a, QStringLiteral("clrwdt"));
    pad.Emit(half - FreqLoopCycles);
    Op(a, QStringLiteral("movlw"), QStringLiteral("0x01"));
    Op(a, QStringLiteral("subwf"), QStringLiteral("V?R8,f"));
    Op(a, QStringLiteral("btfss"), QStringLiteral("STATUS,C"));
    Op(a, QStringLiteral("subwf"), QStringLiteral("V?R9,f"));
    Op(a, QStringLiteral("btfss"), QStringLiteral("STATUS,C"));
    Op(a, QStringLiteral("subwf"), QStringLiteral("V?R10,f"));
    Op(a, QStringLiteral("movf"), QStringLiteral("V?R8,w"));
    Op(a, QStringLiteral("iorwf"), QStringLiteral("V?R9,w"));
    Op(a, QStringLiteral("iorwf"), QStringLiteral("V?R10,w"));
    Op(a, QStringLiteral("btfsc"), QStringLiteral("STATUS,Z"));
    Op(a, Jump(), end);
    Op(a, QStringLiteral("movlw"), Mask(pin));
    Op(a, QStringLiteral("xorwf"), out + QStringLiteral(",f"));
    Op(a, Jump(), loop);
    a << end;
    Op(a, QStringLiteral("movlw"), Hex2(~(1 << pin.Bit)));
    Op(a, QStringLiteral("andwf"), out + QStringLiteral(",f"));
    Op(a, QStringLiteral("return"));
    m_cg.Runtime().AddRoutine(name, a);
    return name;
}

bool TPulse::FreqOut(const TStmt &s) {
    TPortPin pin;
    if (!Arity(s, 3, 4) || !PinOf(s, *s.Args[0], pin))
        return false;
    if (s.Args.size() == 4)
        return FreqOut2(s, pin);
    long long f = 0;
    if (!m_cg.ConstValue(*s.Args[2], f))
        return FreqOut2(s, pin);
    const double cyclesPerSecond = Osc() * 1e6 / 4;
    if (f < 1 || f > 65535)
        return Error(s.Args[2]->Pos,
                     QStringLiteral("FREQOUT frequency %1 is not from 1 to 65535 Hz").arg(f));
    const long long half = std::llround(cyclesPerSecond / (2.0 * double(f)));
    const double made = cyclesPerSecond / (2.0 * double(std::max(1LL, half)));
    // The count of half periods: ontime x M / 256 with M = 512 f / 1000 rounded.
    const long long m = std::llround(512.0 * double(f) / 1000.0);
    QString why;
    if (half < FreqLoopCycles)
        why = QStringLiteral("its loop needs %1 cycles a half period").arg(FreqLoopCycles);
    else if (std::fabs(made - double(f)) > 0.01 * double(f))
        why = QStringLiteral("the nearest is %1 Hz").arg(made, 0, 'f', 1);
    else if (m < 1 || m > 65535)
        why = QStringLiteral("out of range");
    if (!why.isEmpty()) {
        m_cg.Diag().Report(
            432, s.Args[2]->Pos,
            {QStringLiteral("FREQOUT"), QString::number(f), QString::number(Osc()), why});
        return false;
    }
    const QString routine = FreqRoutine(pin, half);
    long long ontime = 0;
    if (m_cg.ConstValue(*s.Args[1], ontime)) {
        const long long n = ((ontime & 0xFFFF) * m) >> 8;
        m_cg.LoadLiteral(QStringLiteral("V?R8"), 4, n);
    } else {
        if (!m_cg.EvalTo(*s.Args[1], QStringLiteral("V?R0"), 2))
            return false;
        m_cg.LoadLiteral(QStringLiteral("V?R4"), 2, m);
        m_cg.CallRuntime(TRt::Mul);
        for (int i = 0; i < 3; ++i) {
            m_cg.Op(QStringLiteral("movf"), QStringLiteral("V?R%1").arg(9 + i), -1,
                    QStringLiteral("W"));
            m_cg.Op(QStringLiteral("movwf"), QStringLiteral("V?R%1").arg(8 + i), -1);
        }
    }
    MakeOutput(pin);
    CallRoutine(routine);
    return true;
}

// V?R8..V?R10 = the number of passes (not 0) of `pass` cycles, V?R4:V?R5 and
// V?R6:V?R7 the two phase increments. Two 16-bit phase accumulators (V?R12:V?R13,
// V?R14:V?R15, started at one half so that both waves start high) advance once a
// pass; their top bits are the two square waves. The pin shows the first one for
// the first half of each pass and the second one for the rest, so that a low-pass
// filter on it leaves the mean of the two waves. Each write is one movwf at a fixed
// place; after the last pass the pin goes low where the next pass would begin.
QString TPulse::TwoToneRoutine(const TPortPin &pin, long long pass) {
    const QString name = QStringLiteral("V?F2%1%2_%3").arg(pin.Port.mid(4)).arg(pin.Bit).arg(pass);
    if (m_cg.Runtime().HasRoutine(name))
        return name;
    QStringList a;
    const QString out = OutReg(pin);
    const QString loop = name + QStringLiteral("L");
    const long long firstHalf = pass / 2, secondHalf = pass - firstHalf;
    auto op = [&](const char *mn, const QString &args = QString()) {
        Op(a, QString::fromLatin1(mn), args);
    };
    // 5 cycles, the pin written by the last: the other pins as they are, this one
    // from the top bit of `phaseHigh`.
    auto write = [&](const char *phaseHigh) {
        op("movf", out + QStringLiteral(",w"));
        op("andlw", Hex2(~(1 << pin.Bit)));
        op("btfsc", QStringLiteral("%1,7").arg(QLatin1String(phaseHigh)));
        op("iorlw", Mask(pin));
        op("movwf", out);
    };
    // 6 cycles either way.
    auto advance = [&](int inc, int phase) {
        op("movf", QStringLiteral("V?R%1,w").arg(inc));
        op("addwf", QStringLiteral("V?R%1,f").arg(phase));
        op("btfsc", QStringLiteral("STATUS,C"));
        op("incf", QStringLiteral("V?R%1,f").arg(phase + 1));
        op("movf", QStringLiteral("V?R%1,w").arg(inc + 1));
        op("addwf", QStringLiteral("V?R%1,f").arg(phase + 1));
    };
    op("movf", QStringLiteral("V?R8,w"));
    op("iorwf", QStringLiteral("V?R9,w"));
    op("iorwf", QStringLiteral("V?R10,w"));
    op("btfsc", QStringLiteral("STATUS,Z"));
    op("return");
    op("clrf", QStringLiteral("V?R12"));
    op("clrf", QStringLiteral("V?R14"));
    op("movlw", QStringLiteral("0x80"));
    op("movwf", QStringLiteral("V?R13"));
    op("movwf", QStringLiteral("V?R15"));
    PointAtOut(a, pin);
    TExactDelay pad(a, Pic18(), name);
    a << loop;
    // First half, from its write to the second: advance 6, count 6, padding, 5.
    write("V?R13");
    advance(4, 12);
    op("movlw", QStringLiteral("0x01"));
    op("subwf", QStringLiteral("V?R8,f"));
    op("btfss", QStringLiteral("STATUS,C"));
    op("subwf", QStringLiteral("V?R9,f"));
    op("btfss", QStringLiteral("STATUS,C"));
    op("subwf", QStringLiteral("V?R10,f"));
    pad.Emit(firstHalf - 17);
    // Second half: advance 6, clrwdt, padding, test 3, skip 1, jump 2, 5.
    write("V?R15");
    advance(6, 14);
    op("clrwdt");
    pad.Emit(secondHalf - 18);
    op("movf", QStringLiteral("V?R8,w"));
    op("iorwf", QStringLiteral("V?R9,w"));
    op("iorwf", QStringLiteral("V?R10,w"));
    op("btfss", QStringLiteral("STATUS,Z"));
    op(Jump().toLatin1().constData(), loop);
    // The skip took 2 cycles: 4 more and the andwf fall where the next write would.
    pad.Emit(4);
    op("movlw", Hex2(~(1 << pin.Bit)));
    op("andwf", out + QStringLiteral(",f"));
    op("return");
    m_cg.Runtime().AddRoutine(name, a);
    return name;
}

long long TPulse::TwoTonePass(const TStmt &s, const QString &what) {
    const long long pass = std::llround(TwoTonePassUs * Osc() / 4);
    if (pass >= TwoToneMinPass)
        return pass;
    m_cg.Diag().Report(431, s.Pos, {what, QStringLiteral("3"), QString::number(Osc())});
    return 0;
}

bool TPulse::TwoTonePasses(const TExpr &ontime) {
    long long ms = 0;
    if (m_cg.ConstValue(ontime, ms)) {
        m_cg.LoadLiteral(QStringLiteral("V?R8"), 3, (ms & 0xFFFF) * TwoTonePassesPerMs);
        return true;
    }
    if (!m_cg.EvalTo(ontime, QStringLiteral("V?R0"), 2))
        return false;
    m_cg.LoadLiteral(QStringLiteral("V?R4"), 2, TwoTonePassesPerMs);
    m_cg.CallRuntime(TRt::Mul);
    return true;
}

// V?R0:V?R1 = a frequency in Hz; returns its phase increment in V?R0:V?R1:
// (f x m + 128) / 256 with m = 2^24 / passes a second (rounded), 0 (a silent
// tone) for a frequency above `highest`.
QString TPulse::PhaseIncRoutine(long long m, long long highest) {
    const QString name = QStringLiteral("V?F2I");
    if (m_cg.Runtime().HasRoutine(name))
        return name;
    QStringList a;
    auto op = [&](const char *mn, const QString &args = QString()) {
        Op(a, QString::fromLatin1(mn), args);
    };
    const QString compare = name + QStringLiteral("C"), silent = name + QStringLiteral("Z");
    // f >= highest + 1: high bytes first, the low ones when the high are equal.
    op("movlw", Hex2((highest + 1) >> 8));
    op("subwf", QStringLiteral("V?R1,w"));
    op("btfss", QStringLiteral("STATUS,Z"));
    op(Jump().toLatin1().constData(), compare);
    op("movlw", Hex2((highest + 1) & 0xFF));
    op("subwf", QStringLiteral("V?R0,w"));
    a << compare;
    op("btfsc", QStringLiteral("STATUS,C"));
    op(Jump().toLatin1().constData(), silent);
    op("movlw", Hex2(m & 0xFF));
    op("movwf", QStringLiteral("V?R4"));
    op("movlw", Hex2(m >> 8));
    op("movwf", QStringLiteral("V?R5"));
    op("call", TRuntime::Name(TRt::Mul));
    op("movf", QStringLiteral("V?R9,w"));
    op("movwf", QStringLiteral("V?R0"));
    op("movf", QStringLiteral("V?R10,w"));
    op("movwf", QStringLiteral("V?R1"));
    op("btfss", QStringLiteral("V?R8,7"));
    op("return");
    op("incf", QStringLiteral("V?R0,f"));
    op("btfsc", QStringLiteral("STATUS,Z"));
    op("incf", QStringLiteral("V?R1,f"));
    op("return");
    a << silent;
    op("clrf", QStringLiteral("V?R0"));
    op("clrf", QStringLiteral("V?R1"));
    op("return");
    m_cg.Runtime().Use(TRt::Mul);
    m_cg.Runtime().AddRoutine(name, a);
    return name;
}

// Two tones, or one whose frequency is a variable (the same wave in both halves of
// each pass).
bool TPulse::FreqOut2(const TStmt &s, const TPortPin &pin) {
    const bool two = s.Args.size() == 4;
    const long long pass =
        TwoTonePass(s, two ? QStringLiteral("FREQOUT with two tones")
                           : QStringLiteral("FREQOUT with a variable frequency"));
    if (pass == 0)
        return false;
    const double passesPerSecond = Osc() * 1e6 / 4 / double(pass);
    const long long highest = std::llround(std::floor(passesPerSecond / 4));
    const TExpr *tone[2] = {s.Args[2].get(), s.Args[two ? 3 : 2].get()};
    long long inc[2] = {0, 0};
    bool variable[2] = {false, false};
    for (int t = 0; t < 2; ++t) {
        const TExpr &e = *tone[t];
        long long f = 0;
        if (!m_cg.ConstValue(e, f)) {
            variable[t] = true;
            continue;
        }
        if (f < 1 || f > 65535)
            return Error(e.Pos,
                         QStringLiteral("FREQOUT frequency %1 is not from 1 to 65535 Hz").arg(f));
        inc[t] = std::llround(double(f) * 65536.0 / passesPerSecond);
        const double made = double(inc[t]) * passesPerSecond / 65536.0;
        QString why;
        if (f > highest)
            why = QStringLiteral("two tones go up to %1 Hz, a quarter of the %2 passes a second")
                      .arg(highest)
                      .arg(passesPerSecond, 0, 'f', 0);
        else if (std::fabs(made - double(f)) > 0.01 * double(f))
            why = QStringLiteral("the nearest is %1 Hz").arg(made, 0, 'f', 1);
        if (!why.isEmpty()) {
            m_cg.Diag().Report(
                432, e.Pos,
                {QStringLiteral("FREQOUT"), QString::number(f), QString::number(Osc()), why});
            return false;
        }
    }
    const QString routine = TwoToneRoutine(pin, pass);
    // Variable frequencies become increments first, kept in temporaries while the
    // other operands are worked out.
    QString temp[2];
    int temps = 0;
    bool ok = true;
    for (int t = 0; t < 2 && ok; ++t) {
        if (!variable[t] || (t == 1 && !two))
            continue;
        const QString conv = PhaseIncRoutine(std::llround(16777216.0 / passesPerSecond), highest);
        temp[t] = m_cg.TakeTemp();
        ++temps;
        ok = m_cg.EvalTo(*tone[t], QStringLiteral("V?R0"), 2);
        if (ok) {
            CallRoutine(conv);
            Raw(QStringLiteral("movf"), QStringLiteral("V?R0,w"));
            Raw(QStringLiteral("movwf"), temp[t]);
            Raw(QStringLiteral("movf"), QStringLiteral("V?R1,w"));
            Raw(QStringLiteral("movwf"), temp[t] + QStringLiteral(" + 1"));
        }
    }
    if (!two)
        temp[1] = temp[0];
    ok = ok && TwoTonePasses(*s.Args[1]);
    if (ok) {
        for (int t = 0; t < 2; ++t) {
            const QString reg = QStringLiteral("V?R%1").arg(4 + 2 * t);
            if (!variable[t]) {
                m_cg.LoadLiteral(reg, 2, inc[t]);
                continue;
            }
            m_cg.Bank0();
            Raw(QStringLiteral("movf"), temp[t] + QStringLiteral(",w"));
            Raw(QStringLiteral("movwf"), reg);
            Raw(QStringLiteral("movf"), temp[t] + QStringLiteral(" + 1,w"));
            Raw(QStringLiteral("movwf"), QStringLiteral("V?R%1").arg(5 + 2 * t));
        }
        MakeOutput(pin);
        CallRoutine(routine);
    }
    for (int i = 0; i < temps; ++i)
        m_cg.ReleaseTemp();
    return ok;
}

// ---------------------------------------------------------------- DTMFOUT

namespace {

// The keypad: rows 697, 770, 852, 941 Hz; columns 1209, 1336, 1477, 1633 Hz.
//   1 2 3 A        tones 1 2 3 12
//   4 5 6 B              4 5 6 13
//   7 8 9 C              7 8 9 14
//   * 0 # D             10 0 11 15
// DtmfKey[tone] = row x 4 + column.
constexpr int DtmfRowHz[4] = {697, 770, 852, 941};
constexpr int DtmfColHz[4] = {1209, 1336, 1477, 1633};
constexpr int DtmfKey[16] = {13, 0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 14, 3, 7, 11, 15};

} // namespace

// V?R0 = a tone; sets V?R4:V?R5 and V?R6:V?R7 to its row's and column's phase
// increments (`inc` of their frequencies), both 0 (no tone) above 15. Leaves
// V?R8..V?R10 alone. Four 16-bit masks hold, at bit `tone`, the two bits of the
// row and of the column; shifted right `tone` times their bit 0 choose the
// increments.
QString TPulse::DtmfKeyRoutine(const std::function<long long(int)> &inc) {
    const QString name = QStringLiteral("V?DTK");
    if (m_cg.Runtime().HasRoutine(name))
        return name;
    QStringList a;
    auto op = [&](const char *mn, const QString &args = QString()) {
        Op(a, QString::fromLatin1(mn), args);
    };
    const QString jump = Jump();
    // The masks' registers, low byte first: row bit 0, row bit 1, column bit 0, 1.
    const char *const mask[4][2] = {
        {"V?R0", "V?R1"}, {"V?R2", "V?R3"}, {"V?R12", "V?R13"}, {"V?R14", "V?R15"}};
    for (int r = 4; r < 8; ++r)
        op("clrf", QStringLiteral("V?R%1").arg(r));
    op("movlw", QStringLiteral("0xF0"));
    op("andwf", QStringLiteral("V?R0,w"));
    op("btfss", QStringLiteral("STATUS,Z"));
    op("return");
    op("movf", QStringLiteral("V?R0,w"));
    op("movwf", QStringLiteral("V?R11"));
    for (int m = 0; m < 4; ++m) {
        long long bits = 0;
        for (int t = 0; t < 16; ++t) {
            const int k = DtmfKey[t];
            const int field = m < 2 ? k / 4 : k % 4;
            if ((field >> (m % 2)) & 1)
                bits |= 1LL << t;
        }
        op("movlw", Hex2(bits & 0xFF));
        op("movwf", QLatin1String(mask[m][0]));
        op("movlw", Hex2(bits >> 8));
        op("movwf", QLatin1String(mask[m][1]));
    }
    const QString shift = name + QStringLiteral("S"), chosen = name + QStringLiteral("C");
    op("movf", QStringLiteral("V?R11,f"));
    op("btfsc", QStringLiteral("STATUS,Z"));
    op(jump.toLatin1().constData(), chosen);
    a << shift;
    for (const auto &m : mask) {
        op(Rrf().toLatin1().constData(), QLatin1String(m[1]) + QStringLiteral(",f"));
        op(Rrf().toLatin1().constData(), QLatin1String(m[0]) + QStringLiteral(",f"));
    }
    op("decfsz", QStringLiteral("V?R11,f"));
    op(jump.toLatin1().constData(), shift);
    a << chosen;
    // One byte of four values, chosen by two bits.
    int label = 0;
    auto select = [&](const QString &dst, const long long v[4], const char *bit1, const char *bit0,
                      int byte) {
        const QString high = name + QStringLiteral("H%1").arg(label),
                      done = name + QStringLiteral("D%1").arg(label);
        ++label;
        auto b = [&](int i) { return Hex2((v[i] >> (8 * byte)) & 0xFF); };
        op("btfsc", QLatin1String(bit1) + QStringLiteral(",0"));
        op(jump.toLatin1().constData(), high);
        op("movlw", b(0));
        op("btfsc", QLatin1String(bit0) + QStringLiteral(",0"));
        op("movlw", b(1));
        op(jump.toLatin1().constData(), done);
        a << high;
        op("movlw", b(2));
        op("btfsc", QLatin1String(bit0) + QStringLiteral(",0"));
        op("movlw", b(3));
        a << done;
        op("movwf", dst);
    };
    long long row[4], col[4];
    for (int i = 0; i < 4; ++i) {
        row[i] = inc(DtmfRowHz[i]);
        col[i] = inc(DtmfColHz[i]);
    }
    select(QStringLiteral("V?R4"), row, mask[1][0], mask[0][0], 0);
    select(QStringLiteral("V?R5"), row, mask[1][0], mask[0][0], 1);
    select(QStringLiteral("V?R6"), col, mask[3][0], mask[2][0], 0);
    select(QStringLiteral("V?R7"), col, mask[3][0], mask[2][0], 1);
    op("return");
    m_cg.Runtime().AddRoutine(name, a);
    return name;
}

// Each tone is the two-tone FREQOUT of its key's row and column frequencies for
// onms, then offms of silence with the pin low.
bool TPulse::DtmfOut(const TStmt &s) {
    TPortPin pin;
    if (!Arity(s, 1, 3) || !PinOf(s, *s.Args[0], pin))
        return false;
    const long long pass = TwoTonePass(s, QStringLiteral("DTMFOUT"));
    if (pass == 0)
        return false;
    const double passesPerSecond = Osc() * 1e6 / 4 / double(pass);
    std::vector<long long> tones; // -1: from a variable
    for (const auto &e : s.List) {
        long long t = 0;
        if (!e)
            return false;
        if (!m_cg.ConstValue(*e, t))
            t = -1;
        else if (t < 0 || t > 15)
            return Error(e->Pos, QStringLiteral("DTMFOUT tone %1 is not from 0 to 15").arg(t));
        tones.push_back(t);
    }
    const QString routine = TwoToneRoutine(pin, pass);
    MakeOutput(pin);
    auto inc = [passesPerSecond](int hz) {
        return std::llround(double(hz) * 65536.0 / passesPerSecond);
    };
    for (size_t i = 0; i < tones.size(); ++i) {
        const long long t = tones[i];
        // A variable tone first, kept while the length is worked out.
        QString temp;
        if (t < 0) {
            temp = m_cg.TakeTemp();
            if (!m_cg.EvalTo(*s.List[i], temp, 1)) {
                m_cg.ReleaseTemp();
                return false;
            }
        }
        bool ok = true;
        if (s.Args.size() == 3)
            ok = TwoTonePasses(*s.Args[1]);
        else
            m_cg.LoadLiteral(QStringLiteral("V?R8"), 3, DtmfOnMs * TwoTonePassesPerMs);
        if (t < 0) {
            if (ok) {
                m_cg.Bank0();
                Raw(QStringLiteral("movf"), temp + QStringLiteral(",w"));
                Raw(QStringLiteral("movwf"), QStringLiteral("V?R0"));
                CallRoutine(DtmfKeyRoutine(inc));
            }
            m_cg.ReleaseTemp();
        } else {
            const int k = DtmfKey[t];
            m_cg.LoadLiteral(QStringLiteral("V?R4"), 2, inc(DtmfRowHz[k / 4]));
            m_cg.LoadLiteral(QStringLiteral("V?R6"), 2, inc(DtmfColHz[k % 4]));
        }
        if (!ok)
            return false;
        CallRoutine(routine);
        if (s.Args.size() == 3) {
            if (!m_cg.EvalTo(*s.Args[2], QStringLiteral("V?R0"), 2))
                return false;
        } else {
            m_cg.LoadLiteral(QStringLiteral("V?R0"), 2, DtmfOffMs);
        }
        m_cg.CallRuntime(TRt::Pause);
    }
    return true;
}

// ---------------------------------------------------------------- PWM

// V?R0 = the duty (0..255), V?R2:V?R3 = the cycles (not 0). Each cycle is 256 steps
// of 20 cycles: the pin is high in the steps below the duty. The pin is written
// once a step, by one movwf at the same place; the step that ends a cycle takes 9
// cycles more (the count of cycles).
QString TPulse::PwmRoutine(const TPortPin &pin) {
    const QString name = QStringLiteral("V?PW%1%2").arg(pin.Port.mid(4)).arg(pin.Bit);
    if (m_cg.Runtime().HasRoutine(name))
        return name;
    QStringList a;
    const QString out = OutReg(pin);
    const QString cycle = name + QStringLiteral("C"), step = name + QStringLiteral("S");
    Op(a, QStringLiteral("movf"), QStringLiteral("V?R2,w"));
    Op(a, QStringLiteral("iorwf"), QStringLiteral("V?R3,w"));
    Op(a, QStringLiteral("btfsc"), QStringLiteral("STATUS,Z"));
    Op(a, QStringLiteral("return"));
    PointAtOut(a, pin);
    a << cycle;
    Op(a, QStringLiteral("clrf"), QStringLiteral("V?R1"));
    a << step;
    Op(a, QStringLiteral("movf"), QStringLiteral("V?R0,w"));
    Op(a, QStringLiteral("subwf"), QStringLiteral("V?R1,w"));
    Op(a, QStringLiteral("movf"), out + QStringLiteral(",w"));
    Op(a, QStringLiteral("andlw"), Hex2(~(1 << pin.Bit)));
    Op(a, QStringLiteral("btfss"), QStringLiteral("STATUS,C"));
    Op(a, QStringLiteral("iorlw"), Mask(pin));
    Op(a, QStringLiteral("movwf"), out);
    TExactDelay pad(a, Pic18(), name);
    Op(a, QStringLiteral("clrwdt"));
    pad.Emit(PwmStepCycles - 11);
    Op(a, QStringLiteral("incfsz"), QStringLiteral("V?R1,f"));
    Op(a, Jump(), step);
    Op(a, QStringLiteral("movlw"), QStringLiteral("0x01"));
    Op(a, QStringLiteral("subwf"), QStringLiteral("V?R2,f"));
    Op(a, QStringLiteral("btfss"), QStringLiteral("STATUS,C"));
    Op(a, QStringLiteral("subwf"), QStringLiteral("V?R3,f"));
    Op(a, QStringLiteral("movf"), QStringLiteral("V?R2,w"));
    Op(a, QStringLiteral("iorwf"), QStringLiteral("V?R3,w"));
    Op(a, QStringLiteral("btfss"), QStringLiteral("STATUS,Z"));
    Op(a, Jump(), cycle);
    Op(a, QStringLiteral("return"));
    m_cg.Runtime().AddRoutine(name, a);
    return name;
}

bool TPulse::Pwm(const TStmt &s) {
    TPortPin pin;
    if (!Arity(s, 3, 3) || !PinOf(s, *s.Args[0], pin))
        return false;
    const QString routine = PwmRoutine(pin);
    const QString duty = m_cg.TakeTemp();
    if (!m_cg.EvalTo(*s.Args[1], duty, 1) || !m_cg.EvalTo(*s.Args[2], QStringLiteral("V?R2"), 2)) {
        m_cg.ReleaseTemp();
        return false;
    }
    m_cg.Bank0();
    m_cg.Op(QStringLiteral("movf"), duty, -1, QStringLiteral("W"));
    m_cg.Op(QStringLiteral("movwf"), QStringLiteral("V?R0"), -1);
    m_cg.ReleaseTemp();
    MakeOutput(pin);
    CallRoutine(routine);
    // An input afterwards, so that an RC filter on the pin keeps its voltage.
    MakeInput(pin);
    return true;
}

// ---------------------------------------------------------------- HPWM

struct TCcpPins {
    const char *Parts; // names separated by blanks
    int Channel;
    const char *Pins; // the pins the part can route the channel to, the default first
};

// Where the CCP outputs are, from the data sheets. On the 16F1824/1825 APFCON1's
// CCP2SEL moves CCP2 to RA5.
const TCcpPins CcpPins[] = {
    {"16F627A 16F628A 16F648A 16F627 16F628", 1, "PORTB.3"},
    {"16F873A 16F874A 16F876A 16F877A 16F873 16F874 16F876 16F877", 1, "PORTC.2"},
    {"16F873A 16F874A 16F876A 16F877A 16F873 16F874 16F876 16F877", 2, "PORTC.1"},
    {"18F242 18F252 18F442 18F452", 1, "PORTC.2"},
    {"18F242 18F252 18F442 18F452", 2, "PORTC.1"},
    {"16F1824 16F1825", 1, "PORTC.5"},
    {"16F1824 16F1825", 2, "PORTC.3 PORTA.5"},
    {"16F1824 16F1825", 3, "PORTA.2"},
    {"16F1824 16F1825", 4, "PORTC.1"},
};

bool TPulse::Hpwm(const TStmt &s) {
    if (!Arity(s, 3, 3))
        return false;
    const TDevice &dev = m_cg.Device();
    const auto &regs = dev.Registers;
    long long channel = 0;
    if (!m_cg.ConstValue(*s.Args[0], channel)) {
        m_cg.Unsupported(s.Args[0]->Pos,
                         QStringLiteral("HPWM with a channel that is not a constant"));
        return false;
    }
    const QString con = QStringLiteral("CCP%1CON").arg(channel);
    const QString low = QStringLiteral("CCPR%1L").arg(channel);
    if (channel < 1 || channel > 5 || !regs.contains(con) || !regs.contains(low) ||
        !regs.contains(QStringLiteral("PR2")) || !regs.contains(QStringLiteral("T2CON"))) {
        m_cg.Diag().Report(433, s.Args[0]->Pos, {QString::number(channel), dev.Name});
        return false;
    }
    // The pin: the part's own, or the one DEFINE CCPn_REG/CCPn_BIT names among those
    // the part can route the channel to.
    QStringList pins;
    for (const TCcpPins &c : CcpPins)
        if (c.Channel == channel &&
            QString::fromLatin1(c.Parts).split(QLatin1Char(' ')).contains(dev.Name))
            pins = QString::fromLatin1(c.Pins).split(QLatin1Char(' '));
    const QString regName = QStringLiteral("CCP%1_REG").arg(channel);
    const QString bitName = QStringLiteral("CCP%1_BIT").arg(channel);
    const bool hasReg = !m_cg.Defines().Text(regName).isEmpty();
    long long bit = -1;
    bool bad = false;
    const bool hasBit = m_cg.Defines().Number(bitName, bit, &bad);
    if (bad || hasReg != hasBit)
        return Error(s.Pos, QStringLiteral("DEFINE %1 and %2 name the CCP%3 pin together (a port "
                                           "and a bit number from 0 to 7)")
                                .arg(regName, bitName)
                                .arg(channel));
    QString pinText = pins.value(0);
    if (hasReg) {
        pinText =
            QStringLiteral("%1.%2").arg(m_cg.Defines().Text(regName).trimmed().toUpper()).arg(bit);
        if (!pins.isEmpty() && !pins.contains(pinText)) {
            m_cg.Diag().Report(
                434, s.Pos,
                {QString::number(channel), dev.Name, pins.join(QStringLiteral(" or ")), pinText});
            return false;
        }
    }
    if (pinText.isEmpty())
        return Error(s.Pos, QStringLiteral("HPWM on the %1 needs DEFINE %2 and %3: velc does not "
                                           "know where its CCP%4 pin is")
                                .arg(dev.Name, regName, bitName)
                                .arg(channel));
    TPortPin pin;
    if (!ResolvePortPin(m_cg, pinText.section(QLatin1Char('.'), 0, 0),
                        pinText.section(QLatin1Char('.'), 1).toInt(), s.Pos, s.Name, pin))
        return false;

    // Timer2: the smallest prescaler (1, 4, 16) whose PR2 fits; PR2 stays below 255
    // so that duty 255 (4 x (PR2 + 1)) is always high.
    long long freq = 0;
    if (!m_cg.ConstValue(*s.Args[2], freq)) {
        m_cg.Unsupported(s.Args[2]->Pos,
                         QStringLiteral("HPWM with a frequency that is not a constant"));
        return false;
    }
    const double fosc = Osc() * 1e6;
    int prescale = 0;
    long long period = 0; // PR2 + 1
    for (int p : {1, 4, 16}) {
        if (freq <= 0)
            break;
        const long long n = std::llround(fosc / (4.0 * p * double(freq)));
        if (n >= 1 && n <= 255) {
            prescale = p;
            period = n;
            break;
        }
    }
    const double made = prescale ? fosc / (4.0 * prescale * double(period)) : 0;
    if (!prescale || std::fabs(made - double(freq)) > 0.01 * double(freq)) {
        const QString why = prescale ? QStringLiteral("the nearest is %1 Hz").arg(made, 0, 'f', 1)
                                     : QStringLiteral("Timer2 reaches %1 to %2 Hz")
                                           .arg(std::ceil(fosc / (4.0 * 16 * 255)), 0, 'f', 0)
                                           .arg(std::floor(fosc / 4.0), 0, 'f', 0);
        m_cg.Diag().Report(
            432, s.Args[2]->Pos,
            {QStringLiteral("HPWM"), QString::number(freq), QString::number(Osc()), why});
        return false;
    }
    const int t2con = 0x04 | (prescale == 1 ? 0 : prescale == 4 ? 1 : 2);
    auto write = [&](const QString &reg, int value) {
        const int addr = regs.value(reg);
        m_cg.SelectBank(addr);
        Raw(QStringLiteral("movlw"), Hex2(value));
        m_cg.Op(QStringLiteral("movwf"), reg, addr);
    };
    auto writeW = [&](const QString &reg) {
        const int addr = regs.value(reg);
        m_cg.SelectBank(addr);
        m_cg.Op(QStringLiteral("movwf"), reg, addr);
    };
    // The duty: DC (10 bits) = duty x 4 (PR2 + 1) / 255, rounded down; the high 8
    // bits to CCPRnL, the low 2 to CCPnCON<5:4> with the PWM mode.
    long long duty = 0;
    if (m_cg.ConstValue(*s.Args[1], duty)) {
        const long long dc = (duty & 0xFF) * 4 * period / 255;
        write(QStringLiteral("PR2"), int(period - 1));
        write(low, int(dc >> 2));
        write(con, 0x0C | int((dc & 3) << 4));
    } else {
        if (!m_cg.EvalTo(*s.Args[1], QStringLiteral("V?R0"), 1))
            return false;
        m_cg.Bank0();
        m_cg.Op(QStringLiteral("clrf"), QStringLiteral("V?R1"), -1);
        m_cg.LoadLiteral(QStringLiteral("V?R4"), 2, 4 * period);
        m_cg.CallRuntime(TRt::Mul);
        m_cg.LoadLiteral(QStringLiteral("V?R4"), 2, 255);
        m_cg.CallRuntime(TRt::Div32);
        write(QStringLiteral("PR2"), int(period - 1));
        m_cg.Bank0();
        // CCPnCON = 0x0C | (DC & 3) << 4
        m_cg.Op(QStringLiteral("swapf"), QStringLiteral("V?R0"), -1, QStringLiteral("W"));
        Raw(QStringLiteral("andlw"), QStringLiteral("0x30"));
        Raw(QStringLiteral("iorlw"), QStringLiteral("0x0C"));
        m_cg.Op(QStringLiteral("movwf"), QStringLiteral("V?R4"), -1);
        // CCPRnL = DC >> 2
        for (int i = 0; i < 2; ++i) {
            Raw(QStringLiteral("bcf"), m_cg.CarryBit());
            m_cg.Op(Rrf(), QStringLiteral("V?R1"), -1, QStringLiteral("F"));
            m_cg.Op(Rrf(), QStringLiteral("V?R0"), -1, QStringLiteral("F"));
        }
        m_cg.Op(QStringLiteral("movf"), QStringLiteral("V?R0"), -1, QStringLiteral("W"));
        writeW(low);
        m_cg.Bank0();
        m_cg.Op(QStringLiteral("movf"), QStringLiteral("V?R4"), -1, QStringLiteral("W"));
        writeW(con);
    }
    // The CCP takes Timer2 (parts with CCPTMRS), its pin by APFCON where it moves.
    if (regs.contains(QStringLiteral("CCPTMRS")) && channel <= 4) {
        const int addr = regs.value(QStringLiteral("CCPTMRS"));
        m_cg.SelectBank(addr);
        for (int b : {2 * int(channel) - 2, 2 * int(channel) - 1})
            m_cg.BitOp(QStringLiteral("bcf"), QStringLiteral("CCPTMRS"), addr, b);
    }
    if (pins.size() > 1 && dev.Core == TCore::Core14E && channel == 2 &&
        regs.contains(QStringLiteral("APFCON1"))) {
        const int addr = regs.value(QStringLiteral("APFCON1"));
        m_cg.SelectBank(addr);
        m_cg.BitOp(pinText == pins[0] ? QStringLiteral("bcf") : QStringLiteral("bsf"),
                   QStringLiteral("APFCON1"), addr, 0);
    }
    m_cg.SelectBank(pin.TrisAddr);
    m_cg.BitOp(QStringLiteral("bcf"), pin.Tris, pin.TrisAddr, pin.Bit);
    write(QStringLiteral("T2CON"), t2con);
    m_cg.Bank0();
    return true;
}

// ---------------------------------------------------------------- PULSIN, RCTIME

bool TPulse::ConstArg(const TExpr &e, const QString &what, long long &v) {
    if (m_cg.ConstValue(e, v))
        return true;
    m_cg.Unsupported(e.Pos, what);
    return false;
}

bool TPulse::StoreCount(const TExpr &target, bool zeroOnOverflow) {
    m_cg.Bank0();
    const TPlace place = m_cg.PlaceOf(target);
    if (zeroOnOverflow &&
        (place.Kind == TPlace::TKind::Byte || place.Kind == TPlace::TKind::Indexed) &&
        place.Size == 1) {
        m_cg.Op(QStringLiteral("movf"), QStringLiteral("V?R1"), -1, QStringLiteral("F"));
        Raw(QStringLiteral("btfss"), m_cg.ZeroBit());
        m_cg.Op(QStringLiteral("clrf"), QStringLiteral("V?R0"), -1);
    }
    return m_cg.Store(target, QStringLiteral("V?R0"), 2);
}

// V?PI<pin><state>: PULSIN. Waits while the pin is in `state` (a pulse under way),
// then while it is not, then counts the looks at the pin, one each 10 cycles, that
// find it in `state`: the look that saw the pulse begin is the first, so the looks
// stand on one 10-cycle grid from the pulse's start to its end and the count is the
// pulse's width in units, a whole number of units exactly, else the whole units or
// one more. V?R0:V?R1 = the count, 0 when a wait lasted 65536 units or the count
// overflowed. V?RC<pin><state>, inside it, is RCTIME: the count from the start, 0
// when the pin is not in `state` at once or the count overflows.
QString TPulse::PulsInRoutine(const TPortPin &pin, bool state) {
    const QString name =
        QStringLiteral("V?PI%1%2%3").arg(pin.Port.mid(4)).arg(pin.Bit).arg(int(state));
    if (m_cg.Runtime().HasRoutine(name))
        return name;
    QStringList a;
    auto op = [&](const char *mn, const QString &args = QString()) {
        Op(a, QString::fromLatin1(mn), args);
    };
    const QString pinArg = QStringLiteral("%1,%2").arg(pin.Port).arg(pin.Bit);
    // Skips the next instruction while the pin is in `state` / not in it.
    const char *skipIn = state ? "btfss" : "btfsc";
    const char *skipOut = state ? "btfsc" : "btfss";
    const QByteArray jump = Jump().toLatin1();
    const QString
        w1 = name + QStringLiteral("W"),
        w2 = name + QStringLiteral("V"), w2i = name + QStringLiteral("I"),
        start = name + QStringLiteral("S"), zero = name + QStringLiteral("Z"),
        done = name + QStringLiteral("D"), count = name + QStringLiteral("C"),
        rc = QStringLiteral("V?RC%1%2%3").arg(pin.Port.mid(4)).arg(pin.Bit).arg(int(state));
    // 10 cycles a pass, every pass (so that the look that ends a wait stands on
    // the grid of the looks before it): the pin test (2, skipping), a 16-bit
    // increment with its overflow test (5: the high byte's incf takes the place
    // of a skip), clrwdt, the jump back.
    auto loop = [&](const QString &label, const char *stayWhen, const QString &leave) {
        a << label;
        op(stayWhen, pinArg);
        op(jump.constData(), leave);
        op("incf", QStringLiteral("V?R0,f"));
        op("btfsc", QStringLiteral("STATUS,Z"));
        op("incf", QStringLiteral("V?R1,f"));
        op("btfsc", QStringLiteral("STATUS,Z"));
        op(jump.constData(), zero);
        op("clrwdt");
        op(jump.constData(), label);
    };
    op("clrf", QStringLiteral("V?R0"));
    op("clrf", QStringLiteral("V?R1"));
    // Leave the first wait when the pin is out of `state`, the second when it is in.
    loop(w1, skipIn, w2i);
    a << w2i;
    op("clrf", QStringLiteral("V?R0"));
    op("clrf", QStringLiteral("V?R1"));
    loop(w2, skipOut, start);
    // The look that found the pulse counts one; the next look 10 cycles after it:
    // its test (1) and jump (2) here, 5 cycles and the jump (2).
    a << start;
    op("movlw", QStringLiteral("0x01"));
    op("movwf", QStringLiteral("V?R0"));
    op("clrf", QStringLiteral("V?R1"));
    op("nop");
    op("nop");
    op(jump.constData(), count);
    a << rc;
    op("clrf", QStringLiteral("V?R0"));
    op("clrf", QStringLiteral("V?R1"));
    loop(count, skipIn, done);
    a << zero;
    op("clrf", QStringLiteral("V?R0"));
    op("clrf", QStringLiteral("V?R1"));
    a << done;
    op("return");
    m_cg.Runtime().AddRoutine(name, a);
    return name;
}

bool TPulse::PulsIn(const TStmt &s, bool rctime) {
    TPortPin pin;
    if (!Arity(s, 3, 3) || !PinOf(s, *s.Args[0], pin))
        return false;
    long long state = 0;
    if (!ConstArg(*s.Args[1], s.Name + QStringLiteral(" with a state that is not a constant"),
                  state))
        return false;
    if (state != 0 && state != 1)
        return Error(s.Args[1]->Pos,
                     QStringLiteral("%1 state %2 is not 0 or 1").arg(s.Name).arg(state));
    const QString routine = PulsInRoutine(pin, state != 0);
    MakeInput(pin);
    CallRoutine(rctime ? QStringLiteral("V?RC%1%2%3").arg(pin.Port.mid(4)).arg(pin.Bit).arg(state)
                       : routine);
    return StoreCount(*s.Args[2], true);
}

// ---------------------------------------------------------------- COUNT

// V?CN<pin>: V?R6:V?R7 = the milliseconds (not 0). Each millisecond is `passes`
// samples of the pin `pass` cycles apart and the straight code that makes it up to
// the millisecond; a sample that finds the pin high after low counts a rising
// edge (V?R4 within the millisecond, then added to V?R0:V?R1).
QString TPulse::CountRoutine(const TPortPin &pin) {
    const QString name = QStringLiteral("V?CN%1%2").arg(pin.Port.mid(4)).arg(pin.Bit);
    if (m_cg.Runtime().HasRoutine(name))
        return name;
    const long long perMs = std::llround(Osc() * 1000 / 4);
    // Fixed cycles of a millisecond outside the samples.
    constexpr long long outer = 15;
    long long pass = 20;
    if ((perMs - outer) / pass > 255)
        pass = (perMs - outer + 254) / 255;
    const long long passes = (perMs - outer) / pass;
    const long long rest = perMs - outer - passes * pass;
    QStringList a;
    auto op = [&](const char *mn, const QString &args = QString()) {
        Op(a, QString::fromLatin1(mn), args);
    };
    const QByteArray jump = Jump().toLatin1();
    const QString ms = name + QStringLiteral("M"), sample = name + QStringLiteral("S");
    TExactDelay pad(a, Pic18(), name);
    op("clrf", QStringLiteral("V?R0"));
    op("clrf", QStringLiteral("V?R1"));
    op("clrf", QStringLiteral("V?R4"));
    op("movf", QStringLiteral("V?R6,w"));
    op("iorwf", QStringLiteral("V?R7,w"));
    op("btfsc", QStringLiteral("STATUS,Z"));
    op("return");
    op("movf", pin.Port + QStringLiteral(",w"));
    op("andlw", Mask(pin));
    op("movwf", QStringLiteral("V?R2"));
    a << ms;
    op("movlw", Hex2(passes));
    op("movwf", QStringLiteral("V?R5"));
    // One sample: 13 cycles (clrwdt among them) and the padding up to `pass` (the
    // last of a millisecond one less: its decfsz skips).
    a << sample;
    op("movf", pin.Port + QStringLiteral(",w"));
    op("andlw", Mask(pin));
    op("movwf", QStringLiteral("V?R3"));
    op("comf", QStringLiteral("V?R2,w"));
    op("andwf", QStringLiteral("V?R3,w"));
    op("btfss", QStringLiteral("STATUS,Z"));
    op("incf", QStringLiteral("V?R4,f"));
    op("movf", QStringLiteral("V?R3,w"));
    op("movwf", QStringLiteral("V?R2"));
    op("clrwdt");
    pad.Emit(pass - 13);
    op("decfsz", QStringLiteral("V?R5,f"));
    op(jump.constData(), sample);
    // The millisecond's edges into the total (5), the padding, the count of
    // milliseconds (4) and its test (3 and the jump back).
    op("movf", QStringLiteral("V?R4,w"));
    op("addwf", QStringLiteral("V?R0,f"));
    op("btfsc", QStringLiteral("STATUS,C"));
    op("incf", QStringLiteral("V?R1,f"));
    op("clrf", QStringLiteral("V?R4"));
    pad.Emit(rest);
    op("movlw", QStringLiteral("0x01"));
    op("subwf", QStringLiteral("V?R6,f"));
    op("btfss", QStringLiteral("STATUS,C"));
    op("subwf", QStringLiteral("V?R7,f"));
    op("movf", QStringLiteral("V?R6,w"));
    op("iorwf", QStringLiteral("V?R7,w"));
    op("btfss", QStringLiteral("STATUS,Z"));
    op(jump.constData(), ms);
    op("return");
    m_cg.Runtime().AddRoutine(name, a);
    return name;
}

bool TPulse::Count(const TStmt &s) {
    TPortPin pin;
    if (!Arity(s, 3, 3) || !PinOf(s, *s.Args[0], pin))
        return false;
    if (Osc() < 1)
        return Error(s.Pos, QStringLiteral("COUNT needs DEFINE OSC 1 or more"));
    const QString routine = CountRoutine(pin);
    if (!m_cg.EvalTo(*s.Args[1], QStringLiteral("V?R6"), 2))
        return false;
    MakeInput(pin);
    CallRoutine(routine);
    return StoreCount(*s.Args[2], false);
}

// ---------------------------------------------------------------- BUTTON

TExprPtr Clone(const TExpr &e) {
    auto c = std::make_unique<TExpr>();
    c->Kind = e.Kind;
    c->Op = e.Op;
    c->Pos = e.Pos;
    c->Value = e.Value;
    c->Text = e.Text;
    for (const auto &a : e.Args)
        c->Args.push_back(a ? Clone(*a) : nullptr);
    return c;
}

TExprPtr Number(long long v, const TPos &pos) {
    auto e = std::make_unique<TExpr>();
    e->Kind = TExprKind::Number;
    e->Value = v;
    e->Pos = pos;
    return e;
}

TExprPtr Compare(TOp op, TExprPtr l, TExprPtr r) {
    auto e = std::make_unique<TExpr>();
    e->Kind = TExprKind::Binary;
    e->Op = op;
    e->Pos = l->Pos;
    e->Args.push_back(std::move(l));
    e->Args.push_back(std::move(r));
    return e;
}

// BUTTON pin, down, delay, rate, bvar, action, label: one look at the pin a call.
// Pressed (pin = down): with delay 0 a press each call; else a new press (bvar 0)
// counts once, after DEFINE BUTTON_PAUSE ms (10) of debounce, and sets bvar to
// delay; while held, delay 255 counts no more, other delays count bvar down and
// count a press when it reaches 0, then again each `rate` calls. Released: bvar 0,
// no press. The jump is taken when "pressed" equals action.
bool TPulse::Button(const TStmt &s) {
    TPortPin pin;
    if (!Arity(s, 6, 6) || s.Labels.isEmpty() || !PinOf(s, *s.Args[0], pin))
        return false;
    long long down = 0, delay = 0, rate = 0, action = 0;
    const QString notConst = QStringLiteral("BUTTON with a %1 that is not a constant");
    if (!ConstArg(*s.Args[1], notConst.arg(QStringLiteral("down state")), down) ||
        !ConstArg(*s.Args[2], notConst.arg(QStringLiteral("delay")), delay) ||
        !ConstArg(*s.Args[3], notConst.arg(QStringLiteral("rate")), rate) ||
        !ConstArg(*s.Args[5], notConst.arg(QStringLiteral("action")), action))
        return false;
    if (down != 0 && down != 1)
        return Error(s.Args[1]->Pos,
                     QStringLiteral("BUTTON down state %1 is not 0 or 1").arg(down));
    if (action != 0 && action != 1)
        return Error(s.Args[5]->Pos, QStringLiteral("BUTTON action %1 is not 0 or 1").arg(action));
    if (delay < 0 || delay > 255 || rate < 0 || rate > 255)
        return Error(s.Args[2]->Pos, QStringLiteral("BUTTON delay and rate are 0 to 255"));
    long long pauseMs = 10;
    bool bad = false;
    if ((m_cg.Defines().Number(QStringLiteral("BUTTON_PAUSE"), pauseMs, &bad) || bad) &&
        (bad || pauseMs < 0 || pauseMs > 65535))
        return Error(s.Pos, QStringLiteral("DEFINE BUTTON_PAUSE must be a number from 0 to 65535"));
    const TExpr &bvar = *s.Args[4];
    const TPlace place = m_cg.PlaceOf(bvar);
    if (place.Kind != TPlace::TKind::Byte && place.Kind != TPlace::TKind::Indexed)
        return Error(bvar.Pos,
                     QStringLiteral("BUTTON needs a BYTE or WORD variable for its state"));
    const QString target = m_cg.LabelName(s.Labels[0], s.Pos);
    if (target.isEmpty())
        return false;
    const QString fire = m_cg.NewLabel(), noFire = m_cg.NewLabel(), released = m_cg.NewLabel(),
                  held = m_cg.NewLabel(), end = m_cg.NewLabel();
    auto store = [&](long long v) {
        m_cg.LoadLiteral(QStringLiteral("V?R0"), 1, v);
        return m_cg.Store(bvar, QStringLiteral("V?R0"), 1);
    };
    MakeInput(pin);
    if (!m_cg.JumpIfFalse(*Compare(TOp::Eq, Clone(*s.Args[0]), Number(down, s.Pos)), released))
        return false;
    if (delay == 0) {
        m_cg.Goto(fire);
    } else {
        if (!m_cg.JumpIfFalse(*Compare(TOp::Eq, Clone(bvar), Number(0, s.Pos)), held))
            return false;
        if (pauseMs > 0) {
            m_cg.LoadLiteral(QStringLiteral("V?R0"), 2, pauseMs);
            m_cg.CallRuntime(TRt::Pause);
        }
        if (!store(delay))
            return false;
        m_cg.Goto(fire);
        m_cg.EmitLabel(held);
        if (delay == 255) {
            m_cg.Goto(noFire);
        } else {
            auto less = std::make_unique<TExpr>();
            less->Kind = TExprKind::Binary;
            less->Op = TOp::Sub;
            less->Pos = s.Pos;
            less->Args.push_back(Clone(bvar));
            less->Args.push_back(Number(1, s.Pos));
            if (!m_cg.EvalTo(*less, QStringLiteral("V?R0"), 1) ||
                !m_cg.Store(bvar, QStringLiteral("V?R0"), 1))
                return false;
            if (!m_cg.JumpIfFalse(*Compare(TOp::Eq, Clone(bvar), Number(0, s.Pos)), noFire))
                return false;
            if (!store(std::max(1LL, rate)))
                return false;
            m_cg.Goto(fire);
        }
    }
    m_cg.EmitLabel(released);
    if (!store(0))
        return false;
    m_cg.Goto(noFire);
    m_cg.EmitLabel(fire);
    m_cg.Goto(action ? target : end);
    m_cg.EmitLabel(noFire);
    if (!action)
        m_cg.Goto(target);
    m_cg.EmitLabel(end);
    m_cg.Bank0();
    return true;
}

// ---------------------------------------------------------------- ADCIN

// ADCIN channel, var: the A/D converter on the channel, ADC_BITS (8: the high 8
// bits, left justified; 10: the whole result, right justified), ADC_CLOCK (the
// ADCS bits, 0 to 7 where the part has ADCS2; default 3, the RC clock),
// ADC_SAMPLEUS (the acquisition wait before GO, default 50 us). The pins' analog
// set-up (ADCON1's PCFG, ANSELx) stays the program's.
bool TPulse::AdcIn(const TStmt &s) {
    if (!Arity(s, 2, 2))
        return false;
    const TDevice &dev = m_cg.Device();
    const auto &regs = dev.Registers;
    const bool enhanced =
        dev.Core == TCore::Core14E && dev.Bits.contains(QStringLiteral("ADPREF0"));
    const bool classic = dev.Core != TCore::Core14E && dev.Bits.contains(QStringLiteral("ADCS2")) &&
                         !regs.contains(QStringLiteral("ADCON2")) &&
                         !regs.contains(QStringLiteral("ANSEL"));
    for (const char *r : {"ADCON0", "ADCON1", "ADRESH", "ADRESL"})
        if (!regs.contains(QString::fromLatin1(r))) {
            m_cg.Diag().Report(
                430, s.Pos, {QStringLiteral("ADCIN: the %1 has no A/D converter").arg(dev.Name)});
            return false;
        }
    if (!enhanced && !classic) {
        m_cg.Unsupported(s.Pos, QStringLiteral("ADCIN on the %1").arg(dev.Name));
        return false;
    }
    long long channel = 0;
    if (!ConstArg(*s.Args[0], QStringLiteral("ADCIN with a channel that is not a constant"),
                  channel))
        return false;
    const long long maxChannel = enhanced ? 31 : 7;
    if (channel < 0 || channel > maxChannel)
        return Error(
            s.Args[0]->Pos,
            QStringLiteral("ADCIN channel %1 is not 0 to %2").arg(channel).arg(maxChannel));
    auto define = [&](const char *name, long long def, long long lo, long long hi, long long &out) {
        out = def;
        return DefineNumber(m_cg, 430, s.Pos, name, out, lo, hi);
    };
    long long bits = 8, clock = 3, sampleUs = 50;
    if (!define("ADC_BITS", 8, 8, 10, bits) || !define("ADC_CLOCK", 3, 0, 7, clock) ||
        !define("ADC_SAMPLEUS", 50, 0, 65535, sampleUs))
        return false;
    if (bits != 8 && bits != 10)
        return Error(s.Pos, QStringLiteral("DEFINE ADC_BITS must be 8 or 10"));
    auto reg = [&](const char *name) { return QString::fromLatin1(name); };
    auto addr = [&](const char *name) { return regs.value(QString::fromLatin1(name)); };
    auto bitOp = [&](const char *mn, const char *r, int bit) {
        m_cg.SelectBank(addr(r));
        m_cg.BitOp(QString::fromLatin1(mn), reg(r), addr(r), bit);
    };
    // ADCON1: the justification and the clock bits it holds.
    bitOp(bits == 10 ? "bsf" : "bcf", "ADCON1", 7);
    int adcon0 = 0x01;
    if (enhanced) {
        for (int b = 0; b < 3; ++b)
            bitOp((clock >> b) & 1 ? "bsf" : "bcf", "ADCON1", 4 + b);
        adcon0 |= int(channel) << 2;
    } else {
        bitOp((clock >> 2) & 1 ? "bsf" : "bcf", "ADCON1", 6);
        adcon0 |= int(clock & 3) << 6 | int(channel) << 3;
    }
    m_cg.SelectBank(addr("ADCON0"));
    Raw(QStringLiteral("movlw"), Hex2(adcon0));
    m_cg.Op(QStringLiteral("movwf"), reg("ADCON0"), addr("ADCON0"));
    m_cg.Bank0();
    // The acquisition time, to the cycle (rounded up), then GO and a wait for its end.
    QStringList wait;
    TExactDelay delay(wait, Pic18(), m_cg.NewLabel());
    delay.Emit(std::llround(std::ceil(double(sampleUs) * Osc() / 4 - 1e-9)));
    for (const QString &l : wait)
        m_cg.Emit(l);
    m_cg.ForgetBank();
    m_cg.Bank0();
    const int go = enhanced ? 1 : 2;
    bitOp("bsf", "ADCON0", go);
    const QString poll = m_cg.NewLabel();
    if (!Pic18() && dev.PageCount() > 1)
        m_cg.Emit(QStringLiteral("\tpagesel ") + poll);
    m_cg.Emit(poll);
    m_cg.BitOp(QStringLiteral("btfsc"), reg("ADCON0"), addr("ADCON0"), go);
    Raw(Jump(), poll);
    if (!Pic18() && dev.PageCount() > 1)
        m_cg.Emit(QStringLiteral("\tpagesel $"));
    if (bits == 10) {
        m_cg.SelectBank(addr("ADRESL"));
        m_cg.Op(QStringLiteral("movf"), reg("ADRESL"), addr("ADRESL"), QStringLiteral("W"));
        m_cg.Bank0();
        m_cg.Op(QStringLiteral("movwf"), QStringLiteral("V?R0"), -1);
        m_cg.SelectBank(addr("ADRESH"));
        m_cg.Op(QStringLiteral("movf"), reg("ADRESH"), addr("ADRESH"), QStringLiteral("W"));
        m_cg.Bank0();
        m_cg.Op(QStringLiteral("movwf"), QStringLiteral("V?R1"), -1);
    } else {
        m_cg.SelectBank(addr("ADRESH"));
        m_cg.Op(QStringLiteral("movf"), reg("ADRESH"), addr("ADRESH"), QStringLiteral("W"));
        m_cg.Bank0();
        m_cg.Op(QStringLiteral("movwf"), QStringLiteral("V?R0"), -1);
        m_cg.Op(QStringLiteral("clrf"), QStringLiteral("V?R1"), -1);
    }
    return m_cg.Store(*s.Args[1], QStringLiteral("V?R0"), 2);
}

// ---------------------------------------------------------------- POT

// V?PCH: POT's charge time, exactly PotChargeUs from the call to the return.
QString TPulse::PotChargeRoutine() {
    const QString name = QStringLiteral("V?PCH");
    if (m_cg.Runtime().HasRoutine(name))
        return name;
    QStringList a;
    TExactDelay delay(a, Pic18(), name);
    // The call and the return take 2 cycles each.
    delay.Emit(std::llround(Osc() * PotChargeUs / 4) - 4);
    Op(a, QStringLiteral("return"));
    m_cg.Runtime().AddRoutine(name, a);
    return name;
}

// V?PT<pin>: POT after the charge, the pin just made an input, V?R4 = the scale.
// Counts 10-cycle units while the pin reads high (the loop of RCTIME, but a count
// that reaches 65536 stays at 65535), then V?R0 = count x scale / 256, 255 when
// that does not fit in a byte, V?R1 = 0. The product is 24 bits in V?R5..V?R7,
// shifted and added over the scale's 8 bits (V?R8 counts them).
QString TPulse::PotRoutine(const TPortPin &pin) {
    const QString name = QStringLiteral("V?PT%1%2").arg(pin.Port.mid(4)).arg(pin.Bit);
    if (m_cg.Runtime().HasRoutine(name))
        return name;
    QStringList a;
    auto op = [&](const char *mn, const QString &args = QString()) {
        Op(a, QString::fromLatin1(mn), args);
    };
    const QByteArray jump = Jump().toLatin1();
    const QByteArray rlf = Pic18() ? QByteArrayLiteral("rlcf") : QByteArrayLiteral("rlf");
    const QString count = name + QStringLiteral("C"), full = name + QStringLiteral("F"),
                  scale = name + QStringLiteral("S"), mul = name + QStringLiteral("M"),
                  next = name + QStringLiteral("N");
    op("clrf", QStringLiteral("V?R0"));
    op("clrf", QStringLiteral("V?R1"));
    // 10 cycles a unit: test 2, 16-bit increment 3, overflow test 2, clrwdt, jump 2.
    a << count;
    op("btfss", QStringLiteral("%1,%2").arg(pin.Port).arg(pin.Bit));
    op(jump.constData(), scale);
    op("incf", QStringLiteral("V?R0,f"));
    op("btfsc", QStringLiteral("STATUS,Z"));
    op("incf", QStringLiteral("V?R1,f"));
    op("btfsc", QStringLiteral("STATUS,Z"));
    op(jump.constData(), full);
    op("clrwdt");
    op(jump.constData(), count);
    a << full;
    op("movlw", QStringLiteral("0xFF"));
    op("movwf", QStringLiteral("V?R0"));
    op("movwf", QStringLiteral("V?R1"));
    a << scale;
    op("clrf", QStringLiteral("V?R5"));
    op("clrf", QStringLiteral("V?R6"));
    op("clrf", QStringLiteral("V?R7"));
    op("movlw", QStringLiteral("0x08"));
    op("movwf", QStringLiteral("V?R8"));
    // The product shifts left, the scale's top bit decides whether the count is
    // added (the product stays below 2^24, so no bit falls out of V?R7).
    a << mul;
    op("bcf", QStringLiteral("STATUS,C"));
    op(rlf.constData(), QStringLiteral("V?R5,f"));
    op(rlf.constData(), QStringLiteral("V?R6,f"));
    op(rlf.constData(), QStringLiteral("V?R7,f"));
    op(rlf.constData(), QStringLiteral("V?R4,f"));
    op("btfss", QStringLiteral("STATUS,C"));
    op(jump.constData(), next);
    op("movf", QStringLiteral("V?R0,w"));
    op("addwf", QStringLiteral("V?R5,f"));
    op("movf", QStringLiteral("V?R1,w"));
    op("btfsc", QStringLiteral("STATUS,C"));
    op("incfsz", QStringLiteral("V?R1,w"));
    op("addwf", QStringLiteral("V?R6,f"));
    op("btfsc", QStringLiteral("STATUS,C"));
    op("incf", QStringLiteral("V?R7,f"));
    a << next;
    op("decfsz", QStringLiteral("V?R8,f"));
    op(jump.constData(), mul);
    // The product's middle byte, or 255 when its top byte is not 0.
    op("movf", QStringLiteral("V?R6,w"));
    op("movf", QStringLiteral("V?R7,f"));
    op("btfss", QStringLiteral("STATUS,Z"));
    op("movlw", QStringLiteral("0xFF"));
    op("movwf", QStringLiteral("V?R0"));
    op("clrf", QStringLiteral("V?R1"));
    op("return");
    m_cg.Runtime().AddRoutine(name, a);
    return name;
}

bool TPulse::Pot(const TStmt &s) {
    TPortPin pin;
    if (!Arity(s, 3, 3) || !PinOf(s, *s.Args[0], pin))
        return false;
    long long scale = 0;
    if (m_cg.ConstValue(*s.Args[1], scale) && (scale < 0 || scale > 255)) {
        m_cg.Diag().Report(440, s.Args[1]->Pos, {QString::number(scale)});
        return false;
    }
    const QString charge = PotChargeRoutine();
    const QString routine = PotRoutine(pin);
    if (!m_cg.EvalTo(*s.Args[1], QStringLiteral("V?R4"), 1))
        return false;
    // The pin high, an output: the capacitor charges; then an input, and the
    // count starts a few cycles later.
    m_cg.SelectBank(pin.OutAddr);
    m_cg.BitOp(QStringLiteral("bsf"), pin.Out, pin.OutAddr, pin.Bit);
    m_cg.Bank0();
    MakeOutput(pin);
    CallRoutine(charge);
    MakeInput(pin);
    CallRoutine(routine);
    return m_cg.Store(*s.Args[2], QStringLiteral("V?R0"), 2);
}

bool TPulse::Lower(const TStmt &s) {
    const QString &n = s.Name;
    if (n == QLatin1String("PULSOUT"))
        return PulsOut(s);
    if (n == QLatin1String("SOUND"))
        return Sound(s);
    if (n == QLatin1String("FREQOUT"))
        return FreqOut(s);
    if (n == QLatin1String("DTMFOUT"))
        return DtmfOut(s);
    if (n == QLatin1String("PWM"))
        return Pwm(s);
    if (n == QLatin1String("HPWM"))
        return Hpwm(s);
    if (n == QLatin1String("PULSIN") || n == QLatin1String("RCTIME"))
        return PulsIn(s, n == QLatin1String("RCTIME"));
    if (n == QLatin1String("COUNT"))
        return Count(s);
    if (n == QLatin1String("BUTTON"))
        return Button(s);
    if (n == QLatin1String("ADCIN"))
        return AdcIn(s);
    if (n == QLatin1String("POT"))
        return Pot(s);
    m_cg.Unsupported(s.Pos, n);
    return false;
}

} // namespace

bool LowerPulseStatement(TCodeGen &cg, const TStmt &s) {
    TPulse pulse(cg);
    return pulse.Lower(s);
}

} // namespace velc
