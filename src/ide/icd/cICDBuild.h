#pragma once
// The monitor build: binds the model's monitor source for the device and the
// program, writes it beside the program, makes the program include it,
// rewrites the program's hardware-serial statements so that their traffic can
// be told from the monitor's, compiles the result as an ICD build and puts the
// user's file back.
//
// The user's file is never left holding the rewritten program: a backup of it
// is written beside it (and recorded in the settings) before it is
// overwritten, and removed only once the user's text is back; if the IDE finds
// such a backup at start, RestorePendingICDBackups puts the user's text back.
#include "cICDError.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace velmar {
class TICDModel;
}

namespace quillpad {

class TCompileResults;

namespace icdbuild {
// Six upper-case hex characters: XOR of the device name's character codes,
// then bits 8-15 and 0-7 of the program file's size. 0 or 175.
int IdentificationCode(const QString &programPath, const QString &device, QString &code);
// DEFINE OSC of the program or its includes (looked up in its folder); 4 by default.
int ProgramOSC(const QString &programPath);
// Binds the model's monitor for the program; 0 or an error code. The model is
// loaded for the device (its base folder must be set) and keeps the OSC and
// the identification code.
int BindMonitor(velmar::TICDModel &model, const QString &programPath, const QString &device,
                QStringList &out);
// Rewrites HSER defines, HSEROUT and HSERIN statements in place.
void RewriteProgram(QStringList &lines, bool extended, const QString &idCode);
// "VLXMonitor.bas", or with "1" appended to the base name until it is free.
QString MonitorFileName(const QString &folder);
// The decimal byte lists of the markers and the terminator.
QString SerialInMarker(bool extended);
QString SerialOutMarker(bool extended);
QString SerialOutTerminator(const QString &idCode);

// Where the user's text is kept while the program file holds the rewritten text.
QString BackupPathFor(const QString &programPath);
// Puts back the user's text of every build that did not finish (a crash
// during a build); returns the program files restored. Call at IDE start.
QStringList RestorePendingICDBackups();
// The notice the IDE shows for restored files.
QString RestoredNotice(const QStringList &files);
// A compile step for TICDMonitorBuild through the compile core: the program
// compiled as an ICD build (listing, macro expansion, ".sym" file).
std::function<bool(const QString &)> CompileThrough(TCompileResults &results);
} // namespace icdbuild

class TICDMonitorBuild {
public:
    explicit TICDMonitorBuild(velmar::TICDModel &model) : m_model(model) {}

    // Saves all documents (false stops the build).
    std::function<bool()> SaveAll;
    // Compiles the program as an ICD build; true on success. An exception out
    // of it fails the build with ICD_ERROR_SYSTEM and its text in ErrorText.
    std::function<bool(const QString &programPath)> Compile;
    // Shows a status text ("Building...", "Ready").
    std::function<void(const QString &)> OnStatus;

    // The editor's lines for the program (empty list = empty document). When
    // not given, the saved file is read.
    bool BuildForDebug(const QString &programPath, const QString &device,
                       const QStringList *editorLines = nullptr);
    int ErrorCode() const { return m_error; }
    QString ErrorText() const { return m_errorText; }
    QString MonitorPath() const { return m_monitorPath; }

private:
    void Status(const QString &s) {
        if (OnStatus)
            OnStatus(s);
    }
    velmar::TICDModel &m_model;
    int m_error = 0;
    QString m_errorText;
    QString m_monitorPath;
};

} // namespace quillpad
