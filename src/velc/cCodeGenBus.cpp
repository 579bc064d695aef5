// Lowering of the open-drain buses: OWOUT/OWIN (1-wire, standard speed) and
// I2CWRITE/I2CREAD (bit-banged I2C master, standard mode). A line is pulled low by
// making its pin an output at 0 and released by making it an input, so a pull-up
// and the devices decide the level. Each pin (pair) gets routines of its own among
// the runtime's routines: reset, bit/byte slots and start/stop/byte transfers, timed
// from the oscillator by straight-line delay loops.
#include "cAsmText.h"
#include "cCodeGenApi.h"
#include "cExactDelay.h"
#include "cPortPin.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

namespace velc {

namespace {

// The lines of one routine, with the core's forms of the pin operations.
class TRoutineText {
public:
    TRoutineText(TCore core, const QString &name)
        : m_core(core), m_delay(m_lines, core == TCore::Core16, name) {}

    QStringList &Lines() { return m_lines; }
    bool Pic18() const { return m_core == TCore::Core16; }
    void Op(const QString &mn, const QString &args = QString()) {
        m_lines << (args.isEmpty() ? QStringLiteral("\t") + mn
                                   : QStringLiteral("\t%1 %2").arg(mn, args));
    }
    void Label(const QString &l) { m_lines << l; }
    void Jump(const QString &l) { Op(Pic18() ? QStringLiteral("bra") : QStringLiteral("goto"), l); }
    void Delay(long long cycles) {
        if (cycles > 0)
            m_delay.Emit(cycles);
    }
    QString RotL() const { return Pic18() ? QStringLiteral("rlcf") : QStringLiteral("rlf"); }
    QString RotR() const { return Pic18() ? QStringLiteral("rrcf") : QStringLiteral("rrf"); }

    // Pulls the line low: the latch to 0 first (a read-modify-write of the port may
    // have set it while the pin was an input), then the pin an output. Cycles before
    // the edge (the TRIS write) and after it up to the end.
    void Low(const TPortPin &p) {
        switch (m_core) {
        case TCore::Core14:
            Op(QStringLiteral("bcf"), Pin(p.Out, p));
            Op(QStringLiteral("bsf"), QStringLiteral("STATUS, RP0"));
            Op(QStringLiteral("bcf"), Pin(p.Tris, p));
            Op(QStringLiteral("bcf"), QStringLiteral("STATUS, RP0"));
            break;
        case TCore::Core14E:
            Op(QStringLiteral("movlb"), Hex2(p.OutAddr >> 7));
            Op(QStringLiteral("bcf"), Pin(p.Out, p));
            Op(QStringLiteral("movlb"), Hex2(p.TrisAddr >> 7));
            Op(QStringLiteral("bcf"), Pin(p.Tris, p));
            Op(QStringLiteral("movlb"), QStringLiteral("0x00"));
            break;
        case TCore::Core16:
            Op(QStringLiteral("bcf"), Pin(p.Out, p));
            Op(QStringLiteral("bcf"), Pin(p.Tris, p));
            break;
        }
    }
    int LowPre() const { return m_core == TCore::Core14 ? 2 : m_core == TCore::Core14E ? 3 : 1; }
    int LowPost() const { return m_core == TCore::Core16 ? 0 : 1; }

    // Lets the line go: the pin an input.
    void Release(const TPortPin &p) {
        switch (m_core) {
        case TCore::Core14:
            Op(QStringLiteral("bsf"), QStringLiteral("STATUS, RP0"));
            Op(QStringLiteral("bsf"), Pin(p.Tris, p));
            Op(QStringLiteral("bcf"), QStringLiteral("STATUS, RP0"));
            break;
        case TCore::Core14E:
            Op(QStringLiteral("movlb"), Hex2(p.TrisAddr >> 7));
            Op(QStringLiteral("bsf"), Pin(p.Tris, p));
            Op(QStringLiteral("movlb"), QStringLiteral("0x00"));
            break;
        case TCore::Core16:
            Op(QStringLiteral("bsf"), Pin(p.Tris, p));
            break;
        }
    }
    int RelPre() const { return m_core == TCore::Core16 ? 0 : 1; }
    int RelPost() const { return m_core == TCore::Core16 ? 0 : 1; }

    // A driven (push-pull) output's level, through the latch (PORTx on 14-bit parts).
    void Drive(const TPortPin &p, bool high) {
        if (m_core == TCore::Core14E)
            Op(QStringLiteral("movlb"), Hex2(p.OutAddr >> 7));
        Op(high ? QStringLiteral("bsf") : QStringLiteral("bcf"), Pin(p.Out, p));
        if (m_core == TCore::Core14E)
            Op(QStringLiteral("movlb"), QStringLiteral("0x00"));
    }

    // Skips the next instruction when the pin reads high (btfsc) or low (btfss);
    // the port is in bank 0 / the access bank.
    void Test(const QString &skip, const TPortPin &p) { Op(skip, Pin(p.Port, p)); }

private:
    static QString Pin(const QString &reg, const TPortPin &p) {
        return QStringLiteral("%1, %2").arg(reg).arg(p.Bit);
    }

    TCore m_core;
    QStringList m_lines;
    TExactDelay m_delay;
};

class TBus {
public:
    explicit TBus(TCodeGen &cg) : m_cg(cg), m_core(cg.Device().Core) {}

    bool Lower(const TStmt &s);

private:
    bool Pic18() const { return m_core == TCore::Core16; }
    long long Cycles(double us) const {
        return std::llround(std::ceil(us * m_cg.Settings().OscMHz / 4.0 - 1e-9));
    }
    void Raw(const QString &mn, const QString &args = QString()) {
        m_cg.Emit(args.isEmpty() ? QStringLiteral("\t") + mn
                                 : QStringLiteral("\t%1 %2").arg(mn, args));
    }
    void Error(const TPos &pos, const QString &text) { m_cg.Diag().Report(460, pos, {text}); }
    // Calls a routine of this file; bank 0 on return, PCLATH back on this page.
    void CallRoutine(const QString &name) {
        m_cg.Bank0();
        m_cg.Call(name);
        if (!Pic18() && m_cg.Device().PageCount() > 1)
            m_cg.Emit(QStringLiteral("\tpagesel $"));
        m_cg.ForgetBank();
        m_cg.Bank0();
    }
    // Jumps to `label` (an assembler label) when W is not 0.
    void JumpIfWNotZero(const QString &label) {
        Raw(QStringLiteral("iorlw"), QStringLiteral("0x00"));
        if (!Pic18() && m_cg.Device().PageCount() > 1)
            m_cg.Emit(QStringLiteral("\tpagesel %1").arg(label));
        m_cg.Emit(QStringLiteral("\tbtfss %1").arg(m_cg.ZeroBit()));
        Raw(QStringLiteral("goto"), label);
    }
    bool PinOf(const TExpr &e, const QString &stmt, TPortPin &pin);
    void ReleasePin(const TPortPin &p) {
        m_cg.SelectBank(p.TrisAddr);
        m_cg.BitOp(QStringLiteral("bsf"), p.Tris, p.TrisAddr, p.Bit);
        m_cg.Bank0();
    }
    // A STR item's elements as a[0] .. a[n-1] (n a constant within the array).
    bool StrElements(const TIoItem &it, const QString &stmt, std::vector<TExprPtr> &out);

    // 1-wire
    bool OneWire(const TStmt &s);
    bool OneWireRoutines(const TPortPin &p, const TPos &pos);
    QString m_owReset, m_owWrite, m_owRead;

    // I2C
    bool I2c(const TStmt &s);
    void I2cRoutines(const TPortPin &sda, const TPortPin &scl, bool sclOut, bool hold);
    bool I2cSendValue(const TExpr &e, const QString &stmt, const QString &fail);
    bool I2cSendBytes(const TExpr &e, int size, const QString &fail);
    QString m_i2Start, m_i2Stop, m_i2Write, m_i2Read;

    TCodeGen &m_cg;
    TCore m_core;
};

bool TBus::PinOf(const TExpr &e, const QString &stmt, TPortPin &pin) {
    if (!ResolvePortPin(m_cg, e, stmt, pin))
        return false;
    // The routines switch to the TRIS bank with RP0 only.
    if (m_core == TCore::Core14 && (pin.TrisAddr >> 7) != 1) {
        m_cg.Unsupported(e.Pos, QStringLiteral("%1 on %2").arg(stmt, pin.Port));
        return false;
    }
    return true;
}

bool TBus::StrElements(const TIoItem &it, const QString &stmt, std::vector<TExprPtr> &out) {
    const TPlace place = it.Expr ? m_cg.PlaceOf(*it.Expr) : TPlace{};
    if (place.Kind != TPlace::TKind::Byte || place.Size != 1 || !it.Expr ||
        it.Expr->Kind != TExprKind::Name) {
        Error(it.Pos, QStringLiteral("%1's STR needs a BYTE array").arg(stmt));
        return false;
    }
    long long n = place.Count;
    if (it.End) {
        m_cg.Unsupported(it.End->Pos, QStringLiteral("%1 with an end character of STR").arg(stmt));
        return false;
    }
    if (it.Count && !m_cg.ConstValue(*it.Count, n)) {
        m_cg.Unsupported(it.Count->Pos,
                         QStringLiteral("%1 with a STR count that is not a constant").arg(stmt));
        return false;
    }
    if (n < 1 || n > place.Count) {
        Error(it.Count ? it.Count->Pos : it.Pos,
              QStringLiteral("%1's STR count %2 is not 1 to the array's %3 elements")
                  .arg(stmt)
                  .arg(n)
                  .arg(place.Count));
        return false;
    }
    for (long long i = 0; i < n; ++i) {
        auto name = std::make_unique<TExpr>();
        name->Kind = TExprKind::Name;
        name->Pos = it.Expr->Pos;
        name->Text = it.Expr->Text;
        auto index = std::make_unique<TExpr>();
        index->Kind = TExprKind::Number;
        index->Pos = it.Expr->Pos;
        index->Value = i;
        auto e = std::make_unique<TExpr>();
        e->Kind = TExprKind::Index;
        e->Pos = it.Expr->Pos;
        e->Args.push_back(std::move(name));
        e->Args.push_back(std::move(index));
        out.push_back(std::move(e));
    }
    return true;
}

// ---------------------------------------------------------------- 1-wire

// Standard-speed slots as the 1-wire devices' data sheets time them (all from the
// falling edge): reset low 500 us (>= 480), presence sampled 70 us after the
// release, then 430 us more; write-1 low 6 us (1..15), write-0 low 65 us (60..120),
// slots of at least 60 us with >= 5 us recovery; a read slot is low >= 1 us and
// sampled 12 us after its falling edge (before 15).
bool TBus::OneWireRoutines(const TPortPin &p, const TPos &pos) {
    const QString base = QStringLiteral("V?OW%1%2").arg(p.Port.mid(4)).arg(p.Bit);
    m_owReset = base + QLatin1Char('R');
    m_owWrite = base + QLatin1Char('W');
    m_owRead = base + QLatin1Char('I');
    {
        TRoutineText probe(m_core, QString());
        // The shortest low time and the read sample the loops can make.
        const long long one = 1 + probe.LowPost() + 3 + probe.RelPre();
        const long long readLow = 1 + probe.LowPost() + probe.RelPre();
        const long long sample = readLow + 2 + probe.RelPost();
        if (one > Cycles(14) || sample > Cycles(14)) {
            Error(pos, QStringLiteral("1-wire slots need a faster oscillator than DEFINE OSC %1")
                           .arg(m_cg.Settings().OscMHz));
            return false;
        }
    }
    if (m_cg.Runtime().HasRoutine(m_owReset))
        return true;
    {
        // W = 0 when a device answered the reset with its presence pulse, else 1.
        TRoutineText r(m_core, m_owReset);
        r.Low(p);
        r.Delay(Cycles(500) - (1 + r.LowPost() + r.RelPre()));
        r.Release(p);
        r.Delay(Cycles(70) - (1 + r.RelPost() + 1));
        r.Op(QStringLiteral("clrf"), QStringLiteral("V?D2"));
        r.Test(QStringLiteral("btfsc"), p);
        r.Op(QStringLiteral("incf"), QStringLiteral("V?D2, f"));
        r.Delay(Cycles(430));
        r.Op(QStringLiteral("movf"), QStringLiteral("V?D2, w"));
        r.Op(QStringLiteral("return"));
        m_cg.Runtime().AddRoutine(m_owReset, r.Lines());
    }
    {
        // V?R0 = the bits, lowest first; W = how many (8 or 1).
        TRoutineText r(m_core, m_owWrite);
        const QString loop = m_owWrite + QStringLiteral("L"), one = m_owWrite + QStringLiteral("O"),
                      next = m_owWrite + QStringLiteral("N");
        r.Op(QStringLiteral("movwf"), QStringLiteral("V?D2"));
        r.Label(loop);
        r.Op(r.RotR(), QStringLiteral("V?R0, f"));
        r.Low(p);
        r.Op(QStringLiteral("btfsc"), QStringLiteral("STATUS, C"));
        r.Jump(one);
        r.Delay(Cycles(65) - (1 + r.LowPost() + 2 + r.RelPre()));
        r.Release(p);
        r.Jump(next);
        r.Label(one);
        r.Delay(Cycles(6) - (1 + r.LowPost() + 3 + r.RelPre()));
        r.Release(p);
        r.Delay(Cycles(60));
        r.Label(next);
        r.Delay(Cycles(5));
        r.Op(QStringLiteral("decfsz"), QStringLiteral("V?D2, f"));
        r.Jump(loop);
        r.Op(QStringLiteral("return"));
        m_cg.Runtime().AddRoutine(m_owWrite, r.Lines());
    }
    {
        // W = how many bits (8 or 1); they come into V?R0 from the top, so eight
        // bits stand lowest first and a single one in bit 7.
        TRoutineText r(m_core, m_owRead);
        const QString loop = m_owRead + QStringLiteral("L");
        r.Op(QStringLiteral("movwf"), QStringLiteral("V?D2"));
        r.Label(loop);
        r.Low(p);
        const long long low = std::max(Cycles(2), 1LL + r.LowPost() + r.RelPre());
        r.Delay(low - (1 + r.LowPost() + r.RelPre()));
        r.Release(p);
        r.Delay(Cycles(12) - (low + 2 + r.RelPost()));
        r.Op(QStringLiteral("bcf"), QStringLiteral("STATUS, C"));
        r.Test(QStringLiteral("btfsc"), p);
        r.Op(QStringLiteral("bsf"), QStringLiteral("STATUS, C"));
        r.Op(r.RotR(), QStringLiteral("V?R0, f"));
        r.Delay(Cycles(55));
        r.Op(QStringLiteral("decfsz"), QStringLiteral("V?D2, f"));
        r.Jump(loop);
        r.Op(QStringLiteral("return"));
        m_cg.Runtime().AddRoutine(m_owRead, r.Lines());
    }
    return true;
}

bool TBus::OneWire(const TStmt &s) {
    const bool in = s.Kind == TStmtKind::OwIn;
    TPortPin pin;
    if (s.Args.size() < 2 || !PinOf(*s.Args[0], s.Name, pin))
        return false;
    long long mode = 0;
    if (!m_cg.ConstValue(*s.Args[1], mode)) {
        m_cg.Unsupported(s.Args[1]->Pos,
                         s.Name + QStringLiteral(" with a mode that is not a constant"));
        return false;
    }
    if (mode < 0 || mode > 7) {
        Error(s.Args[1]->Pos, QStringLiteral("%1 mode %2 is not 0 to 7").arg(s.Name).arg(mode));
        return false;
    }
    const int bits = (mode & 4) ? 1 : 8;
    QString fail;
    if (!s.Labels.isEmpty()) {
        fail = m_cg.LabelName(s.Labels[0], s.Pos);
        if (fail.isEmpty())
            return false;
    }
    // Everything is checked before code is written.
    std::vector<std::pair<const TIoItem *, std::vector<TExprPtr>>> items;
    for (const TIoItem &it : s.Items) {
        std::vector<TExprPtr> elements;
        if (it.Kind == TItemKind::Str) {
            if (!StrElements(it, s.Name, elements))
                return false;
        } else if (it.Kind == TItemKind::Skip && in) {
            long long n = 0;
            if (!it.Count || !m_cg.ConstValue(*it.Count, n) || n < 1 || n > 255) {
                Error(it.Pos, QStringLiteral("OWIN's SKIP needs a constant from 1 to 255"));
                return false;
            }
        } else if (it.Kind == TItemKind::String && !in) {
        } else if (it.Kind == TItemKind::Value && it.Expr) {
            // Whether a WORD goes as one byte or two is not settled: its bytes are
            // named instead.
            const TPlace place = m_cg.PlaceOf(*it.Expr);
            if ((place.Kind == TPlace::TKind::Byte || place.Kind == TPlace::TKind::Indexed) &&
                place.Size > 1) {
                Error(it.Pos, QStringLiteral("%1 with a WORD or LONG variable: name its bytes "
                                             "(LOWBYTE, HIGHBYTE)")
                                  .arg(s.Name));
                return false;
            }
        } else {
            m_cg.Unsupported(it.Pos, QStringLiteral("This item of %1").arg(s.Name));
            return false;
        }
        items.emplace_back(&it, std::move(elements));
    }
    if (!OneWireRoutines(pin, s.Pos))
        return false;

    ReleasePin(pin);
    auto reset = [&] {
        CallRoutine(m_owReset);
        if (!fail.isEmpty())
            JumpIfWNotZero(fail);
    };
    auto send = [&](const TExpr *e, int c) {
        if (e) {
            if (!m_cg.EvalTo(*e, QStringLiteral("V?R0"), 1))
                return false;
        } else {
            m_cg.Bank0();
            Raw(QStringLiteral("movlw"), Hex2(c));
            Raw(QStringLiteral("movwf"), QStringLiteral("V?R0"));
        }
        m_cg.Bank0();
        Raw(QStringLiteral("movlw"), Hex2(bits));
        CallRoutine(m_owWrite);
        return true;
    };
    auto receive = [&](const TExpr *target) {
        Raw(QStringLiteral("movlw"), Hex2(bits));
        CallRoutine(m_owRead);
        if (!target)
            return true;
        if (bits == 1) {
            // The bit came in at bit 7: 0 or 1.
            Raw(QStringLiteral("movlw"), QStringLiteral("0x00"));
            Raw(QStringLiteral("btfsc"), QStringLiteral("V?R0, 7"));
            Raw(QStringLiteral("movlw"), QStringLiteral("0x01"));
            Raw(QStringLiteral("movwf"), QStringLiteral("V?R0"));
        }
        return m_cg.Store(*target, QStringLiteral("V?R0"), 1);
    };
    if (mode & 1)
        reset();
    for (auto &[it, elements] : items) {
        bool ok = true;
        if (it->Kind == TItemKind::Str) {
            for (const TExprPtr &e : elements)
                ok = ok && (in ? receive(e.get()) : send(e.get(), 0));
        } else if (it->Kind == TItemKind::Skip) {
            long long n = 0;
            m_cg.ConstValue(*it->Count, n);
            for (long long i = 0; i < n; ++i)
                receive(nullptr);
        } else if (it->Kind == TItemKind::String) {
            for (QChar c : it->Text)
                send(nullptr, c.unicode() & 0xFF);
        } else {
            ok = in ? receive(it->Expr.get()) : send(it->Expr.get(), 0);
        }
        if (!ok)
            return false;
        m_cg.Bank0();
    }
    if (mode & 2)
        reset();
    return true;
}

// ---------------------------------------------------------------- I2C

// Standard mode (100 kHz) minimum times: SCL low 4.7 us (6 here), high 4.0 us,
// start set-up 4.7 us and hold 4.0 us, stop set-up 4.0 us, bus free 4.7 us; each
// delay is that long on its own, the loop's instructions add to it.
void TBus::I2cRoutines(const TPortPin &sda, const TPortPin &scl, bool sclOut, bool hold) {
    const QString base = QStringLiteral("V?I2%1%2%3%4%5")
                             .arg(sda.Port.mid(4))
                             .arg(sda.Bit)
                             .arg(scl.Port.mid(4))
                             .arg(scl.Bit)
                             .arg(sclOut ? QStringLiteral("O")
                                  : hold ? QStringLiteral("H")
                                         : QString());
    m_i2Start = base + QLatin1Char('S');
    m_i2Stop = base + QLatin1Char('P');
    m_i2Write = base + QLatin1Char('W');
    m_i2Read = base + QLatin1Char('R');
    if (m_cg.Runtime().HasRoutine(m_i2Start))
        return;
    // SCL low 6 us: with the high time at least a 10 us clock period (100 kHz).
    const long long tLow = Cycles(6.0), tHigh = Cycles(4.0), tSetup = Cycles(4.7);
    auto sclHigh = [&](TRoutineText &r, const QString &tag) {
        if (sclOut) {
            r.Drive(scl, true);
            return;
        }
        r.Release(scl);
        if (!hold)
            return;
        // A device may hold the clock low; wait for it at most 65536 polls.
        const QString &wait = tag;
        const QString up = wait + QStringLiteral("U");
        r.Op(QStringLiteral("clrf"), QStringLiteral("V?D0"));
        r.Op(QStringLiteral("clrf"), QStringLiteral("V?D1"));
        r.Label(wait);
        r.Test(QStringLiteral("btfsc"), scl);
        r.Jump(up);
        r.Op(QStringLiteral("decfsz"), QStringLiteral("V?D0, f"));
        r.Jump(wait);
        r.Op(QStringLiteral("clrwdt")); // a long hold must not reset the chip
        r.Op(QStringLiteral("decfsz"), QStringLiteral("V?D1, f"));
        r.Jump(wait);
        r.Label(up);
    };
    auto sclLow = [&](TRoutineText &r) {
        if (sclOut)
            r.Drive(scl, false);
        else
            r.Low(scl);
    };
    {
        // Start, also a repeated start (SCL low on entry).
        TRoutineText r(m_core, m_i2Start);
        r.Release(sda);
        r.Delay(tLow);
        sclHigh(r, m_i2Start + QStringLiteral("H"));
        r.Delay(tSetup);
        r.Low(sda);
        r.Delay(tHigh);
        sclLow(r);
        r.Op(QStringLiteral("return"));
        m_cg.Runtime().AddRoutine(m_i2Start, r.Lines());
    }
    {
        TRoutineText r(m_core, m_i2Stop);
        r.Low(sda);
        r.Delay(tLow);
        sclHigh(r, m_i2Stop + QStringLiteral("H"));
        r.Delay(tHigh);
        r.Release(sda);
        r.Delay(tSetup);
        r.Op(QStringLiteral("return"));
        m_cg.Runtime().AddRoutine(m_i2Stop, r.Lines());
    }
    {
        // W = the byte, sent highest bit first; W = 0 back when the device pulled
        // SDA low in the ninth clock (ACK), 1 when not.
        TRoutineText r(m_core, m_i2Write);
        const QString loop = m_i2Write + QStringLiteral("L"), one = m_i2Write + QStringLiteral("O"),
                      set = m_i2Write + QStringLiteral("T");
        r.Op(QStringLiteral("movwf"), QStringLiteral("V?X"));
        r.Op(QStringLiteral("movlw"), Hex2(8));
        r.Op(QStringLiteral("movwf"), QStringLiteral("V?D2"));
        r.Label(loop);
        r.Op(r.RotL(), QStringLiteral("V?X, f"));
        r.Op(QStringLiteral("btfsc"), QStringLiteral("STATUS, C"));
        r.Jump(one);
        r.Low(sda);
        r.Jump(set);
        r.Label(one);
        r.Release(sda);
        r.Label(set);
        r.Delay(tLow);
        sclHigh(r, m_i2Write + QStringLiteral("H"));
        r.Delay(tHigh);
        sclLow(r);
        r.Op(QStringLiteral("decfsz"), QStringLiteral("V?D2, f"));
        r.Jump(loop);
        r.Release(sda);
        r.Delay(tLow);
        sclHigh(r, m_i2Write + QStringLiteral("A"));
        r.Delay(tHigh);
        r.Op(QStringLiteral("clrf"), QStringLiteral("V?D2"));
        r.Test(QStringLiteral("btfsc"), sda);
        r.Op(QStringLiteral("incf"), QStringLiteral("V?D2, f"));
        sclLow(r);
        r.Op(QStringLiteral("movf"), QStringLiteral("V?D2, w"));
        r.Op(QStringLiteral("return"));
        m_cg.Runtime().AddRoutine(m_i2Write, r.Lines());
    }
    {
        // W = 0: ACK the byte (more to come), 1: NAK it (the last). The byte comes
        // back in W and V?X, highest bit first on the line.
        TRoutineText r(m_core, m_i2Read);
        const QString loop = m_i2Read + QStringLiteral("L"), nak = m_i2Read + QStringLiteral("K"),
                      acked = m_i2Read + QStringLiteral("A");
        r.Op(QStringLiteral("movwf"), QStringLiteral("V?R2"));
        r.Op(QStringLiteral("movlw"), Hex2(8));
        r.Op(QStringLiteral("movwf"), QStringLiteral("V?D2"));
        r.Release(sda);
        r.Label(loop);
        r.Delay(tLow);
        sclHigh(r, m_i2Read + QStringLiteral("H"));
        r.Delay(tHigh);
        r.Op(QStringLiteral("bcf"), QStringLiteral("STATUS, C"));
        r.Test(QStringLiteral("btfsc"), sda);
        r.Op(QStringLiteral("bsf"), QStringLiteral("STATUS, C"));
        r.Op(r.RotL(), QStringLiteral("V?X, f"));
        sclLow(r);
        r.Op(QStringLiteral("decfsz"), QStringLiteral("V?D2, f"));
        r.Jump(loop);
        r.Op(QStringLiteral("movf"), QStringLiteral("V?R2, f"));
        r.Op(QStringLiteral("btfss"), QStringLiteral("STATUS, Z"));
        r.Jump(nak);
        r.Low(sda);
        r.Jump(acked);
        r.Label(nak);
        r.Release(sda);
        r.Label(acked);
        r.Delay(tLow);
        sclHigh(r, m_i2Read + QStringLiteral("Q"));
        r.Delay(tHigh);
        sclLow(r);
        r.Release(sda);
        r.Op(QStringLiteral("movf"), QStringLiteral("V?X, w"));
        r.Op(QStringLiteral("return"));
        m_cg.Runtime().AddRoutine(m_i2Read, r.Lines());
    }
}

// Sends one value item: a BYTE (or BIT) one byte, a WORD two, high byte first; a
// constant must fit a byte; another expression sends its low byte.
bool TBus::I2cSendValue(const TExpr &e, const QString &stmt, const QString &fail) {
    const TPlace place = m_cg.PlaceOf(e);
    int size = 1;
    if (place.Kind == TPlace::TKind::Byte || place.Kind == TPlace::TKind::Indexed)
        size = place.Size;
    if (size > 2) {
        Error(e.Pos, QStringLiteral("%1 does not send LONG values").arg(stmt));
        return false;
    }
    long long v = 0;
    if (place.Kind == TPlace::TKind::None && m_cg.ConstValue(e, v) && (v < 0 || v > 255)) {
        Error(e.Pos, QStringLiteral("%1: the constant %2 does not fit a byte").arg(stmt).arg(v));
        return false;
    }
    return I2cSendBytes(e, size, fail);
}

// Sends the value's low `size` bytes, high byte first.
bool TBus::I2cSendBytes(const TExpr &e, int size, const QString &fail) {
    if (!m_cg.EvalTo(e, QStringLiteral("V?R0"), size))
        return false;
    for (int i = size - 1; i >= 0; --i) {
        m_cg.Bank0();
        Raw(QStringLiteral("movf"), QStringLiteral("V?R%1, w").arg(i));
        CallRoutine(m_i2Write);
        JumpIfWNotZero(fail);
    }
    return true;
}

bool TBus::I2c(const TStmt &s) {
    const bool read = s.Kind == TStmtKind::I2cRead;
    TPortPin sda, scl;
    if (s.Args.size() < 4 || !PinOf(*s.Args[0], s.Name, sda) || !PinOf(*s.Args[1], s.Name, scl))
        return false;
    if (sda.Out == scl.Out && sda.Bit == scl.Bit) {
        Error(s.Args[1]->Pos, QStringLiteral("%1's data and clock are the same pin").arg(s.Name));
        return false;
    }
    const TDefines &defs = m_cg.Defines();
    auto flag = [&](const char *name, bool &value) {
        long long v = 0;
        bool bad = false;
        const QString n = QLatin1String(name);
        if (!defs.Number(n, v, &bad) && !bad) {
            value = false;
            return true;
        }
        if (bad || (v != 0 && v != 1)) {
            Error(s.Pos, QStringLiteral("DEFINE %1 must be 0 or 1").arg(n));
            return false;
        }
        value = v == 1;
        return true;
    };
    bool sclOut = false, hold = false, slow = false, internal = false;
    if (!flag("I2C_SCLOUT", sclOut) || !flag("I2C_HOLD", hold) || !flag("I2C_SLOW", slow) ||
        !flag("I2C_INTERNAL", internal))
        return false;
    if (internal) {
        m_cg.Unsupported(s.Pos, QStringLiteral("DEFINE I2C_INTERNAL (%1)").arg(s.Name));
        return false;
    }
    if (sclOut && hold) {
        Error(s.Pos, QStringLiteral("DEFINE I2C_HOLD needs an open-drain clock: a driven clock "
                                    "(I2C_SCLOUT) cannot be held low by the device"));
        return false;
    }
    // The address: its size is the variable's, a constant's that of its value (one
    // byte up to 255, with a warning, since the device may want two); an
    // expression has none.
    int addrSize = 0;
    if (const TExpr *a = s.Args[3].get()) {
        const TPlace place = m_cg.PlaceOf(*a);
        long long v = 0;
        if ((place.Kind == TPlace::TKind::Byte || place.Kind == TPlace::TKind::Indexed) &&
            (place.Size == 1 || place.Size == 2)) {
            addrSize = place.Size;
        } else if (place.Kind == TPlace::TKind::None && m_cg.ConstValue(*a, v) && v >= 0 &&
                   v <= 65535) {
            addrSize = v > 255 ? 2 : 1;
            m_cg.Diag().Report(
                461, a->Pos,
                {s.Name, QString::number(v),
                 addrSize == 1 ? QStringLiteral("one byte") : QStringLiteral("two bytes")});
        } else {
            Error(a->Pos, QStringLiteral("%1's address must be a BYTE or WORD variable or a "
                                         "constant from 0 to 65535: the number of address "
                                         "bytes follows its size")
                              .arg(s.Name));
            return false;
        }
    }
    QString userLabel;
    if (!s.Labels.isEmpty()) {
        userLabel = m_cg.LabelName(s.Labels[0], s.Pos);
        if (userLabel.isEmpty())
            return false;
    }
    std::vector<std::pair<const TIoItem *, std::vector<TExprPtr>>> items;
    for (const TIoItem &it : s.Items) {
        std::vector<TExprPtr> elements;
        if (it.Kind == TItemKind::Str) {
            if (!StrElements(it, s.Name, elements))
                return false;
        } else if (it.Kind == TItemKind::String && !read) {
        } else if (it.Kind == TItemKind::Value && it.Expr) {
            if (read) {
                const TPlace place = m_cg.PlaceOf(*it.Expr);
                if ((place.Kind == TPlace::TKind::Byte || place.Kind == TPlace::TKind::Indexed) &&
                    place.Size > 2) {
                    Error(it.Pos, QStringLiteral("I2CREAD does not read into LONG variables"));
                    return false;
                }
            }
        } else {
            m_cg.Unsupported(it.Pos, QStringLiteral("This item of %1").arg(s.Name));
            return false;
        }
        items.emplace_back(&it, std::move(elements));
    }
    I2cRoutines(sda, scl, sclOut, hold);

    const QString ctl = m_cg.TakeTemp();
    if (!m_cg.EvalTo(*s.Args[2], ctl, 1)) {
        m_cg.ReleaseTemp();
        return false;
    }
    // Idle: both lines released (a driven clock high).
    if (sclOut) {
        m_cg.SelectBank(scl.OutAddr);
        m_cg.BitOp(QStringLiteral("bsf"), scl.Out, scl.OutAddr, scl.Bit);
        m_cg.SelectBank(scl.TrisAddr);
        m_cg.BitOp(QStringLiteral("bcf"), scl.Tris, scl.TrisAddr, scl.Bit);
    } else {
        ReleasePin(scl);
    }
    ReleasePin(sda);
    const QString fail = m_cg.NewLabel(), done = m_cg.NewLabel();
    auto control = [&](bool readBit) {
        m_cg.Bank0();
        Raw(QStringLiteral("movf"), ctl + QStringLiteral(", w"));
        Raw(readBit ? QStringLiteral("iorlw") : QStringLiteral("andlw"),
            readBit ? QStringLiteral("0x01") : QStringLiteral("0xfe"));
        CallRoutine(m_i2Write);
        JumpIfWNotZero(fail);
    };
    bool ok = true;
    CallRoutine(m_i2Start);
    if (!read || addrSize > 0) {
        control(false);
        if (addrSize > 0)
            ok = I2cSendBytes(*s.Args[3], addrSize, fail);
    }
    if (ok && !read) {
        for (auto &[it, elements] : items) {
            if (it->Kind == TItemKind::String) {
                for (QChar c : it->Text) {
                    m_cg.Bank0();
                    Raw(QStringLiteral("movlw"), Hex2(c.unicode() & 0xFF));
                    CallRoutine(m_i2Write);
                    JumpIfWNotZero(fail);
                }
            } else if (it->Kind == TItemKind::Str) {
                for (const TExprPtr &e : elements)
                    ok = ok && I2cSendValue(*e, s.Name, fail);
            } else {
                ok = ok && I2cSendValue(*it->Expr, s.Name, fail);
            }
            if (!ok)
                break;
        }
    }
    if (ok && read) {
        if (addrSize > 0)
            CallRoutine(m_i2Start); // repeated start
        control(true);
        // Every byte but the last is acknowledged.
        int total = 0;
        for (auto &[it, elements] : items) {
            if (it->Kind == TItemKind::Str) {
                total += int(elements.size());
            } else {
                const TPlace place = m_cg.PlaceOf(*it->Expr);
                total +=
                    (place.Kind == TPlace::TKind::Byte || place.Kind == TPlace::TKind::Indexed) &&
                            place.Size == 2
                        ? 2
                        : 1;
            }
        }
        int got = 0;
        auto readByte = [&](const QString &into) {
            ++got;
            m_cg.Bank0();
            Raw(QStringLiteral("movlw"),
                got == total ? QStringLiteral("0x01") : QStringLiteral("0x00"));
            CallRoutine(m_i2Read);
            Raw(QStringLiteral("movwf"), into);
        };
        for (auto &[it, elements] : items) {
            std::vector<const TExpr *> targets;
            if (it->Kind == TItemKind::Str)
                for (const TExprPtr &e : elements)
                    targets.push_back(e.get());
            else
                targets.push_back(it->Expr.get());
            for (const TExpr *t : targets) {
                const TPlace place = m_cg.PlaceOf(*t);
                const bool word =
                    (place.Kind == TPlace::TKind::Byte || place.Kind == TPlace::TKind::Indexed) &&
                    place.Size == 2;
                if (word) {
                    // High byte first.
                    const QString hi = m_cg.TakeTemp();
                    readByte(hi);
                    readByte(QStringLiteral("V?R0"));
                    m_cg.Bank0();
                    Raw(QStringLiteral("movf"), hi + QStringLiteral(", w"));
                    Raw(QStringLiteral("movwf"), QStringLiteral("V?R1"));
                    m_cg.ReleaseTemp();
                    ok = ok && m_cg.Store(*t, QStringLiteral("V?R0"), 2);
                } else {
                    readByte(QStringLiteral("V?R0"));
                    ok = ok && m_cg.Store(*t, QStringLiteral("V?R0"), 1);
                }
                m_cg.Bank0();
            }
        }
    }
    m_cg.ReleaseTemp();
    if (!ok)
        return false;
    CallRoutine(m_i2Stop);
    m_cg.Goto(done);
    // A missing ACK: the bus is freed with a stop, then the label (or the next
    // statement).
    m_cg.EmitLabel(fail);
    m_cg.Bank0();
    CallRoutine(m_i2Stop);
    if (!userLabel.isEmpty())
        m_cg.Goto(userLabel);
    m_cg.EmitLabel(done);
    m_cg.Bank0();
    return true;
}

bool TBus::Lower(const TStmt &s) {
    if (s.Kind == TStmtKind::OwOut || s.Kind == TStmtKind::OwIn)
        return OneWire(s);
    return I2c(s);
}

} // namespace

bool LowerBusStatement(TCodeGen &cg, const TStmt &s) {
    TBus bus(cg);
    return bus.Lower(s);
}

} // namespace velc
