#include "cGenerate.h"
#include "cFolders.h"
#include "cIniFile.h"
#include "cLanguage.h"
#include "cProcess.h"
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTimer>

QString StepTitle(int step, const TWizardFields &f) {
    switch (step) {
    case 0:
        return QStringLiteral("USB Device Project (") + f.Microcontroller + QLatin1Char(')');
    case 1:
        return QStringLiteral("Host Application Project");
    case 2:
        return QStringLiteral("Checking for Generation Errors");
    default:
        return QStringLiteral("Generation Complete");
    }
}

QString StepDetail(int step, const TWizardFields &f) {
    switch (step) {
    case 0:
        return QStringLiteral("Generating ") + f.DeviceGenerator + QStringLiteral(" project, please wait...");
    case 1:
        return QStringLiteral("Generating ") + f.HostGenerator + QStringLiteral(" project, please wait...");
    case 2:
        return QStringLiteral("Please wait...");
    default:
        return QStringLiteral("No errors found");
    }
}

std::optional<QString> ErrorFileFirstLine(const QString &fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // One line is all that is shown; a runaway file is not read whole.
    const QByteArray head = file.read(4096);
    if (head.isEmpty())
        return std::nullopt;
    QByteArray line = head.left(head.indexOf('\n') < 0 ? head.size() : head.indexOf('\n'));
    if (line.endsWith('\r'))
        line.chop(1);
    return QString::fromUtf8(line);
}

QStringList CleaningToolArguments(const QString &vendorID, const QString &productID, bool log) {
    QStringList args{vendorID, productID};
    if (log)
        args << QStringLiteral("true");
    return args;
}

bool IsAdministrativeIdentity(unsigned uid, const QStringList &groupNames) {
    if (uid == 0)
        return true;
    for (const QString &g : groupNames)
        if (g == QLatin1String("sudo") || g == QLatin1String("wheel") || g == QLatin1String("admin"))
            return true;
    return false;
}

void ProcessEventsFor(int ms) {
    QCoreApplication::processEvents();
    if (ms <= 0)
        return;
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

TGenerationRun::TGenerationRun(const QString &programFolder, const TLanguage &language)
    : m_programFolder(programFolder), m_language(language) {}

static QString generatorPath(const QString &programFolder, const QString &exeName) {
    QString rel = exeName;
#ifndef Q_OS_WIN
    rel.replace(QLatin1Char('\\'), QLatin1Char('/'));
#endif
    return QDir(CodeGeneratorsFolder(programFolder)).filePath(rel);
}

QString TGenerationRun::DeviceGeneratorPath(const TLanguageItem &item) const {
    return generatorPath(m_programFolder, item.ExeName);
}
QString TGenerationRun::HostGeneratorPath(const TLanguageItem &item) const {
    return generatorPath(m_programFolder, item.ExeName);
}
QString TGenerationRun::CleaningToolPath() const {
#ifdef Q_OS_WIN
    return QDir(m_programFolder).filePath(QStringLiteral("devsweep.exe"));
#else
    return QDir(m_programFolder).filePath(QStringLiteral("devsweep"));
#endif
}

QString TGenerationRun::Execute(const TWizardFields &fields, TGenerationUi &ui) {
    m_cleaningRan = false;
    // generate.ini goes into a folder of our own: in a shared temporary folder
    // another user could plant or swap the file the generators read.
    m_temp = MakePrivateTempFolder(QStringLiteral("quintor"));
    QString failure;
    const TLanguageItem *device = m_language.FindByDisplayName(fields.DeviceGenerator);
    const TLanguageItem *host = m_language.FindByDisplayName(fields.HostGenerator);
    const QString iniFile = m_temp.isEmpty() ? QString() : QDir(m_temp).filePath(QStringLiteral("generate.ini"));
    if (m_temp.isEmpty() || !QFileInfo(m_temp).isDir())
        failure = QStringLiteral("Quintor Error : Unable to create project INI file");
    else if (!device || device->Kind != TLanguageKind::UsbDevice)
        failure = QStringLiteral("Quintor Error : Unable to locate device item");
    else if (!host || host->Kind != TLanguageKind::Host)
        failure = QStringLiteral("Quintor Error : Unable to locate host item");
    else if (!WriteGenerateIni(iniFile, fields, *device, *host))
        failure = QStringLiteral("Quintor Error : Unable to create project INI file");
    else
        failure = generate(fields, *device, *host, ui);

    if (!failure.isEmpty())
        ui.ShowFailure(failure);
    if (!iniFile.isEmpty())
        QFile::remove(iniFile);
    if (!m_temp.isEmpty())
        QDir(m_temp).removeRecursively();
    return failure;
}

void TGenerationRun::paceFrom(qint64 startMs) {
    // Each step stays visible for StepPauseMs while the window keeps painting;
    // nobody watches once the window is closing.
    if (ShuttingDown && ShuttingDown())
        return;
    const qint64 left = startMs + StepPauseMs - m_clock.elapsed();
    ProcessEventsFor(left > 0 ? int(left) : 0);
}

void TGenerationRun::runGenerator(const QString &path) {
    QString program;
    QStringList args;
    if (ShuttingDown && ShuttingDown())
        return;
    if (!ResolveExecutable(path, program, args))
        return; // cannot be started here: its error file or missing output tells
    QProcess proc;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The generators find generate.ini and leave their error files in TEMP.
    const QString temp = QDir::toNativeSeparators(m_temp);
    env.insert(QStringLiteral("TEMP"), temp);
    env.insert(QStringLiteral("TMP"), temp);
    env.insert(QStringLiteral("TMPDIR"), temp);
    proc.setProcessEnvironment(env);
    proc.setProgram(program);
    proc.setArguments(args);
    proc.setStandardInputFile(QProcess::nullDevice());
    proc.setStandardOutputFile(QProcess::nullDevice());
    proc.setStandardErrorFile(QProcess::nullDevice());
    proc.start();
    if (!proc.waitForStarted(10000))
        return;
    QElapsedTimer waited;
    waited.start();
    while (proc.state() != QProcess::NotRunning) {
        if (proc.waitForFinished(100))
            break;
        QCoreApplication::processEvents();
        if (waited.elapsed() >= GeneratorTimeoutMs || (ShuttingDown && ShuttingDown())) {
            proc.kill();
            proc.waitForFinished(5000);
            break;
        }
    }
}

bool TGenerationRun::runCleaning(const TWizardFields &fields, TGenerationUi &ui) {
    const QString iniName = QDir(m_programFolder).filePath(QStringLiteral("default.ini"));
    bool clean = false, log = false;
    if (QFileInfo(iniName).isFile()) {
        TIniFile ini(iniName);
        clean = ini.ReadBool(QStringLiteral("APPLICATION"), QStringLiteral("HIDClean"), false);
        log = ini.ReadBool(QStringLiteral("APPLICATION"), QStringLiteral("LogHIDClean"), false);
    }
    if (!clean || !CleaningAllowed || !CleaningAllowed())
        return false;
    ui.SetStepTitle(2, QStringLiteral("Cleaning Registry"));
    QString program;
    QStringList args;
    if (!ResolveExecutable(CleaningToolPath(), program, args))
        return false;
    args << CleaningToolArguments(fields.VendorID, fields.ProductID, log);
    QProcess proc;
    proc.setProgram(program);
    proc.setArguments(args);
    proc.setProcessChannelMode(QProcess::ForwardedChannels);
    proc.start();
    if (!proc.waitForStarted(10000))
        return false;
    // The tool is the user's to watch; wait for it while the window stays alive,
    // giving up only when the application is going down.
    while (proc.state() != QProcess::NotRunning) {
        if (proc.waitForFinished(50))
            break;
        ProcessEventsFor(50);
        if (QCoreApplication::closingDown() || (ShuttingDown && ShuttingDown())) {
            proc.kill();
            proc.waitForFinished(5000);
            break;
        }
    }
    return true;
}

QString TGenerationRun::generate(const TWizardFields &fields, const TLanguageItem &device,
                                 const TLanguageItem &host, TGenerationUi &ui) {
    const QString devicePath = DeviceGeneratorPath(device);
    const QString hostPath = HostGeneratorPath(host);
    if (!QFileInfo(devicePath).isFile())
        return QStringLiteral("Unable to locate USB device generator");
    if (!QFileInfo(hostPath).isFile())
        return QStringLiteral("Unable to locate host application device generator");
    m_clock.start();

    qint64 t = m_clock.elapsed();
    ui.HighlightStep(0);
    runGenerator(devicePath);
    paceFrom(t);

    t = m_clock.elapsed();
    ui.HighlightStep(1);
    runGenerator(hostPath);
    paceFrom(t);

    t = m_clock.elapsed();
    ui.HighlightStep(2);
    const QDir temp(m_temp);
    if (const auto line = ErrorFileFirstLine(temp.filePath(QStringLiteral("device.err"))))
        return QStringLiteral("Device Generation Error : ") + *line;
    if (const auto line = ErrorFileFirstLine(temp.filePath(QStringLiteral("host.err"))))
        return QStringLiteral("Host Generation Error : ") + *line;
    paceFrom(t);

    t = m_clock.elapsed();
    m_cleaningRan = runCleaning(fields, ui);
    if (m_cleaningRan)
        paceFrom(t);

    ui.HighlightStep(3);
    ui.ShowComplete();
    return QString();
}
