#pragma once
// TICDThread: one batch of exchanges with the debug monitor, on a worker
// thread at idle priority. Parts run in a fixed order (step or run, handshake,
// reset, RAM read, EEPROM read, RAM write, EEPROM write) and the batch stops at
// the first part that fails. Callbacks are made on the worker thread and only
// while no stop was requested. An exception out of a part (a callback's
// included) ends the batch with OnError(ICD_ERROR_SYSTEM); none leaves Execute.
#include "cICDError.h"

#include <QByteArray>
#include <QThread>
#include <atomic>
#include <cstdint>
#include <functional>

namespace velmar {
class TICDModel;
}

namespace quillpad {

class TPortCom;
class TICDSerialInPort;

struct TICDRequest {
    bool handshake = false;
    bool step = false;
    bool run = false;
    bool reset = false;
    bool readRAM = false;
    bool readEEPROM = false;
    bool writeRAM = false;
    bool writeEEPROM = false;
    bool bankOptimise = true;
    int ramAddress = 0;
    QByteArray ramData;
    int eepromAddress = 0;
    QByteArray eepromData;
};

class TICDThread : public QThread {
public:
    TICDThread(TPortCom &port, velmar::TICDModel &model, const TICDRequest &request,
               TICDSerialInPort *terminal = nullptr);
    ~TICDThread() override;

    std::function<void(int)> OnAddress;
    std::function<void(const QByteArray &)> OnSerialOut;
    std::function<void()> OnRAMRead, OnEEPROMRead, OnRAMWritten, OnEEPROMWritten, OnConnected;
    std::function<void(int)> OnError;
    // The source text of the statement at a position: what an input statement reads.
    std::function<QString(int)> InputStatement;

    // Starts the batch at idle priority.
    void StartBatch() { start(QThread::IdlePriority); }
    // Asks the worker to stop; every loop checks it and no callback follows.
    void RequestStop() { m_stop = true; }
    bool StopRequested() const { return m_stop; }
    // Ends a run after the current step exchange (a breakpoint stopped it).
    void ClearRun() { m_run = false; }
    // Performs the batch on the calling thread (the thread body).
    void Execute();

    int AddressWidth() const { return m_width; }
    static int AddressValue(const QByteArray &bytes);

    // Timings of the waits (milliseconds).
    static constexpr int kHandshakeWait = 1000, kRetryWait = 500, kDtrPulse = 250,
                         kResetWait = 1000, kDumpWait = 1000, kWriteWait = 500, kInputPoll = 20,
                         kUnknownInputWait = 1000;
    static constexpr int kRunSteps = 100;

protected:
    void run() override { Execute(); }

private:
    bool StepExchange();
    bool Handshake();
    bool Reset();
    void ReadRAM();
    void ReadEEPROM();
    void WriteBytes(int address, const QByteArray &data, bool eeprom);
    // Collects until n bytes arrived, the stop flag is set, or (waitMs >= 0) the wait ends.
    QByteArray Collect(int n, int waitMs);
    bool Send(uint8_t b);
    bool Stopped() const { return m_stop; }
    void ReportAddress(const QByteArray &bytes);
    void Error(int code) {
        if (!m_stop && OnError)
            OnError(code);
    }
    template <typename F> void Call(const F &f) {
        if (!m_stop && f)
            f();
    }

    TPortCom &m_port;
    velmar::TICDModel &m_model;
    TICDRequest m_req;
    TICDSerialInPort *m_terminal;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_run{false};
    int m_width = 2;
};

} // namespace quillpad
