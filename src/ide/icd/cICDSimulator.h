#pragma once
// TICDSimulator: the "Simulator" entry of the debugger's port list. It runs
// chipsim (beside the IDE, in Bin/) on the current debug build - gpsim executes
// the build's hex file and bridges the chip's UART to a pseudo-terminal - and
// hands the debugger that pseudo-terminal as its port. One process at a time;
// Stop ends it, as does the object's end.
#include <QObject>
#include <QString>
#include <QStringList>

class QProcess;

namespace quillpad {

class TICDSimulator : public QObject {
    Q_OBJECT
public:
    static inline const QString EntryName = QStringLiteral("Simulator");

    explicit TICDSimulator(QObject *parent = nullptr);
    ~TICDSimulator() override;

    // chipsim's path: <IDE folder>/Bin/chipsim unless set (tests).
    static QString ChipsimPath();
    static void SetChipsimPath(const QString &path);
    // The simulator engine chipsim runs ("gpsim"; "" for its behavioural model).
    static QString Engine();
    static void SetEngine(const QString &engine);
    // gpsim is installed (its program on the PATH or its library) and chipsim
    // is there: the port list offers the entry.
    static bool Available();

    // chipsim's arguments for the debug build of the program.
    static QStringList Arguments(const QString &sourcePath, const QString &device);
    // Starts chipsim for the program's debug build and waits (bounded) for its
    // pseudo-terminal; "" with the reason in error on failure.
    QString Start(const QString &sourcePath, const QString &device, QString &error);
    void Stop();
    bool Running() const;
    qint64 ProcessId() const;

private:
    QProcess *m_process = nullptr;
};

} // namespace quillpad
