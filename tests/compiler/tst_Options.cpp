// TCompilerOptions: registry groups, compiler location, version and device list.
#include "TestUtil.h"
#include "cCompilerOptions.h"
#include "cSettings.h"
#include <gtest/gtest.h>

using namespace velmar;

using namespace testutil;
using namespace quillpad;

namespace {
// Each test starts and ends with the registry keys this suite touches removed, so values written
// by one test or an earlier run never reach another test's LoadSettings.
struct OptionsTest : ::testing::Test {
    void SetUp() override { Clear(); }
    void TearDown() override { Clear(); }
    // Deletes the compiler and assembler groups, the installer's entry and the history key, then
    // syncs, as Write does, before the test opens its own TRegistry objects.
    static void Clear() {
        TRegistry reg;
        reg.DeleteKey(TCompilerOptions::CompilerKey);
        reg.DeleteKey(TCompilerOptions::AssemblerKey);
        // The installer's entry; LocateCompiler and UseDefaultPath take the folder from its
        // compiler_path value, as the locate test below shows.
        reg.DeleteKey("\\Software\\microEngineeringLabs\\PBP");
        reg.DeleteKey(TCompilerHistory::KeyPath);
        reg.Sync();
    }
    // Opens the key, creating it because of the true argument, and writes each pair. ASSERT_TRUE
    // here only leaves this helper on failure; the calling test still runs on.
    static void Write(const QString &key, const QList<QPair<QString, QVariant>> &values) {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(key, true));
        for (const auto &v : values) {
            // Only values built from a bool literal go through WriteBool; everything else,
            // including a string such as "maybe" meant for a boolean option, is stored as a
            // string.
            if (v.second.typeId() == QMetaType::Bool)
                reg.WriteBool(v.first, v.second.toBool());
            else
                reg.WriteString(v.first, v.second.toString());
        }
        reg.Sync();
    }
};
} // namespace

// With no key at all the defaults hold: Path shows "[not defined]", the three MPASM options are
// on, the version is unknown and pbpx.exe is the only candidate name.
TEST_F(OptionsTest, DefaultsWithoutAnyKey) {
    TCompilerOptions o;
    o.LoadSettings();
    EXPECT_EQ(o.Filename, "");
    EXPECT_EQ(o.Path, "[not defined]");
    EXPECT_FALSE(o.PBPLUsed);
    EXPECT_FALSE(o.COFF);
    EXPECT_TRUE(o.MPASMClose && o.MPASMListingFile && o.MPASMMacroExpansion);
    EXPECT_FALSE(o.MPASMXUsed);
    EXPECT_EQ(o.Version, "0.0.0.0");
    EXPECT_EQ(o.Candidates, QStringList{"pbpx.exe"});
}

// Trace: in the compiler group Filename is read, Path is missing and reads "", PBPLUsed reads
// true, and COFF holds "maybe", so reading stops there. In the assembler group MPASMClose reads
// false, and then MPASMListingFile is missing, so the rest keep their defaults.
TEST_F(OptionsTest, MissingStringReadsEmptyAndBadBooleanEndsTheGroup) {
    Write(TCompilerOptions::CompilerKey,
          {{"Filename", "pbpx.exe"}, {"PBPLUsed", true}, {"COFF", "maybe"}, {"CommandLine", "-v"}});
    Write(TCompilerOptions::AssemblerKey,
          {{"MPASMClose", false}, {"MPASMMacroExpansion", false}, {"MPASMXUsed", true}});
    TCompilerOptions o;
    o.LoadSettings();
    EXPECT_EQ(o.Filename, "pbpx.exe");
    EXPECT_EQ(o.Path, ""); // missing string
    EXPECT_TRUE(o.PBPLUsed);
    EXPECT_FALSE(o.COFF);         // unreadable: group ends
    EXPECT_EQ(o.CommandLine, ""); // not read after the end
    EXPECT_FALSE(o.MPASMClose);
    EXPECT_TRUE(o.MPASMListingFile);    // missing boolean ends the group
    EXPECT_TRUE(o.MPASMMacroExpansion); // stored false, never read
    // Stored true but after the end of the group, so it keeps its default false.
    EXPECT_FALSE(o.MPASMXUsed);
}

// Every field is moved away from its default, saved, and read back by a second object; each hook
// must fire exactly once per call.
TEST_F(OptionsTest, SaveAndLoadRoundTrip) {
    TCompilerOptions a;
    a.Filename = "pbpsim";
    a.Path = "/opt/pbp";
    a.PBPLUsed = a.COFF = a.MPASMXUsed = true;
    a.MPASMClose = a.MPASMListingFile = a.MPASMMacroExpansion = false;
    a.CommandLine = "-v -x";
    a.History.Names << "1.0";
    a.History.FileNames << QString(VELMAR_OUT_DIR "/pbpsim/pbpsim");
    int saved = 0, loaded = 0;
    // The counters prove SaveSettings calls OnSaveSettings once and LoadSettings calls
    // OnLoadSettings once.
    a.OnSaveSettings = [&] { ++saved; };
    a.SaveSettings();
    EXPECT_EQ(saved, 1);
    TCompilerOptions b;
    b.OnLoadSettings = [&] { ++loaded; };
    b.LoadSettings();
    EXPECT_EQ(loaded, 1);
    // The history's names are saved and loaded along with the options.
    EXPECT_EQ(b.History.Names, QStringList{"1.0"});
    EXPECT_EQ(b.Filename, "pbpsim");
    EXPECT_EQ(b.Path, "/opt/pbp");
    EXPECT_TRUE(b.PBPLUsed && b.COFF && b.MPASMXUsed);
    EXPECT_FALSE(b.MPASMClose || b.MPASMListingFile || b.MPASMMacroExpansion);
    EXPECT_EQ(b.CommandLine, "-v -x");
}

// Without compiler.txt the only candidate is pbpx.exe; once the file exists its lines, in order,
// replace the candidates, and the first one present in Path is taken.
TEST_F(OptionsTest, LocateCompilerUsesCompilerTxtOrderAndTheInstallerEntry) {
    QTemporaryDir app, comp;
    WriteFile(comp.path() + "/pbpx.exe", "x");
    WriteFile(comp.path() + "/second.exe", "x");
    TCompilerOptions o;
    o.ApplicationFolder = app.path();
    o.Path = comp.path();
    o.LocateCompiler();
    EXPECT_EQ(o.Filename, "pbpx.exe");
    EXPECT_TRUE(o.CompilerExists());

    // Both programs exist, so the line order alone decides: second.exe is listed first and wins.
    WriteFile(app.path() + "/compiler.txt", "second.exe\npbpx.exe\n");
    o.LocateCompiler();
    EXPECT_EQ(o.Filename, "second.exe");
    EXPECT_EQ(o.Candidates, (QStringList{"second.exe", "pbpx.exe"}));
    // CandidateNames differs from Candidates: here it gives only pbpx.exe while Candidates holds
    // both names.
    EXPECT_EQ(o.CandidateNames(), QStringList{"pbpx.exe"});

    // No folder: the compiler's installer entry gives it.
    Write("\\Software\\microEngineeringLabs\\PBP", {{"compiler_path", comp.path()}});
    // p has no Path, so the folder comes from compiler_path, and compiler.txt still puts
    // second.exe first.
    TCompilerOptions p;
    p.ApplicationFolder = app.path();
    p.LocateCompiler();
    EXPECT_EQ(p.Path, comp.path());
    EXPECT_EQ(p.Filename, "second.exe");

    // "Default Path" goes back to the installer's entry.
    p.Path = app.path();
    // Replaces a Path that is already set with the installer's compiler_path.
    p.UseDefaultPath();
    EXPECT_EQ(p.Path, comp.path());

    // Nothing found: the file name stays.
    TCompilerOptions q;
    // The application folder holds compiler.txt but none of the programs it lists, so no candidate
    // is found. Filename is then kept rather than cleared, and CompilerExists stays false.
    q.ApplicationFolder = app.path();
    q.Path = app.path();
    q.Filename = "old.exe";
    q.LocateCompiler();
    EXPECT_EQ(q.Filename, "old.exe");
    EXPECT_FALSE(q.CompilerExists());
}

TEST(VersionText, Rules) {
    const QPair<QString, QString> cases[] = {
        {"PICBASIC PRO(TM) Compiler 3.0.7.4, Copyright 1998-2013", "3.0.7.4"},
        {"Compiler 3,0,7,4, build", "3.0.7.4"},
        {"pbpsim 3.1.0.4 - SIMULATED", "3.1.0.4"},
        {"no digits here", "0.0.0.0"},
        {"", "0.0.0.0"},
        {"v2.60A", "2.60"},
    };
    // The input is streamed with each check, so a failure names its case.
    for (const auto &c : cases)
        EXPECT_EQ(ParseVersionText(c.first), c.second) << c.first.toStdString();
}

// Empty lines and lines whose first non-blank is ';' are dropped. Names are trimmed and a leading
// "PIC" is removed in either case ("pic18f452" becomes "18f452"). A bare "PIC" leaves nothing and
// is dropped, while duplicates and the input order are kept.
TEST(DeviceLines, CommentsPrefixAndBlanks) {
    EXPECT_EQ(ParseDeviceLines({"PIC16F877A", "; a comment", "  pic18f452  ", "", "PIC", "16F628A",
                                "16F628A", "   ;indented comment"}),
              (QStringList{"16F877A", "18f452", "16F628A", "16F628A"}));
}

// Runs pbpsim from the build's pbpsim folder: GetVersion parses its output, and LoadDeviceList
// returns a sorted list.
TEST_F(OptionsTest, VersionAndDeviceListFromPbpsim) {
    TCompilerOptions o;
    o.Path = PbpsimFolder();
    o.Filename = "pbpsim";
    ASSERT_TRUE(o.CompilerExists());
    EXPECT_EQ(o.GetVersion(false), "1.0.0.1"); // pbpsim is a link to velc
    QStringList devices;
    o.LoadDeviceList(devices);
    EXPECT_TRUE(devices.contains("16F628A"));
    EXPECT_TRUE(devices.contains("18F25K20"));
    EXPECT_TRUE(devices.contains("16F1825"));
    EXPECT_EQ(devices.first(), "10F320"); // sorted; the first 14-bit part gputils knows
    // With true the compiler folder follows a leading ';'; with false the result is empty.
    EXPECT_EQ(o.CompilerSearchPath(true), ";" + PbpsimFolder());
    EXPECT_EQ(o.CompilerSearchPath(false), "");
}

TEST_F(OptionsTest, NoCompilerFallsBack) {
    TCompilerOptions o;
    o.Path = "/nonexistent/folder";
    o.Filename = "pbpx.exe";
    EXPECT_FALSE(o.CompilerExists());
    EXPECT_EQ(o.GetVersion(true), "0.0.0.0");
    // The "stale" entry shows the list is replaced by the built-in two devices, not appended to.
    QStringList devices{"stale"};
    o.LoadDeviceList(devices);
    EXPECT_EQ(devices, (QStringList{"16F628A", "18F25K20"}));
    EXPECT_EQ(o.CompilerSearchPath(true), "");
}

TEST_F(OptionsTest, DeviceFileNamedByLastVersionCharacterAndExclusionsRead) {
    QTemporaryDir comp;
    // The script's output line is what the version, and so the device file's name, is taken from.
    WriteScript(comp.path(), "fakepbp", "echo 'Fake compiler 2.6.0.7'");
    WriteFile(comp.path() + "/7.DEVICES", "; list\nPIC16F877A\n18F4550\n");
    WriteFile(comp.path() + "/4.DEVICES", "PIC12F675\n");
    WriteFile(comp.path() + "/ExcludeIDE.ini", "PIC16F84\n\n  18F452 \n");
    TCompilerOptions o;
    o.Path = comp.path();
    o.Filename = "fakepbp";
    QStringList devices;
    o.LoadDeviceList(devices);
    EXPECT_EQ(devices, (QStringList{"16F877A", "18F4550"}));
    EXPECT_EQ(o.ExcludedDevices, (QStringList{"pic16f84", "18f452"}));
}

// SetCompilerFolder drops a trailing '/', finds the program through compiler.txt, runs it for its
// version and records version and program path in the history.
TEST_F(OptionsTest, SetCompilerFolderProbesAndRecords) {
    QTemporaryDir app, comp;
    WriteScript(comp.path(), "fakepbp", "echo 'Fake compiler 2.6.0.1'");
    WriteFile(app.path() + "/compiler.txt", "fakepbp\n");
    TCompilerOptions o;
    o.ApplicationFolder = app.path();
    int busy = 0;
    // true adds 1 and false adds 10, so a total of 11 fits one busy call with each value.
    o.OnBusy = [&](bool b) { busy += b ? 1 : 10; };
    o.SetCompilerFolder(comp.path() + "/");
    EXPECT_EQ(o.Path, comp.path());
    EXPECT_EQ(o.Filename, "fakepbp");
    EXPECT_EQ(o.Version, "2.6.0.1");
    EXPECT_EQ(busy, 11);
    EXPECT_EQ(o.History.FileNameOf("2.6.0.1"), comp.path() + "/fakepbp");
}

// A velc program in ApplicationFolder/velc is listed as a second compiler beside the one in Path.
// The outside compiler comes first, keyed by its version; velc comes after, keyed by its name.
TEST_F(OptionsTest, VelcIsACompilerOfItsOwnBesideTheOutsideOne) {
    QTemporaryDir app, comp;
    QDir().mkpath(app.path() + "/velc");
    WriteScript(app.path() + "/velc", "velc", "echo 'velc 1.0.0.1 - the Velmar BASIC compiler'");
    WriteScript(comp.path(), "fakepbp", "echo 'Fake compiler 3.1.0.4'");
    WriteFile(app.path() + "/compiler.txt", "fakepbp\n");
    TCompilerOptions o;
    o.ApplicationFolder = app.path();
    o.SetCompilerFolder(comp.path());
    // Before any switch the outside compiler is active, so IsStandIn is false.
    EXPECT_FALSE(o.IsStandIn());
    QList<TCompilerOptions::TCompilerEntry> list;
    o.ListCompilers(list);
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].Version, "3.1.0.4");
    EXPECT_TRUE(list[0].Current);
    EXPECT_EQ(list[1].Version, "velc");
    EXPECT_FALSE(list[1].Current);

    // Choosing velc takes its folder and its program, and the version it reports.
    ASSERT_TRUE(o.SwitchCompiler("velc"));
    EXPECT_EQ(o.Path, app.path() + "/velc");
    EXPECT_EQ(o.Filename, "velc");
    EXPECT_EQ(o.Version, "1.0.0.1");
    EXPECT_TRUE(o.IsStandIn());
    o.ListCompilers(list);
    ASSERT_EQ(list.size(), 2); // listed once, under its name, not as a version
    EXPECT_FALSE(list[0].Current);
    EXPECT_TRUE(list[1].Current);
    // And back to the outside compiler.
    ASSERT_TRUE(o.SwitchCompiler("3.1.0.4"));
    EXPECT_EQ(o.Filename, "fakepbp");
    EXPECT_FALSE(o.IsStandIn());
}

// The notice fits on one line, names velc and the outside compiler, and leaves out the word
// SIMULATED.
TEST(StandInNotice, OneLineNamingVelcAndTheCommercialCompiler) {
    const QString n = TCompilerOptions::StandInNotice;
    EXPECT_FALSE(n.contains('\n'));
    EXPECT_TRUE(n.contains("velc"));
    EXPECT_TRUE(n.contains("PICBASIC PRO"));
    EXPECT_FALSE(n.contains("SIMULATED"));
}
