#pragma once
// The compile and program settings behind the "Compile and Program Options"
// dialog: where the outside compiler is, which options it gets, its version,
// the device list it supports and the history of compilers used. The dialog
// window owns one of these and only shows and edits its fields.
#include "cCompilerHistory.h"
#include "cConsole.h"
#include <QString>
#include <QStringList>
#include <functional>

namespace quillpad {

class TCompilerOptions {
public:
    static const QString CompilerKey;  // "\Software\TenburyUK\VLXQ_5000\Compiler"
    static const QString AssemblerKey; // "\Software\TenburyUK\VLXQ_5000\Assembler"
    static const QString NotDefined;   // "[not defined]"
    static const QString NoVersion;    // "0.0.0.0"

    TCompilerOptions();

    // Compiler group
    QString Filename;          // executable name, e.g. "pbpx.exe"
    QString Path = NotDefined; // its folder, no trailing separator
    bool PBPLUsed = false;     // " -n"
    bool COFF = false;         // " -k#"
    QString CommandLine;       // user options appended to every compile
    // Assembler group
    bool MPASMClose = true;          // " -os"
    bool MPASMListingFile = true;    // " -ol"
    bool MPASMMacroExpansion = true; // " -om+"
    bool MPASMXUsed = false;         // "-aMPASMX" instead of "-aMPASMWIN"

    QString Version = NoVersion; // cached version text
    QStringList Candidates{QStringLiteral("pbpx.exe")};
    QString ApplicationFolder; // the IDE's folder ("compiler.txt" lives there)
    TCompilerHistory History;
    TConsole Console;                      // runs the version probe
    std::function<void(bool busy)> OnBusy; // busy cursor around the version probe

    // Registry read and write with the group rules: a missing key keeps its
    // group's defaults; a missing string reads as empty; a missing or
    // unreadable boolean ends its group; "MPASMXUsed" is read only when present.
    // Both also load or save the compiler history and call the hooks below,
    // through which the owner loads or saves the programmer list.
    void LoadSettings();
    void SaveSettings() const;
    std::function<void()> OnLoadSettings, OnSaveSettings;

    void LocateCompiler();
    void SetCompilerFolder(const QString &folder);
    // "Default Path": forget the folder, locate through the installer's entry,
    // then use what was found.
    void UseDefaultPath();
    bool CompilerExists() const;
    // The compiler is the suite's own, velc (or pbpsim, its older name), not the
    // dialect's commercial compiler.
    bool IsStandIn() const;
    // The one-line note that says so, and how to use the commercial compiler instead.
    static const QString StandInNotice;
    // velc's entry in the compiler list ("velc").
    static const QString OwnCompilerLabel;
    QString CompilerFile() const; // folder + separator + file name
    const QStringList &CandidateNames();
    QString GetVersion(bool refresh);
    QString ProbeVersion();
    // "" or ";" + the compiler folder when asked for and the folder exists.
    QString CompilerSearchPath(bool withCompiler) const;
    // Fills the target device list from "<last version character>.DEVICES" in
    // the compiler folder, or "16F628A", "18F25K20" when that gives nothing.
    void LoadDeviceList(QStringList &list);
    // Lower-cased, non-empty lines of "ExcludeIDE.ini" in the compiler folder,
    // read while the device list is built; nothing consults them yet.
    QStringList ExcludedDevices;

    // History operations of the "Compile" drop-down.
    struct TCompilerEntry {
        QString Version;
        bool Current = false;
    };
    void ListCompilers(QList<TCompilerEntry> &list);
    bool SwitchCompiler(const QString &version);

private:
    void LoadGroups();
    void SaveGroups() const;
};

// The version in the first output line of the compiler: from the first digit,
// digits "," and "."; one trailing "," dropped; "," made "."; "0.0.0.0" if empty.
QString ParseVersionText(const QString &firstLine);
// The device names of a device list file's lines (comments, "PIC" prefix).
QStringList ParseDeviceLines(const QStringList &lines);
// Case-insensitive look-up of a file name in a folder: the name as stored on
// disk, or "" when there is none.
QString FindFileNoCase(const QString &folder, const QString &name);

} // namespace quillpad
