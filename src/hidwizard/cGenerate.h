#pragma once
// Generation: writes generate.ini into a private temporary folder, runs the device
// and the host generator one after the other, reads their error files and
// optionally starts the HID cleaning tool. Qt Core only; the wizard page shows the
// progress through TGenerationUi.
#include "cProjectFiles.h"
#include "cWizardData.h"
#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace quintor {

class TLanguage;
struct TLanguageItem;

class TGenerationUi {
public:
    virtual ~TGenerationUi() = default;
    virtual void HighlightStep(int step) = 0;                      // 0..3
    virtual void SetStepTitle(int step, const QString &title) = 0; // e.g. "Cleaning Registry"
    virtual void ShowFailure(const QString &text) = 0;             // last step, error icon
    // Last step, success; the files written beside the user's kept files (".new")
    // and the backups of the files replaced (".bak"), relative to the project.
    virtual void ShowComplete(const QStringList &writtenBeside, const QStringList &backups) = 0;
    // Files the user changed since they were generated (relative paths): what to do.
    virtual TConflictAnswer AskConflict(const QStringList &files) {
        (void)files;
        return TConflictAnswer::Cancel;
    }
};

// Texts of the four progress steps.
QString StepTitle(int step, const TWizardFields &fields);
QString StepDetail(int step, const TWizardFields &fields);
// The last step's text after a successful run that kept or replaced changed files.
QString CompleteDetail(const TWizardFields &fields, const QStringList &writtenBeside,
                       const QStringList &backups);
// What a failed generator printed on its standard error, for the message: the
// last lines, trimmed ("" when it printed nothing).
QString ErrorOutputTail(const QByteArray &errorOutput);

// First line of an error file: nullopt when the file is missing or empty.
std::optional<QString> ErrorFileFirstLine(const QString &fileName);

// Cleaning tool arguments: vendor ID, product ID (as typed) and "true" when logged.
QStringList CleaningToolArguments(const QString &vendorID, const QString &productID, bool log);

// Root, or a member of one of the administrative groups "sudo", "wheel", "admin".
bool IsAdministrativeIdentity(unsigned uid, const QStringList &groupNames);
// The running user, judged by IsAdministrativeIdentity.
bool CurrentUserMayClean();

// Runs the event loop for ms milliseconds (at least once through pending events).
void ProcessEventsFor(int ms);

class TGenerationRun {
public:
    TGenerationRun(const QString &programFolder, const TLanguage &language);

    // Pacing of the visible steps; tests shorten it.
    int StepPauseMs = 2000;
    // A generator still running after this long is ended.
    int GeneratorTimeoutMs = 120000;
    std::function<bool()> CleaningAllowed = CurrentUserMayClean;
    // Seen between waits: set when the application is shutting down.
    std::function<bool()> ShuttingDown;
    // Ends the run at the next wait (the running generator is stopped); the
    // user's project is left as it was.
    void RequestCancel() { m_cancel = true; }

    // Everything that happens on entering the last page, generate.ini deleted
    // afterwards whatever the outcome. Returns "" on success, else the failure
    // text that was shown.
    QString Execute(const TWizardFields &fields, TGenerationUi &ui);

    // The private folder of the last run (removed when the run ends).
    QString LastTempFolder() const { return m_temp; }
    // Whether the cleaning tool ran in the last run.
    bool CleaningRan() const { return m_cleaningRan; }

    QString DeviceGeneratorPath(const TLanguageItem &item) const;
    QString HostGeneratorPath(const TLanguageItem &item) const;
    QString CleaningToolPath() const;

private:
    QString generate(const TWizardFields &fields, const TLanguageItem &device,
                     const TLanguageItem &host, TGenerationUi &ui);
    QString runGenerator(const QString &path);
    QString checkGenerator(const QString &prefix, const QString &errFile, const QString &runFailure,
                           const QString &stagedTarget) const;
    bool stopping() const;
    bool runCleaning(const TWizardFields &fields, TGenerationUi &ui);
    void paceFrom(qint64 startMs);

    QString m_programFolder;
    const TLanguage &m_language;
    QString m_temp;
    QString m_stage;         // the generators write here; the project is installed from it
    QString m_projectFolder; // the user's project folder
    bool m_cleaningRan = false;
    bool m_cancel = false;
    QElapsedTimer m_clock;
};

} // namespace quintor
