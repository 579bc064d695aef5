// The file stack: INCLUDE search (folders, letter case, backslashes), files as
// users write them (CRLF, Latin-1, NUL bytes), continuation lines, comments and
// conditional compilation.
#include "FrontTestUtil.h"
#include <gtest/gtest.h>

using namespace velc;
using namespace velc::test;

namespace {

// A folder of files for one test: main file and includes.
struct TTree {
    // QTemporaryDir deletes the folder and everything Add wrote into it when the TTree goes out of
    // scope, so each test works in its own fresh tree.
    QTemporaryDir Dir;
    // Joins with a forward slash even on Windows, so rel names like "prog/lib/inner.bas" build
    // nested paths; Qt accepts '/' on every platform.
    QString Path(const QString &rel) const { return Dir.path() + QLatin1Char('/') + rel; }
    // Returns void because ASSERT_TRUE can only be used in a function returning void; a failed
    // write is recorded as a fatal failure of the running test.
    void Add(const QString &rel, const QByteArray &bytes) {
        ASSERT_TRUE(WriteBytes(Path(rel), bytes));
    }
};

} // namespace

// The include names below differ from the files on disk in letter case and use a backslash, so the
// search must match names case-insensitively and treat '\' as a folder separator.
TEST(Source, IncludeSearchOrderAndCase) {
    TTree t;
    // The include beside the including file wins over the main file's folder, which
    // wins over the compiler's folders.
    t.Add("prog/main.bas", "INCLUDE \"lib\\Inner.BAS\"\nINCLUDE \"common.bas\"\nEND\n");
    // Stored in lower case although main.bas asks for "lib\Inner.BAS".
    t.Add("prog/lib/inner.bas", "INCLUDE \"helper.bas\"\n");
    // Both prog/lib/HELPER.bas and prog/helper.bas match "helper.bas"; the expected dump shows
    // "beside", so the folder of inner.bas is searched before the main file's folder.
    t.Add("prog/lib/HELPER.bas", "beside VAR BYTE\n");
    t.Add("prog/helper.bas", "mainfolder VAR BYTE\n");
    t.Add("compiler/common.bas", "fromcompiler VAR BYTE\n");
    t.Add("compiler/INC/common.bas", "frominc VAR BYTE\n");
    TFrontEndOptions o;
    o.IncludeFolders << t.Path("compiler") << t.Path("compiler/INC");
    const TParsed p = ParseFile(t.Path("prog/main.bas"), o);
    ASSERT_TRUE(p.Ok) << p.Lines().join('\n').toStdString();
    EXPECT_EQ(p.Dump().toStdString(), std::string("Var beside BYTE\nVar fromcompiler BYTE\nEnd"));
    // Files lists each opened file in order of opening: main, inner, HELPER, then the compiler's
    // common.bas at index 3, which is not checked here.
    ASSERT_EQ(p.Program.Files.size(), 4);
    EXPECT_EQ(p.Program.Files[0], QFileInfo(t.Path("prog/main.bas")).absoluteFilePath());
    EXPECT_EQ(p.Program.Files[1], QFileInfo(t.Path("prog/lib/inner.bas")).absoluteFilePath());
    EXPECT_EQ(p.Program.Files[2], QFileInfo(t.Path("prog/lib/HELPER.bas")).absoluteFilePath());
    const TStmt &beside = *p.Program.Statements[0];
    // Pos.File is an index into Program.Files, so 2 points at prog/lib/HELPER.bas.
    EXPECT_EQ(beside.Pos.File, 2);
    EXPECT_FALSE(beside.InMainFile);
    // Statements are [Var beside, Var fromcompiler, End]; only End comes from main.bas.
    EXPECT_TRUE(p.Program.Statements[2]->InMainFile);

    // Only the INC folder has it: found there.
    TTree t2;
    // Lower-case keyword and upper-case file name: "c" has no modedefs.bas, so the search goes on
    // to "c/INC" and matches there despite the case difference.
    t2.Add("p/main.bas", "include \"MODEDEFS.bas\"\n");
    t2.Add("c/INC/modedefs.bas", "T2400 CON 0\n");
    TFrontEndOptions o2;
    o2.IncludeFolders << t2.Path("c") << t2.Path("c/INC");
    const TParsed p2 = ParseFile(t2.Path("p/main.bas"), o2);
    EXPECT_TRUE(p2.Ok) << p2.Lines().join('\n').toStdString();
    EXPECT_EQ(p2.Dump().toStdString(), std::string("Con T2400 0"));
}

// The debugger's build puts the monitor's INCLUDE in front of the user's first line:
// the included code comes first, then the rest of that line.
TEST(Source, IncludeThenTheRestOfItsLine) {
    TTree t;
    // The folder names hold a space and non-ASCII letters, and the INCLUDE is followed by ':' and
    // more statements on the same CRLF line.
    t.Add("a b/ünï/main.bas", "include \"VLXMonitor.bas\":HIGH PORTB.0 : x = 1\r\nLOW PORTB.0\r\n");
    t.Add("a b/ünï/VLXMonitor.bas", "GOTO over\r\nVLXMonitor:\r\nover:\r\n");
    const TParsed p = ParseFile(t.Path("a b/ünï/main.bas"));
    ASSERT_TRUE(p.Ok) << p.Lines().join('\n').toStdString();
    EXPECT_EQ(p.Dump().toStdString(),
              std::string("Goto over\nLabel VLXMonitor\nLabel over\nHigh (. PORTB 0)\n"
                          "Assign x 1\nLow (. PORTB 0)"));
    const TBody &b = p.Program.Statements;
    EXPECT_FALSE(b[0]->InMainFile);
    EXPECT_TRUE(b[3]->InMainFile);
    EXPECT_EQ(b[3]->Pos.Line, 1);
    EXPECT_EQ(b[5]->Pos.Line, 2);
}

TEST(Source, IncludeErrors) {
    {
        const TParsed p = ParseText("x VAR BYTE\nINCLUDE \"missing.bas\"\nx = 1 +\n");
        EXPECT_FALSE(p.Ok);
        EXPECT_EQ(p.Lines().join(QLatin1Char(10)).toStdString(),
                  QStringList({QStringLiteral("2: INCLUDE file missing.bas not found"),
                               QStringLiteral("3: Syntax error: a value expected, found the end "
                                              "of the line")})
                      .join(QLatin1Char(10))
                      .toStdString());
    }
    {
        TTree t;
        t.Add("main.bas", "INCLUDE \"a.bas\"\nINCLUDE \"a.bas\"\n");
        t.Add("a.bas", "a VAR BYTE\n");
        const TParsed p = ParseFile(t.Path("main.bas"));
        EXPECT_FALSE(p.Ok);
        ASSERT_EQ(p.Messages.size(), 1u);
        EXPECT_EQ(p.Messages[0].Line, 2);
        // Only the start and end of the text are pinned, so the path printed between "File " and
        // "a.bas" may take any form.
        EXPECT_TRUE(p.Messages[0].Text.startsWith(QStringLiteral("File ")));
        EXPECT_TRUE(p.Messages[0].Text.endsWith(QStringLiteral("a.bas is included twice")));
    }
    {
        // A file that includes itself ends in an error, not in endless recursion.
        TTree t;
        t.Add("main.bas", "INCLUDE \"self.bas\"\n");
        t.Add("self.bas", "s VAR BYTE\nINCLUDE \"self.bas\"\n");
        const TParsed p = ParseFile(t.Path("main.bas"));
        EXPECT_FALSE(p.Ok);
        ASSERT_EQ(p.Messages.size(), 1u);
        EXPECT_EQ(p.Messages[0].File, QFileInfo(t.Path("self.bas")).absoluteFilePath());
        EXPECT_EQ(p.Messages[0].Line, 2);
    }
    {
        const TParsed p = ParseText("INCLUDE modedefs.bas\n");
        EXPECT_EQ(p.Lines().join(QLatin1Char(10)).toStdString(),
                  QStringList({QStringLiteral("1: Syntax error: INCLUDE needs a file "
                                              "name in double quotes")})
                      .join(QLatin1Char(10))
                      .toStdString());
    }
    {
        // A main file that cannot be opened yields exactly one message, with code 100.
        const TParsed p = ParseFile(QStringLiteral("/nonexistent/folder/prog.bas"));
        EXPECT_FALSE(p.Ok);
        ASSERT_EQ(p.Messages.size(), 1u);
        EXPECT_EQ(p.Messages[0].Code, 100);
    }
}

TEST(Source, WindowsFilesLatin1AndNul) {
    // CRLF, a Latin-1 text in a string and in a comment.
    const TParsed p = ParseText("' Gr\xFC\xDF"
                                "e\r\nHSEROUT [\"Gr\xFC\xDF"
                                "e\", 13]\r\n\r\nEND\r\n");
    ASSERT_TRUE(p.Ok) << p.Lines().join('\n').toStdString();
    ASSERT_EQ(p.Program.Statements.size(), 2u);
    const TStmt &out = *p.Program.Statements[0];
    ASSERT_EQ(out.Items.size(), 2u);
    // The bytes FC and DF are read as Latin-1 and decoded to ü and ß.
    EXPECT_EQ(out.Items[0].Text, QString::fromUtf8("Grüße"));
    EXPECT_EQ(out.Pos.Line, 2);
    EXPECT_EQ(p.Program.Statements[1]->Pos.Line, 4);
    // Source holds the line's text without its CR.
    EXPECT_EQ(p.Program.Statements[1]->Source, QStringLiteral("END"));

    // A NUL byte is an error of its line; the lines around it are still read.
    static const char raw[] = "x VAR BYTE\r\nx = 1\0\r\nx = 2 +\r\nEND";
    // sizeof(raw) - 1 drops only the terminating NUL; the byte-count constructor keeps the
    // embedded one, which QByteArray(const char *) would stop at.
    const QByteArray withNul(raw, sizeof(raw) - 1);
    const TParsed n = ParseText(withNul);
    EXPECT_FALSE(n.Ok);
    EXPECT_EQ(n.Lines().join(QLatin1Char(10)).toStdString(),
              QStringList({QStringLiteral("2: NUL character in the line (column 6)"),
                           QStringLiteral("3: Syntax error: a value expected, found "
                                          "the end of the line")})
                  .join(QLatin1Char(10))
                  .toStdString());
    // The line holding the NUL produces no statement: only the Var and End lines survive.
    EXPECT_EQ(n.Dump().toStdString(), std::string("Var x BYTE\nEnd"));

    // Lone CRs, a last line without its line end, and a file of NULs only.
    const TParsed cr = ParseText("x = 1\r\r\ny = 2");
    EXPECT_TRUE(cr.Ok) << cr.Lines().join('\n').toStdString();
    EXPECT_EQ(cr.Dump().toStdString(), std::string("Assign x 1\nAssign y 2"));
    const TParsed nuls = ParseText(QByteArray(64, '\0'));
    EXPECT_FALSE(nuls.Ok);
    // A file of 64 NULs forms one line and gets one message, for the first NUL only.
    EXPECT_EQ(nuls.Lines().join(QLatin1Char(10)).toStdString(),
              QStringList({QStringLiteral("1: NUL character in the line (column 1)")})
                  .join(QLatin1Char(10))
                  .toStdString());
}

TEST(Source, CommentsAndContinuationLines) {
    // Inside strings ';' and ''' are text; a lone '_' joins the next line while the '_' ending
    // "my_" belongs to the name; a comment may follow the '_'.
    const TParsed p = ParseText("HSEROUT [\"a;b'c\", _ ' the first part\r\n"
                                "         \"de\"]   ; done\r\n"
                                "x = my_ + _\n"
                                "  1\n"
                                "y = my_\n"
                                "REM a remark\n"
                                "z = 1 REM and another\n");
    ASSERT_TRUE(p.Ok) << p.Lines().join('\n').toStdString();
    EXPECT_EQ(p.Dump().toStdString(),
              std::string("HserOut [\"a;b'c\", \"de\"]\nAssign x (+ my_ 1)\n"
                          "Assign y my_\nAssign z 1"));
    const TBody &b = p.Program.Statements;
    // Source joins the continued lines without the comment and the next line's leading spaces.
    EXPECT_EQ(b[0]->Source, QStringLiteral("HSEROUT [\"a;b'c\", \"de\"]"));
    EXPECT_EQ(b[1]->Pos.Line, 3);
    EXPECT_EQ(b[2]->Pos.Line, 5);
    EXPECT_EQ(b[3]->Pos.Line, 7);
    // an error in a continued line names the line of the bad token
    const TParsed e = ParseText("x = 1 + _\n  2 +\n");
    EXPECT_EQ(e.Lines().join(QLatin1Char(10)).toStdString(),
              QStringList({QStringLiteral("2: Syntax error: a value expected, found "
                                          "the end of the line")})
                  .join(QLatin1Char(10))
                  .toStdString());
}

TEST(Source, ConditionalCompilation) {
    // An empty Dump means nothing is emitted; rows 2 and 4 show that defined names match
    // regardless of letter case.
    struct Row {
        const char *Source;
        const char *Dump;
    } rows[] = {
        {"#DEFINE FAST\n#IFDEF FAST\na = 1\n#ELSE\na = 2\n#ENDIF", "Assign a 1"},
        {"#ifdef fast\na = 1\n#else\na = 2\n#endif", "Assign a 2"},
        {"#IFNDEF X\na = 1\n#ENDIF", "Assign a 1"},
        {"#DEFINE X\n#UNDEFINE x\n#IFDEF X\na = 1\n#ENDIF", ""},
        // nested: an inner part of an inactive part stays off through its #ELSE
        {"#IFDEF NO\n#IFDEF NO2\na = 1\n#ELSE\na = 2\n#ENDIF\n#ELSE\na = 3\n#ENDIF", "Assign a 3"},
        // a commented directive is a comment
        {"'#IFDEF NO\na = 1\n'#ENDIF", "Assign a 1"},
        // lines of an ASM block are no directives; an inactive ASM block is skipped whole
        {"ASM\n#ENDIF\nENDASM", "Asm [\"#ENDIF\"]"},
        {"#IFDEF NO\nASM\n#ENDIF\nENDASM\n#ENDIF\na = 1", "Assign a 1"},
        {"#IFDEF NO\n@ nop\nbogus line here\n#CONFIG\n__config 0\n#ENDCONFIG\n#ENDIF", ""},
        {"#IFDEF __16F628A\na = 1\n#ENDIF", "Assign a 1"},
        {"#DEFINE ONE\n#IFDEF ONE ' with a comment\na = 1\n#ENDIF", "Assign a 1"},
        // #IF with comparisons of #DEFINEd values, DEFINED, NOT, AND, OR
        {"#IF __PROCESSOR__ = \"16f628a\"\na = 1\n#ELSE\na = 2\n#ENDIF", "Assign a 1"},
        {"#IF __PROCESSOR__ = \"18F4550\"\n#ERROR \"no\"\n#ELSE\na = 2\n#ENDIF", "Assign a 2"},
        {"#DEFINE LEVEL 3\n#IF LEVEL >= 2 AND NOT DEFINED(NOPE)\na = 1\n#ENDIF", "Assign a 1"},
        {"#DEFINE LEVEL $10\n#IF LEVEL < 16 OR (DEFINED __16F628A AND 0)\na = 1\n#ENDIF", ""},
        {"#IF NOT DEFINED(X)\n#IF 1\na = 1\n#ELSE\na = 2\n#ENDIF\n#ENDIF", "Assign a 1"},
        {"#HEADER\n  errorlevel -230\n#ENDHEADER", "Unsupported #HEADER"},
    };
    // Worked row: LEVEL $10 is 16, so 16 < 16 is false and (DEFINED __16F628A AND 0) is false,
    // leaving the block inactive.
    TFrontEndOptions o;
    // Rows that test __16F628A depend on this predefined name.
    o.Predefined << QStringLiteral("__16F628A");
    for (const Row &r : rows) {
        const TParsed p = ParseText(QByteArray(r.Source), o);
        // Ok must hold for every row, including #HEADER, which appears in the dump as "Unsupported
        // #HEADER" rather than as an error.
        EXPECT_TRUE(p.Ok) << r.Source << "\n" << p.Lines().join('\n').toStdString();
        EXPECT_EQ(p.Dump().toStdString(), std::string(r.Dump)) << r.Source;
    }
}

TEST(Source, ConditionalCompilationErrors) {
    // Messages holds the expected diagnostics, each prefixed by its line and joined by '\n'.
    struct Row {
        const char *Source;
        const char *Messages;
    } rows[] = {
        {"a = 1\n#ELSE", "2: #ELSE without #IFDEF or #IFNDEF"},
        {"#ENDIF", "1: #ENDIF without #IFDEF or #IFNDEF"},
        {"x = 1\n#IFDEF A\nx = 2\n", "2: #IFDEF without #ENDIF"},
        {"#IFDEF\n#ENDIF", "1: #IFDEF needs a name"},
        {"#IF FOO = 1\na = 1\n#ELSE\na = 2\n#ENDIF",
         "1: #IF condition not understood: FOO is not #DEFINEd"},
        {"#DEFINE P \"x\"\n#IF P = 16\n#ENDIF",
         "2: #IF condition not understood: a number compared with a string"},
        {"#IF (1 = 1\n#ENDIF", "1: #IF condition not understood: ')' expected"},
        {"#HEADER\nerrorlevel 1\n", "1: #HEADER without #ENDHEADER"},
        {"#PRAGMA x", "1: Unknown directive #PRAGMA"},
        {"#ERROR \"Wrong part\"", "1: Wrong part"},
        {"ASM\nmovlw 1\n", "1: ASM without ENDASM"},
        {"#CONFIG\n__config 1\n", "1: #CONFIG without #ENDCONFIG"},
        {"x: ASM", "1: Syntax error: ASM must stand alone on its line"},
    };
    for (const Row &r : rows) {
        const TParsed p = ParseText(QByteArray(r.Source));
        EXPECT_FALSE(p.Ok) << r.Source;
        EXPECT_EQ(p.Lines().join('\n').toStdString(), std::string(r.Messages)) << r.Source;
    }
    // #WARNING is reported and the program still parses
    const TParsed w = ParseText("#WARNING \"check the fuses\"\na = 1\n");
    EXPECT_TRUE(w.Ok);
    ASSERT_EQ(w.Messages.size(), 1u);
    EXPECT_EQ(w.Messages[0].Severity, TSeverity::Warning);
    EXPECT_EQ(w.Messages[0].Text, QStringLiteral("check the fuses"));
}

// The suite's own BASIC files (the debugger's monitors, the samples, the explorer's
// test programs) are read without a message.
TEST(Source, TheSuitesOwnProgramsParse) {
    // VELMAR_SOURCE_DIR is a string macro the build must define; the test reads files from the
    // source tree.
    const QString root = QStringLiteral(VELMAR_SOURCE_DIR);
    const QStringList files = {
        QStringLiteral("data/Bin/ICD/Monitor/16_ICD_PBPX.bas"),
        QStringLiteral("data/Bin/ICD/Monitor/18_ICD_PBPX.bas"),
        QStringLiteral("data/root/samples/blink.bas"),
        QStringLiteral("data/root/samples/serial.bas"),
        QStringLiteral("data/velc/modedefs.bas"),
        QStringLiteral("tests/kernels/data/blink_serial.bas"),
        QStringLiteral("tests/kernels/data/declarations.bas"),
        QStringLiteral("tests/kernels/data/lcd_clock.bas"),
    };
    TFrontEndOptions o;
    // Lets INCLUDEs such as modedefs.bas resolve from data/velc.
    o.IncludeFolders << root + QStringLiteral("/data/velc");
    o.Processor = QStringLiteral("18F4550");
    for (const QString &f : files) {
        const TParsed p = ParseFile(root + QLatin1Char('/') + f, o);
        EXPECT_TRUE(p.Ok) << f.toStdString() << "\n" << p.Lines().join('\n').toStdString();
        for (const TDiagnostic &d : p.Messages) // #MSG lines
            EXPECT_EQ(d.Severity, TSeverity::Warning) << f.toStdString();
        // A file that parses into no statements fails too.
        EXPECT_FALSE(p.Program.Statements.empty()) << f.toStdString();
    }
}
