/*
 * Runs the two code generators for a wizard description and reports progress to a TGenerationUi.
 * Execute prepares a private temporary folder holding generate.ini and a staging folder. generate
 * then runs the device and host generators as child processes, checks their error files and
 * output, and asks about hand-changed files. It installs the staged project into the user's folder
 * and may start the cleaning tool. Every wait pumps the event loop so the window stays live, and
 * stopping() lets a cancel request or a closing window cut the run short. The temporary folder is
 * removed when Execute ends, whatever the outcome.
 */
#include "cGenerate.h"
#include "cFolders.h"
#include "cIniFile.h"
#include "cLanguage.h"
#include "cPlatform.h"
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

using namespace velmar;

namespace quintor {

// Step 0 names the microcontroller; any step other than 0 to 2, negatives included, gives the
// completion title.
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
        return QStringLiteral("Generating ") + f.DeviceGenerator +
               QStringLiteral(" project, please wait...");
    case 1:
        return QStringLiteral("Generating ") + f.HostGenerator +
               QStringLiteral(" project, please wait...");
    case 2:
        return QStringLiteral("Please wait...");
    default:
        return QStringLiteral("No errors found");
    }
}

// Returns nullopt for a file that cannot be opened or is empty. Otherwise it returns the text up
// to the first newline within the first 4096 bytes, without a trailing CR; "abc\r\ndef" gives
// "abc". A file that starts with a newline gives an empty string, not nullopt.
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

// Vendor ID, then product ID, then "true" only when logging is wanted.
QStringList CleaningToolArguments(const QString &vendorID, const QString &productID, bool log) {
    QStringList args{vendorID, productID};
    if (log)
        args << QStringLiteral("true");
    return args;
}

// Root (uid 0), or membership in a group named sudo, wheel or admin.
bool IsAdministrativeIdentity(unsigned uid, const QStringList &groupNames) {
    if (uid == 0)
        return true;
    for (const QString &g : groupNames)
        if (g == QLatin1String("sudo") || g == QLatin1String("wheel") ||
            g == QLatin1String("admin"))
            return true;
    return false;
}

// Handles pending events once and, for a positive ms, runs a nested loop that a single-shot timer
// quits. Clicks and paints are therefore handled during the wait; ms of 0 or less returns right
// after the first pass.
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

// Off Windows, "gen\\dev" becomes "gen/dev" before being joined to the CodeGenerators folder.
static QString generatorPath(const QString &programFolder, const QString &exeName) {
    QString rel = exeName;
    // a descriptor may name its program with Windows separators
    if (!velmar::kWindows)
        rel.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return QDir(CodeGeneratorsFolder(programFolder)).filePath(rel);
}

QString TGenerationRun::DeviceGeneratorPath(const TLanguageItem &item) const {
    return generatorPath(m_programFolder, item.ExeName);
}
QString TGenerationRun::HostGeneratorPath(const TLanguageItem &item) const {
    return generatorPath(m_programFolder, item.ExeName);
}
QString TGenerationRun::CleaningToolPath() const {
    return QDir(m_programFolder).filePath(velmar::ExecutableName(QStringLiteral("devsweep")));
}

// The checks run in order, and the first that fails decides the message. Only the generation
// itself reaches the user's folder. ShowFailure is called once, only when a message results. The
// ini file and the whole temporary folder are removed on success too. An empty return means
// success.
QString TGenerationRun::Execute(const TWizardFields &fields, TGenerationUi &ui) {
    m_cleaningRan = false;
    m_cancel = false;
    // generate.ini goes into a folder of our own: in a shared temporary folder
    // another user could plant or swap the file the generators read.
    m_temp = MakePrivateTempFolder(QStringLiteral("quintor"));
    QString failure;
    const TLanguageItem *device = m_language.FindByDisplayName(fields.DeviceGenerator);
    const TLanguageItem *host = m_language.FindByDisplayName(fields.HostGenerator);
    const QString iniFile =
        m_temp.isEmpty() ? QString() : QDir(m_temp).filePath(QStringLiteral("generate.ini"));
    // The generators write into a staging folder; the user's project folder is
    // only touched once both have succeeded, and only with the user's consent
    // where a file was changed by hand.
    m_stage = m_temp.isEmpty() ? QString() : QDir(m_temp).filePath(QStringLiteral("stage"));
    // m_projectFolder stays empty when the project name cleans down to nothing; that case then
    // fails with ProjectNameMessage.
    const QString name = CleanProjectName(fields.ProjectName);
    m_projectFolder = name.isEmpty() ? QString() : QDir(fields.ProjectFolder).filePath(name);
    TWizardFields staged = fields;
    // The generators see the staging folder, with a trailing slash, as the project folder, while
    // the real target is kept in m_projectFolder.
    staged.ProjectFolder = m_stage + QLatin1Char('/');
    if (m_temp.isEmpty() || !QFileInfo(m_temp).isDir() || !QDir().mkpath(m_stage))
        failure = QStringLiteral("Quintor Error : Unable to create project INI file");
    else if (!device || device->Kind != TLanguageKind::UsbDevice)
        failure = QStringLiteral("Quintor Error : Unable to locate device item");
    else if (!host || host->Kind != TLanguageKind::Host)
        failure = QStringLiteral("Quintor Error : Unable to locate host item");
    else if (name.isEmpty())
        failure = ProjectNameMessage();
    else if (!WriteGenerateIni(iniFile, staged, *device, *host))
        failure = QStringLiteral("Quintor Error : Unable to create project INI file");
    else
        failure = generate(fields, *device, *host, ui);

    // generate reports its own success through ShowComplete, so only failures are shown here.
    if (!failure.isEmpty())
        ui.ShowFailure(failure);
    if (!iniFile.isEmpty())
        QFile::remove(iniFile);
    if (!m_temp.isEmpty())
        QDir(m_temp).removeRecursively();
    return failure;
}

// True after RequestCancel or while the window asks to shut down.
bool TGenerationRun::stopping() const {
    return m_cancel || (ShuttingDown && ShuttingDown());
}

// checkGenerator compares against this exact text so that a cancellation is not given a generator
// prefix.
static QString cancelledText() {
    return QStringLiteral("Generation cancelled: the project folder was not changed");
}

// Waits in slices of at most 50 ms until StepPauseMs has passed since startMs. With 120 ms left it
// waits 50, then 50, then about 20, and stops. With no time left it processes events once and
// returns. The 1000-slice cap bounds the loop.
void TGenerationRun::paceFrom(qint64 startMs) {
    // Each step stays visible for StepPauseMs while the window keeps painting;
    // nobody watches once the window is closing or the run was cancelled.
    for (int slice = 0; slice < 1000 && !stopping(); ++slice) {
        const qint64 left = startMs + StepPauseMs - m_clock.elapsed();
        ProcessEventsFor(left > 0 ? int(qMin<qint64>(left, 50)) : 0);
        if (left <= 50)
            break;
    }
}

// Returns an empty string on success. Otherwise it returns a message for a refused start, a
// timeout, a cancel, a crash or a nonzero exit code.
QString TGenerationRun::runGenerator(const QString &path) {
    QString program;
    QStringList args;
    if (stopping())
        return cancelledText();
    if (!ResolveExecutable(path, program, args))
        return QStringLiteral("Unable to start ") + QDir::toNativeSeparators(path) +
               QStringLiteral(": it is not an executable program");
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
    // Standard error is kept: a generator that fails says why there.
    QByteArray errorOutput;
    // Appends the standard error that has arrived so far; it is called after each wait, so the
    // pipe is drained while the generator runs.
    auto collect = [&] {
        errorOutput += proc.readAllStandardError();
        // Bounded: only the end is shown.
        if (errorOutput.size() > 65536)
            errorOutput = errorOutput.right(65536);
    };
    proc.start();
    if (!proc.waitForStarted(10000)) {
        const QString reason = proc.errorString();
        proc.kill();
        proc.waitForFinished(5000);
        return QStringLiteral("Unable to start ") + QDir::toNativeSeparators(path) +
               QStringLiteral(": ") + reason;
    }
    QElapsedTimer waited;
    waited.start();
    // Waits in 100 ms slices, handling events between them, until the process ends, the timeout
    // passes or stopping() turns true.
    while (proc.state() != QProcess::NotRunning) {
        const bool finished = proc.waitForFinished(100);
        collect();
        if (finished)
            break;
        QCoreApplication::processEvents();
        const bool late = waited.elapsed() >= GeneratorTimeoutMs;
        if (late || stopping()) {
            proc.kill();
            proc.waitForFinished(5000);
            // A cancel wins over the timeout message. The timeout is shown in whole seconds
            // rounded up: 1500 ms shows as 2 s.
            if (stopping())
                return cancelledText();
            return QStringLiteral("The generator did not finish in time (%1 s) and was stopped")
                .arg((GeneratorTimeoutMs + 999) / 1000);
        }
    }
    collect();
    const QString said = ErrorOutputTail(errorOutput);
    const QString tail = said.isEmpty() ? QString() : QStringLiteral(": ") + said;
    // On a crash exit, the exit code is reported as the signal number.
    if (proc.exitStatus() == QProcess::CrashExit)
        return QStringLiteral("The generator crashed (ended by signal %1)").arg(proc.exitCode()) +
               tail;
    if (proc.exitCode() != 0)
        return QStringLiteral("The generator failed with exit code %1").arg(proc.exitCode()) + tail;
    return QString();
}

// Keeps the last 5 non-blank, trimmed lines of standard error. If those still exceed 600
// characters, only the last 600 are kept, with "..." in front.
QString ErrorOutputTail(const QByteArray &errorOutput) {
    QStringList lines;
    for (const QString &l : QString::fromLocal8Bit(errorOutput).split(QLatin1Char('\n'))) {
        const QString t = l.trimmed();
        if (!t.isEmpty())
            lines << t;
    }
    const int keep = 5;
    if (lines.size() > keep)
        lines = lines.mid(lines.size() - keep);
    QString text = lines.join(QLatin1Char('\n'));
    if (text.size() > 600)
        text = QStringLiteral("...") + text.right(600);
    return text;
}

// Each list shows at most 10 paths in native separators, then "... and N more".
QString CompleteDetail(const TWizardFields &fields, const QStringList &writtenBeside,
                       const QStringList &backups) {
    QString text = StepDetail(3, fields);
    auto list = [](const QStringList &files) {
        QStringList shown;
        for (const QString &f : files.mid(0, 10))
            shown << QDir::toNativeSeparators(f);
        if (files.size() > 10)
            shown << QStringLiteral("... and %1 more").arg(files.size() - 10);
        return shown.join(QLatin1Char('\n'));
    };
    if (!writtenBeside.isEmpty())
        text += QStringLiteral("\nYour changed files were kept; the new files were written "
                               "beside them:\n") +
                list(writtenBeside);
    if (!backups.isEmpty())
        text += QStringLiteral("\nThe replaced files were kept as:\n") + list(backups);
    return text;
}

// Returns the first failure found for one generator, or an empty string when its run looks
// complete. An error file whose first line is empty still counts, giving just the prefix.
QString TGenerationRun::checkGenerator(const QString &prefix, const QString &errFile,
                                       const QString &runFailure,
                                       const QString &stagedTarget) const {
    // The generator's own message says most; then how its process ended; then
    // whether it wrote anything at all.
    if (const auto line = ErrorFileFirstLine(QDir(m_temp).filePath(errFile)))
        return prefix + *line;
    // A cancellation message passes through without the generator prefix.
    if (!runFailure.isEmpty())
        return runFailure == cancelledText() ? runFailure : prefix + runFailure;
    // A generator that exited normally but left its target folder empty still counts as failed.
    if (FilesBelow(stagedTarget).isEmpty())
        return prefix + QStringLiteral("The generator wrote no files into ") +
               QFileInfo(stagedTarget).fileName();
    return QString();
}

// Starts the cleaning tool if it is enabled and allowed. It returns true only when the tool was
// started, even if it was killed later.
bool TGenerationRun::runCleaning(const TWizardFields &fields, TGenerationUi &ui) {
    const QString iniName = QDir(m_programFolder).filePath(QStringLiteral("default.ini"));
    bool clean = false, log = false;
    if (QFileInfo(iniName).isFile()) {
        TIniFile ini(iniName);
        clean = ini.ReadBool(QStringLiteral("APPLICATION"), QStringLiteral("HIDClean"), false);
        log = ini.ReadBool(QStringLiteral("APPLICATION"), QStringLiteral("LogHIDClean"), false);
    }
    // Off unless default.ini sets HIDClean and CleaningAllowed is both set and returns true; a
    // missing default.ini counts as off.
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
    // The tool's output goes straight to this process's own standard output and error instead of
    // being captured.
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

// Runs the whole generation after the paths have been checked. The device generator runs first,
// then the host generator, then their output is checked, and the user's folder is written only
// after all of that passes. Each stage highlights its step and is paced so the user can see it.
QString TGenerationRun::generate(const TWizardFields &fields, const TLanguageItem &device,
                                 const TLanguageItem &host, TGenerationUi &ui) {
    const QString devicePath = DeviceGeneratorPath(device);
    const QString hostPath = HostGeneratorPath(host);
    if (!QFileInfo(devicePath).isFile())
        return QStringLiteral("Unable to locate USB device generator");
    if (!QFileInfo(hostPath).isFile())
        return QStringLiteral("Unable to locate host application device generator");
    // The real project folder, not the staging folder, must already exist.
    if (fields.ProjectFolder.isEmpty() || !QFileInfo(fields.ProjectFolder).isDir())
        return QStringLiteral("Quintor Error : Unable to locate project folder ") +
               QDir::toNativeSeparators(fields.ProjectFolder);
    m_clock.start();
    const QString stagedProject = QDir(m_stage).filePath(CleanProjectName(fields.ProjectName));
    const QString devicePrefix = QStringLiteral("Device Generation Error : ");
    const QString hostPrefix = QStringLiteral("Host Generation Error : ");

    qint64 t = m_clock.elapsed();
    ui.HighlightStep(0);
    // A device failure returns before the host generator runs; even then, a device error file
    // outranks the process failure in checkGenerator.
    const QString deviceRun = runGenerator(devicePath);
    // Keeps step 0 on screen for at least StepPauseMs, even when the generator finished sooner.
    paceFrom(t);
    // A device generator that did not end normally leaves nothing worth a second run.
    if (!deviceRun.isEmpty())
        return checkGenerator(devicePrefix, QStringLiteral("device.err"), deviceRun, QString());

    t = m_clock.elapsed();
    ui.HighlightStep(1);
    // A host failure is held back: the device output is checked first, so a device problem is
    // reported in preference to it.
    const QString hostRun = runGenerator(hostPath);
    paceFrom(t);
    // A cancel during the host run or its pause ends the run here, before anything is checked or
    // installed.
    if (stopping())
        return cancelledText();

    t = m_clock.elapsed();
    ui.HighlightStep(2);
    // The device check is given no process failure, so it looks only at device.err and at whether
    // the staged device folder holds files.
    QString failure = checkGenerator(devicePrefix, QStringLiteral("device.err"), QString(),
                                     QDir(stagedProject).filePath(device.TargetFolder));
    if (failure.isEmpty())
        failure = checkGenerator(hostPrefix, QStringLiteral("host.err"), hostRun,
                                 QDir(stagedProject).filePath(host.TargetFolder));
    if (!failure.isEmpty())
        return failure;
    paceFrom(t);
    if (stopping())
        return cancelledText();

    // Into the user's folder: files changed by hand since the last generation
    // are only replaced or kept as the user says.
    const QStringList conflicts = FindConflicts(stagedProject, m_projectFolder);
    // With no conflicts nothing is asked and the install overwrites.
    const TConflictAnswer answer =
        conflicts.isEmpty() ? TConflictAnswer::Overwrite : ui.AskConflict(conflicts);
    const TInstallResult installed = InstallProject(stagedProject, m_projectFolder, answer);
    if (!installed.Ok)
        return installed.Error;

    t = m_clock.elapsed();
    m_cleaningRan = runCleaning(fields, ui);
    if (m_cleaningRan)
        paceFrom(t);

    // Named relative to the project folder, as the question named them.
    const QDir project(m_projectFolder);
    QStringList beside, backups;
    for (const QString &f : installed.WrittenBeside)
        beside << project.relativeFilePath(f);
    for (const QString &f : installed.Backups)
        backups << project.relativeFilePath(f);
    ui.HighlightStep(3);
    ui.ShowComplete(beside, backups);
    return QString();
}

} // namespace quintor
