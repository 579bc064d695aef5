/*
 * Starts and tracks the suite's companion programs and help files for the IDE. The fixed tools'
 * paths are the application folder plus a relative name built once by Companion. The loader's
 * folder comes from the programmer settings entry named TProgrammer::LoaderName, and LocateLoader
 * corrects and saves that folder when the executable is not where the entry says. Each tracked
 * start first closes the earlier instance through its TProcess record, and the loader shares
 * TProgrammer::LastProcess with the programmer, so CloseAll covers all three records. Failures go
 * out through the OnStatus hook and come back as a TStartResult.
 */
#include "cExternalTools.h"

#include "cHelp.h"
#include "cPaths.h"
#include "cPlatform.h"
#include "cProgrammer.h"
#include <QDir>
#include <QFileInfo>

using namespace velmar;

namespace quillpad {

const QString TExternalTools::LoaderSearchCaption =
    QStringLiteral("Searching for loader, please wait...");
const QString TExternalTools::LoaderHelpFile = QStringLiteral("vxLoader.chm");
const QString TExternalTools::IdeHelpFileName = QStringLiteral("QuillpadPlus.chm");

namespace {
// A companion program below the application folder, from its folders and name.
QString Companion(const QStringList &parts) {
    // The parts are joined with the native separator first, so three folder and file parts reach
    // ExecutableName as one relative path.
    return velmar::ExecutableName(parts.join(velmar::NativeSep()));
}

const QString kQuintor = Companion({QStringLiteral("Quintor"), QStringLiteral("Quintor")});
const QString kForgemark =
    Companion({QStringLiteral("Bin"), QStringLiteral("ICD"), QStringLiteral("Forgemark")});
const QString kLinetalk = Companion({QStringLiteral("Linetalk"), QStringLiteral("Linetalk")});

// An empty folder or name answers false at once, so an entry with no stored path is never tested
// as a bare file name in the working folder.
bool IsFileIn(const QString &folder, const QString &name) {
    return !folder.isEmpty() && !name.isEmpty() &&
           QFileInfo(folder + velmar::NativeSep() + name).isFile();
}

// An empty document name gives an empty hex name, so the loader's first argument is then an empty
// string, or "" in the parameter text.
QString HexName(const QString &documentFullName) {
    return documentFullName.isEmpty() ? QString()
                                      : ChangeExtension(documentFullName, QStringLiteral(".hex"));
}
} // namespace

QString LoaderComPort(const QString &portBoxText) {
    // The programmer settings own the rule; a scratch instance applies it.
    TProgrammer p;
    p.SetComPort(portBoxText);
    return p.ComPort;
}

// Example: hex name /w/a.hex, a non-empty device list with device 877 and switch -iwindow give
// "/w/a.hex" -comP -dPIC877 -iwindow, where P is whatever LoaderComPort returns for the port box
// text.
QString LoaderParameters(const QString &documentFullName, const QString &portBoxText,
                         bool deviceListNonEmpty, const QString &device,
                         const QString &switchText) {
    QString text = QStringLiteral(" \"") + HexName(documentFullName) + QStringLiteral("\" -com") +
                   LoaderComPort(portBoxText) + QLatin1Char(' ');
    if (deviceListNonEmpty)
        text += QStringLiteral("-dPIC") + device + QLatin1Char(' ');
    return text + switchText;
}

QStringList LoaderArguments(const QString &documentFullName, const QString &portBoxText,
                            bool deviceListNonEmpty, const QString &device,
                            const QString &switchText) {
    // The loader takes its first argument as the hex file and the rest as
    // switches; the switch text is our own constant, so splitting it is safe.
    QStringList args{HexName(documentFullName),
                     QStringLiteral("-com") + LoaderComPort(portBoxText)};
    if (deviceListNonEmpty)
        args << QStringLiteral("-dPIC") + device;
    args << SplitCommandLine(switchText);
    return args;
}

// Trailing backslashes are stripped once here so the paths built below do not double the separator
// after the folder.
TExternalTools::TExternalTools(TProgrammer &programmer, const QString &applicationFolder)
    : Programmer(programmer), AppFolder(StripTrailingBackslashes(applicationFolder)) {}

QString TExternalTools::QuintorFile() const {
    return AppFolder + velmar::NativeSep() + kQuintor;
}
QString TExternalTools::ForgemarkFile() const {
    return AppFolder + velmar::NativeSep() + kForgemark;
}
QString TExternalTools::LinetalkFile() const {
    return AppFolder + velmar::NativeSep() + kLinetalk;
}

// Built from the entry's stored folder without checking that the file is there; LocateLoader is
// what corrects that folder.
QString TExternalTools::LoaderFile() const {
    const TProgrammerObject *entry = Programmer.FindByName(TProgrammer::LoaderName);
    return entry ? entry->Path + velmar::NativeSep() + entry->Filename : QString();
}

// Tries three folders in order: the entry's own, the VXLoader folder below the application folder,
// then one the user picks through this object's OnFolderSearch hook or, when that is unset, the
// programmer's. A picked folder is stripped of trailing backslashes and accepted only if the file
// really is in it. A new folder goes into the entry, also into Current when its display name
// matches ignoring case, and is saved; corrected stays false when the entry's own folder already
// held the file.
bool TExternalTools::LocateLoader(TProgrammerObject &entry, bool &corrected) {
    corrected = false;
    if (IsFileIn(entry.Path, entry.Filename))
        return true;
    QString folder;
    const QString vx = AppFolder + velmar::NativeSep() + QStringLiteral("VXLoader");
    if (IsFileIn(vx, entry.Filename)) {
        folder = vx;
    } else {
        auto search = OnFolderSearch ? OnFolderSearch : Programmer.OnFolderSearch;
        QString found;
        if (search && search(LoaderSearchCaption, entry.Filename, found)) {
            found = StripTrailingBackslashes(found);
            if (IsFileIn(found, entry.Filename))
                folder = found;
        }
    }
    if (folder.isEmpty())
        return false;
    entry.Path = folder;
    if (Programmer.Current.DisplayName.compare(entry.DisplayName, Qt::CaseInsensitive) == 0)
        Programmer.Current.Path = folder;
    // The corrected folder is remembered for the next start of the IDE.
    Programmer.Save();
    corrected = true;
    return true;
}

TExternalTools::TStartResult TExternalTools::StartLoader(const QString &switchText,
                                                         const QString &documentFullName,
                                                         const QString &portBoxText,
                                                         bool deviceListNonEmpty,
                                                         const QString &device) {
    // The port box text goes into the programmer settings before anything else, so it is kept even
    // when the loader cannot be found or started.
    Programmer.SetComPort(portBoxText);
    TProgrammerObject *entry = Programmer.FindByName(TProgrammer::LoaderName);
    bool corrected = false;
    if (!entry || !LocateLoader(*entry, corrected)) {
        Status(QStringLiteral("Unable to locate loader"));
        return TStartResult::NotLocated;
    }
    // A non-zero result means the earlier loader or programmer process could not be closed, and no
    // second one is started.
    if (CloseProcess(Programmer.LastProcess) != 0) {
        Status(QStringLiteral("Unable to close programmer"));
        return TStartResult::CannotClose;
    }
    Programmer.LastProcess = StartProcess(
        entry->Path + velmar::NativeSep() + entry->Filename,
        LoaderArguments(documentFullName, portBoxText, deviceListNonEmpty, device, switchText));
    if (Programmer.LastProcess.IsEmpty()) {
        Status(QStringLiteral("Unable to start loader process"));
        return TStartResult::StartFailed;
    }
    return TStartResult::Started;
}

// Locating is not required here: when LocateLoader fails, the help file is still opened from the
// entry's stored folder.
bool TExternalTools::LoaderHelp() {
    TProgrammerObject *entry = Programmer.FindByName(TProgrammer::LoaderName);
    if (!entry)
        return false;
    bool corrected = false;
    LocateLoader(*entry, corrected);
    if (corrected)
        Programmer.Select(entry->DisplayName);
    // A missing help file is the help viewer's to report.
    return OpenHelpTopic(entry->Path + velmar::NativeSep() + LoaderHelpFile, QString());
}

// The record is overwritten with the new start's result even when that start fails, which leaves
// an empty record behind.
TExternalTools::TStartResult TExternalTools::StartTool(TProcess &record, const QString &file,
                                                       const QString &closeFailure) {
    if (CloseProcess(record) != 0) {
        Status(closeFailure);
        return TStartResult::CannotClose;
    }
    // Windows lets the shell start it; elsewhere it runs as the program it is.
    record = velmar::kWindows ? ShellStartProcess(file, {}) : StartProcess(file, {});
    return record.IsEmpty() ? TStartResult::StartFailed : TStartResult::Started;
}

TExternalTools::TStartResult TExternalTools::StartQuintor() {
    return StartTool(QuintorProcess, QuintorFile(), QStringLiteral("Unable to close Quintor"));
}

TExternalTools::TStartResult TExternalTools::StartForgemark() {
    return StartTool(ForgemarkProcess, ForgemarkFile(),
                     QStringLiteral("Unable to close Forge Mark"));
}

// The process record is discarded, so CloseAll never closes a terminal started here.
bool TExternalTools::StartLinetalk() {
    return !ShellStartProcess(LinetalkFile(), {}).IsEmpty();
}

bool TExternalTools::OpenIdeHelp(const QString &topic) {
    return OpenHelpTopic(AppFolder + velmar::NativeSep() + IdeHelpFileName, topic);
}

bool TExternalTools::LoaderFileExists() const {
    const TProgrammerObject *entry = Programmer.FindByName(TProgrammer::LoaderName);
    return entry && IsFileIn(entry->Path, entry->Filename);
}

bool TExternalTools::QuintorExists() const {
    return QFileInfo(QuintorFile()).isFile();
}
bool TExternalTools::ForgemarkExists() const {
    return QFileInfo(ForgemarkFile()).isFile();
}
bool TExternalTools::LinetalkExists() const {
    return QFileInfo(LinetalkFile()).isFile();
}

// Compared case-sensitively, unlike the case-insensitive display-name match in LocateLoader.
bool TExternalTools::InformationEnabled() const {
    return Programmer.Current.DisplayName == TProgrammer::LoaderName;
}

// Return values are ignored, so a program that cannot be closed does not keep the others open.
void TExternalTools::CloseAll() {
    // CloseProcess leaves a program that already ended alone and clears its record.
    for (TProcess *p : {&Programmer.LastProcess, &QuintorProcess, &ForgemarkProcess})
        CloseProcess(*p);
}

} // namespace quillpad
