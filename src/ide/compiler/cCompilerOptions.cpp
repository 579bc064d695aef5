/*
 * Keeps the compiler and assembler settings in two registry groups, finds the compiler executable
 * in its folder, asks it for its version and keeps the history of compilers used. LoadSettings and
 * SaveSettings pair the group read or write with the history and then the owner's hook, in that
 * order. SetCompilerFolder is the central step: it tidies the folder, locates the executable,
 * probes the version through Console with OnBusy around the probe, and records the result in
 * History. ListCompilers and SwitchCompiler then read and drive that history. ProbeVersion and
 * LoadDeviceList only give real results once Path and Filename are set.
 */
#include "cCompilerOptions.h"
#include "cFolders.h"
#include "cPaths.h"
#include "cPlatform.h"
#include "cSettings.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

using namespace velmar;

namespace quillpad {

const QString TCompilerOptions::CompilerKey =
    QStringLiteral("\\Software\\TenburyUK\\VLXQ_5000\\Compiler");
const QString TCompilerOptions::AssemblerKey =
    QStringLiteral("\\Software\\TenburyUK\\VLXQ_5000\\Assembler");
const QString TCompilerOptions::NotDefined = QStringLiteral("[not defined]");
const QString TCompilerOptions::NoVersion = QStringLiteral("0.0.0.0");

// An empty path is rejected up front rather than handed to QFileInfo.
static bool IsDir(const QString &p) {
    return !p.isEmpty() && QFileInfo(p).isDir();
}
static bool IsFile(const QString &p) {
    return !p.isEmpty() && QFileInfo(p).isFile();
}

// A file that cannot be opened yields an empty list, so callers treat a missing file like an empty
// one.
static QStringList ReadLines(const QString &path) {
    QStringList lines;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return lines;
    QTextStream ts(&f);
    while (!ts.atEnd())
        lines << ts.readLine();
    return lines;
}

// Fixed at construction; LocateCompiler reads "compiler.txt" from this folder and ListCompilers
// builds velc's path from it.
TCompilerOptions::TCompilerOptions() : ApplicationFolder(velmar::ApplicationFolder()) {}

// The exact name is tried first with a single file test, and the folder is listed only when that
// fails. Hidden and system files are included, and the first case-insensitive match wins. For
// example, a folder holding "PBPX.EXE" searched for "pbpx.exe" on a case-sensitive file system
// fails the first test, and the listing returns "PBPX.EXE".
QString FindFileNoCase(const QString &folder, const QString &name) {
    if (name.isEmpty() || !IsDir(folder))
        return QString();
    if (QFileInfo(folder + velmar::NativeSep() + name).isFile())
        return name;
    const QStringList entries = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &e : entries)
        if (e.compare(name, Qt::CaseInsensitive) == 0)
            return e;
    return QString();
}

void TCompilerOptions::LoadSettings() {
    LoadGroups();
    History.Load();
    if (OnLoadSettings)
        OnLoadSettings();
}

void TCompilerOptions::LoadGroups() {
    TRegistry reg;
    if (reg.OpenKey(CompilerKey, false)) {
        // The lambda lets a failed boolean read leave the rest of the group untouched with a plain
        // return while CloseKey below still runs. If "PBPLUsed" fails, COFF and CommandLine keep
        // the values they had before the call.
        [&] {
            QString s;
            Filename =
                reg.ReadString(QStringLiteral("Filename"), s) == TReadResult::Ok ? s : QString();
            s.clear();
            Path = reg.ReadString(QStringLiteral("Path"), s) == TReadResult::Ok ? s : QString();
            bool b = false;
            if (reg.ReadBool(QStringLiteral("PBPLUsed"), b) != TReadResult::Ok)
                return;
            PBPLUsed = b;
            if (reg.ReadBool(QStringLiteral("COFF"), b) != TReadResult::Ok)
                return;
            COFF = b;
            s.clear();
            CommandLine =
                reg.ReadString(QStringLiteral("CommandLine"), s) == TReadResult::Ok ? s : QString();
        }();
        reg.CloseKey();
    }
    if (reg.OpenKey(AssemblerKey, false)) {
        [&] {
            bool b = false;
            if (reg.ReadBool(QStringLiteral("MPASMClose"), b) != TReadResult::Ok)
                return;
            MPASMClose = b;
            if (reg.ReadBool(QStringLiteral("MPASMListingFile"), b) != TReadResult::Ok)
                return;
            MPASMListingFile = b;
            if (reg.ReadBool(QStringLiteral("MPASMMacroExpansion"), b) != TReadResult::Ok)
                return;
            MPASMMacroExpansion = b;
            // A missing "MPASMXUsed" leaves the current value rather than ending the group, since
            // it is the last value read.
            if (reg.ValueExists(QStringLiteral("MPASMXUsed")) &&
                reg.ReadBool(QStringLiteral("MPASMXUsed"), b) == TReadResult::Ok)
                MPASMXUsed = b;
        }();
        reg.CloseKey();
    }
}

void TCompilerOptions::SaveSettings() const {
    SaveGroups();
    History.Save();
    if (OnSaveSettings)
        OnSaveSettings();
}

const QString TCompilerOptions::StandInNotice =
    QStringLiteral("Compiled with velc, the open Velmar BASIC compiler shipped with Velmar Studio "
                   "(not PICBASIC PRO); to build with PICBASIC PRO instead, choose its folder "
                   "under View > Compile and Program Options.");

const QString TCompilerOptions::OwnCompilerLabel = QStringLiteral("velc");

// The name is trimmed and its Windows program suffix dropped before comparing, so velc with that
// suffix, in any case and with stray blanks, still counts as the suite's own compiler.
bool TCompilerOptions::IsStandIn() const {
    QString name = Filename.trimmed();
    if (velmar::IsWindowsProgramName(name))
        name.chop(velmar::WindowsExeSuffix().size());
    // pbpsim is the older name of velc, kept as a link to it.
    return name.compare(QLatin1String("velc"), Qt::CaseInsensitive) == 0 ||
           name.compare(QLatin1String("pbpsim"), Qt::CaseInsensitive) == 0;
}

// Every value is written whatever it holds, and the keys are created when absent. A single Sync at
// the end flushes both groups.
void TCompilerOptions::SaveGroups() const {
    TRegistry reg;
    if (reg.OpenKey(CompilerKey, true)) {
        reg.WriteString(QStringLiteral("Filename"), Filename);
        reg.WriteString(QStringLiteral("Path"), Path);
        reg.WriteBool(QStringLiteral("PBPLUsed"), PBPLUsed);
        reg.WriteBool(QStringLiteral("COFF"), COFF);
        reg.WriteString(QStringLiteral("CommandLine"), CommandLine);
        reg.CloseKey();
    }
    if (reg.OpenKey(AssemblerKey, true)) {
        reg.WriteBool(QStringLiteral("MPASMClose"), MPASMClose);
        reg.WriteBool(QStringLiteral("MPASMListingFile"), MPASMListingFile);
        reg.WriteBool(QStringLiteral("MPASMMacroExpansion"), MPASMMacroExpansion);
        reg.WriteBool(QStringLiteral("MPASMXUsed"), MPASMXUsed);
        reg.CloseKey();
    }
    reg.Sync();
}

// When Path is not a folder (for example NotDefined), it is replaced by the installer's
// "compiler_path" value as read, even if that is not a folder either.
void TCompilerOptions::LocateCompiler() {
    if (!IsDir(Path)) {
        TRegistry reg;
        QString s;
        if (reg.OpenKey(QStringLiteral("\\Software\\microEngineeringLabs\\PBP"), false) &&
            reg.ReadString(QStringLiteral("compiler_path"), s) == TReadResult::Ok)
            Path = s;
    }
    // Resets Candidates to the built-in name, so removing "compiler.txt" restores the default on
    // the next call.
    CandidateNames();
    if (!IsDir(Path))
        return;
    const QString list = ApplicationFolder + velmar::NativeSep() + QStringLiteral("compiler.txt");
    if (IsFile(list)) {
        QStringList names;
        for (const QString &l : ReadLines(list))
            if (!l.trimmed().isEmpty())
                names << l.trimmed();
        // A "compiler.txt" with only blank lines leaves Candidates empty, so no file is searched
        // and Filename stays as it was.
        Candidates = names;
    }
    // The first candidate present wins, and Filename takes its on-disk spelling. When none is
    // present, Filename is kept unchanged.
    for (const QString &c : Candidates) {
        const QString found = FindFileNoCase(Path, c);
        if (!found.isEmpty()) {
            Filename = found;
            return;
        }
    }
}

// One trailing separator is dropped unless the folder is a single character, so "C:\PBP\" becomes
// "C:\PBP" while a root "/" stays. LocateCompiler must run before the probe because ProbeVersion
// runs Path plus Filename.
void TCompilerOptions::SetCompilerFolder(const QString &folder) {
    QString f = folder;
    if (f.size() > 1 && (f.endsWith(QLatin1Char('\\')) || f.endsWith(QLatin1Char('/'))))
        f.chop(1);
    Path = f;
    LocateCompiler();
    if (OnBusy)
        OnBusy(true);
    Version = ProbeVersion();
    if (OnBusy)
        OnBusy(false);
    History.Record(IsStandIn() ? OwnCompilerLabel : Version, CompilerFile());
}

// NotDefined forces LocateCompiler's registry fallback. SetCompilerFolder then locates again in
// the folder found, probes and records.
void TCompilerOptions::UseDefaultPath() {
    Path = NotDefined;
    LocateCompiler();
    SetCompilerFolder(Path);
}

// No check is made here: with Path still NotDefined this gives "[not defined]" plus the separator
// and the name.
QString TCompilerOptions::CompilerFile() const {
    return Path + velmar::NativeSep() + Filename;
}

bool TCompilerOptions::CompilerExists() const {
    return !Filename.isEmpty() && IsFile(CompilerFile());
}

const QStringList &TCompilerOptions::CandidateNames() {
    Candidates = QStringList{QStringLiteral("pbpx.exe")};
    return Candidates;
}

// A failed probe stores NoVersion, so the next call probes again even without refresh.
QString TCompilerOptions::GetVersion(bool refresh) {
    if (refresh || Version == NoVersion)
        Version = ProbeVersion();
    return Version;
}

QString ParseVersionText(const QString &line) {
    int i = 0;
    while (i < line.size() && !(line[i] >= QLatin1Char('0') && line[i] <= QLatin1Char('9')))
        ++i;
    QString v;
    for (; i < line.size(); ++i) {
        const QChar c = line[i];
        if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char(',') ||
            c == QLatin1Char('.'))
            v += c;
        else
            break;
    }
    if (v.endsWith(QLatin1Char(',')))
        v.chop(1);
    v.replace(QLatin1Char(','), QLatin1Char('.'));
    return v.isEmpty() ? TCompilerOptions::NoVersion : v;
}

// The compiler is run with no source and no options, from its folder in short form, and only the
// first output line is parsed.
QString TCompilerOptions::ProbeVersion() {
    if (!CompilerExists())
        return NoVersion;
    Console.ExecutePBP(ShortPathName(Path), Filename, QString(), QString());
    if (Console.Output.isEmpty())
        return NoVersion;
    return ParseVersionText(Console.Output.first());
}

QString TCompilerOptions::CompilerSearchPath(bool withCompiler) const {
    if (withCompiler && IsDir(Path))
        return QLatin1Char(';') + Path;
    return QString();
}

// A ";" after trimming marks a comment line. The "PIC" prefix is matched in any case and removed,
// so "  pic16F84A " gives "16F84A", and a bare "PIC" gives nothing.
QStringList ParseDeviceLines(const QStringList &lines) {
    QStringList out;
    for (const QString &raw : lines) {
        QString l = raw.trimmed();
        if (l.startsWith(QLatin1Char(';')))
            continue;
        if (l.toUpper().startsWith(QLatin1String("PIC")))
            l = l.mid(3);
        l = l.trimmed();
        if (!l.isEmpty())
            out << l;
    }
    return out;
}

void TCompilerOptions::LoadDeviceList(QStringList &list) {
    list.clear();
    const QString version = ProbeVersion();
    ExcludedDevices.clear();
    if (IsDir(Path)) {
        const QString ex = FindFileNoCase(Path, QStringLiteral("ExcludeIDE.ini"));
        if (!ex.isEmpty())
            for (const QString &l : ReadLines(Path + velmar::NativeSep() + ex))
                if (!l.trimmed().isEmpty())
                    ExcludedDevices << l.trimmed().toLower();
        const QString name = FindFileNoCase(Path, version.right(1) + QStringLiteral(".DEVICES"));
        if (!name.isEmpty())
            list = ParseDeviceLines(ReadLines(Path + velmar::NativeSep() + name));
    }
    // Reached when the folder is missing, the device file is absent, or it has no device lines.
    if (list.isEmpty())
        list = QStringList{QStringLiteral("16F628A"), QStringLiteral("18F25K20")};
}

// Both the current compiler and the bundled velc are recorded before listing. Record refuses names
// already listed and missing files, so repeated calls do not grow the history. Only versions whose
// executable still exists come back from Versions.
void TCompilerOptions::ListCompilers(QList<TCompilerEntry> &list) {
    // velc is listed under its own name, beside the outside compiler's versions.
    const QString current = IsStandIn() ? OwnCompilerLabel : Version;
    History.Record(current, CompilerFile());
    const QString own = ApplicationFolder + velmar::NativeSep() + QStringLiteral("velc") +
                        velmar::NativeSep() + QStringLiteral("velc");
    History.Record(OwnCompilerLabel, own);
    QStringList versions;
    History.Versions(versions);
    list.clear();
    for (const QString &v : versions)
        list.append({v, v.compare(current, Qt::CaseInsensitive) == 0});
}

// Returns false when the history has no existing file for the version, or when it is already the
// current compiler, compared without case.
bool TCompilerOptions::SwitchCompiler(const QString &version) {
    const QString file = History.FileNameOf(version);
    if (!IsFile(file) || file.compare(CompilerFile(), Qt::CaseInsensitive) == 0)
        return false;
    // The folder's own candidates (pbpx) still win; velc's folder has none.
    Filename = QFileInfo(file).fileName();
    SetCompilerFolder(QFileInfo(file).absolutePath());
    return true;
}

} // namespace quillpad
