// The compile and program commands without a window: TCompileFlow over the
// fake view, the real document list and the stand-in compiler (pbpsim with
// gpasm) on files in a temporary folder.
#include "CoreFakes.h"
#include "cCompilerOptions.h"
#include "cFileHistory.h"
#include "cPortChoice.h"
#include "cProgrammer.h"
#include "cResults.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace velmar;

using namespace coretest;
using namespace quillpad;

namespace {

const QByteArray kGood = "x VAR BYTE\nMain:\n  x = x + 1\n  GOTO Main\n";
const QByteArray kBad = "x VAR BYTE\nMain:\n  x = 1\n  FROB x\n  GOTO Main\n";

struct TCompileFixture {
    QTemporaryDir dir;
    TFakeView view;
    TFileHistory history;
    TDocumentList docs{view, history};
    TCompilerOptions options;
    TCompileResults results{options};
    TProgrammer programmer;
    TPortChoice ports;
    TCompileFlow flow{view, docs, options, results, programmer, ports};
    QList<int> jumps; // lines the results asked to jump to

    TCompileFixture() {
        options.ApplicationFolder = QStringLiteral(VELMAR_OUT_DIR);
        options.Path = QStringLiteral(VELMAR_OUT_DIR "/pbpsim");
        options.Filename = QStringLiteral("pbpsim");
        results.OnJumpToItem = [this](TResultItem *item, bool) { jumps << item->Line; };
    }
    QString Path(const QString &name) const { return dir.path() + QLatin1Char('/') + name; }
    TFileItem *Open(const QString &name) {
        TFileItem *it = docs.Add(name, true);
        view.Current = docs.Count() - 1;
        docs.SetShown(view.Current);
        return it;
    }
    static void Type(TFileItem *it, const QByteArray &text) {
        static_cast<TFakeDocument &>(*it->Doc).Type(text);
    }
};

bool CompilerRuns() {
    return QFileInfo(QStringLiteral(VELMAR_OUT_DIR "/pbpsim/pbpsim")).isFile();
}

} // namespace

TEST(CompileFlow, StepsSavesAndResultsFollowTheBuild) {
    if (!CompilerRuns())
        GTEST_SKIP() << "pbpsim is not built";
    // The steps the window shows, in order, up to the compiler's run and after it.
    struct {
        QByteArray source;
        bool saveFirst;
        bool compiled;
        QStringList before, after;
    } cases[] = {
        // Saved first: every document before the build.
        {kGood,
         true,
         true,
         {"CompilerChanged", "StoreShown", "ClearMarks"},
         {"StatusReady", "ClearUndo"}},
        // Not saved first: the current document after a good build...
        {kGood,
         false,
         true,
         {"CompilerChanged", "ClearMarks"},
         {"BeginBusy", "EndBusy", "StatusReady", "ClearUndo"}},
        // ... every document after a failed one; the first error is jumped to.
        {kBad,
         true,
         false,
         {"CompilerChanged", "StoreShown", "ClearMarks"},
         {"StatusFailed", "ShowResults"}},
        {kBad,
         false,
         false,
         {"CompilerChanged", "ClearMarks"},
         {"StoreShown", "StatusFailed", "ShowResults"}},
    };
    const QStringList run{"StoreShown", "BeginBusy", "HideResults", "RepaintEditor", "ShowEntries"};
    int row = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(row++);
        TCompileFixture f;
        const QString src = f.Path("prog.bas");
        WriteAll(src, "' on disk\n" + c.source);
        TFileItem *it = f.Open(src);
        TCompileFixture::Type(it, "' typed\n" + c.source);
        // The first build tells of the stand-in compiler; the second is the one looked at.
        f.flow.Compile(c.saveFirst);
        f.view.Log.clear();
        f.jumps.clear();

        TCompileFixture::Type(it, "' typed again\n" + c.source);
        EXPECT_EQ(f.flow.Compile(c.saveFirst), c.compiled);
        QStringList expected = c.before + run + c.after;
        // A good build with something to say opens the panel.
        if (c.compiled && !f.results.Entries.empty())
            expected.insert(expected.indexOf("StatusReady") + 1, "ShowResults");
        expected << "EndBusy"
                 << "CompileEnded";
        EXPECT_EQ(f.view.Log, expected);
        // Saved before or after the build either way.
        EXPECT_EQ(ReadAll(src), "' typed again\n" + c.source);
        EXPECT_FALSE(f.docs.ItemModified(it));
        EXPECT_EQ(f.results.SourceFile, src);
        EXPECT_EQ(f.results.TargetDevice, QStringLiteral("16F628A"));
        EXPECT_EQ(QFileInfo(f.Path("prog.hex")).isFile(), c.compiled);
        EXPECT_EQ(f.jumps, c.compiled ? QList<int>{} : QList<int>{5}); // FROB, below the comment
        EXPECT_EQ(f.view.Busy, 0);
    }
}

TEST(CompileFlow, NothingIsBuiltWithoutASavedProgram) {
    if (!CompilerRuns())
        GTEST_SKIP() << "pbpsim is not built";
    const QStringList saveCancelled{"CompilerChanged", "StoreShown", "StoreShown", "SaveDialog",
                                    "Ask Compile"};
    const QStringList notAFile{"CompilerChanged", "StoreShown", "ClearMarks"};
    const QStringList assembler{"Ask Not a valid program..."};
    struct {
        const char *file;
        bool untitledTyped; // a new document with text (its save-as is cancelled)
        bool untitledShown; // the new document is the current one
        QStringList log;
    } cases[] = {
        {"prog.bas", true, true, saveCancelled},
        {"prog.bas", false, true, notAFile},
        {"prog.asm", false, false, assembler},
    };
    int row = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(row++);
        TCompileFixture f;
        const QString src = f.Path(c.file);
        WriteAll(src, kGood);
        f.Open(src);
        TFileItem *untitled = f.Open(UntitledDocumentName());
        if (c.untitledTyped) {
            TCompileFixture::Type(untitled, kGood);
            untitled->Modified = true;
        }
        if (!c.untitledShown) {
            f.view.Current = 0;
            f.docs.SetShown(0);
        }
        f.view.Log.clear();
        f.flow.CompileCommand();
        EXPECT_EQ(f.view.Log, c.log);
        if (c.log == saveCancelled) {
            EXPECT_EQ(f.view.Questions.back().Text,
                      "Compile cancelled: " + UntitledDocumentName() + " was not saved.");
        }
        EXPECT_TRUE(f.results.SourceFile.isEmpty()) << "the compiler did not run";
        EXPECT_FALSE(QFileInfo(f.Path("prog.hex")).isFile());
    }
}

// The compile saves what the compiler reads (the program and the documents
// it includes, through other includes too) and leaves other documents alone:
// an unrelated new document never stops it.
TEST(CompileFlow, SavesWhatTheCompilerReadsAndNothingElse) {
    if (!CompilerRuns())
        GTEST_SKIP() << "pbpsim is not built";
    TCompileFixture f;
    ASSERT_TRUE(QDir().mkpath(f.Path("lib")));
    const QString main = f.Path("prog.bas"), outer = f.Path("lib/outer.bas"),
                  inner = f.Path("lib/inner.bas"), other = f.Path("other.bas");
    WriteAll(main, "INCLUDE \"lib/outer.bas\" ' INCLUDE \"other.bas\"\r\n" + kGood);
    WriteAll(outer, "z VAR BYTE : include \"inner.bas\"\r\n");
    WriteAll(inner, "' nothing yet\r\n");
    WriteAll(other, "' untouched\r\n");
    TFileItem *untitled = f.Open(UntitledDocumentName());
    TCompileFixture::Type(untitled, "' scratch\n");
    untitled->Modified = true;
    TFileItem *o = f.Open(other);
    TCompileFixture::Type(o, "' typed in other\r\n");
    o->Modified = true;
    TFileItem *in = f.Open(inner);
    TCompileFixture::Type(in, "y VAR BYTE\r\n");
    in->Modified = true;
    f.Open(outer);
    f.Open(main);
    EXPECT_EQ(f.flow.CompileInputs(4), (QList<int>{4, 3, 2}));

    EXPECT_TRUE(f.flow.Compile(true)) << f.view.Log.join(", ").toStdString();
    EXPECT_EQ(f.view.SaveDialogs, 0);
    EXPECT_EQ(ReadAll(inner), QByteArray("y VAR BYTE\r\n")) << "an include is saved first";
    EXPECT_FALSE(f.docs.ItemModified(in));
    EXPECT_EQ(ReadAll(other), QByteArray("' untouched\r\n"));
    EXPECT_TRUE(o->Modified);
    EXPECT_TRUE(untitled->Modified);
    EXPECT_FALSE(f.view.Log.contains("Ask Compile"));
}

// An error in an include: the jump opens that file (which closes the panel in
// the window), and the panel is shown after it, with the error text.
TEST(CompileFlow, AnErrorInAnIncludeLeavesTheResultsShown) {
    if (!CompilerRuns())
        GTEST_SKIP() << "pbpsim is not built";
    TCompileFixture f;
    ASSERT_TRUE(QDir().mkpath(f.Path("lib")));
    const QString main = f.Path("prog.bas");
    WriteAll(main, "INCLUDE \"lib/helper.bas\"\n" + kGood);
    WriteAll(f.Path("lib/helper.bas"), "y VAR BYTE\nFROB y\n");
    f.Open(main);
    bool shown = false;
    f.results.OnJumpToItem = [&](TResultItem *item, bool) {
        f.jumps << item->Line;
        f.view.ShowResults(false); // as opening another document does
    };
    f.view.Log.clear();
    EXPECT_FALSE(f.flow.Compile(true));
    EXPECT_EQ(f.jumps, QList<int>{2});
    for (const QString &step : f.view.Log)
        if (step == "ShowResults" || step == "HideResults")
            shown = step == "ShowResults";
    EXPECT_TRUE(shown) << f.view.Log.join(", ").toStdString();
}

TEST(CompileFlow, StandInNoticeIsToldOnce) {
    if (!CompilerRuns())
        GTEST_SKIP() << "pbpsim is not built";
    TCompileFixture f;
    const QString src = f.Path("prog.bas");
    WriteAll(src, kGood);
    f.Open(src);
    const auto notices = [&f] {
        int n = 0;
        for (const auto &e : f.results.Entries)
            n += e->Text.contains(TCompilerOptions::StandInNotice.left(20));
        return n;
    };
    ASSERT_TRUE(f.flow.Compile(true));
    EXPECT_EQ(notices(), 1);
    EXPECT_EQ(f.view.Log.count("ShowEntries"), 2);
    f.view.Log.clear();
    ASSERT_TRUE(f.flow.Compile(true));
    EXPECT_EQ(notices(), 0);
    EXPECT_EQ(f.view.Log.count("ShowEntries"), 1);
}

TEST(CompileFlow, ProgramOffersToBuildAMissingHexFileAndNeedsAPort) {
    if (!CompilerRuns())
        GTEST_SKIP() << "pbpsim is not built";
    struct {
        bool hexExists;
        TMsgResult answer;
        QStringList log;
    } cases[] = {
        {true, TMsgResult::No, {"TakeTypedPort"}},
        {false, TMsgResult::No, {"Ask Unable to find *.hex file..."}},
    };
    int row = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(row++);
        TCompileFixture f;
        const QString src = f.Path("prog.bas");
        WriteAll(src, kGood);
        if (c.hexExists)
            WriteAll(f.Path("prog.hex"), ":00000001FF\n");
        f.Open(src);
        f.view.Answers = {c.answer};
        f.flow.ProgramCommand();
        EXPECT_EQ(f.view.Log, c.log);
        EXPECT_TRUE(f.results.SourceFile.isEmpty());
    }
    // Yes builds it, then the programmer is asked for a port (none usable here).
    TCompileFixture f;
    const QString src = f.Path("prog.bas");
    WriteAll(src, kGood);
    f.Open(src);
    f.view.Answers = {TMsgResult::Yes};
    f.flow.ProgramCommand();
    EXPECT_TRUE(QFileInfo(f.Path("prog.hex")).isFile());
    EXPECT_EQ(f.view.Log.first(), QStringLiteral("Ask Unable to find *.hex file..."));
    EXPECT_EQ(f.view.Log.last(), QStringLiteral("TakeTypedPort"));
}
