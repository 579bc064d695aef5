// TCompileResults: classification of the compiler's and assembler's lines,
// the listing's usage and symbols, and whole compiles through pbpsim.
#include "TestUtil.h"
#include "cCompilerOptions.h"
#include "cResults.h"
#include "cResultsFormat.h"
#include <QDir>
#include <gtest/gtest.h>

using namespace testutil;
using namespace quillpad;

// Error lines are displayed starting with this red, bold prefix. The expected strings show closing
// tags only on notices.
static const QString Red = "<font color=\"#FF0000\"><b>";

namespace {
// Each test gets a new temp folder, default options and results bound to them. BLINK.PBP and
// BLINK.ASM are created because file-form lines only keep their file when the named file exists,
// as the missing.pbp and gone.asm cases show.
struct ResultsTest : ::testing::Test {
    QTemporaryDir dir;
    TCompilerOptions options;
    TCompileResults results{options};
    // Absolute path of a name inside the test's temp folder.
    QString P(const QString &name) const { return dir.path() + "/" + name; }
    void SetUp() override {
        WriteFile(P("BLINK.PBP"), "x");
        WriteFile(P("BLINK.ASM"), "x");
    }
    // Display text of every entry, in list order.
    QStringList Displays() const {
        QStringList l;
        for (const auto &e : results.Entries)
            l << ResultDisplay(*e);
        return l;
    }
};
} // namespace

// Tool format "file(line) KIND: text": ERROR, WARNING and MSG become FileError, FileWarning and
// FileMessage. The display lower-cases the file's base name. Entries are sorted with unnumbered
// ones first, then by line: Plain, 3, 4, 12.
TEST_F(ResultsTest, ToolFormatLines) {
    results.Classify(
        {P("BLINK.PBP") + "(12) ERROR: Bad expression", P("BLINK.PBP") + "(3) WARNING: odd thing.",
         P("BLINK.PBP") + "(4) MSG: just saying", P("missing.pbp") + "(5) ERROR: no file"});
    ASSERT_EQ(results.Entries.size(), 4u);
    // Unnumbered first (the line naming a missing file is plain), then by line.
    EXPECT_EQ(results.Entries[0]->Kind, TResultKind::Plain);
    EXPECT_EQ(results.Entries[1]->Kind, TResultKind::FileWarning);
    EXPECT_EQ(ResultDisplay(*results.Entries[1]), "[WARNING] blink.pbp(3): odd thing.");
    EXPECT_EQ(results.Entries[2]->Kind, TResultKind::FileMessage);
    EXPECT_EQ(ResultDisplay(*results.Entries[2]), "[MESSAGE] blink.pbp(4): just saying");
    const TResultItem &e = *results.Entries[3];
    EXPECT_EQ(e.Kind, TResultKind::FileError);
    EXPECT_EQ(e.Line, 12);
    EXPECT_EQ(e.File, P("BLINK.PBP"));
    EXPECT_EQ(ResultDisplay(e), Red + "[ERROR] blink.pbp(12): Bad expression");
    EXPECT_EQ(ResultPlainText(e), ResultDisplay(e));
    // The warning (line 3) is the earliest error; the message never is.
    ASSERT_NE(results.FirstError, nullptr);
    EXPECT_EQ(results.FirstError->Line, 3);
}

namespace {
// A wine prefix of the test's own, with its drive links.
struct WinePrefix {
    QByteArray saved = qgetenv("WINEPREFIX");
    bool had = qEnvironmentVariableIsSet("WINEPREFIX");
    explicit WinePrefix(const QString &prefix) { qputenv("WINEPREFIX", prefix.toLocal8Bit()); }
    ~WinePrefix() {
        if (had)
            qputenv("WINEPREFIX", saved);
        else
            qunsetenv("WINEPREFIX");
    }
};
// Drive plus path with '/' turned to '\\', e.g. "Z:" and "/tmp/a.bas" give "Z:\\tmp\\a.bas".
QString Windows(const QString &drive, const QString &linuxPath) {
    return drive + QString(linuxPath).replace('/', '\\');
}
} // namespace

// Classify turns Windows paths back into Linux files through WINEPREFIX's dosdevices links. Z:
// stands for the root, d: is linked to proj, letter case is matched to the real file, and a drive
// with no link leaves the line plain.
TEST_F(ResultsTest, WindowsPathsOfACompilerUnderWineMapToTheLinuxFiles) {
    WriteFile(P("proj/My Prog/blink.bas"), "x");
    WriteFile(P("proj/lib/sub.bas"), "x");
    QDir().mkpath(P("prefix/dosdevices"));
    // The link is named with a lower-case "d:", yet the "D:" line maps too, so the drive letter's
    // case does not matter.
    ASSERT_TRUE(QFile::link(P("proj"), P("prefix/dosdevices/d:")));
    WinePrefix prefix(P("prefix"));
    struct Case {
        QString line, file;
        int lineNo;
        TResultKind kind;
    } cases[] = {
        // Z: is the root folder even without its link.
        {Windows("Z:", P("proj/My Prog/blink.bas")) + "(9) ERROR: Syntax error",
         P("proj/My Prog/blink.bas"), 9, TResultKind::FileError},
        {"D:\\lib\\sub.bas(4) WARNING: odd", P("proj/lib/sub.bas"), 4, TResultKind::FileWarning},
        // Letter case changed by the compiler.
        {"d:\\LIB\\SUB.BAS(7) ERROR: bad", P("proj/lib/sub.bas"), 7, TResultKind::FileError},
        // A drive wine does not map stays a plain line.
        {"Q:\\lib\\sub.bas(5) ERROR: unmapped", "", -1, TResultKind::Plain},
    };
    // Each Classify call replaces the entries, so every case leaves exactly one entry, and a
    // mapped error or warning becomes FirstError.
    for (const Case &c : cases) {
        results.Classify({c.line});
        ASSERT_EQ(results.Entries.size(), 1u) << c.line.toStdString();
        const TResultItem &e = *results.Entries[0];
        EXPECT_EQ(e.Kind, c.kind) << c.line.toStdString();
        if (c.kind != TResultKind::Plain) {
            EXPECT_EQ(e.File, c.file);
            EXPECT_EQ(e.Line, c.lineNo);
            EXPECT_EQ(results.FirstError, &e);
        }
    }
}

// Assembler format "Error[n] file line : text". Any error line clears AssemblerOk, yet none of
// these lines sets FirstError. Sorted by line, the entries come out as 0, 7 and 35.
TEST_F(ResultsTest, AssemblerLinesFailTheAssemblyButAreNoFirstError) {
    results.AssemblerOk = true;
    results.Classify({"Error[113]   " + P("BLINK.ASM") + " 35 : Symbol not previously defined (x)",
                      "Warning[202] " + P("gone.asm") + " 7 : Argument out of range.",
                      "Error[999] no file at all"});
    ASSERT_EQ(results.Entries.size(), 3u);
    EXPECT_FALSE(results.AssemblerOk);
    EXPECT_EQ(results.FirstError, nullptr);
    // Without ".asm " the whole text after "]" is taken as the file.
    EXPECT_EQ(results.Entries[0]->File, "no file at all");
    EXPECT_EQ(ResultDisplay(*results.Entries[0]),
              Red + "[ASM ERROR] no file at all (0) : Error[999]");
    EXPECT_EQ(results.Entries[0]->Line, 0);
    // A missing .asm file leaves no file but keeps the line number.
    EXPECT_EQ(results.Entries[1]->File, "");
    EXPECT_EQ(results.Entries[1]->Line, 7);
    // A warning whose file is missing is shown as its raw line, neither reformatted nor red.
    EXPECT_EQ(results.Entries[1]->Kind, TResultKind::Warning);
    EXPECT_EQ(ResultDisplay(*results.Entries[1]),
              "Warning[202] " + P("gone.asm") + " 7 : Argument out of range.");
    EXPECT_EQ(results.Entries[2]->Kind, TResultKind::Error);
    EXPECT_EQ(results.Entries[2]->Line, 35);
    EXPECT_EQ(results.Entries[2]->File, P("BLINK.ASM"));
    // Unlike the tool format, the assembler display keeps the file name's case, "BLINK.ASM", and
    // puts the line in parentheses after a blank.
    EXPECT_EQ(ResultDisplay(*results.Entries[2]),
              Red + "[ASM ERROR] BLINK.ASM (35) : Symbol not previously defined (x)");
}

// Old format "file\tKIND Line n: text". The compiler's first line goes to Banner. "ALL RIGHTS
// RESERVED", the empty line and the blank line give no entry. No entry is expected for
// "PLAIN\ttext", which after the tab becomes a space differs from "plain text" only in case.
TEST_F(ResultsTest, CompilerFormatFatalDuplicatesBannerAndPlain) {
    const QString f = P("BLINK.PBP");
    results.Classify({"PICBASIC PRO(TM) Compiler 3.0.7.4", "ALL RIGHTS RESERVED",
                      f + "\tERROR Line 30: Bad thing.", f + "\tWARNING Line 7: Careful: here",
                      "Fatal error: out of memory", f + "\tERROR Line 12: Other", "plain text",
                      "PLAIN\ttext", "", "   "});
    EXPECT_EQ(results.Banner, "PICBASIC PRO(TM) Compiler 3.0.7.4");
    // Unnumbered lines come first: the fatal line plain, and other text in grey. The trailing
    // period of "Bad thing." is dropped, while the colon inside "Careful: here" is kept because
    // only the first ": " after "Line n" splits.
    EXPECT_EQ(Displays(), (QStringList{"Fatal error: out of memory",
                                       "<font color=\"#808080\">plain text</font>",
                                       "[WARNING] blink.pbp (7) : Careful: here",
                                       Red + "[ERROR] blink.pbp (12) : Other",
                                       Red + "[ERROR] blink.pbp (30) : Bad thing"}));
    EXPECT_EQ(results.Entries[0]->Kind, TResultKind::Error);
    EXPECT_EQ(results.Entries[0]->Line, -1);
    EXPECT_EQ(results.FirstError, results.Entries[2].get());
    EXPECT_EQ(results.Entries[2]->File, f);
}

// With ICDBuild the notice is put before every classified line, shown in dark blue bold, and
// ResultPlainTexts joins the plain texts with newlines.
TEST_F(ResultsTest, IcdNoticeComesFirst) {
    results.ICDBuild = true;
    results.Classify({"something"});
    ASSERT_EQ(results.Entries.size(), 2u);
    EXPECT_EQ(ResultPlainText(*results.Entries[0]), TCompileResults::ICDNotice);
    EXPECT_TRUE(ResultDisplay(*results.Entries[0]).startsWith("<font color=\"#000080\"><b>"));
    EXPECT_EQ(ResultPlainTexts(results.Entries), TCompileResults::ICDNotice + "\nsomething");
}

// What the classifier hands the panel: kind, source and the fields the
// display is made of, one line at a time.
TEST_F(ResultsTest, EntriesCarryKindSourceAndFields) {
    // Output always holds the raw line. Message drops a trailing period in the tab and assembler
    // formats but keeps it in the "(line) ERROR:" form. The tab format's warning is a Warning, not
    // a FileWarning, even with a file.
    const QString pbp = P("BLINK.PBP"), asmFile = P("BLINK.ASM");
    const struct {
        QString line;
        TResultKind kind;
        TResultSource source;
        QString file;
        int lineNo;
        QString message;
    } cases[] = {
        {pbp + "(12) ERROR: Bad expression.", TResultKind::FileError, TResultSource::Compiler, pbp,
         12, "Bad expression."},
        {pbp + "(4) MSG: just saying", TResultKind::FileMessage, TResultSource::Compiler, pbp, 4,
         "just saying"},
        {pbp + "\tWARNING Line 7: Careful: here.", TResultKind::Warning, TResultSource::Compiler,
         pbp, 7, "Careful: here"},
        {"Fatal error: out of memory", TResultKind::Error, TResultSource::Compiler, "", -1, ""},
        {"Error[113]   " + asmFile + " 35 : Symbol not previously defined (x).", TResultKind::Error,
         TResultSource::Assembler, asmFile, 35, "Symbol not previously defined (x)"},
        {"Warning[202] " + P("gone.asm") + " 7 : Argument out of range.", TResultKind::Warning,
         TResultSource::Assembler, "", 7, ""},
        {"PLAIN\ttext ", TResultKind::Plain, TResultSource::Output, "", -1, ""},
    };
    for (const auto &c : cases) {
        results.Classify({c.line});
        ASSERT_EQ(results.Entries.size(), 1u) << c.line.toStdString();
        const TResultItem &e = *results.Entries[0];
        EXPECT_EQ(e.Kind, c.kind) << c.line.toStdString();
        EXPECT_EQ(e.Source, c.source) << c.line.toStdString();
        EXPECT_EQ(e.File, c.file) << c.line.toStdString();
        EXPECT_EQ(e.Line, c.lineNo) << c.line.toStdString();
        EXPECT_EQ(e.Message, c.message) << c.line.toStdString();
        EXPECT_EQ(e.Output, c.line) << c.line.toStdString();
    }
    // Entries now hold the last case: its Text has the tab turned into a blank and the trailing
    // blank trimmed, while the plain text gives Output unchanged.
    EXPECT_EQ(results.Entries[0]->Text, "PLAIN text");
    EXPECT_EQ(ResultPlainText(*results.Entries[0]), "PLAIN\ttext ");
}

// The IDE's own lines: shown escaped, red and bold when they tell an error;
// copied as they were given.
TEST_F(ResultsTest, NoticesAreEscapedForTheDisplayAndCopiedAsGiven) {
    // An empty Classify clears the list before the notices are added. An error notice gets red
    // bold with closing tags and a plain notice is only escaped; both stay Plain kind.
    results.Classify({});
    results.AddNotice("a < b & c > d", true);
    results.AddNotice("x > y", false);
    ASSERT_EQ(results.Entries.size(), 2u);
    EXPECT_EQ(results.Entries[0]->Source, TResultSource::ErrorNotice);
    EXPECT_EQ(results.Entries[1]->Source, TResultSource::Notice);
    EXPECT_EQ(results.Entries[0]->Kind, TResultKind::Plain);
    EXPECT_EQ(ResultDisplay(*results.Entries[0]), Red + "a &lt; b &amp; c &gt; d</b></font>");
    EXPECT_EQ(ResultDisplay(*results.Entries[1]), "x &gt; y");
    EXPECT_EQ(ResultPlainTexts(results.Entries), "a < b & c > d\nx > y");
}

TEST_F(ResultsTest, RealGpasmErrorFileClassifies) {
    WriteFile(P("bad.asm"),
              "\tlist p=16F628A\n\t#include <p16f628a.inc>\n\tmovf nowhere,w\n\tend\n");
    QProcess p;
    p.setWorkingDirectory(dir.path());
    p.start("gpasm", {"-k", P("bad.asm")});
    ASSERT_TRUE(p.waitForFinished(30000));
    const QStringList err = ReadLines(P("bad.err"));
    ASSERT_FALSE(err.isEmpty());
    results.AssemblerOk = true;
    results.Classify(err);
    EXPECT_FALSE(results.AssemblerOk);
    const TResultItem &e = *results.Entries.back();
    EXPECT_EQ(e.Kind, TResultKind::Error);
    EXPECT_EQ(e.File, P("bad.asm"));
    EXPECT_EQ(e.Line, 3);
    EXPECT_TRUE(ResultDisplay(e).startsWith(Red + "[ASM ERROR] bad.asm (3) : "))
        << ResultDisplay(e).toStdString();
}

// ReadListing reads the listing next to SourceFile. The usage line gives "N words used." or "N
// bytes used.". With ICDBuild it writes the .sym file from lines after "SYMBOL TABLE" only, so
// _NOT_A_SYMBOL above it is skipped, as are the header and the non-hex "PB01, 3" line.
TEST_F(ResultsTest, ListingUsageAndSymbols) {
    results.SourceFile = P("prog.bas");
    WriteFile(P("prog.lst"), "gpasm listing\n"
                             "_NOT_A_SYMBOL 00000001\n"
                             "SYMBOL TABLE\n"
                             "  LABEL                             VALUE\n"
                             "\n"
                             "_MAIN                             00000012\n"
                             "_FLAG                             PB01, 3\n"
                             "Program Memory Words Used:   245\n"
                             "Program Memory Words Free:  1803\n");
    results.ICDBuild = false;
    results.ReadListing();
    EXPECT_EQ(results.UsageText, "245 words used.");
    EXPECT_FALSE(QFileInfo::exists(P("prog.sym")));

    results.ICDBuild = true;
    results.ReadListing();
    EXPECT_EQ(ReadLines(P("prog.sym")),
              QStringList{QString("_MAIN").leftJustified(32, ' ') + " 00000012"});

    // A table with no symbols still writes the .sym file, empty, and the bytes form of usage is
    // read.
    WriteFile(P("prog.lst"), "SYMBOL TABLE\nProgram Memory Bytes Used:    32\n");
    results.ReadListing();
    EXPECT_EQ(results.UsageText, "32 bytes used.");
    EXPECT_TRUE(ReadLines(P("prog.sym")).isEmpty()); // written, empty

    // With no listing, UsageText is emptied and no .sym file is written even though ICDBuild is
    // still true.
    QFile::remove(P("prog.lst"));
    QFile::remove(P("prog.sym"));
    results.ReadListing();
    EXPECT_EQ(results.UsageText, "");
    EXPECT_FALSE(QFileInfo::exists(P("prog.sym")));
}

// The first two blank-separated words become name and value, and the value must read as hex.
// "VALUE" fails, "PB01," fails, a single word fails, and "def" passes. The name is padded to 32
// columns, then a blank and the value.
TEST(SymbolLines, OnlyHexValues) {
    EXPECT_EQ(SymbolLineOf("  _X    0000002B  "), QString("_X").leftJustified(32) + " 0000002B");
    EXPECT_EQ(SymbolLineOf("LABEL VALUE"), "");
    EXPECT_EQ(SymbolLineOf("_F  PB01, 3"), "");
    EXPECT_EQ(SymbolLineOf("lonely"), "");
    EXPECT_EQ(SymbolLineOf("abc def"), QString("abc").leftJustified(32) + " def");
}

// ---------------------------------------------------------------------------
// Whole compiles with pbpsim.

namespace {
// Runs whole compiles with pbpsim for a 16F628A, collecting every status text. This SetUp replaces
// ResultsTest's, so no BLINK files are made here.
struct CompileTest : ResultsTest {
    QStringList statuses;
    void SetUp() override {
        options.Path = PbpsimFolder();
        options.Filename = "pbpsim";
        results.OnStatus = [this](const QString &s) { statuses << s; };
        results.TargetDevice = "16F628A";
    }
};
} // namespace

// The hex name cuts the source name at its first dot: my.blink.bas gives my.hex. The three
// statuses are start, processing and a success line ending in the usage text.
TEST_F(CompileTest, SampleCompilesToAHexFile) {
    WriteFile(P("my.blink.bas"),
              "LED VAR PORTB.0\nX VAR BYTE\nMain:\n  HIGH LED\n  PAUSE 100\n  LOW LED\n"
              "  X = X + 1\n  IF X < 10 THEN Main\n  END\n");
    results.SourceFile = P("my.blink.bas");
    // The current folder is compared before and after, so Compile must leave it as it found it.
    const QString before = QDir::currentPath();
    EXPECT_TRUE(results.Compile());
    EXPECT_EQ(QDir::currentPath(), before);
    EXPECT_EQ(results.HexFile, P("my.hex"));
    EXPECT_TRUE(QFileInfo::exists(P("my.hex")));
    ASSERT_EQ(statuses.size(), 3);
    EXPECT_EQ(statuses[0], "Compiling...");
    EXPECT_EQ(statuses[1], "Processing, please wait...");
    EXPECT_TRUE(statuses[2].startsWith("Success : ") && statuses[2].endsWith(" words used."))
        << statuses[2].toStdString();
    EXPECT_TRUE(results.NoCompileErrors && results.AssemblerOk);
    EXPECT_FALSE(Disassemble(P("my.hex"), "16f628a").isEmpty());
    // The banner is listed as a plain line.
    ASSERT_EQ(results.Entries.size(), 1u);
    EXPECT_TRUE(ResultPlainText(*results.Entries[0]).contains("Velmar BASIC compiler"));
}

TEST_F(CompileTest, SourceErrorsGiveCompilationErrorsWithFileAndLine) {
    WriteFile(P("bad.bas"), "X VAR BYTE\nX = 1\nGOTO Nowhere\nY = 2\n");
    results.SourceFile = P("bad.bas");
    EXPECT_FALSE(results.Compile());
    EXPECT_EQ(statuses.last(), "Compilation errors");
    ASSERT_NE(results.FirstError, nullptr);
    EXPECT_EQ(results.FirstError->File, P("bad.bas"));
    EXPECT_EQ(results.FirstError->Line, 3);
    EXPECT_EQ(results.FirstError->Kind, TResultKind::FileError);
    TResultItem *jumped = nullptr;
    results.OnJumpToItem = [&](TResultItem *i, bool byUser) {
        jumped = i;
        EXPECT_FALSE(byUser);
    };
    results.JumpToFirstError();
    EXPECT_EQ(jumped, results.FirstError);
    bool user = false;
    results.OnJumpToItem = [&](TResultItem *i, bool byUser) {
        jumped = i;
        user = byUser;
    };
    results.ActivateEntry(0);
    EXPECT_EQ(jumped, results.Entries[0].get());
    EXPECT_TRUE(user);
    jumped = nullptr;
    results.ActivateEntry(int(results.Entries.size())); // outside the list: nothing
    EXPECT_EQ(jumped, nullptr);
    EXPECT_FALSE(results.NoCompileErrors);
}

// The '@' line carries assembler text, so the unknown symbol fails in the generated asmerr.asm.
// FirstError stays null. The error's line is 1-based in that file, hence Line - 1 for value(), and
// no hex file remains.
TEST_F(CompileTest, AssemblerErrorsFromAnAtLine) {
    WriteFile(P("asmerr.bas"), "X VAR BYTE\n@ movf no_such_symbol,w\nX = 1\n");
    results.SourceFile = P("asmerr.bas");
    EXPECT_FALSE(results.Compile());
    EXPECT_EQ(statuses.last(), "Assembler errors");
    EXPECT_EQ(results.FirstError, nullptr);
    bool found = false;
    for (const auto &e : results.Entries)
        if (ResultDisplay(*e).contains("[ASM ERROR] asmerr.asm (")) {
            found = true;
            EXPECT_EQ(e->File, P("asmerr.asm"));
            EXPECT_TRUE(ReadLines(P("asmerr.asm")).value(e->Line - 1).contains("no_such_symbol"));
        }
    EXPECT_TRUE(found);
    EXPECT_FALSE(QFileInfo::exists(P("asmerr.hex")));
}

// With no compiler, Compile stops after one status and the earlier entries are left untouched.
TEST_F(CompileTest, MissingCompilerLeavesThePreviousResults) {
    results.Classify({"kept line"});
    options.Filename = "not-there";
    results.SourceFile = P("x.bas");
    EXPECT_FALSE(results.Compile());
    EXPECT_EQ(statuses, QStringList{"Unable to find compiler"});
    ASSERT_EQ(results.Entries.size(), 1u);
    EXPECT_EQ(ResultPlainText(*results.Entries[0]), "kept line");
}

// Success needs a hex file written by this run: silence fails, and so does a hex file left
// beforehand.
TEST_F(CompileTest, ARunWithoutAFreshHexFileIsNoSuccess) {
    WriteFile(P("p.bas"), "X VAR BYTE\n");
    results.SourceFile = P("p.bas");
    // A compiler that says nothing and writes nothing.
    WriteScript(dir.path(), "silent", "exit 0");
    options.Path = dir.path();
    options.Filename = "silent";
    EXPECT_FALSE(results.Compile());
    EXPECT_EQ(statuses.last(), "Compilation failed: no hex file was produced");
    // A stale hex file from an earlier build does not count either.
    WriteFile(P("p.hex"), ":00000001FF\n");
    EXPECT_FALSE(results.Compile());
    EXPECT_EQ(statuses.last(), "Compilation failed: no hex file was produced");
    // A compiler file that cannot be run.
    WriteFile(P("notexec"), "#!/bin/sh\n");
    options.Filename = "notexec";
    EXPECT_FALSE(results.Compile());
    EXPECT_EQ(statuses.last(), "Unable to start compiler: " + P("notexec") +
                                   " is not executable (allow it with chmod +x)");
    ASSERT_FALSE(results.Entries.empty());
    EXPECT_EQ(ResultPlainText(*results.Entries.back()), statuses.last());
    // One that hangs is ended on the time-out.
    WriteScript(dir.path(), "hang", "exec sleep 60");
    options.Filename = "hang";
    // MaxPoll is lowered to 2 so the time-out comes long before the script's 60-second sleep ends.
    results.Console.MaxPoll = 2;
    EXPECT_FALSE(results.Compile());
    EXPECT_EQ(statuses.last(), "Compiler timed out");
}

// An ICD build turns the listing on even with MPASMListingFile false, and writes a .sym file
// holding both the program's variables and the monitor's DEBUG_ADDRESS.
TEST_F(CompileTest, IcdBuildWritesTheSymbolFile) {
    WriteFile(
        P("VLXMonitor.bas"),
        "DEBUG_ADDRESS VAR WORD BANK0 SYSTEM\nGOTO SkipMon\nVLXMonitor:\nDEBUG RESUME\nSkipMon:\n");
    WriteFile(P("icd.bas"), "include \"VLXMonitor.bas\":X VAR BYTE\nMain:\nX = X + 1\nGOTO Main\n");
    results.SourceFile = P("icd.bas");
    results.ICDBuild = true;
    options.MPASMListingFile = false; // the ICD build turns the listing on anyway
    ASSERT_TRUE(results.Compile()) << ResultPlainTexts(results.Entries).toStdString();
    const QStringList sym = ReadLines(P("icd.sym"));
    // The variable's line: name in 32 columns, a blank, its hex address.
    const auto x =
        std::find_if(sym.begin(), sym.end(), [](const QString &s) { return s.startsWith("_X "); });
    ASSERT_NE(x, sym.end());
    bool hex = false;
    EXPECT_EQ(x->left(33), QString("_X").leftJustified(32) + " ");
    // hex is set only if everything after column 33 reads as a base-16 number.
    x->mid(33).toInt(&hex, 16);
    EXPECT_TRUE(hex);
    EXPECT_TRUE(std::any_of(sym.begin(), sym.end(),
                            [](const QString &s) { return s.startsWith("DEBUG_ADDRESS "); }));
    EXPECT_EQ(ResultPlainText(*results.Entries[0]), TCompileResults::ICDNotice);
}
