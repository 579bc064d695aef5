/*
 * Runs the chipsim helper as a child process and returns the pseudo-terminal path it prints, so
 * the debugger can use that path as its port. The helper's path and the engine name are
 * process-wide settings kept in function-local statics, which Available and Arguments read. Start
 * first stops any earlier process, launches chipsim with the arguments built from the source path
 * and device, and waits, within a time limit, for its first line of output. Stop, which the
 * destructor also runs, ends and deletes the process.
 */
#include "cICDSimulator.h"

#include "cPaths.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

using namespace velmar;

namespace quillpad {

namespace {
// Empty until SetChipsimPath stores a path; while it is empty, ChipsimPath falls back to the Bin
// folder beside the executable.
QString &chipsimOverride() {
    static QString path;
    return path;
}
QString &engineSetting() {
    static QString engine = QStringLiteral("gpsim");
    return engine;
}
// Start uses this twice, once for the process to start and then on a fresh deadline for its first
// line, so a failing start can take about 30 seconds.
constexpr int kStartWait = 15000; // loading a build into gpsim takes a moment
} // namespace

TICDSimulator::TICDSimulator(QObject *parent) : QObject(parent) {}
TICDSimulator::~TICDSimulator() {
    Stop();
}

QString TICDSimulator::ChipsimPath() {
    if (!chipsimOverride().isEmpty())
        return chipsimOverride();
    return QCoreApplication::applicationDirPath() + QStringLiteral("/Bin/chipsim");
}

void TICDSimulator::SetChipsimPath(const QString &path) {
    chipsimOverride() = path;
}
QString TICDSimulator::Engine() {
    return engineSetting();
}
void TICDSimulator::SetEngine(const QString &engine) {
    engineSetting() = engine;
}

// True only when chipsim is executable and gpsim is found, either as a program on the PATH or as a
// libgpsim.so file in one of the listed library folders.
bool TICDSimulator::Available() {
    if (!QFileInfo(ChipsimPath()).isExecutable())
        return false;
    if (!QStandardPaths::findExecutable(QStringLiteral("gpsim")).isEmpty())
        return true;
    for (const char *dir :
         {"/usr/lib/x86_64-linux-gnu", "/usr/lib/aarch64-linux-gnu", "/usr/lib", "/usr/local/lib"})
        if (!QDir(QString::fromLatin1(dir))
                 .entryList({QStringLiteral("libgpsim.so*")}, QDir::Files)
                 .isEmpty())
            return true;
    return false;
}

QStringList TICDSimulator::Arguments(const QString &sourcePath, const QString &device) {
    const QFileInfo src(sourcePath);
    QStringList args{QStringLiteral("--monitor")};
    // An empty engine passes no hex arguments. For example, /work/blink.v2.bas gives
    // /work/blink.hex, because the section keeps the name up to its first dot.
    if (!Engine().isEmpty()) {
        // The hex file is named after the program up to the first dot of its name.
        const QString hex = src.absolutePath() + QLatin1Char('/') +
                            src.fileName().section(QLatin1Char('.'), 0, 0) + QStringLiteral(".hex");
        args << QStringLiteral("--engine") << Engine() << QStringLiteral("--hex") << hex;
    }
    args << QStringLiteral("--listing")
         << ChangeExtension(src.absoluteFilePath(), QStringLiteral(".lst"))
         << QStringLiteral("--sym")
         << ChangeExtension(src.absoluteFilePath(), QStringLiteral(".sym"))
         << QStringLiteral("--source") << src.absoluteFilePath() << QStringLiteral("--device")
         << device;
    return args;
}

QString TICDSimulator::Start(const QString &sourcePath, const QString &device, QString &error) {
    Stop();
    m_process = new QProcess(this);
    m_process->setProcessChannelMode(QProcess::SeparateChannels);
    m_process->start(ChipsimPath(), Arguments(sourcePath, device));
    if (!m_process->waitForStarted(kStartWait)) {
        error = QStringLiteral("The simulator could not be started: ") + m_process->errorString();
        Stop();
        return QString();
    }
    // Its first line is the pseudo-terminal's path.
    QDeadlineTimer deadline(kStartWait);
    // Polls in 100 ms slices until a whole line can be read, the process ends or the deadline
    // passes.
    while (!m_process->canReadLine() && m_process->state() == QProcess::Running &&
           !deadline.hasExpired())
        m_process->waitForReadyRead(100);
    const QString path = QString::fromLocal8Bit(m_process->readLine()).trimmed();
    // A line that does not start with a slash, an empty one included, or a process that has ended
    // counts as failure; stderr, when it has text, becomes the reason.
    if (!path.startsWith(QLatin1Char('/')) || m_process->state() != QProcess::Running) {
        QString why = QString::fromLocal8Bit(m_process->readAllStandardError()).trimmed();
        if (why.isEmpty())
            why = deadline.hasExpired() ? QStringLiteral("it did not answer in time")
                                        : QStringLiteral("it ended");
        error = QStringLiteral("The simulator could not run the debug build: ") + why;
        Stop();
        return QString();
    }
    return path;
}

void TICDSimulator::Stop() {
    if (!m_process)
        return;
    QProcess *p = m_process;
    // Cleared before the wait, so that Running and ProcessId report no process and a repeated Stop
    // returns at once.
    m_process = nullptr;
    if (p->state() != QProcess::NotRunning) {
        p->terminate();
        // Terminate is tried first; after 3 seconds without exit the process is killed and waited
        // on for up to 3 more seconds.
        if (!p->waitForFinished(3000)) {
            p->kill();
            p->waitForFinished(3000);
        }
    }
    delete p;
}

bool TICDSimulator::Running() const {
    return m_process && m_process->state() == QProcess::Running;
}
qint64 TICDSimulator::ProcessId() const {
    return m_process ? m_process->processId() : 0;
}

} // namespace quillpad
