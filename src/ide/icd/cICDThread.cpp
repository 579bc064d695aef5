/*
 * Runs one batch of monitor exchanges over a TPortCom on the worker thread, reading and writing
 * target memory through the shared model. Execute takes the parts the request asks for in a fixed
 * order and checks the atomic stop flag between them. Each part sends single-byte commands with
 * Send and gathers replies with Collect, whose short read slices notice a stop within about 20 ms.
 * A step exchange reports the program address through OnAddress and can turn into a serial-in
 * exchange, fed from the terminal port, or a serial-out exchange, whose text goes to OnSerialOut.
 */
#include "cICDThread.h"

#include "cICDModel.h"
#include "cICDSerialIn.h"
#include "cPortCom.h"

#include <QElapsedTimer>

using namespace velmar;

namespace quillpad {

TICDThread::TICDThread(TPortCom &port, TICDModel &model, const TICDRequest &request,
                       TICDSerialInPort *terminal)
    : m_port(port), m_model(model), m_req(request), m_terminal(terminal) {
    m_run = request.run;
    // Addresses on the wire take three bytes on an extended model and two otherwise; StepExchange
    // and Reset read replies of this width.
    m_width = model.Extended() ? 3 : 2;
}

TICDThread::~TICDThread() {
    m_stop = true;
    wait();
}

// Big-endian: {0x01, 0x2A} gives 256 + 42 = 298. Any other length, empty included, gives 0.
int TICDThread::AddressValue(const QByteArray &b) {
    switch (b.size()) {
    case 1:
        return uint8_t(b[0]);
    case 2:
        return uint8_t(b[0]) * 256 + uint8_t(b[1]);
    case 3:
        return uint8_t(b[0]) * 65536 + uint8_t(b[1]) * 256 + uint8_t(b[2]);
    default:
        return 0;
    }
}

bool TICDThread::Send(uint8_t b) {
    return m_port.WriteByte(b);
}

QByteArray TICDThread::Collect(int n, int waitMs) {
    QByteArray got;
    QElapsedTimer t;
    t.start();
    while (got.size() < n && !m_stop) {
        int slice = 20;
        // A negative wait has no time limit and ends only when n bytes arrive or a stop is
        // requested. Otherwise each read waits the smaller of the time left and 20 ms: with waitMs
        // 1000 and 990 ms gone, the last slice is 10 ms.
        if (waitMs >= 0) {
            const qint64 left = waitMs - t.elapsed();
            if (left <= 0)
                break;
            slice = int(std::min<qint64>(left, 20));
        }
        uint8_t b = 0;
        if (m_port.ReadByte(b, slice))
            got.append(char(b));
    }
    return got;
}

void TICDThread::ReportAddress(const QByteArray &bytes) {
    const int a = AddressValue(bytes);
    if (!m_stop && OnAddress)
        OnAddress(a);
}

void TICDThread::Execute() {
    try {
        if (!m_port.IsOpen()) {
            Error(ICD_ERROR_PORT);
            return;
        }
        // A run allows up to kRunSteps (100) exchanges per batch. It ends early when ClearRun
        // resets m_run or when an exchange reports that no further step may follow.
        if (m_req.step || m_req.run) {
            const int steps = m_req.run ? kRunSteps : 1;
            for (int i = 0; i < steps && !m_stop; ++i) {
                if (m_req.run && !m_run)
                    break;
                if (!StepExchange())
                    break; // a serial exchange ends the stepping of this batch
            }
            if (m_stop)
                return;
        }
        if (m_req.handshake && !Handshake())
            return;
        if (m_req.reset && !Reset())
            return;
        if (m_stop)
            return;
        if (m_req.readRAM)
            ReadRAM();
        if (m_stop)
            return;
        if (m_req.readEEPROM)
            ReadEEPROM();
        if (m_stop)
            return;
        if (m_req.writeRAM) {
            WriteBytes(m_req.ramAddress, m_req.ramData, false);
            Call(OnRAMWritten);
        }
        if (m_stop)
            return;
        if (m_req.writeEEPROM) {
            WriteBytes(m_req.eepromAddress, m_req.eepromData, true);
            Call(OnEEPROMWritten);
        }
    } catch (...) {
        // The batch ends here as at any failing part, and the user is told.
        Error(ICD_ERROR_SYSTEM);
    }
}

// One step exchange; false when no further step may follow in this batch.
bool TICDThread::StepExchange() {
    const int w = m_width;
    const QByteArray inMarker = w == 2 ? QByteArray("\xFF\xFE", 2) : QByteArray("\xFF\xFF\xFE", 3);
    const QByteArray outMarker = w == 2 ? QByteArray("\xFF\xFF", 2) : QByteArray("\xFF\xFF\xFF", 3);
    // Stale bytes are dropped so that the reply read next belongs to this 's'.
    m_port.Purge();
    Send('s');
    QByteArray reply = Collect(w, -1);
    if (m_stop || reply.size() < w)
        return false;
    bool more = true;
    if (reply == inMarker) {
        more = false;
        const QByteArray at = Collect(w, -1);
        if (m_stop)
            return false;
        ReportAddress(at);
        // No more characters go out than the statement reads; when its items
        // cannot be counted, one at a time with a pause for the answer between.
        THserinNeed need(InputStatement ? InputStatement(AddressValue(at)) : QString());
        QElapsedTimer sinceSent;
        // This second 's' lets the target continue into its input statement; the loop below then
        // feeds characters until the target sends something back.
        Send('s');
        if (m_terminal)
            m_terminal->AwaitingInput();
        int idle = 0;
        while (!m_stop && !m_port.HasInput()) {
            // A character may go out only while the statement still needs more. When the count is
            // known it goes at once; when it is unknown, the first goes at once and each later one
            // only 1000 ms after the one before.
            const bool may = !need.Satisfied() && (need.Known() || !sinceSent.isValid() ||
                                                   sinceSent.elapsed() >= kUnknownInputWait);
            const QByteArray c = may && m_terminal ? m_terminal->NextChar() : QByteArray();
            if (!c.isEmpty()) {
                m_port.Write(c);
                need.Feed(c[0]);
                sinceSent.start();
                m_terminal->CharSent();
            } else if (++idle > 25) {
                idle = 0;
                if (m_terminal) {
                    m_terminal->IdleWhileAwaiting();
                    m_terminal->AwaitingInput();
                }
            }
            QThread::msleep(kInputPoll);
        }
        if (m_terminal)
            m_terminal->InputDone();
        if (m_stop) {
            // Unblock a target still waiting in its input statement.
            for (int i = 0; i < 51 && !m_port.HasInput(); ++i) {
                m_port.WriteByte(0);
                QThread::msleep(kInputPoll);
            }
            return false;
        }
        // After the input the target replies again; that reply may itself be the out marker,
        // handled below, or an address.
        reply = Collect(w, -1);
        if (m_stop || reply.size() < w)
            return false;
    }
    if (reply == outMarker) {
        more = false;
        static const char nul = 0;
        // The text runs until a NUL, the model's identification code and another NUL arrive; this
        // terminator is cut off before OnSerialOut gets the text.
        const QByteArray terminator =
            QByteArray(&nul, 1) + m_model.IdentificationCode().toLatin1() + QByteArray(&nul, 1);
        QByteArray text;
        while (!m_stop && !text.endsWith(terminator)) {
            uint8_t b = 0;
            if (m_port.ReadByte(b, 20))
                text.append(char(b));
        }
        if (m_stop)
            return false;
        text.chop(terminator.size());
        if (!m_stop && OnSerialOut)
            OnSerialOut(text);
        const QByteArray at = Collect(w, -1);
        if (m_stop)
            return false;
        ReportAddress(at);
        return false;
    }
    ReportAddress(reply);
    return more;
}

bool TICDThread::Handshake() {
    const QByteArray code = m_model.IdentificationCode().toLatin1();
    // Sends 'h' after a purge and gathers whatever arrives until there are six bytes, a stop is
    // requested or the wait ends; timedOut means fewer than six bytes came without a stop.
    auto ask = [&](int waitMs, bool &timedOut) {
        m_port.Purge();
        Send('h');
        QByteArray got;
        QElapsedTimer t;
        t.start();
        while (got.size() < 6 && !m_stop && t.elapsed() < waitMs) {
            got += m_port.ReadAvailable();
            if (got.size() < 6)
                QThread::msleep(1);
        }
        timedOut = got.size() < 6 && !m_stop;
        return got;
    };
    bool timedOut = false;
    QByteArray got = ask(kHandshakeWait, timedOut);
    if (got.left(6) == code && !code.isEmpty()) {
        Call(OnConnected);
        return true;
    }
    if (m_stop)
        return false;
    // Silence gets one retry, after DTR is held high and then low for 250 ms each, with the
    // shorter 500 ms wait. Six wrong bytes get no retry.
    if (timedOut) {
        m_port.SetDTR();
        QThread::msleep(kDtrPulse);
        m_port.ClearDTR();
        QThread::msleep(kDtrPulse);
        if (m_stop)
            return false;
        got = ask(kRetryWait, timedOut);
        if (got.left(6) == code && !code.isEmpty()) {
            Call(OnConnected);
            return true;
        }
        Error(ICD_ERROR_TIMEOUT);
        return false;
    }
    // Six wrong bytes that are all hex digits give ICD_ERROR_IDMISMATCH; any other bytes give
    // ICD_ERROR_COMMS.
    bool hex = true;
    for (const char c : got.left(6))
        hex = hex && ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'));
    Error(hex ? ICD_ERROR_IDMISMATCH : ICD_ERROR_COMMS);
    return false;
}

bool TICDThread::Reset() {
    Send('r');
    // An empty reply within 1000 ms ends the batch without an error callback; a short reply is
    // still reported as the address.
    const QByteArray got = Collect(m_width, kResetWait);
    if (got.isEmpty() || m_stop)
        return false;
    ReportAddress(got);
    return true;
}

void TICDThread::ReadRAM() {
    for (int i = 0; i < m_model.BankCount() && !m_stop; ++i) {
        const TBankItem *b = m_model.Bank(i);
        // Banks without a range are skipped, and with bankOptimise so are banks that hold neither
        // variables nor SFRs.
        if (!b->hasRange)
            continue;
        if (m_req.bankOptimise && !b->hasVariables && !b->hasSFR)
            continue;
        Send('d');
        Send(uint8_t(b->start & 0xFF));
        Send(uint8_t(b->end & 0xFF));
        Send(uint8_t(b->IRP & 0xFF));
        // For example, start 0x20 and end 0x7F give 96 bytes, which are stored only when all of
        // them arrive and fit in the model's RAM; the purge drops anything that arrives late.
        const int n = b->end - b->start + 1;
        const QByteArray got = Collect(n, kDumpWait);
        m_port.Purge();
        if (m_stop)
            return;
        if (got.size() == n && m_model.RAMLength() >= b->start + n)
            m_model.StoreRAM(b->start, got);
        if (got.size() < n)
            break; // the first window that timed out ends the reading
    }
    Call(OnRAMRead);
}

void TICDThread::ReadEEPROM() {
    const int n = m_model.EEPROMLength();
    auto page = [&](int p, int count) {
        Send('d');
        Send(0);
        // The count is sent as count - 1, so a full page sends 255, and the page number is sent
        // with its top bit set.
        Send(uint8_t(count - 1));
        Send(uint8_t(0x80 | p));
        const QByteArray got = Collect(count, kDumpWait);
        m_port.Purge();
        if (got.size() == count && !m_stop)
            m_model.StoreEEPROM(p * 256, got);
    };
    int p = 0;
    // Full 256-byte pages come first, then the remainder: 600 bytes are read as pages 0 and 1,
    // then 88 bytes of page 2 stored at 512.
    for (; 256 * (p + 1) <= n && !m_stop; ++p)
        page(p, 256);
    if (!m_stop && n % 256 != 0)
        page(n / 256, n % 256);
    Call(OnEEPROMRead);
}

void TICDThread::WriteBytes(int address, const QByteArray &data, bool eeprom) {
    m_port.Purge();
    for (qsizetype i = 0; i < data.size() && !m_stop; ++i) {
        const int a = address + int(i);
        if (eeprom && a >= m_model.EEPROMLength())
            break;
        Send('w');
        // The high address byte gets its top bit set for EEPROM: EEPROM address 0x0134 sends 0x81
        // and then 0x34.
        Send(uint8_t(((a >> 8) & 0xFF) | (eeprom ? 0x80 : 0)));
        Send(uint8_t(a & 0xFF));
        Send(uint8_t(data[i]));
        QElapsedTimer t;
        t.start();
        // Waits up to 500 ms; a 0xFF byte with nothing else waiting behind it ends the wait early.
        // The purge then drops any leftover bytes before the next byte is written.
        while (!m_stop && t.elapsed() < kWriteWait) {
            uint8_t b = 0;
            if (m_port.ReadByte(b, 20)) {
                if (b == 0xFF && !m_port.HasInput())
                    break;
            }
        }
        m_port.Purge();
    }
}

} // namespace quillpad
