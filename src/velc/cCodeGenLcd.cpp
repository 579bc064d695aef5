// Lowering of LCDOUT: the LCD_* DEFINEs read into the display runtime's set-up, and
// each item sent through V?LcdOut (which makes the byte after $FE a command). The
// number modifiers are HSEROUT's routines with their characters sent to the display.
#include "cAsmText.h"
#include "cCodeGenApi.h"
#include <QFile>
#include <QRegularExpression>

namespace velc {

namespace {

// True when the part's header names pin 7 of the port (RB7 ...).
bool HasPin7(const TDevice &d, QChar port) {
    // Reads the whole include file as Latin-1 text; a header that cannot be opened counts as
    // having no pin 7, so 8-bit wiring is then refused.
    QFile f(d.IncludeFile);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    // The pattern is anchored at each line's start by MultilineOption: for port 'C' it is
    // ^RC7\s+EQU\b, so a name that merely contains RC7 elsewhere on a line does not match.
    const QRegularExpression pin(QStringLiteral("^R%1%2\\s+EQU\\b").arg(port).arg(7),
                                 QRegularExpression::MultilineOption);
    return pin.match(QString::fromLatin1(f.readAll())).hasMatch();
}

// Lowers one LCDOUT statement: Setup validates the LCD_* DEFINEs and hands the pin set-up to the
// runtime once, then Lower emits the items one call of V?LcdOut at a time.
class TLcd {
public:
    // On PIC18 parts (Core16) no pagesel follows a call.
    explicit TLcd(TCodeGen &cg) : m_cg(cg), m_pic18(cg.Device().Core == TCore::Core16) {}
    bool Lower(const TStmt &s);

private:
    bool Setup(const TPos &pos);
    bool Port(const TPos &pos, const QString &define, const QString &fallback, QString &write,
              QString &tris, QChar &letter);
    bool Number(const TPos &pos, const QString &define, long long fallback, long long low,
                long long high, long long &out);
    bool Analog(const TPos &pos, QChar port, int mask, QStringList &out);
    // On a 14-bit part with more than one page, the call leaves PCLATH elsewhere; pagesel $ points
    // it back at the page of the code that follows, so later jumps land there.
    void Call(TRt r) {
        m_cg.CallRuntime(r);
        if (!m_pic18 && m_cg.Device().PageCount() > 1)
            m_cg.Emit(QStringLiteral("\tpagesel $"));
    }
    // The character goes in W as a literal; bank 0 is selected first.
    void SendChar(int c) {
        m_cg.Bank0();
        m_cg.Emit(QStringLiteral("\tmovlw %1").arg(Hex2(c)));
        Call(TRt::LcdOut);
    }
    // Reads the register in bank 0 into W, which the runtime call then takes as the byte to send.
    void SendReg(const QString &reg) {
        m_cg.Bank0();
        m_cg.Emit(QStringLiteral("\tmovf %1,w").arg(reg));
        Call(TRt::LcdOut);
    }
    TCodeGen &m_cg;
    bool m_pic18;
};

// out starts at the fallback, so an absent DEFINE (Number false, bad false) keeps it and only a
// present but non-numeric one is an error; the range check then covers the fallback too.
bool TLcd::Number(const TPos &pos, const QString &define, long long fallback, long long low,
                  long long high, long long &out) {
    bool bad = false;
    out = fallback;
    if (!m_cg.Defines().Number(define, out, &bad) && bad) {
        m_cg.Diag().Report(400, pos,
                           {QStringLiteral("DEFINE %1 %2 is not a number")
                                .arg(define, m_cg.Defines().Text(define))});
        return false;
    }
    if (out < low || out > high) {
        m_cg.Diag().Report(400, pos,
                           {QStringLiteral("DEFINE %1 %2 is not from %3 to %4")
                                .arg(define)
                                .arg(out)
                                .arg(low)
                                .arg(high)});
        return false;
    }
    return true;
}

// A port DEFINE ("PORTB"): the register the pins are written through (LATx where
// the part has one, so that no read of the pins changes another pin) and its TRIS.
bool TLcd::Port(const TPos &pos, const QString &define, const QString &fallback, QString &write,
                QString &tris, QChar &letter) {
    // The DEFINE's text is upper-cased, so "portb" works; with no DEFINE the fallback port is
    // used.
    QString port = m_cg.Defines().Has(define) ? m_cg.Defines().Text(define).toUpper() : fallback;
    // Cuts a trailing comment after ';' or '\'' and trims, e.g. "PORTB ; data" gives "PORTB".
    port = port.section(QLatin1Char(';'), 0, 0).section(QLatin1Char('\''), 0, 0).trimmed();
    const TDevice &d = m_cg.Device();
    // Exactly "PORT" and one letter, and the part must have both PORTx and TRISx, e.g. PORTD on a
    // part without it is refused with the part's name.
    if (!port.startsWith(QLatin1String("PORT")) || port.size() != 5 ||
        !d.Registers.contains(port) || !d.Registers.contains(QStringLiteral("TRIS") + port[4])) {
        m_cg.Diag().Report(
            400, pos,
            {QStringLiteral("%1 %2 is not a port of the %3")
                 .arg(define, port.isEmpty() ? QStringLiteral("(empty)") : port, d.Name)});
        return false;
    }
    letter = port[4];
    tris = QStringLiteral("TRIS") + letter;
    const QString lat = QStringLiteral("LAT") + letter;
    // 14-bit parts (Core14) always write through PORTx even when a LATx exists; the other cores
    // take LATx when the part has it.
    write = d.Core != TCore::Core14 && d.Registers.contains(lat) ? lat : port;
    return true;
}

// The lines that make the used pins of a port digital: ANSELx bits cleared; on parts
// without ANSEL registers ADCON1 set to all digital (PCFG), and the comparators off
// (CMCON = 7) for PORTA.
bool TLcd::Analog(const TPos &pos, QChar port, int mask, QStringList &out) {
    // Appends three strings per register: its name, the bits kept and the bits then set, e.g.
    // ANSELB with a data mask of 0x0F gives the kept bits Hex2(~0x0F) and 0x00 set.
    const TDevice &d = m_cg.Device();
    const QString ansel = QStringLiteral("ANSEL") + port;
    if (d.Registers.contains(ansel)) {
        out << ansel << Hex2(~mask) << Hex2(0);
        return true;
    }
    // A part with a single ANSEL or ANSELH instead of one per port is refused as unsupported.
    if (d.Registers.contains(QStringLiteral("ANSEL")) ||
        d.Registers.contains(QStringLiteral("ANSELH"))) {
        m_cg.Unsupported(
            pos, QStringLiteral("LCDOUT on a part with an ANSEL register (%1)").arg(d.Name));
        return false;
    }
    // PORTA and PORTE count as analog always, PORTB only on parts whose ADCON1 has VCFG0.
    const bool analogPort = port == QLatin1Char('A') || port == QLatin1Char('E') ||
                            (port == QLatin1Char('B') && d.Bits.contains(QStringLiteral("VCFG0")));
    // ADCON1 is only written when the part has it; without PCFG0 bits the digital set-up is not
    // known and LCDOUT is refused.
    if (analogPort && d.Registers.contains(QStringLiteral("ADCON1"))) {
        if (!d.Bits.contains(QStringLiteral("PCFG0"))) {
            m_cg.Unsupported(pos,
                             QStringLiteral("LCDOUT on the analog pins of the %1").arg(d.Name));
            return false;
        }
        // PCFG3:0 = 1111 where ADCON1 holds VCFG (18F4550 ...), else 0111 (16F877A,
        // 18F452): every pin digital
        if (d.Bits.contains(QStringLiteral("VCFG0")))
            out << QStringLiteral("ADCON1") << Hex2(0xF0) << Hex2(0x0F);
        else
            out << QStringLiteral("ADCON1") << Hex2(0xF0) << Hex2(0x07);
    }
    // The comparators are switched off only for PORTA and only where CMCON exists.
    if (port == QLatin1Char('A') && d.Registers.contains(QStringLiteral("CMCON")))
        out << QStringLiteral("CMCON") << Hex2(0x00) << Hex2(0x07);
    return true;
}

bool TLcd::Setup(const TPos &pos) {
    TRuntime &rt = m_cg.Runtime();
    // The first LCDOUT of the program fixes the set-up; later statements reuse it and do not read
    // the DEFINEs again.
    if (rt.HasLcd())
        return true;
    TLcdSetup l;
    QChar dp, rp, ep;
    // Defaults used when a DEFINE is absent: 4-bit bus on bit 0, RS bit 4, E bit 3, two lines,
    // 2000 us after a command and 50 us after data.
    long long bits = 4, dbit = 0, rsbit = 4, ebit = 3, lines = 2, cmd = 2000, data = 50;
    // Checks stop at the first failure, each reported at the statement's position.
    if (!Port(pos, QStringLiteral("LCD_DREG"), QStringLiteral("PORTA"), l.Data, l.DataTris, dp) ||
        !Port(pos, QStringLiteral("LCD_RSREG"), QStringLiteral("PORTA"), l.Rs, l.RsTris, rp) ||
        !Port(pos, QStringLiteral("LCD_EREG"), QStringLiteral("PORTB"), l.E, l.ETris, ep) ||
        !Number(pos, QStringLiteral("LCD_BITS"), 4, 4, 8, bits) ||
        !Number(pos, QStringLiteral("LCD_DBIT"), 0, 0, 4, dbit) ||
        !Number(pos, QStringLiteral("LCD_RSBIT"), 4, 0, 7, rsbit) ||
        !Number(pos, QStringLiteral("LCD_EBIT"), 3, 0, 7, ebit) ||
        !Number(pos, QStringLiteral("LCD_LINES"), 2, 1, 4, lines) ||
        !Number(pos, QStringLiteral("LCD_COMMANDUS"), 2000, 1, 65535, cmd) ||
        !Number(pos, QStringLiteral("LCD_DATAUS"), 50, 1, 65535, data))
        return false;
    // Range 4 to 8 lets 5, 6 and 7 through Number, so they are refused here.
    if (bits != 4 && bits != 8) {
        m_cg.Diag().Report(400, pos, {QStringLiteral("DEFINE LCD_BITS must be 4 or 8")});
        return false;
    }
    // With 4 bits the nibble sits on bit 0 or 4; with 8 bits the bus starts at bit 0, so LCD_BITS
    // 8 with LCD_DBIT 4 is refused.
    if (bits == 8 ? dbit != 0 : dbit != 0 && dbit != 4) {
        m_cg.Diag().Report(
            400, pos,
            {QStringLiteral("DEFINE LCD_DBIT must be 0 or 4 (0 with LCD_BITS 8): %1").arg(dbit)});
        return false;
    }
    // 1 to 4 passes Number, so 3 is refused here.
    if (lines == 3) {
        m_cg.Diag().Report(400, pos, {QStringLiteral("DEFINE LCD_LINES must be 1, 2 or 4")});
        return false;
    }
    // 8-bit wiring needs eight pins on the data port (the 16F1825's PORTC has six)
    if (bits == 8 && !HasPin7(m_cg.Device(), dp)) {
        m_cg.Diag().Report(400, pos,
                           {QStringLiteral("LCD_BITS 8 needs eight pins, and PORT%1 of the %2 "
                                           "has fewer")
                                .arg(dp)
                                .arg(m_cg.Device().Name)});
        return false;
    }
    l.Bits = int(bits);
    l.DataBit = int(dbit);
    l.RsBit = int(rsbit);
    l.EBit = int(ebit);
    l.Lines = int(lines);
    l.CommandUs = long(cmd);
    l.DataUs = long(data);
    // The data pins as a bit mask: 0xFF for 8 bits, else a nibble, e.g. LCD_DBIT 4 gives 0xF0.
    const int dmask = bits == 8 ? 0xFF : 0x0F << dbit;
    // Two pin groups clash only on the same port letter with a shared bit, e.g. data 0xF0 and E
    // bit 3 (0x08) on PORTB do not, E bit 4 would.
    auto clash = [&](QChar a, int am, QChar b, int bm) { return a == b && (am & bm) != 0; };
    if (clash(dp, dmask, rp, 1 << rsbit) || clash(dp, dmask, ep, 1 << ebit) ||
        clash(rp, 1 << rsbit, ep, 1 << ebit)) {
        m_cg.Diag().Report(
            400, pos, {QStringLiteral("The LCD's data, RS and E pins must be different pins")});
        return false;
    }
    // Each of the three ports adds its entries to l.Analog; ports that share a letter add theirs
    // once per call.
    if (!Analog(pos, dp, dmask, l.Analog) || !Analog(pos, rp, 1 << rsbit, l.Analog) ||
        !Analog(pos, ep, 1 << ebit, l.Analog))
        return false;
    // Stored only after every check passed, so a failed set-up leaves the runtime without an LCD
    // and the next LCDOUT checks and reports again.
    rt.SetLcd(l);
    return true;
}

bool TLcd::Lower(const TStmt &s) {
    if (!Setup(s.Pos))
        return false;
    // Every LCDOUT statement calls the init routine before its first item.
    Call(TRt::LcdInit);
    const int w = m_cg.ValueWidth();
    for (const TIoItem &it : s.Items) {
        switch (it.Kind) {
        case TItemKind::String:
            // QChar::toLatin1 gives 0 for a character beyond Latin-1, so such a character is sent
            // as 0.
            for (QChar ch : it.Text)
                SendChar(ch.toLatin1());
            break;
        case TItemKind::Value:
            // A value that is a string literal sends its characters; any other value is evaluated
            // to one byte and that byte is sent.
            if (it.Expr && it.Expr->Kind == TExprKind::String) {
                for (QChar ch : it.Expr->Text)
                    SendChar(ch.toLatin1());
                break;
            }
            if (!m_cg.EvalTo(*it.Expr, QStringLiteral("V?R0"), 1))
                return false;
            SendReg(QStringLiteral("V?R0"));
            break;
        case TItemKind::Dec:
        case TItemKind::Hex:
        case TItemKind::Bin: {
            // The value is evaluated at full width into V?R0; the prefix characters go out before
            // the number.
            if (!m_cg.EvalTo(*it.Expr, QStringLiteral("V?R0"), w))
                return false;
            for (QChar ch : it.Prefix)
                SendChar(ch.toLatin1());
            m_cg.LoadLiteral(QStringLiteral("V?N"), 1, it.Digits);
            // bit 3: the characters go to the display
            m_cg.LoadLiteral(QStringLiteral("V?F"), 1, (it.Signed ? 1 : 0) | 8);
            Call(it.Kind == TItemKind::Dec   ? TRt::OutDec
                 : it.Kind == TItemKind::Hex ? TRt::OutHex
                                             : TRt::OutBin);
            break;
        }
        case TItemKind::Str: {
            const TPlace place = m_cg.PlaceOf(*it.Expr);
            // STR needs a byte array of at least one element, else error 404.
            if (place.Kind != TPlace::TKind::Byte || place.Count < 1) {
                m_cg.Diag().Report(404, it.Pos, {QStringLiteral("STR")});
                return false;
            }
            long long n = place.Count;
            // A constant count is checked against the array below; a count in a variable goes to
            // the shared loop instead.
            if (it.Count && !m_cg.ConstValue(*it.Count, n)) {
                // a count in a variable: cut to the array's size, 0 shows nothing
                if (!LowerStrLoop(m_cg, it, place, false, -1, [this] { Call(TRt::LcdOut); }))
                    return false;
                break;
            }
            // e.g. STR of an 8-byte array with count 10 reports 405 with "10" and "8"; count 0
            // sends nothing.
            if (n < 0 || n > place.Count) {
                m_cg.Diag().Report(405, it.Pos, {QString::number(n), QString::number(place.Count)});
                return false;
            }
            // Unrolled: each element i is read as the index expression array[i] with a constant i,
            // so n elements emit n evaluations and sends.
            for (long long i = 0; i < n; ++i) {
                auto e = std::make_unique<TExpr>();
                e->Kind = TExprKind::Index;
                e->Pos = it.Expr->Pos;
                // The array operand repeats the item's kind, text, position and value; its own
                // arguments are not copied.
                auto a = std::make_unique<TExpr>();
                a->Kind = it.Expr->Kind;
                a->Text = it.Expr->Text;
                a->Pos = it.Expr->Pos;
                a->Value = it.Expr->Value;
                e->Args.push_back(std::move(a));
                auto k = std::make_unique<TExpr>();
                k->Kind = TExprKind::Number;
                k->Value = i;
                k->Pos = it.Expr->Pos;
                e->Args.push_back(std::move(k));
                if (!m_cg.EvalTo(*e, QStringLiteral("V?R0"), 1))
                    return false;
                SendReg(QStringLiteral("V?R0"));
            }
            break;
        }
        case TItemKind::Rep:
            // REP shares its lowering with other output statements; only the routine that sends
            // each character is this display's.
            if (!LowerRep(m_cg, it, [this] { Call(TRt::LcdOut); }))
                return false;
            break;
        default:
            m_cg.Unsupported(it.Pos, QStringLiteral("This LCDOUT item"));
            return false;
        }
    }
    // Each LCDOUT ends with bank 0 selected.
    m_cg.Bank0();
    return true;
}

} // namespace

// Each statement gets a fresh TLcd; the set-up kept between statements lives in the runtime, not
// in TLcd.
bool LowerLcdOut(TCodeGen &cg, const TStmt &s) {
    return TLcd(cg).Lower(s);
}

} // namespace velc
