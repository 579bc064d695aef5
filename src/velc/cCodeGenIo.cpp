// Lowering of the I/O statements (HSEROUT, HSERIN, PAUSE, PAUSEUS, READ, WRITE,
// DATA, EEPROM, NAP, SLEEP) onto the runtime library, through the code
// generator's interface.
#include "cAsmText.h"
#include "cCodeGenApi.h"

namespace velc {

namespace {

// Lowers one parsed I/O statement into assembly through the shared code generator. Each statement
// gets a fresh instance, so the only per-statement state is m_timeout, which HSERIN sets. The
// PIC18 flag is fixed at construction and decides whether paging code is emitted.
class TIo {
public:
    explicit TIo(TCodeGen &cg) : m_cg(cg), m_pic18(cg.Device().Core == TCore::Core16) {}

    bool Lower(const TStmt &s);

private:
    // After a runtime call PCLATH points at the runtime's page: local jumps of this
    // statement need their own page back (a skip covers one instruction only).
    void Call(TRt r) {
        // The pagesel that follows is emitted only on non-PIC18 devices with more than one code
        // page; PIC18 and single-page parts need no page restore.
        m_cg.CallRuntime(r);
        if (!m_pic18 && m_cg.Device().PageCount() > 1)
            m_cg.Emit(QStringLiteral("\tpagesel $"));
    }
    void Raw(const QString &mn, const QString &args) {
        m_cg.Emit(QStringLiteral("\t%1 %2").arg(mn, args));
    }
    void Local(const QString &label) { m_cg.EmitLabel(label); }
    bool Const(const TExpr *e, long long &v, const TPos &pos, const QString &what) {
        if (e && m_cg.ConstValue(*e, v))
            return true;
        // A missing expression has no position of its own, so the statement's position is used for
        // the diagnostic.
        m_cg.Diag().Report(403, e ? e->Pos : pos, {what});
        return false;
    }
    bool Uart(const TPos &pos);
    bool Eeprom(const TPos &pos, const QString &what);
    // After a receive: C = 0 means the time-out ran out.
    void TimeoutCheck();
    void SendW() { Call(TRt::HserOut); }
    // Each literal character costs a bank select, a movlw and a runtime call; a string of n
    // characters becomes n such sequences.
    void SendChar(int c) {
        m_cg.Bank0();
        Raw(QStringLiteral("movlw"), Hex2(c));
        SendW();
    }
    // Builds a fresh Index node "array[i]" so the generator's normal element access computes the
    // element's address. It copies only the array node's Kind, Text, Pos and Value; the constant
    // index i carries the array's position for diagnostics.
    TExprPtr Element(const TExpr &array, long long i) {
        auto e = std::make_unique<TExpr>();
        e->Kind = TExprKind::Index;
        e->Pos = array.Pos;
        auto a = std::make_unique<TExpr>();
        a->Kind = array.Kind;
        a->Text = array.Text;
        a->Pos = array.Pos;
        a->Value = array.Value;
        e->Args.push_back(std::move(a));
        auto n = std::make_unique<TExpr>();
        n->Kind = TExprKind::Number;
        n->Value = i;
        n->Pos = array.Pos;
        e->Args.push_back(std::move(n));
        return e;
    }
    // A skip on a STATUS flag and a jump to a label of this statement, its page
    // selected before the skip.
    void JumpIf(const QString &skip, const QString &flag, const QString &label) {
        // The pagesel comes before the skip, because a skip covers one instruction only: placed
        // between them, it would be skipped instead of the goto.
        if (!m_pic18 && m_cg.Device().PageCount() > 1)
            m_cg.Emit(QStringLiteral("\tpagesel %1").arg(label));
        m_cg.Emit(QStringLiteral("\t%1 %2").arg(skip, flag));
        Raw(QStringLiteral("goto"), label);
    }
    bool HserOut(const TStmt &s);
    bool HserIn(const TStmt &s);
    bool ReadWrite(const TStmt &s);
    bool Data(const TStmt &s);
    bool Sleep(const TStmt &s);

    TCodeGen &m_cg;
    // True for the 16-bit core, where no PCLATH paging code is emitted.
    bool m_pic18;
    // Empty when the HSERIN has no time-out, so TimeoutCheck emits nothing.
    QString m_timeout; // the time-out label of the HSERIN being lowered
};

// Checks that the device can run the hardware UART and sets it up once per runtime. When the
// runtime already holds a setup, it returns at once, so later HSEROUT/HSERIN statements reuse the
// first baud computation.
bool TIo::Uart(const TPos &pos) {
    TRuntime &rt = m_cg.Runtime();
    if (rt.HasUart())
        return true;
    // A non-empty text from DeviceLimit names why this device cannot do HSEROUT; it is reported as
    // error 400 as it stands.
    const QString limit = DeviceLimit(m_cg.Device(), QStringLiteral("HSEROUT"));
    if (!limit.isEmpty()) {
        m_cg.Diag().Report(400, pos, {limit});
        return false;
    }
    TUartSetup setup;
    QString error;
    // The baud setup is derived from the oscillator frequency and the program's DEFINEs. If that
    // fails, the error text is passed on in diagnostic 400 and no setup is stored.
    if (!ComputeUart(m_cg.Device(), m_cg.Settings().OscMHz, m_cg.Defines(), setup, error)) {
        m_cg.Diag().Report(400, pos, {error});
        return false;
    }
    rt.SetUart(setup);
    return true;
}

// Rejects READ, WRITE, DATA and EEPROM on devices without data EEPROM, naming both the statement
// and the device.
bool TIo::Eeprom(const TPos &pos, const QString &what) {
    if (m_cg.Device().HasEeprom())
        return true;
    m_cg.Diag().Report(401, pos, {what, m_cg.Device().Name});
    return false;
}

// Emitted after every receive in an HSERIN with a time-out label. btfsc C skips the goto to "ok"
// only when C is clear, so a clear carry falls through to the jump to the user's label.
void TIo::TimeoutCheck() {
    if (m_timeout.isEmpty())
        return;
    const QString ok = m_cg.NewLabel();
    m_cg.Emit(QStringLiteral("\tbtfsc %1").arg(m_cg.CarryBit()));
    Raw(QStringLiteral("goto"), ok);
    // The generator's Goto is used here because the time-out label lies outside this statement and
    // may be on another page.
    m_cg.Goto(m_timeout);
    Local(ok);
    // The bank is reset after the join, since the time-out path leaves and only the success path
    // continues.
    m_cg.Bank0();
}

// Sends each item in order: literal characters, single bytes, formatted numbers, arrays and
// repeats. Every byte passes through the HserOut runtime routine with the byte in W.
bool TIo::HserOut(const TStmt &s) {
    if (!Uart(s.Pos))
        return false;
    // The width of numeric values in bytes. InputDigitsFit treats 4 as a program with LONG.
    const int w = m_cg.ValueWidth();
    for (const TIoItem &it : s.Items) {
        switch (it.Kind) {
        case TItemKind::String:
            for (QChar ch : it.Text)
                SendChar(ch.toLatin1());
            break;
        case TItemKind::Value:
            if (it.Expr && it.Expr->Kind == TExprKind::String) {
                for (QChar ch : it.Expr->Text)
                    SendChar(ch.toLatin1());
                break;
            }
            // A plain value sends only its low byte, so it is evaluated one byte wide into V?R0.
            if (!m_cg.EvalTo(*it.Expr, QStringLiteral("V?R0"), 1))
                return false;
            m_cg.Bank0();
            Raw(QStringLiteral("movf"), QStringLiteral("V?R0,w"));
            SendW();
            break;
        case TItemKind::Dec:
        case TItemKind::Hex:
        case TItemKind::Bin: {
            // The number is evaluated at full width into V?R0. V?N holds the digit count and V?F
            // the signed flag for the formatting routine.
            if (!m_cg.EvalTo(*it.Expr, QStringLiteral("V?R0"), w))
                return false;
            m_cg.LoadLiteral(QStringLiteral("V?N"), 1, it.Digits);
            m_cg.LoadLiteral(QStringLiteral("V?F"), 1, it.Signed ? 1 : 0);
            // Prefix characters are sent before the call, so they come ahead of the digits.
            for (QChar ch : it.Prefix)
                SendChar(ch.toLatin1());
            m_cg.Runtime().Use(TRt::HserOut); // the formatting's sink (V?F.3 clear)
            Call(it.Kind == TItemKind::Dec   ? TRt::OutDec
                 : it.Kind == TItemKind::Hex ? TRt::OutHex
                                             : TRt::OutBin);
            break;
        }
        case TItemKind::Str: {
            // A constant count (or the whole array) of elements, sent one by one.
            const TPlace place = m_cg.PlaceOf(*it.Expr);
            // STR needs a byte-kind place with at least one element.
            if (place.Kind != TPlace::TKind::Byte || place.Count < 1) {
                m_cg.Diag().Report(404, it.Pos, {QStringLiteral("STR")});
                return false;
            }
            // Without a count the whole array is sent. A count that is not a constant is left to
            // the run-time loop.
            long long n = place.Count;
            if (it.Count && !m_cg.ConstValue(*it.Count, n)) {
                if (!LowerStrLoop(m_cg, it, place, false, -1, [this] { SendW(); }))
                    return false;
                break;
            }
            // A constant count must lie within 0 and the array size. For a 10-element array, a
            // count of 11 is error 405 and a count of 0 emits no code.
            if (n < 0 || n > place.Count) {
                m_cg.Diag().Report(405, it.Pos, {QString::number(n), QString::number(place.Count)});
                return false;
            }
            // With a constant count the loop is unrolled: count n gives n evaluations of arr[i],
            // each sent as one byte.
            for (long long i = 0; i < n; ++i) {
                const TExprPtr e = Element(*it.Expr, i);
                if (!m_cg.EvalTo(*e, QStringLiteral("V?R0"), 1))
                    return false;
                m_cg.Bank0();
                Raw(QStringLiteral("movf"), QStringLiteral("V?R0,w"));
                SendW();
            }
            break;
        }
        case TItemKind::Rep:
            if (!LowerRep(m_cg, it, [this] { SendW(); }))
                return false;
            break;
        default:
            m_cg.Unsupported(it.Pos, QStringLiteral("This HSEROUT item"));
            return false;
        }
    }
    return true;
}

// Receives items in order, each byte through the HserIn runtime routine. When the statement has a
// time-out, every receive is followed by a jump to the time-out label on a clear carry.
bool TIo::HserIn(const TStmt &s) {
    if (!Uart(s.Pos))
        return false;
    if (!s.ParityLabel.isEmpty()) {
        m_cg.Unsupported(s.Pos, QStringLiteral("HSERIN with a parity label"));
        return false;
    }
    m_timeout.clear();
    // The first argument is the time-out value and the first label its target. A value without a
    // label is error 403.
    if (s.Args.size() > 0 && s.Args[0]) {
        if (s.Labels.isEmpty()) {
            m_cg.Diag().Report(403, s.Pos, {QStringLiteral("The HSERIN time-out label")});
            return false;
        }
        m_timeout = m_cg.LabelName(s.Labels[0], s.Pos);
        if (m_timeout.isEmpty())
            return false;
        // The time-out is evaluated two bytes wide into V?TO0. With no time-out, V?TO0 is loaded
        // with 0 instead.
        if (!m_cg.EvalTo(*s.Args[0], QStringLiteral("V?TO0"), 2))
            return false;
    } else {
        m_cg.LoadLiteral(QStringLiteral("V?TO0"), 2, 0);
    }
    const int w = m_cg.ValueWidth();
    for (const TIoItem &it : s.Items) {
        switch (it.Kind) {
        case TItemKind::Value:
            // The received byte is read from V?X after the check and stored into the target
            // through W.
            Call(TRt::HserIn);
            TimeoutCheck();
            Raw(QStringLiteral("movf"), QStringLiteral("V?X,w"));
            if (!m_cg.StoreW(*it.Expr))
                return false;
            break;
        case TItemKind::Dec:
        case TItemKind::Hex:
        case TItemKind::Bin:
            // Too many digits for the value width are refused before any code is emitted.
            if (!InputDigitsFit(m_cg, it, QStringLiteral("HSERIN")))
                return false;
            m_cg.LoadLiteral(QStringLiteral("V?N"), 1, it.Digits);
            m_cg.LoadLiteral(QStringLiteral("V?F"), 1, it.Signed ? 1 : 0);
            Call(it.Kind == TItemKind::Dec   ? TRt::InDec
                 : it.Kind == TItemKind::Hex ? TRt::InHex
                                             : TRt::InBin);
            TimeoutCheck();
            // The parsed number comes back in V?R0 and is stored at the full value width.
            if (!m_cg.Store(*it.Expr, QStringLiteral("V?R0"), w))
                return false;
            break;
        case TItemKind::Skip: {
            long long n = 0;
            // SKIP needs a constant count. Each skipped byte is one receive plus its time-out
            // check, and a count of 0 emits nothing.
            if (!Const(it.Count.get(), n, it.Pos, QStringLiteral("The SKIP count")))
                return false;
            for (long long i = 0; i < n; ++i) {
                Call(TRt::HserIn);
                TimeoutCheck();
            }
            break;
        }
        case TItemKind::Str: {
            // STR arr\n{\end}: n bytes, or fewer when the end character arrives (it
            // is not stored).
            const TPlace place = m_cg.PlaceOf(*it.Expr);
            if (place.Kind != TPlace::TKind::Byte || place.Count < 1) {
                m_cg.Diag().Report(404, it.Pos, {QStringLiteral("STR")});
                return false;
            }
            // end stays -1 when there is no end character, and every end test below is emitted
            // only for end >= 0.
            long long n = place.Count, end = -1;
            if (it.End &&
                !Const(it.End.get(), end, it.Pos, QStringLiteral("The STR end character")))
                return false;
            if (it.Count && !m_cg.ConstValue(*it.Count, n)) {
                if (!LowerStrLoop(m_cg, it, place, true, end, [this] {
                        Call(TRt::HserIn);
                        TimeoutCheck();
                    }))
                    return false;
                break;
            }
            if (n < 0 || n > place.Count) {
                m_cg.Diag().Report(405, it.Pos, {QString::number(n), QString::number(place.Count)});
                return false;
            }
            const QString done = m_cg.NewLabel();
            for (long long i = 0; i < n; ++i) {
                Call(TRt::HserIn);
                TimeoutCheck();
                // The byte is compared with the end character by XOR: Z is set only on a match,
                // which jumps to done before the byte is stored.
                if (end >= 0) {
                    Raw(QStringLiteral("movf"), QStringLiteral("V?X,w"));
                    Raw(QStringLiteral("xorlw"), Hex2(int(end)));
                    m_cg.Emit(QStringLiteral("\tbtfsc %1").arg(m_cg.ZeroBit()));
                    Raw(QStringLiteral("goto"), done);
                }
                Raw(QStringLiteral("movf"), QStringLiteral("V?X,w"));
                const TExprPtr e = Element(*it.Expr, i);
                if (!m_cg.StoreW(*e))
                    return false;
            }
            // Both a full count and an end-character stop arrive here. Bank 0 is reselected
            // because the stores may have left another bank selected.
            Local(done);
            m_cg.Bank0();
            break;
        }
        case TItemKind::Wait:
            LowerWaitText(m_cg, it.Text.toLatin1(), [this] {
                Call(TRt::HserIn);
                TimeoutCheck();
            });
            break;
        case TItemKind::WaitStr: {
            // The UART keeps two bytes while a third comes in: a step may take
            // one character's time (ten bits) every byte.
            const TUartSetup &uart = m_cg.Runtime().Uart();
            // This is instruction cycles per 10-bit character, with four oscillator cycles per
            // instruction. For example, at 20 MHz and 9600 baud it is 10 × 20e6 / 4 / 9600 ≈ 5208
            // cycles.
            const double charCycles = 10.0 * m_cg.Settings().OscMHz * 1e6 / 4.0 / double(uart.Baud);
            if (!LowerWaitStr(m_cg, it, QStringLiteral("HSERIN at %1 baud").arg(uart.Baud),
                              charCycles, [this] {
                                  Call(TRt::HserIn);
                                  TimeoutCheck();
                              }))
                return false;
            break;
        }
        default:
            m_cg.Unsupported(it.Pos, QStringLiteral("This HSERIN item"));
            return false;
        }
    }
    // Cleared so a later statement in this instance never sees this HSERIN's label.
    m_timeout.clear();
    return true;
}

// READ and WRITE of one byte, or two with WORD, at a 16-bit EEPROM address held in V?R0/V?R1.
// Bytes go low first, through a temporary that is released on every path.
bool TIo::ReadWrite(const TStmt &s) {
    const bool read = s.Kind == TStmtKind::Read;
    if (!Eeprom(s.Pos, read ? QStringLiteral("READ") : QStringLiteral("WRITE")))
        return false;
    if (s.Args.size() < 2 || !s.Args[0] || !s.Args[1]) {
        m_cg.Diag().Report(403, s.Pos, {QStringLiteral("The address and value")});
        return false;
    }
    // For WRITE the value is evaluated two bytes wide into the temporary, even when only one byte
    // is written.
    const int bytes = s.Word ? 2 : 1;
    const QString temp = m_cg.TakeTemp();
    bool ok = true;
    if (!read)
        ok = m_cg.EvalTo(*s.Args[1], temp, 2);
    ok = ok && m_cg.EvalTo(*s.Args[0], QStringLiteral("V?R0"), 2);
    if (ok) {
        for (int b = 0; b < bytes; ++b) {
            const QString byte = b == 0 ? temp : temp + QStringLiteral(" + 1");
            m_cg.Bank0();
            // The 16-bit address is advanced: the high byte is incremented only when the low byte
            // wraps to 0, for example 0x00FF becomes 0x0100.
            if (b > 0) { // the next address
                Raw(QStringLiteral("incf"), QStringLiteral("V?R0,f"));
                m_cg.Emit(QStringLiteral("\tbtfsc %1").arg(m_cg.ZeroBit()));
                Raw(QStringLiteral("incf"), QStringLiteral("V?R1,f"));
            }
            if (read) {
                Call(TRt::EeRead);
                // The byte read comes back in W and is written into the matching byte of the
                // temporary. The whole value is stored to the target after the loop.
                Raw(QStringLiteral("movwf"), byte);
            } else {
                // Each byte to write is passed to EeWrite in V?X.
                Raw(QStringLiteral("movf"), byte + QStringLiteral(",w"));
                Raw(QStringLiteral("movwf"), QStringLiteral("V?X"));
                Call(TRt::EeWrite);
            }
        }
        if (read)
            ok = m_cg.Store(*s.Args[1], temp, bytes);
    }
    m_cg.ReleaseTemp();
    return ok;
}

// Places constant bytes in the EEPROM image instead of emitting code. The start is the statement's
// location, or DataLocation's value when no location is given.
bool TIo::Data(const TStmt &s) {
    const QString what =
        s.Kind == TStmtKind::Data ? QStringLiteral("DATA") : QStringLiteral("EEPROM");
    if (!Eeprom(s.Pos, what))
        return false;
    long long at = m_cg.DataLocation(s);
    if (!s.Args.empty() && s.Args[0] &&
        !Const(s.Args[0].get(), at, s.Pos, QStringLiteral("The location")))
        return false;
    QList<int> bytes;
    for (size_t i = 0; i < s.List.size(); ++i) {
        const TExpr &e = *s.List[i];
        // String items add one byte per character (Latin-1). They are not split into low and high
        // bytes.
        if (e.Kind == TExprKind::String) {
            for (QChar ch : e.Text)
                bytes << ch.toLatin1();
            continue;
        }
        long long v = 0;
        if (!Const(&e, v, s.Pos, what + QStringLiteral(" values")))
            return false;
        // Values add their low byte. Items marked in WordItems also add the high byte after it, so
        // 0x1234 gives 0x34, 0x12.
        bytes << int(v & 0xFF);
        if (i < s.WordItems.size() && s.WordItems[i])
            bytes << int((v >> 8) & 0xFF);
    }
    const int size = m_cg.Device().EepromSize;
    // All bytes must fit in the device's EEPROM. For example, starting at 254 with 3 bytes on a
    // 256-byte part gives 257 > 256, which is error 402.
    if (at < 0 || at + bytes.size() > size) {
        m_cg.Diag().Report(402, s.Pos, {what, m_cg.Device().Name, QString::number(size)});
        return false;
    }
    // gpasm lays data EEPROM bytes out a word off on the 14-bit cores, so the bytes
    // go into the hex as one image written by the driver; the .asm shows them.
    std::map<int, int> &image = m_cg.Runtime().EepromImage;
    QStringList shown;
    for (int i = 0; i < bytes.size(); ++i) {
        const int addr = int(at) + i;
        // emplace fails on an address already set by an earlier DATA/EEPROM statement. Overlaps
        // are error 406 rather than a silent overwrite.
        if (!image.emplace(addr, bytes[i]).second) {
            m_cg.Diag().Report(406, s.Pos, {what, QString::number(addr)});
            return false;
        }
        shown << Hex2(bytes[i]);
    }
    // The assembly listing gets one comment line with the start address in four hex digits and the
    // bytes.
    if (!bytes.isEmpty())
        m_cg.EmitData(QStringLiteral("; data EEPROM 0x%1: %2")
                          .arg(at, 4, 16, QLatin1Char('0'))
                          .arg(shown.join(QStringLiteral(", "))));
    return true;
}

bool TIo::Sleep(const TStmt &s) {
    // SLEEP n: n seconds of PAUSE 1000 (a busy wait, exact to the oscillator).
    if (s.Args.empty() || !s.Args[0])
        return false;
    // The seconds count is a 16-bit temporary that the loop counts down. It is tested for zero
    // before each pause, so SLEEP 0 waits no time.
    const QString count = m_cg.TakeTemp();
    const bool ok = m_cg.EvalTo(*s.Args[0], count, 2);
    if (ok) {
        const QString loop = m_cg.NewLabel(), done = m_cg.NewLabel();
        Local(loop);
        m_cg.Bank0();
        Raw(QStringLiteral("movf"), count + QStringLiteral(",w"));
        Raw(QStringLiteral("iorwf"), count + QStringLiteral(" + 1,w"));
        m_cg.Emit(QStringLiteral("\tbtfsc %1").arg(m_cg.ZeroBit()));
        Raw(QStringLiteral("goto"), done);
        m_cg.LoadLiteral(QStringLiteral("V?R0"), 2, 1000);
        Call(TRt::Pause);
        Raw(QStringLiteral("movlw"), QStringLiteral("0x01"));
        // A 16-bit decrement: subtracting 1 from the low byte clears C on a borrow, and only then
        // is the high byte decremented, so 0x0100 becomes 0x00FF.
        Raw(QStringLiteral("subwf"), count + QStringLiteral(",f"));
        m_cg.Emit(QStringLiteral("\tbtfss %1").arg(m_cg.CarryBit()));
        Raw(QStringLiteral("decf"), count + QStringLiteral(" + 1,f"));
        Raw(QStringLiteral("goto"), loop);
        Local(done);
        m_cg.Bank0();
    }
    m_cg.ReleaseTemp();
    return ok;
}

bool TIo::Lower(const TStmt &s) {
    switch (s.Kind) {
    case TStmtKind::Pause:
    case TStmtKind::PauseUs:
        // PAUSE and PAUSEUS pass their 16-bit argument to the runtime in V?R0.
        if (s.Args.empty() || !s.Args[0] || !m_cg.EvalTo(*s.Args[0], QStringLiteral("V?R0"), 2))
            return false;
        Call(s.Kind == TStmtKind::Pause ? TRt::Pause : TRt::PauseUs);
        return true;
    case TStmtKind::HserOut:
        return HserOut(s);
    case TStmtKind::HserIn:
        return HserIn(s);
    case TStmtKind::Read:
    case TStmtKind::Write:
        return ReadWrite(s);
    case TStmtKind::Data:
    case TStmtKind::Eeprom:
        return Data(s);
    case TStmtKind::Sleep:
        return Sleep(s);
    case TStmtKind::Nap: {
        // NAP needs a known watchdog method on this device. Otherwise error 506 gives the reason
        // for the core type.
        if (NapMethod(m_cg.Device()) == TNapMethod::None) {
            m_cg.Diag().Report(
                506, s.Pos,
                {QStringLiteral("NAP"),
                 m_cg.Device().Core == TCore::Core16
                     ? QStringLiteral("the base period of its watchdog is "
                                      "not known to velc")
                     : QStringLiteral("its watchdog period is a configuration setting")});
            return false;
        }
        long long n = 0;
        if (s.Args.empty() || !s.Args[0])
            return false;
        // A constant argument outside 0..7 is error 407. An argument known only at run time is
        // passed on without a range check.
        if (m_cg.ConstValue(*s.Args[0], n) && (n < 0 || n > 7)) {
            m_cg.Diag().Report(407, s.Args[0]->Pos, {QString::number(n)});
            return false;
        }
        if (!m_cg.EvalTo(*s.Args[0], QStringLiteral("V?R0"), 1))
            return false;
        m_cg.Bank0();
        // The NAP argument is handed to the runtime in W.
        Raw(QStringLiteral("movf"), QStringLiteral("V?R0,w"));
        Call(TRt::Nap);
        return true;
    }
    default:
        break;
    }
    m_cg.Unsupported(s.Pos, s.Name.isEmpty() ? QStringLiteral("This statement") : s.Name);
    return false;
}

} // namespace

// STR with a count known only at run time: at most the array's size (a bigger count
// is cut to it; 0 sends or receives nothing), element by element through the
// indirect register. Out sends each element's low byte; in stores each byte into an
// element (zero-extended), and the end character (end >= 0) stops it unstored.
bool LowerStrLoop(TCodeGen &m_cg, const TIoItem &it, const TPlace &place, bool in, long long end,
                  const std::function<void()> &xfer) {
    // The local helpers copy TIo's Raw, Local and JumpIf, because this function takes the code
    // generator directly.
    const bool pic18 = m_cg.Device().Core == TCore::Core16;
    auto Raw = [&](const QString &mn, const QString &args) {
        m_cg.Emit(QStringLiteral("\t%1 %2").arg(mn, args));
    };
    auto Local = [&](const QString &label) { m_cg.EmitLabel(label); };
    auto JumpIf = [&](const QString &skip, const QString &flag, const QString &label) {
        if (!pic18 && m_cg.Device().PageCount() > 1)
            m_cg.Emit(QStringLiteral("\tpagesel %1").arg(label));
        m_cg.Emit(QStringLiteral("\t%1 %2").arg(skip, flag));
        Raw(QStringLiteral("goto"), label);
    };
    // Two temporaries are taken, the count and the element pointer, and both are released at the
    // end even when evaluation fails.
    const QString cnt = m_cg.TakeTemp();
    const QString ptr = m_cg.TakeTemp();
    const bool ok = m_cg.EvalTo(*it.Count, cnt, 2);
    if (ok) {
        const QString fits = m_cg.NewLabel(), loop = m_cg.NewLabel(), done = m_cg.NewLabel();
        const QString carry = m_cg.CarryBit(), zero = m_cg.ZeroBit();
        // cnt >= size + 1 (16 bits, the borrow of the low bytes taken into the high
        // ones): cut to the size.
        const int past = place.Count + 1;
        m_cg.Bank0();
        Raw(QStringLiteral("movlw"), Hex2(past & 0xFF));
        Raw(QStringLiteral("subwf"), cnt + QStringLiteral(",w"));
        Raw(QStringLiteral("movlw"), Hex2(past >> 8));
        m_cg.Emit(QStringLiteral("\tbtfss %1").arg(carry));
        // When the low bytes borrowed (C clear), 1 is added to the high subtrahend, which carries
        // the borrow into the high-byte subtraction.
        Raw(QStringLiteral("addlw"), QStringLiteral("0x01"));
        Raw(QStringLiteral("subwf"), cnt + QStringLiteral(" + 1,w"));
        JumpIf(QStringLiteral("btfss"), carry, fits);
        m_cg.LoadLiteral(cnt, 2, place.Count);
        Local(fits);
        // The pointer starts at the array's address and advances by the element size after each
        // transfer.
        m_cg.LoadLiteral(ptr, 2, place.Address);
        Local(loop);
        m_cg.Bank0();
        Raw(QStringLiteral("movf"), cnt + QStringLiteral(",w"));
        // OR of both count bytes sets Z only when the count is 0, which ends the loop before any
        // transfer.
        Raw(QStringLiteral("iorwf"), cnt + QStringLiteral(" + 1,w"));
        JumpIf(QStringLiteral("btfsc"), zero, done);
        const QString indf = m_cg.IndirectData();
        if (in) {
            xfer();
            m_cg.Bank0();
            if (end >= 0) {
                Raw(QStringLiteral("movf"), QStringLiteral("V?X,w"));
                Raw(QStringLiteral("xorlw"), Hex2(int(end)));
                JumpIf(QStringLiteral("btfsc"), zero, done);
            }
            // The indirect register is loaded only after the receive, since xfer may change it;
            // the byte is then written through it.
            m_cg.LoadIndirect(ptr, ptr + QStringLiteral(" + 1"));
            Raw(QStringLiteral("movf"), QStringLiteral("V?X,w"));
            Raw(QStringLiteral("movwf"), indf);
            // For wider elements the byte goes into the first byte and the remaining Size − 1
            // bytes are cleared through the incremented indirect low address.
            for (int i = 1; i < place.Size; ++i) { // an element never straddles a bank
                Raw(QStringLiteral("incf"), m_cg.IndirectLow() + QStringLiteral(",f"));
                Raw(QStringLiteral("clrf"), indf);
            }
        } else {
            m_cg.LoadIndirect(ptr, ptr + QStringLiteral(" + 1"));
            Raw(QStringLiteral("movf"), indf + QStringLiteral(",w"));
            xfer();
        }
        m_cg.Bank0();
        // The pointer advances by one element, with the carry into its high byte.
        Raw(QStringLiteral("movlw"), Hex2(place.Size));
        Raw(QStringLiteral("addwf"), ptr + QStringLiteral(",f"));
        m_cg.Emit(QStringLiteral("\tbtfsc %1").arg(carry));
        Raw(QStringLiteral("incf"), ptr + QStringLiteral(" + 1,f"));
        Raw(QStringLiteral("movlw"), QStringLiteral("0x01"));
        Raw(QStringLiteral("subwf"), cnt + QStringLiteral(",f"));
        m_cg.Emit(QStringLiteral("\tbtfss %1").arg(carry));
        Raw(QStringLiteral("decf"), cnt + QStringLiteral(" + 1,f"));
        m_cg.Goto(loop);
        Local(done);
        m_cg.Bank0();
    }
    m_cg.ReleaseTemp();
    m_cg.ReleaseTemp();
    return ok;
}

// Checks that the digit count of DEC, HEX or BIN input fits the value width: 5/4/16 digits for
// two-byte values and 10/8/32 for four-byte (LONG) values. For example, 65535 and 0xFFFF are the
// largest two-byte values.
bool InputDigitsFit(TCodeGen &cg, const TIoItem &it, const QString &stmt) {
    // Digits beyond the width would only be read to be lost in the wrap.
    const bool wide = cg.ValueWidth() == 4;
    const int most = it.Kind == TItemKind::Dec   ? (wide ? 10 : 5)
                     : it.Kind == TItemKind::Hex ? (wide ? 8 : 4)
                                                 : (wide ? 32 : 16);
    if (it.Digits <= most)
        return true;
    // The message adds the "without LONG" note only for the narrow width, where LONG would raise
    // the limit.
    cg.Diag().Report(411, it.Pos,
                     {QStringLiteral("%1 %2 takes at most %3 digits%4")
                          .arg(stmt, it.Kind == TItemKind::Dec   ? QStringLiteral("DEC")
                                     : it.Kind == TItemKind::Hex ? QStringLiteral("HEX")
                                                                 : QStringLiteral("BIN"))
                          .arg(most)
                          .arg(wide ? QString() : QStringLiteral(" in a program without LONG"))});
    return false;
}

// Emits a counted loop that sends the same character "count" times through the send callback, with
// the character in W. A count of 0 sends nothing.
bool LowerRep(TCodeGen &m_cg, const TIoItem &it, const std::function<void()> &send) {
    auto Raw = [&](const QString &mn, const QString &args) {
        m_cg.Emit(QStringLiteral("\t%1 %2").arg(mn, args));
    };
    auto Local = [&](const QString &label) { m_cg.EmitLabel(label); };
    // REP c\n: the character in one temporary, the count in another.
    const QString count = m_cg.TakeTemp();
    const QString ch = m_cg.TakeTemp();
    // A missing count is reported here as error 403. Both temporaries are still taken and released
    // on that path.
    bool ok = it.Count ? m_cg.EvalTo(*it.Count, count, 2) : false;
    if (!it.Count)
        m_cg.Diag().Report(403, it.Pos, {QStringLiteral("The REP count")});
    ok = ok && m_cg.EvalTo(*it.Expr, ch, 1);
    if (ok) {
        const QString loop = m_cg.NewLabel(), done = m_cg.NewLabel();
        Local(loop);
        m_cg.Bank0();
        Raw(QStringLiteral("movf"), count + QStringLiteral(",w"));
        Raw(QStringLiteral("iorwf"), count + QStringLiteral(" + 1,w"));
        m_cg.Emit(QStringLiteral("\tbtfsc %1").arg(m_cg.ZeroBit()));
        Raw(QStringLiteral("goto"), done);
        // W is reloaded from the character temporary on every pass, because the counter arithmetic
        // below overwrites W.
        Raw(QStringLiteral("movf"), ch + QStringLiteral(",w"));
        send();
        m_cg.Bank0();
        Raw(QStringLiteral("movlw"), QStringLiteral("0x01"));
        Raw(QStringLiteral("subwf"), count + QStringLiteral(",f"));
        m_cg.Emit(QStringLiteral("\tbtfss %1").arg(m_cg.CarryBit()));
        Raw(QStringLiteral("decf"), count + QStringLiteral(" + 1,f"));
        Raw(QStringLiteral("goto"), loop);
        Local(done);
        m_cg.Bank0();
    }
    m_cg.ReleaseTemp();
    m_cg.ReleaseTemp();
    return ok;
}

// A matcher over the text: state k = k bytes matched; a byte that breaks the match
// goes to the longest match it still continues (WAIT("aab") ends in "aaab").
void LowerWaitText(TCodeGen &m_cg, const QByteArray &t, const std::function<void()> &receive) {
    // Empty text emits no code, so WAIT("") waits for nothing.
    if (t.isEmpty())
        return;
    // Paging is needed only for non-PIC18 devices with more than one page.
    const bool paged = m_cg.Device().Core != TCore::Core16 && m_cg.Device().PageCount() > 1;
    auto Raw = [&](const QString &mn, const QString &args) {
        m_cg.Emit(QStringLiteral("\t%1 %2").arg(mn, args));
    };
    auto jump = [&](const QString &label) {
        if (paged)
            m_cg.Emit(QStringLiteral("\tpagesel %1").arg(label));
        Raw(QStringLiteral("goto"), label);
    };
    // There is one label per matched length from 0 to the text's full length. The last label marks
    // a complete match, where the code falls through out of the matcher.
    std::vector<QString> state(size_t(t.size()) + 1);
    for (QString &l : state)
        l = m_cg.NewLabel();
    for (int k = 0; k < t.size(); ++k) {
        m_cg.EmitLabel(state[size_t(k)]);
        m_cg.Bank0();
        receive();
        m_cg.Bank0();
        // Every possible byte is tried, and only bytes that lead to a non-zero state get a
        // compare. Any other byte falls through to the jump back to state 0.
        for (int c = 0; c < 256; ++c) {
            const QByteArray s2 = t.left(k) + char(c);
            int next = 0;
            // next is the longest prefix of the text that is a suffix of the matched part plus c.
            // For "aab" in state 2 with 'a', "aaa" does not end in "aab", but its last two bytes
            // equal "aa", so next = 2.
            for (int len = std::min<int>(int(s2.size()), int(t.size())); len > 0; --len)
                if (s2.right(len) == t.left(len)) {
                    next = len;
                    break;
                }
            if (next == 0)
                continue;
            // W is reloaded from V?X before each compare, since xorlw leaves W changed.
            Raw(QStringLiteral("movf"), QStringLiteral("V?X,w"));
            Raw(QStringLiteral("xorlw"), Hex2(c));
            if (paged)
                m_cg.Emit(QStringLiteral("\tpagesel %1").arg(state[size_t(next)]));
            m_cg.Emit(QStringLiteral("\tbtfsc %1").arg(m_cg.ZeroBit()));
            Raw(QStringLiteral("goto"), state[size_t(next)]);
        }
        jump(state[0]);
    }
    m_cg.EmitLabel(state.back());
    m_cg.Bank0();
}

// The cycles a statement's own code takes around each WAITSTR step: the receive's
// return and checks, the call, the test of the count and the jump back.
constexpr double kWaitStrOwnCycles = 40;

// WAITSTR over a byte array of one-byte elements with a constant count. The array is refused when
// the time one step takes exceeds one character time at the given line speed.
bool LowerWaitStr(TCodeGen &m_cg, const TIoItem &it, const QString &line, double byteCycles,
                  const std::function<void()> &receive) {
    const bool pic18 = m_cg.Device().Core == TCore::Core16;
    const TPlace place = m_cg.PlaceOf(*it.Expr);
    if (place.Kind != TPlace::TKind::Byte || place.Count < 1 || place.Size != 1) {
        m_cg.Diag().Report(404, it.Pos, {QStringLiteral("WAITSTR")});
        return false;
    }
    long long n = place.Count;
    // A count known only at run time is reported as unsupported.
    if (it.Count && !m_cg.ConstValue(*it.Count, n)) {
        m_cg.Unsupported(it.Pos, QStringLiteral("WAITSTR with a count that is not a constant"));
        return false;
    }
    if (n < 0 || n > place.Count) {
        m_cg.Diag().Report(413, it.Pos,
                           {QStringLiteral("WAITSTR count %1 is not 0 to the array's %2 elements")
                                .arg(n)
                                .arg(place.Count)});
        return false;
    }
    // A count of 0 returns success and emits no code.
    if (n == 0)
        return true; // nothing to wait for
    // The step time for n bytes plus this code's own cycles must fit in byteCycles. Otherwise the
    // largest count that fits is found by counting up from 1 and given in the message.
    if (double(WaitStrStepCycles(int(n))) + kWaitStrOwnCycles > byteCycles) {
        long long most = 0;
        while (double(WaitStrStepCycles(int(most + 1))) + kWaitStrOwnCycles <= byteCycles)
            ++most;
        m_cg.Diag().Report(413, it.Pos,
                           {QStringLiteral("WAITSTR of %1 bytes cannot follow %2 at DEFINE OSC %3 "
                                           "(at most %4)")
                                .arg(n)
                                .arg(line)
                                .arg(m_cg.Settings().OscMHz)
                                .arg(most == 1 ? QStringLiteral("1 byte")
                                               : QStringLiteral("%1 bytes").arg(most))});
        return false;
    }
    auto Raw = [&](const QString &mn, const QString &args) {
        m_cg.Emit(QStringLiteral("\t%1 %2").arg(mn, args));
    };
    // The runtime arguments go in fixed registers: V?R9 holds the count, V?R10/V?R11 the array
    // address, and V?R8 starts at 0.
    m_cg.LoadLiteral(QStringLiteral("V?R9"), 1, int(n));
    m_cg.LoadLiteral(QStringLiteral("V?R10"), 2, place.Address);
    m_cg.Bank0();
    Raw(QStringLiteral("clrf"), QStringLiteral("V?R8"));
    const QString loop = m_cg.NewLabel();
    m_cg.EmitLabel(loop);
    m_cg.Bank0();
    receive();
    m_cg.Bank0();
    // The runtime is called directly here rather than through Call. The pagesel to the loop label
    // that follows restores the page for this statement's jump back.
    m_cg.CallRuntime(TRt::WaitStr);
    if (!pic18 && m_cg.Device().PageCount() > 1)
        m_cg.Emit(QStringLiteral("\tpagesel %1").arg(loop));
    m_cg.Bank0();
    Raw(QStringLiteral("movf"), QStringLiteral("V?R8,w"));
    // The loop repeats until V?R8 equals the count. This code only clears V?R8, and nothing else
    // in it writes V?R8 inside the loop.
    Raw(QStringLiteral("xorlw"), Hex2(int(n)));
    m_cg.Emit(QStringLiteral("\tbtfss %1").arg(m_cg.ZeroBit()));
    Raw(QStringLiteral("goto"), loop);
    m_cg.Bank0();
    return true;
}

bool LowerIoStatement(TCodeGen &cg, const TStmt &s) {
    // A new TIo per statement, so the time-out label and PIC18 flag never carry over from one
    // statement to the next.
    TIo io(cg);
    return io.Lower(s);
}

} // namespace velc
