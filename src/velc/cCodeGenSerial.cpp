// Lowering of SEROUT and DEBUG: asynchronous serial bit-banged on one port pin
// (8 data bits LSB first, no parity, one stop bit). Each pin, polarity, bit time
// and pacing gets a send routine of its own among the runtime's routines, with
// its bit time made to the cycle by straight-line delay loops computed here from
// the oscillator.
#include "cAsmText.h"
#include "cCodeGenApi.h"
#include "cExactDelay.h"
#include "cPortPin.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace velc {

namespace {

// Where the bits go out and how fast.
struct TLine : TPortPin {
    bool Inverted = false;
    // Open drain (true) or open source (inverted): the pin is driven for a 0 bit
    // and let go (TRIS set) for a 1 bit; a pull-up or pull-down gives the level.
    bool Open = false;
    bool Parity = false;   // 7 data bits and an even parity bit
    long long Baud = 2400; // for messages
    double BitUs = 1e6 / 2400;
    long long PacingUs = 0;
};

class TSerial {
public:
    explicit TSerial(TCodeGen &cg) : m_cg(cg), m_core(cg.Device().Core) {}

    bool Lower(const TStmt &s);

private:
    bool Pic18() const { return m_core == TCore::Core16; }
    void Raw(const QString &mn, const QString &args) {
        m_cg.Emit(QStringLiteral("\t%1 %2").arg(mn, args));
    }
    // After a call PCLATH points at the first page: local jumps of this statement
    // need their own page back.
    void PageBack() {
        if (!Pic18() && m_cg.Device().PageCount() > 1)
            m_cg.Emit(QStringLiteral("\tpagesel $"));
    }
    void SendW() {
        m_cg.Call(m_routine);
        PageBack();
        m_cg.Bank0();
    }
    void SendChar(int c) {
        m_cg.Bank0();
        Raw(QStringLiteral("movlw"), Hex2(c));
        SendW();
    }
    bool LineOf(const TStmt &s, TLine &line);
    bool Routine(const TLine &line, const TPos &pos);
    bool Number(const TIoItem &it);
    bool Item(const TStmt &s, const TIoItem &it);

    TCodeGen &m_cg;
    TCore m_core;
    QString m_stmt; // SEROUT / DEBUG, for messages
    QString m_routine;
};

bool TSerial::LineOf(const TStmt &s, TLine &line) {
    const TDefines &d = m_cg.Defines();
    auto number = [&](const char *name, long long &v, long long lo, long long hi) {
        return DefineNumber(m_cg, 400, s.Pos, name, v, lo, hi);
    };
    if (s.Name == QLatin1String("DEBUG")) {
        // Defaults: PORTB bit 0, 2400 baud, inverted, no pacing.
        long long bit = 0, mode = 1;
        const QString reg = d.Has(QStringLiteral("DEBUG_REG"))
                                ? d.Text(QStringLiteral("DEBUG_REG")).trimmed().toUpper()
                                : QStringLiteral("PORTB");
        if (!number("DEBUG_BIT", bit, 0, 7) || !number("DEBUG_MODE", mode, 0, 1) ||
            !number("DEBUG_BAUD", line.Baud, 1, 1000000) ||
            !number("DEBUG_PACING", line.PacingUs, 0, 65535))
            return false;
        line.BitUs = 1e6 / double(line.Baud);
        line.Inverted = mode == 1;
        return ResolvePortPin(m_cg, reg, int(bit), s.Pos, m_stmt, line);
    }
    long long mode = 0;
    if (s.Name == QLatin1String("SEROUT2")) {
        // The mode number: bits 0..12 the bit time in us less 20, bit 13 even
        // parity, bit 14 inverted, bit 15 open drain; the pace in ms.
        if (s.Args.size() < 2 || !m_cg.ConstValue(*s.Args[1], mode) ||
            (s.Args.size() > 2 && !m_cg.ConstValue(*s.Args[2], line.PacingUs))) {
            m_cg.Unsupported(s.Pos,
                             QStringLiteral("SEROUT2 with a mode or pace that is not a constant"));
            return false;
        }
        if (mode < 0 || mode > 0xFFFF || line.PacingUs < 0 || line.PacingUs > 65535) {
            m_cg.Diag().Report(400, s.Args[1]->Pos,
                               {QStringLiteral("SEROUT2 mode %1 is not 0 to 65535").arg(mode)});
            return false;
        }
        line.PacingUs *= 1000;
        line.Parity = (mode & 0x2000) != 0;
        line.Open = (mode & 0x8000) != 0;
        line.BitUs = double((mode & 0x1FFF) + 20);
        line.Baud = std::llround(1e6 / line.BitUs);
        line.Inverted = (mode & 0x4000) != 0;
    } else {
        if (!number("CHAR_PACING", line.PacingUs, 0, 65535))
            return false;
        if (s.Args.size() < 2 || !m_cg.ConstValue(*s.Args[1], mode)) {
            m_cg.Unsupported(s.Pos, QStringLiteral("SEROUT with a mode that is not a constant"));
            return false;
        }
        if (mode < 0 || mode > 15) {
            m_cg.Diag().Report(400, s.Args[1]->Pos,
                               {QStringLiteral("SEROUT mode %1 is not 0 to 15").arg(mode)});
            return false;
        }
        line.Open = mode >= 8;
        static const long long bauds[4] = {2400, 1200, 9600, 300};
        line.Baud = bauds[mode & 3];
        line.BitUs = 1e6 / double(line.Baud);
        line.Inverted = (mode & 4) != 0;
    }
    return ResolvePortPin(m_cg, *s.Args[0], s.Name, line);
}

// The send routine: W = the byte. Ten bit slots (start, 8 data, stop) each of the
// same loop: the port's new value is built in W and written by one movwf, so every
// edge lies the same number of cycles after the one before.
bool TSerial::Routine(const TLine &line, const TPos &pos) {
    const double osc = m_cg.Settings().OscMHz;
    const long long bitCycles = std::llround(line.BitUs * osc / 4.0);
    const bool enhanced = m_core == TCore::Core14E;
    // The loop's cycles besides its delay: a bank switch around the pin's write on
    // enhanced parts (LATx banked), and around the TRIS write of 14-bit open modes.
    const bool switchBank = enhanced || (line.Open && m_core == TCore::Core14);
    const int overhead = switchBank ? 12 : 10;
    if (bitCycles - overhead < 0) {
        m_cg.Diag().Report(400, pos,
                           {QStringLiteral("%1 at %2 baud is too fast for DEFINE OSC %3")
                                .arg(m_stmt)
                                .arg(line.Baud)
                                .arg(osc)});
        return false;
    }
    const long long pacing = std::llround(double(line.PacingUs) * osc / 4.0);
    m_routine = QStringLiteral("V?SO%1%2%3%4_%5_%6")
                    .arg(line.Port.mid(4))
                    .arg(line.Bit)
                    .arg(line.Open ? (line.Inverted ? QStringLiteral("ON") : QStringLiteral("OT"))
                                   : (line.Inverted ? QStringLiteral("N") : QStringLiteral("T")))
                    .arg(line.Parity ? QStringLiteral("E") : QString())
                    .arg(bitCycles)
                    .arg(pacing);
    if (m_cg.Runtime().HasRoutine(m_routine))
        return true;
    QStringList a;
    const bool pic18 = Pic18();
    auto op = [&](const QString &mn, const QString &args) {
        a << QStringLiteral("\t%1 %2").arg(mn, args);
    };
    const QString loop = m_routine + QStringLiteral("L");
    // The register the loop writes: the latch, or TRIS in the open modes (its
    // address within the bank on 14-bit parts, reached with RP0 set).
    const int regAddr = line.Open ? line.TrisAddr : line.OutAddr;
    const QString reg = !line.Open                ? line.Out
                        : m_core == TCore::Core14 ? Hex2(line.TrisAddr & 0x7F)
                                                  : line.Tris;
    const QString bank = Hex2(regAddr >> 7);
    op(QStringLiteral("movwf"), QStringLiteral("V?X"));
    if (line.Parity) {
        // Bit 7 becomes the even parity of bits 0..6: the nibbles' xor, then the
        // xor of its four bits in bit 0 (V?D2 is free until the count below).
        op(QStringLiteral("bcf"), QStringLiteral("V?X, 7"));
        op(QStringLiteral("swapf"), QStringLiteral("V?X,w"));
        op(QStringLiteral("xorwf"), QStringLiteral("V?X,w"));
        op(QStringLiteral("movwf"), QStringLiteral("V?D2"));
        op(pic18 ? QStringLiteral("rrcf") : QStringLiteral("rrf"), QStringLiteral("V?D2,w"));
        op(QStringLiteral("xorwf"), QStringLiteral("V?D2,f"));
        op(QStringLiteral("btfsc"), QStringLiteral("V?D2, 2"));
        op(QStringLiteral("incf"), QStringLiteral("V?D2,f"));
        op(QStringLiteral("btfsc"), QStringLiteral("V?D2, 0"));
        op(QStringLiteral("bsf"), QStringLiteral("V?X, 7"));
    }
    op(QStringLiteral("movlw"), Hex2(10));
    op(QStringLiteral("movwf"), QStringLiteral("V?D2"));
    op(QStringLiteral("bcf"), QStringLiteral("STATUS, C")); // the start bit
    a << loop;
    if (enhanced)
        op(QStringLiteral("movlb"), bank);
    else if (switchBank)
        op(QStringLiteral("bsf"), QStringLiteral("STATUS, RP0"));
    op(QStringLiteral("movf"), reg + QStringLiteral(",w"));
    op(QStringLiteral("andlw"), Hex2(~(1 << line.Bit)));
    // The pin's level follows C (inverted: its complement); in the open modes the
    // TRIS bit follows C in both polarities (a 1 bit lets the line go).
    op(line.Inverted && !line.Open ? QStringLiteral("btfss") : QStringLiteral("btfsc"),
       QStringLiteral("STATUS, C"));
    op(QStringLiteral("iorlw"), Hex2(1 << line.Bit));
    op(QStringLiteral("movwf"), reg);
    if (enhanced)
        op(QStringLiteral("movlb"), QStringLiteral("0x00"));
    else if (switchBank)
        op(QStringLiteral("bcf"), QStringLiteral("STATUS, RP0"));
    TExactDelay delay(a, pic18, m_routine);
    delay.Emit(bitCycles - overhead);
    // The next bit into C; a 1 shifted in on top becomes the stop bit.
    op(QStringLiteral("bsf"), QStringLiteral("STATUS, C"));
    op(pic18 ? QStringLiteral("rrcf") : QStringLiteral("rrf"), QStringLiteral("V?X,f"));
    op(QStringLiteral("decfsz"), QStringLiteral("V?D2,f"));
    op(pic18 ? QStringLiteral("bra") : QStringLiteral("goto"), loop);
    delay.Emit(pacing);
    op(QStringLiteral("return"), QString());
    m_cg.Runtime().AddRoutine(m_routine, a);
    return true;
}

// DEC/HEX/BIN and their signed and prefixed forms: the runtime's formatting
// routines, as HSEROUT's, sending through V?Put to this line's send routine.
bool TSerial::Number(const TIoItem &it) {
    const int w = m_cg.ValueWidth();
    if (!m_cg.EvalTo(*it.Expr, QStringLiteral("V?R0"), w))
        return false;
    for (QChar ch : it.Prefix)
        SendChar(ch.toLatin1());
    const int line = m_cg.Runtime().OutLine(m_routine);
    m_cg.LoadLiteral(QStringLiteral("V?N"), 1, it.Digits);
    m_cg.LoadLiteral(QStringLiteral("V?F"), 1, (it.Signed ? 1 : 0) | 0x10);
    m_cg.LoadLiteral(QStringLiteral("V?S"), 1, line);
    m_cg.CallRuntime(it.Kind == TItemKind::Dec   ? TRt::OutDec
                     : it.Kind == TItemKind::Hex ? TRt::OutHex
                                                 : TRt::OutBin);
    PageBack();
    m_cg.Bank0();
    return true;
}

bool TSerial::Item(const TStmt &s, const TIoItem &it) {
    switch (it.Kind) {
    case TItemKind::String:
        for (QChar ch : it.Text)
            SendChar(ch.toLatin1());
        return true;
    case TItemKind::Value:
        if (it.Expr && it.Expr->Kind == TExprKind::String) {
            for (QChar ch : it.Expr->Text)
                SendChar(ch.toLatin1());
            return true;
        }
        if (!m_cg.EvalTo(*it.Expr, QStringLiteral("V?R0"), 1))
            return false;
        m_cg.Bank0();
        Raw(QStringLiteral("movf"), QStringLiteral("V?R0,w"));
        SendW();
        return true;
    case TItemKind::Dec:
    case TItemKind::Hex:
    case TItemKind::Bin:
        return Number(it);
    case TItemKind::Str: {
        const TPlace place = m_cg.PlaceOf(*it.Expr);
        long long n = place.Count;
        if (place.Kind != TPlace::TKind::Byte || place.Count < 1) {
            m_cg.Diag().Report(404, it.Pos, {QStringLiteral("STR")});
            return false;
        }
        if (it.Count && !m_cg.ConstValue(*it.Count, n))
            return LowerStrLoop(m_cg, it, place, false, -1, [this] { SendW(); });
        if (n < 0 || n > place.Count) {
            m_cg.Diag().Report(405, it.Pos, {QString::number(n), QString::number(place.Count)});
            return false;
        }
        for (long long i = 0; i < n; ++i) {
            m_cg.Bank0();
            const int addr = place.Address + int(i) * place.Size;
            const QString operand = QStringLiteral("%1 + %2").arg(place.Asm).arg(i * place.Size);
            m_cg.SelectBank(addr);
            m_cg.Op(QStringLiteral("movf"), operand, addr, QStringLiteral("W"));
            SendW();
        }
        return true;
    }
    case TItemKind::Rep:
        return LowerRep(m_cg, it, [this] { SendW(); });
    default:
        m_cg.Unsupported(it.Pos, QStringLiteral("This %1 item").arg(s.Name));
        return false;
    }
}

bool TSerial::Lower(const TStmt &s) {
    m_stmt = s.Name;
    TLine line;
    if (!LineOf(s, line) || !Routine(line, s.Pos))
        return false;
    // The pin at its idle level, then an output. Open modes: the latch at the one
    // level the pin drives (low for open drain, high for open source), the pin let
    // go (idle).
    m_cg.SelectBank(line.OutAddr);
    m_cg.BitOp(line.Inverted != line.Open ? QStringLiteral("bcf") : QStringLiteral("bsf"), line.Out,
               line.OutAddr, line.Bit);
    m_cg.SelectBank(line.TrisAddr);
    m_cg.BitOp(line.Open ? QStringLiteral("bsf") : QStringLiteral("bcf"), line.Tris, line.TrisAddr,
               line.Bit);
    m_cg.Bank0();
    for (const TIoItem &it : s.Items)
        if (!Item(s, it))
            return false;
    return true;
}

} // namespace

bool LowerSerialStatement(TCodeGen &cg, const TStmt &s) {
    TSerial serial(cg);
    return serial.Lower(s);
}

} // namespace velc
