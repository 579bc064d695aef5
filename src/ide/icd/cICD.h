#pragma once
// TICD: the debugger controller. Loads the device's model and the program's
// symbols, builds the code-address map from the ICD build's listing (which
// monitor call belongs to which source line), opens the port and drives the
// target through batches of exchanges performed by one worker at a time;
// requests that arrive while a batch runs are queued and served when it ends.
// Position reports and breakpoint counting run on the worker thread; every
// event to the window is raised on the controller's (user-interface) thread.
//
// TICDExecution holds the ICD window's run, animate and pause modes and its
// timer rules, so that the window only wires buttons to it.
#include "cICDBreakpoint.h"
#include "cICDError.h"
#include "cICDGPR.h"
#include "cICDModel.h"
#include "cICDThread.h"
#include "cPortCom.h"

#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace quillpad {

class TICDSerialInPort;

struct TICDItem {
    QString file; // full path
    int line = 0;
    int address = 0;
};

class TICD : public QObject {
    Q_OBJECT
public:
    explicit TICD(QObject *parent = nullptr);
    ~TICD() override;

    TPortCom Port;
    velmar::TICDModel Model;
    TICDGPR GPR;
    TICDBreakpoint Breakpoints;

    void SetPort(const QString &name) { Port.SetPortName(name); }
    QString PortName() const { return Port.PortName(); }
    bool BankOptimise = true;
    // The source folder, then ";" and the compiler folder.
    QString SearchPath;
    static inline const QString MonitorName = QStringLiteral("VLXMonitor");
    // Serial-in terminal the worker feeds from (may be null).
    void SetTerminal(TICDSerialInPort *t) { m_terminal = t; }

    // Prepares (model, listing, symbols, breakpoints, oscillator) and opens the port.
    int Connect(const QString &sourcePath, const QString &device, const QString &compilerFolder);
    // The preparation alone (steps 2-7 of connecting); 0 or an error code.
    int Prepare(const QString &sourcePath, const QString &device);
    // Disconnect first, then open the port: OnOpened, or error 161 and OnClosed.
    void Open();
    void Disconnect();
    bool IsOpen() const { return Port.IsOpen(); }
    bool Busy() const { return m_worker != nullptr; }
    int ErrorCode() const { return m_error; }

    void RefreshAll();
    void Handshake();
    void Step();
    void StepAndRead(bool ram, bool eeprom);
    void Run();
    void StopRunning();
    void ReadRAM();
    void ReadEEPROM();
    void ReadAll();
    void WriteRAM(int address, const QByteArray &bytes);
    // Why a RAM write from the views cannot take effect on the chip ("" when
    // it can): 14-bit monitors resume every statement with their own STATUS.
    QString WriteRefusal(int address, int size) const;
    void WriteEEPROM(int address, const QByteArray &bytes);
    void RevalidateBreakpoints();

    // Code-address map.
    int ParseListing(const QStringList &lines, const QString &device);
    const TICDItem *MapEntry(int address) const;
    // The source line of a mapped position ("" when unknown or unreadable).
    QString SourceLine(int address) const;
    int MapSize() const { return int(m_map.size()); }
    void ClearMap() { m_map.clear(); }
    int CurrentLine() const { return m_currentLine; }
    int PreviousLine() const { return m_previousLine; }
    void ClearLines() { m_currentLine = m_previousLine = 0; }
    QByteArray SerialOutText() const;
    const velmar::TOscItem *OscillatorEntry() { return Model.Oscillator(GPR.OSC()); }

    // Worker-side handling of a reported position (public for the tests).
    void PositionReported(int address, TICDThread *worker);

    // Events (raised on the controller's thread).
    std::function<void()> OnOpened, OnClosed, OnRAMRead, OnEEPROMRead, OnConnected, OnBatchEnded;
    std::function<void(const TICDItem *)> OnPosition;
    std::function<void(const QByteArray &)> OnSerialOut;

private:
    bool StartBatch(const TICDRequest &r);
    void BatchEnded(quint64 id);
    int ParseA(const QStringList &lines);
    int ParseB(const QStringList &lines, bool pic18);
    int CommentForm(const QString &line, bool formA, QString &file, int &srcLine);
    void Store(int address, const QString &file, int line);
    QString ResolveFile(const QString &name) const;
    void RecomputeBankFlags();
    void LoadSettings();
    void SaveSettings();

    std::vector<std::unique_ptr<TICDItem>> m_map;
    std::unique_ptr<TICDThread> m_worker;
    quint64 m_batchId = 0;
    TICDSerialInPort *m_terminal = nullptr;
    // pending requests
    bool m_pendingRefresh = false;
    bool m_pendingWriteRAM = false, m_pendingWriteEEPROM = false;
    int m_pendingRAMAddress = 0, m_pendingEEAddress = 0;
    QByteArray m_pendingRAMBytes, m_pendingEEBytes;
    bool m_rereadRAM = false, m_rereadEEPROM = false;
    // end-of-batch flags, set by the worker
    std::atomic<bool> m_ramReadDone{false}, m_eepromReadDone{false}, m_connectedFlag{false};
    std::atomic<bool> m_ramWritten{false}, m_eepromWritten{false};
    const TICDItem *m_lastPosition = nullptr;
    std::atomic<int> m_currentLine{0}, m_previousLine{0};
    std::atomic<int> m_error{0};
    bool m_pic18 = false;
    mutable std::mutex m_serialLock;
    QByteArray m_serialOut;
};

class TICDExecution : public QObject {
    Q_OBJECT
public:
    explicit TICDExecution(TICD &icd, QObject *parent = nullptr);

    bool Animate() const { return m_animate; }
    bool Paused() const { return m_paused; }
    bool Connected() const { return m_connected; }
    bool TimerActive() const { return m_timer.isActive(); }
    int TimerInterval() const { return m_timer.interval(); }
    // View options that choose what an animated step reads.
    bool UpdateAll = false;
    bool EEPROMShowing = false;

    void SetAnimate(bool on);
    void SetPaused(bool on);
    void Tick();
    void StepCommand();

    // Wired to the controller's events by the constructor.
    void HandleConnected();
    void HandlePosition(const TICDItem *item);
    void HandleBatchEnded();
    void HandleClosed();

    std::function<void(const TICDItem *)> OnBreakpointStop;
    std::function<void(const TICDItem *)> OnPositionChanged;

private:
    void UpdateTimer();
    void ReadForMode();
    TICD &m_icd;
    QTimer m_timer;
    bool m_animate = false, m_paused = false, m_connected = false;
    bool m_readWhenIdle = false; // a pause came while a run batch was under way
};

} // namespace quillpad
