/*
 * Keeps the programmer entries in List and a separate copy of the selected one in Current, loads
 * and saves both under registry keys, expands an entry's parameter placeholders for a hex file,
 * and starts the programmer as a watched process. Select copies a list entry into Current, and
 * UpdateCurrent and SetPath write Current back into the entry of the same name, so edits made to
 * Current alone never reach the list. RunProgrammer first locates the executable, then checks the
 * hex file and port. Only then does it build the arguments from HexFile, TargetDevice and ComPort,
 * which each call sets anew.
 */
#include "cProgrammer.h"
#include "cFolders.h"
#include "cMPLAB.h"
#include "cPaths.h"
#include "cPlatform.h"
#include "cSerialDevice.h"
#include "cSettings.h"
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

using namespace velmar;

namespace quillpad {

const QString TProgrammer::LoaderName = QStringLiteral("Velmar Loader");
const QString TProgrammer::MeLabsName = QStringLiteral("microEngineering Labs Programmer");
const QString TProgrammer::LoaderFilename = velmar::ExecutableName(QStringLiteral("vxloader"));
// BuildParameters and BuildArguments fill in these placeholders. Load appends the
// "-dPIC$target-device$" part to saved loader entries that lack it.
const QString TProgrammer::LoaderParams =
    QStringLiteral("$long-hex-filename$ -com$com$ -dPIC$target-device$");
const QString TProgrammer::NotDefined = QStringLiteral("[not-defined]");
// Holds a "Count" value and one numbered subkey per entry ("\\0", "\\1", …) with DisplayName,
// Filename, Path and Params. CurrentKey holds only the selected DisplayName, and every Save
// deletes OldKey.
const QString TProgrammer::AvailableKey =
    QStringLiteral("\\Software\\TenburyUK\\VLXQ_5000\\AvailableProgrammer");
const QString TProgrammer::CurrentKey =
    QStringLiteral("\\Software\\TenburyUK\\VLXQ_5000\\CurrentProgrammer");
const QString TProgrammer::OldKey = QStringLiteral("\\Software\\TenburyUK\\VLXQ_5000\\Programmer");

TProgrammer::TProgrammer() : ApplicationFolder(velmar::ApplicationFolder()) {
    SetDefaults();
}

// Disconnecting every receiver of the owned process object keeps a still running programmer's
// signals from reaching handlers that refer to this object.
TProgrammer::~TProgrammer() {
    // A programmer still running is no failure of ours to report any more.
    if (LastProcess.Owned)
        QObject::disconnect(LastProcess.Owned.get(), nullptr, nullptr, nullptr);
}

// Rebuilds the two built-in entries with no folder set ([not-defined]) and makes the loader
// current, falling back to the second entry if the loader cannot be selected.
void TProgrammer::SetDefaults() {
    List.clear();
    Add(LoaderName, NotDefined, LoaderParams, LoaderFilename);
    Add(MeLabsName, NotDefined, QStringLiteral("/DPIC\"$target-device$\" $long-hex-filename$"),
        QStringLiteral("meprog.exe"));
    if (!Select(LoaderName))
        Select(MeLabsName);
}

void TProgrammer::Add(const QString &displayName, const QString &path, const QString &params,
                      const QString &filename) {
    auto p = std::make_unique<TProgrammerObject>();
    p->DisplayName = displayName;
    p->Path = path;
    p->Params = params;
    p->Filename = filename;
    List.push_back(std::move(p));
}

// Returns the first entry whose name matches ignoring case, so "velmar loader" finds "Velmar
// Loader". The pointer is owned by List and is valid only while that entry stays in it.
TProgrammerObject *TProgrammer::FindByName(const QString &displayName) const {
    for (const auto &p : List)
        if (p->DisplayName.compare(displayName, Qt::CaseInsensitive) == 0)
            return p.get();
    return nullptr;
}

// Current receives a copy, not a reference: later changes to Current reach the list only through
// UpdateCurrent or SetPath. For an unknown name Current is left as it was and false is returned.
bool TProgrammer::Select(const QString &displayName) {
    TProgrammerObject *p = FindByName(displayName);
    if (!p)
        return false;
    Current = *p;
    return true;
}

// An unknown name does nothing. When the current entry is the one removed, the loader (or else the
// second built-in) becomes current; the comparison reads p, so it must run before the erase.
void TProgrammer::Remove(const QString &displayName) {
    TProgrammerObject *p = FindByName(displayName);
    if (!p)
        return;
    if (Current.DisplayName.compare(p->DisplayName, Qt::CaseInsensitive) == 0 &&
        !Select(LoaderName))
        Select(MeLabsName);
    // Erases by pointer identity, so only the entry FindByName returned goes.
    for (auto it = List.begin(); it != List.end(); ++it)
        if (it->get() == p) {
            List.erase(it);
            break;
        }
}

// Checks in order: the loader is never removable, then the last remaining entry is kept, otherwise
// a confirmation text is returned. With the list [Velmar Loader, X], removing "X" gives Allowed;
// with [Velmar Loader] alone, any other name gives LastEntry.
TProgrammer::TRemoveCheck TProgrammer::CanRemove(const QString &displayName,
                                                 TMessageText &message) const {
    if (displayName.compare(LoaderName, Qt::CaseInsensitive) == 0) {
        message = {
            QStringLiteral("Unable to remove..."),
            displayName +
                QStringLiteral(" is a default Velmar Studio programmer and cannot be deleted.")};
        return TRemoveCheck::DefaultEntry;
    }
    if (List.size() <= 1) {
        message = {
            QStringLiteral("Unable to remove..."),
            QStringLiteral("Unable to remove, at least one programmer entry must be active.")};
        return TRemoveCheck::LastEntry;
    }
    message = {QStringLiteral("Remove programmer..."),
               QStringLiteral("Are you sure you want to remove ") + displayName};
    return TRemoveCheck::Allowed;
}

// Changes the three fields on Current, then copies the whole of Current, name included, over the
// list entry of that name. With no such entry only Current changes.
void TProgrammer::UpdateCurrent(const QString &path, const QString &filename,
                                const QString &params) {
    Current.Path = path;
    Current.Filename = filename;
    Current.Params = params;
    if (TProgrammerObject *p = FindByName(Current.DisplayName))
        *p = Current;
}

// Like UpdateCurrent but only for the folder; RunProgrammer uses it to keep the folder where it
// found the executable.
void TProgrammer::SetPath(const QString &folder) {
    Current.Path = folder;
    if (TProgrammerObject *p = FindByName(Current.DisplayName))
        p->Path = folder;
}

// Appends to list without clearing it first.
void TProgrammer::DisplayNames(QStringList &list) const {
    for (const auto &p : List)
        list << p->DisplayName;
}

// When AvailableKey has a readable Count, the saved list replaces the one in memory; otherwise the
// list is kept. A numbered entry missing any of its four strings is skipped, so Count 3 with entry
// 1 broken loads two entries.
void TProgrammer::Load() {
    TRegistry reg;
    if (reg.OpenKey(AvailableKey, false)) {
        int count = 0;
        if (reg.ReadInteger(QStringLiteral("Count"), count) == TReadResult::Ok) {
            List.clear();
            reg.CloseKey();
            // A Count of zero or less loads no entries; the loader insertion below then leaves a
            // list of one.
            for (int i = 0; i < count; ++i) {
                if (!reg.OpenKey(AvailableKey + QLatin1Char('\\') + QString::number(i), false))
                    continue;
                auto p = std::make_unique<TProgrammerObject>();
                const bool ok =
                    reg.ReadString(QStringLiteral("DisplayName"), p->DisplayName) ==
                        TReadResult::Ok &&
                    reg.ReadString(QStringLiteral("Filename"), p->Filename) == TReadResult::Ok &&
                    reg.ReadString(QStringLiteral("Path"), p->Path) == TReadResult::Ok &&
                    reg.ReadString(QStringLiteral("Params"), p->Params) == TReadResult::Ok;
                reg.CloseKey();
                if (!ok)
                    continue;
                // Matches the loader name exactly, with case, unlike FindByName.
                if (p->DisplayName == LoaderName) {
                    if (!p->Params.contains(QLatin1String("-dPIC$target-device$")))
                        p->Params += QStringLiteral(" -dPIC$target-device$");
                    // A list saved on Windows names the loader with its suffix.
                    if (!velmar::kWindows &&
                        p->Filename.compare(QStringLiteral("vxloader") + velmar::WindowsExeSuffix(),
                                            Qt::CaseInsensitive) == 0)
                        p->Filename = LoaderFilename;
                }
                List.push_back(std::move(p));
            }
        }
        reg.CloseKey();
    }
    // The saved selection takes effect only when it names a loaded entry; otherwise Current keeps
    // its previous value, which the check below may still replace.
    if (reg.OpenKey(CurrentKey, false)) {
        QString name;
        if (reg.ReadString(QStringLiteral("DisplayName"), name) == TReadResult::Ok)
            Select(name);
        reg.CloseKey();
    }
    // A list without the loader gets it back at the front, with the built-in file name and
    // parameters and no folder.
    if (!FindByName(LoaderName)) {
        auto p = std::make_unique<TProgrammerObject>();
        p->DisplayName = LoaderName;
        p->Filename = LoaderFilename;
        p->Path = NotDefined;
        p->Params = LoaderParams;
        List.insert(List.begin(), std::move(p));
    }
    // The current copy must name an entry of the list.
    if (!FindByName(Current.DisplayName) && !Select(LoaderName))
        Select(MeLabsName);
}

// Deletes the old numbered subkeys, counted by the previously saved Count, before writing the new
// ones. A list shrinking from 5 to 3 entries thus leaves no stale subkeys 3 and 4 behind.
void TProgrammer::Save() const {
    TRegistry reg;
    if (reg.KeyExists(OldKey))
        reg.DeleteKey(OldKey);
    int oldCount = 0;
    if (reg.OpenKey(AvailableKey, false)) {
        reg.ReadInteger(QStringLiteral("Count"), oldCount);
        reg.CloseKey();
    }
    for (int i = 0; i < oldCount; ++i)
        reg.DeleteKey(AvailableKey + QLatin1Char('\\') + QString::number(i));
    if (reg.OpenKey(AvailableKey, true)) {
        reg.WriteInteger(QStringLiteral("Count"), int(List.size()));
        reg.CloseKey();
    }
    for (size_t i = 0; i < List.size(); ++i) {
        // A subkey that cannot be opened is skipped while Count still includes it; Load then skips
        // that index too.
        if (!reg.OpenKey(AvailableKey + QLatin1Char('\\') + QString::number(i), true))
            continue;
        reg.WriteString(QStringLiteral("DisplayName"), List[i]->DisplayName);
        reg.WriteString(QStringLiteral("Filename"), List[i]->Filename);
        reg.WriteString(QStringLiteral("Path"), List[i]->Path);
        reg.WriteString(QStringLiteral("Params"), List[i]->Params);
        reg.CloseKey();
    }
    if (reg.OpenKey(CurrentKey, true)) {
        reg.WriteString(QStringLiteral("DisplayName"), Current.DisplayName);
        reg.CloseKey();
    }
    reg.Sync();
}

// A device path such as " /dev/ttyUSB0 " is kept, trimmed and with its case. Any other text is
// lower-cased, loses its first "com" and is trimmed, so " COM3 " gives "3" and "usb" stays "usb".
void TProgrammer::SetComPort(const QString &text) {
    const QString t = text.trimmed();
    if (t.startsWith(QLatin1Char('/'))) {
        ComPort = t;
        return;
    }
    QString s = text.toLower();
    const int i = int(s.indexOf(QLatin1String("com")));
    if (i >= 0)
        s.remove(i, 3);
    ComPort = s.trimmed();
}

// Only the first occurrence is replaced, so a placeholder written twice keeps its second copy.
static void ReplaceFirst(QString &text, const QString &what, const QString &with) {
    const int i = int(text.indexOf(what));
    if (i >= 0)
        text.replace(i, what.size(), with);
}

// Cuts everything from the first '[' when both brackets are present: "$hex-filename$ [mode=2]"
// becomes "$hex-filename$". A lone bracket leaves the text as it is.
static QString WithoutBrackets(const QString &params) {
    if (params.contains(QLatin1Char('[')) && params.contains(QLatin1Char(']')))
        return params.left(params.indexOf(QLatin1Char('['))).trimmed();
    return params;
}

// For mplab.exe nothing is expanded: a project file is written, and its short path follows the
// leading blank, which stands alone if the file could not be written. Otherwise each placeholder
// is replaced once, and the long forms are wrapped in quotes. For example, "$long-hex-filename$
// -com$com$" with HexFile C:\a b\x.hex and port 3 becomes ' "C:\a b\x.hex" -com3'.
QString TProgrammer::BuildParameters() {
    if (Current.Filename.toLower() == QLatin1String("mplab.exe")) {
        TMPLAB mplab(ApplicationFolder);
        mplab.ParameterText = WithoutBrackets(Current.Params);
        return QLatin1Char(' ') + mplab.WriteProject(HexFile, TargetDevice);
    }
    QString text = QLatin1Char(' ') + WithoutBrackets(Current.Params);
    const QString asmFile = ChangeExtension(HexFile, QStringLiteral(".asm"));
    ReplaceFirst(text, QStringLiteral("$com$"), ComPort);
    ReplaceFirst(text, QStringLiteral("$target-device$"), TargetDevice);
    ReplaceFirst(text, QStringLiteral("$hex-filename$"), ShortPathName(HexFile));
    ReplaceFirst(text, QStringLiteral("$long-hex-filename$"),
                 QLatin1Char('"') + HexFile + QLatin1Char('"'));
    ReplaceFirst(text, QStringLiteral("$asm-filename$"),
                 ChangeExtension(ShortPathName(HexFile), QStringLiteral(".asm")));
    ReplaceFirst(text, QStringLiteral("$long-asm-filename$"),
                 QLatin1Char('"') + asmFile + QLatin1Char('"'));
    return text;
}

// For mplab.exe the project path is the single argument; mid(1) drops the blank that
// BuildParameters puts first.
QStringList TProgrammer::BuildArguments() {
    if (Current.Filename.toLower() == QLatin1String("mplab.exe"))
        return {BuildParameters().mid(1)};
    QStringList args = SplitCommandLine(WithoutBrackets(Current.Params));
    const QString asmFile = ChangeExtension(HexFile, QStringLiteral(".asm"));
    // The values go in unquoted: each argument reaches the programmer whole.
    const std::pair<QString, QString> values[] = {
        {QStringLiteral("$com$"), ComPort},
        {QStringLiteral("$target-device$"), TargetDevice},
        {QStringLiteral("$hex-filename$"), ShortPathName(HexFile)},
        {QStringLiteral("$long-hex-filename$"), HexFile},
        {QStringLiteral("$asm-filename$"),
         ChangeExtension(ShortPathName(HexFile), QStringLiteral(".asm"))},
        {QStringLiteral("$long-asm-filename$"), asmFile},
    };
    // For each placeholder, only the first argument containing it is changed, and only its first
    // occurrence there. For example, Params "$long-hex-filename$ -com$com$ -dPIC$target-device$"
    // with HexFile "/home/a b/x.hex", port "3" and device "16F877" give the arguments "/home/a
    // b/x.hex", "-com3" and "-dPIC16F877".
    for (const auto &v : values)
        for (QString &a : args)
            if (a.contains(v.first)) {
                ReplaceFirst(a, v.first, v.second);
                break;
            }
    return args;
}

static QStringList LastLines(const QString &output, int count) {
    QStringList lines;
    for (const QString &l :
         output.split(QRegularExpression(QStringLiteral("[\r\n]+")), Qt::SkipEmptyParts))
        if (!l.trimmed().isEmpty())
            lines << l.trimmed();
    return lines.mid(std::max<qsizetype>(0, lines.size() - count));
}

// An empty folder or name is never a hit; an empty folder would otherwise test a path directly
// under the root folder.
static bool IsFileIn(const QString &folder, const QString &name) {
    return !folder.isEmpty() && !name.isEmpty() &&
           QFileInfo(folder + velmar::NativeSep() + name).isFile();
}

// Tries, in order, the entry's own folder, compilerFolder, "VXLoader" under the IDE folder, and
// the folder search, and stores any folder found with SetPath. A file the search missed is added
// lower-cased to m_notFound, so it is not searched for again while the IDE runs.
TProgrammer::TRunResult TProgrammer::RunProgrammer(const QString &hexFile,
                                                   const QString &targetDevice,
                                                   const QString &portText,
                                                   const QString &compilerFolder) {
    if (!IsFileIn(Current.Path, Current.Filename)) {
        const QString vx = ApplicationFolder + velmar::NativeSep() + QStringLiteral("VXLoader");
        if (IsFileIn(compilerFolder, Current.Filename)) {
            SetPath(compilerFolder);
        } else if (IsFileIn(vx, Current.Filename)) {
            SetPath(vx);
        } else if (OnFolderSearch && !m_notFound.contains(Current.Filename.toLower())) {
            QString folder;
            if (OnFolderSearch(QStringLiteral("Searching for programmer, please wait..."),
                               Current.Filename, folder))
                SetPath(folder);
            else
                m_notFound << Current.Filename.toLower();
        }
    }
    // These are set before any check, so BuildArguments expands the values of this call. ComPort
    // changes even when the run then fails.
    HexFile = hexFile;
    TargetDevice = targetDevice;
    SetComPort(portText);
    // A missing hex file returns at once, without a status or failure message.
    if (!QFileInfo(HexFile).isFile())
        return TRunResult::NoHexFile;
    // Checked again after the search, since every search step may have failed; mplab.exe gets its
    // own longer message.
    if (!QFileInfo(Current.Path).isDir() || !IsFileIn(Current.Path, Current.Filename)) {
        Status(QStringLiteral("Unable to locate programmer"));
        if (OnFailure) {
            if (Current.Filename.toLower() == QLatin1String("mplab.exe"))
                OnFailure(
                    QStringLiteral(
                        "MPLAB is not installed: mplab.exe was not found, so no MPLAB project was "
                        "handed over. MPLAB IDE is a Windows program (under Linux it runs through "
                        "wine); set its folder with Edit... under Compile and Program Options, or "
                        "choose another programmer."),
                    {});
            else
                OnFailure(
                    QStringLiteral("Unable to locate programmer ") + Current.DisplayName +
                        QStringLiteral(": ") + Current.Filename +
                        QStringLiteral(
                            " was not found. Set its folder with Edit... under Compile and Program "
                            "Options."),
                    {});
        }
        return TRunResult::NotLocated;
    }
    // The port checks apply only to entries whose parameters use $com$. An empty port fails, and a
    // device path is checked with PortAccessProblem, where any non-empty text means the port is
    // unusable.
    if (Current.Params.contains(QLatin1String("$com$")) && ComPort.isEmpty()) {
        Failure(QStringLiteral("Unable to start programmer ") + Current.DisplayName +
                QStringLiteral(": no serial port is chosen (choose or type one in the Port box)"));
        return TRunResult::PortUnavailable;
    }
    if (Current.Params.contains(QLatin1String("$com$")) && ComPort.startsWith(QLatin1Char('/'))) {
        const QString problem = PortAccessProblem(ComPort);
        if (!problem.isEmpty()) {
            Failure(QStringLiteral("Unable to start programmer ") + Current.DisplayName +
                    QStringLiteral(": ") + problem);
            return TRunResult::PortUnavailable;
        }
    }
    // Switches the working folder to the programmer's folder for the close and start, and restores
    // it on every path below.
    const QString previous = QDir::currentPath();
    QDir::setCurrent(Current.Path);
    TRunResult result = TRunResult::Started;
    // An earlier programmer process must be closed first; if that fails, the new one is not
    // started.
    if (CloseProcess(LastProcess) != 0) {
        Status(QStringLiteral("Unable to close programmer"));
        result = TRunResult::CannotClose;
    } else {
        const QString name = Current.DisplayName;
        QString failure;
        // The suite's loader ends with 0 only after it programmed and verified the
        // whole image; other programmers' exit codes promise less, so their success
        // is not told.
        const bool loader = Current.Filename.compare(LoaderFilename, Qt::CaseInsensitive) == 0;
        // Told when it ends (the end arrives from the event loop).
        auto onEnd = [this, name, loader](const TProcessEnd &end) {
            // name and loader are captured by value, so a later change of Current does not alter
            // the message. A crash or a non-zero exit reports the last five output lines, and a
            // clean exit is reported only for the loader.
            if (end.Crashed)
                Failure(QStringLiteral("Programmer ") + name + QStringLiteral(" ended abnormally"),
                        LastLines(end.Output, 5));
            else if (end.ExitCode != 0)
                Failure(QStringLiteral("Programmer ") + name +
                            QStringLiteral(" failed (exit code ") + QString::number(end.ExitCode) +
                            QLatin1Char(')'),
                        LastLines(end.Output, 5));
            else if (loader)
                Status(QStringLiteral("Programmed"));
        };
        // Starts the full executable path with the argument list from BuildArguments and the
        // programmer folder as working folder. An empty process result means the start failed, and
        // failure then holds the reason.
        LastProcess = StartWatchedProcess(Current.Path + velmar::NativeSep() + Current.Filename,
                                          BuildArguments(), Current.Path, onEnd, failure);
        if (LastProcess.IsEmpty()) {
            result = TRunResult::StartFailed;
            Failure(QStringLiteral("Unable to start programmer ") + name + QStringLiteral(": ") +
                    failure);
        }
    }
    QDir::setCurrent(previous);
    return result;
}

} // namespace quillpad
