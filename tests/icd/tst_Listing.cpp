// The code-address map from ICD-build listings (parsers A, B and C, both
// comment forms and both address forms) and the symbols that come with it,
// against real pbpsim + gpasm listings where the assembler can make them.
#include "IcdTestUtil.h"
#include "cICD.h"

using namespace velmar;

using namespace icdtest;
using namespace quillpad;

namespace {
// Each test gets its own temporary directory, and SetUp makes it the model's base folder before
// the test body runs, so models that MakeModel writes there are the ones Prepare finds; P gives a
// path inside that directory.
struct ListingTest : ::testing::Test {
    QTemporaryDir dir;
    QString P(const QString &n) { return dir.path() + "/" + n; }
    TICD icd;
    void SetUp() override { icd.Model.SetBaseFolder(dir.path()); }

    // Source lines that carry a monitor call in a real build, by listing order.
    QList<int> Lines() {
        // Lines walks every address from 0 to MapSize() - 1 and keeps those that have an entry.
        // The result is in address order, and a source line shows up once for each call placed on
        // it.
        QList<int> out;
        for (int a = 0; a < icd.MapSize(); ++a)
            if (const TICDItem *e = icd.MapEntry(a))
                out << e->line;
        return out;
    }
};

const QByteArray kSample = "X VAR BYTE\n"            // 1
                           "W VAR WORD\n"            // 2
                           "H VAR W.HIGHBYTE\n"      // 3
                           "F VAR BIT\n"             // 4
                           "LED VAR PORTB.0\n"       // 5
                           "A VAR X\n"               // 6
                           "Main:\n"                 // 7
                           "X = X + 1 : W = W + 2\n" // 8
                           "HIGH LED\n"              // 9
                           "IF X < 3 THEN Main\n"    // 10
                           "GOTO Main\n";            // 11
} // namespace

TEST_F(ListingTest, ParserBOnA14BitBuild) {
    MakeModel(dir.path(), "16F628A", ModelSpec{});
    WriteFile(P("prog.bas"), kSample);
    QString messages;
    ASSERT_TRUE(BuildForDebug(dir.path(), P("prog.bas"), "16F628A", &messages))
        << messages.toStdString();
    ASSERT_EQ(icd.Prepare(P("prog.bas"), "16F628A"), 0);
    EXPECT_EQ(Lines(), (QList<int>{8, 8, 9, 10, 11}));
    // Every entry sits one word after the goto of its monitor call: the listing's "label".
    const QStringList lst = QString::fromLatin1(ReadAll(P("prog.lst"))).split('\n');
    // Each listing line with the monitor goto and the " M " marker gives an address: its first
    // field read as hex. The map entry must sit at that address plus one. For example, "0123 2802
    // M goto _VLXMonitor" gives 0x123, so the entry is at 0x124.
    int checked = 0;
    for (qsizetype i = 0; i < lst.size(); ++i)
        if (lst[i].contains("goto    _VLXMonitor") && lst[i].contains(" M ")) {
            const int gotoAddress = lst[i].trimmed().section(' ', 0, 0).toInt(nullptr, 16);
            const TICDItem *e = icd.MapEntry(gotoAddress + 1);
            ASSERT_NE(e, nullptr);
            EXPECT_EQ(e->file, QFileInfo(P("prog.bas")).absoluteFilePath());
            ++checked;
        }
    // Five gotos, which matches the five entries that Lines returned.
    EXPECT_EQ(checked, 5);
    // Variables through the real listing's defines and symbol table.
    const QString sym = QString::fromLatin1(ReadAll(P("prog.sym")));
    // Returns the last field, read as hex, of the first symbol-file line whose first field is the
    // name, or -1 when no line matches.
    auto symbol = [&](const QString &name) {
        for (const QString &l : sym.split('\n'))
            if (l.section(' ', 0, 0) == name)
                return l.section(' ', -1).toInt(nullptr, 16);
        return -1;
    };
    struct Want {
        const char *name;
        int address, bit, type;
    };
    // An address of -2 marks the packed bit variable, whose byte is not known in advance, so only
    // a lower bound of 0x20 is checked. A bit of -1 means the variable is a whole byte or word.
    const Want want[] = {
        {"x", symbol("_X"), -1, gtByte},
        {"w", symbol("_W"), -1, gtWord},
        {"h", symbol("_W") + 1, -1, gtByte}, // HIGHBYTE: the define's "+ 1"
        {"f", -2, 0, gtBit},
        {"led", symbol("PORTB"), 0, gtBit},
        {"a", symbol("_X"), -1, gtByte},
    };
    for (const Want &w : want) {
        const TGPRItem *v = icd.GPR.VariableByName(w.name);
        ASSERT_NE(v, nullptr) << w.name;
        // The -2 marker from the table switches to the lower-bound check.
        if (w.address != -2)
            EXPECT_EQ(v->address, w.address) << w.name;
        else
            EXPECT_GE(v->address, 0x20) << w.name;
        EXPECT_EQ(v->bit, w.bit) << w.name;
        EXPECT_EQ(v->type, w.type) << w.name;
    }
    EXPECT_EQ(icd.Port.Baud(), 9600); // from the monitor's baud table for OSC 4
}

// The spec gives the model a RAM end of 0x5FF and four SFRs at the addresses of the 18F part.
TEST_F(ListingTest, ParserCOnAPic18Build) {
    ModelSpec spec;
    spec.ramEnd = 0x5FF;
    spec.sfrs = {{"PORTB", 0xF81}, {"LATB", 0xF8A}, {"TRISB", 0xF93}, {"FSR0L", 0xFE9}};
    MakeModel(dir.path(), "18F4520", spec);
    WriteFile(P("prog.bas"), kSample);
    QString messages;
    ASSERT_TRUE(BuildForDebug(dir.path(), P("prog.bas"), "18F4520", &messages))
        << messages.toStdString();
    ASSERT_EQ(icd.Prepare(P("prog.bas"), "18F4520"), 0);
    EXPECT_EQ(Lines(), (QList<int>{8, 8, 9, 10, 11}));
    // Entries sit at the byte address of the "M label" lines, unchanged.
    const QStringList lst = QString::fromLatin1(ReadAll(P("prog.lst"))).split('\n');
    int checked = 0;
    for (const QString &l : lst)
        if (l.toLower().contains("m label")) {
            EXPECT_NE(icd.MapEntry(l.trimmed().section(' ', 0, 0).toInt(nullptr, 16)), nullptr)
                << l.toStdString();
            ++checked;
        }
    EXPECT_EQ(checked, 5);
    // For this build the only variable check is that x got a non-negative address.
    EXPECT_GE(icd.GPR.VariableByName("x")->address, 0);
}

// Each case feeds raw listing lines to ParseListing on a fresh TICD. The B and C cases share one
// header and differ only in the device, and the A cases use other headers.
TEST_F(ListingTest, CommentFormsAndAddressForms) {
    // The source file must exist: src is its absolute path, and every expected map entry must
    // carry it.
    WriteFile(P("TEST.BAS"), "X VAR BYTE\n");
    const QString src = QFileInfo(P("TEST.BAS")).absoluteFilePath();
    // An address of -1 means that no map entry is checked for that case, only the returned code.
    struct Case {
        const char *what;
        QStringList lines;
        QString device;
        int code;
        int address, line;
    };
    const QString b1 = "gpasm-1.5.2 listing";
    const Case cases[] = {
        {"B: address + 1",
         {b1, "   00012 ; " + src + " 00012 X = 1", "  DCALL?L _VLXMonitor",
          "0123   2802   M    goto    _VLXMonitor"},
         "16F628A",
         0,
         0x124,
         12},
        {"B: bra form",
         {b1, "; " + src + " 00007 X = 1", "  dcall?l _vlxmonitor",
          "01a0   M   bra     _vlxmonitor"},
         "16F628A",
         0,
         0x1A1,
         7},
        {"B: four digits",
         {b1, "; " + src + " 0012 X = 1", "  DCALL?L _VLXMonitor"},
         "16F628A",
         ICD_ERROR_LINETRUNCATE,
         -1,
         0},
        {"B: six digits",
         {b1, "; " + src + " 000012 X = 1", "  DCALL?L _VLXMonitor"},
         "16F628A",
         ICD_ERROR_LINETRUNCATE,
         -1,
         0},
        {"B: no comment before the call",
         {b1, "  DCALL?L _VLXMonitor"},
         "16F628A",
         ICD_ERROR_PARSE,
         -1,
         0},
        {"B: call without address",
         {b1, "; " + src + " 00012 X", "  DCALL?L _VLXMonitor"},
         "16F628A",
         ICD_ERROR_BUILDREQUIRED,
         -1,
         0},
        {"C: unchanged address",
         {b1, "  00040 ; " + src + " 00003 X = 1", "  00041 DCALL?L _VLXMonitor",
          "  ; not the comment", "0123   M label"},
         "18F4520",
         0,
         0x123,
         3},
        {"C: label without address",
         {b1, "  00040 ; " + src + " 00003 X", "DCALL?L _VLXMonitor", "    M label"},
         "18F4520",
         ICD_ERROR_PARSE,
         -1,
         0},
        {"A: comment form A, address after +",
         {"PICmicro Macro Assembler listing", "; " + src + "*00021*X = 1", "\tDCALL?L\t_VLXMonitor",
          "\tgoto    _VLXMonitor", "x", "y", "  rom+00A0  ; ends-here", "  L-1+00B0 2802"},
         "16F877A",
         0,
         0xB0,
         21},
        {"A: comment form A, bad line",
         {"PM Assembler", "; " + src + "*0021*X = 1", "\tDCALL?L\t_VLXMonitor"},
         "16F877A",
         ICD_ERROR_LINETRUNCATE,
         -1,
         0},
    };
    // A new TICD for every case keeps entries from one case out of the next.
    for (const Case &c : cases) {
        TICD t;
        const int code = t.ParseListing(c.lines, c.device);
        EXPECT_EQ(code, c.code) << c.what;
        if (c.address >= 0) {
            const TICDItem *e = t.MapEntry(c.address);
            ASSERT_NE(e, nullptr) << c.what;
            EXPECT_EQ(e->line, c.line) << c.what;
            EXPECT_EQ(e->file, src) << c.what;
        }
    }
}

// The listing names C:\PROJ\INC.BAS, which does not exist. The entry is expected to carry the
// INC.BAS found in lib instead, one word after the goto at 0x10, that is at 0x11.
TEST_F(ListingTest, FileNamesAreFoundAlongTheSearchPath) {
    WriteFile(P("lib/INC.BAS"), "X VAR BYTE\n");
    // The search path lists directories separated by semicolons: first the test directory, which
    // has no INC.BAS, then lib.
    icd.SearchPath = dir.path() + ";" + P("lib");
    ASSERT_EQ(icd.ParseListing({"gpasm", "; C:\\PROJ\\INC.BAS 00004 X = 1", " dcall?l _vlxmonitor",
                                "0010 goto    _vlxmonitor"},
                               "16F628A"),
              0);
    ASSERT_NE(icd.MapEntry(0x11), nullptr);
    EXPECT_EQ(icd.MapEntry(0x11)->file, QFileInfo(P("lib/INC.BAS")).absoluteFilePath());
}

// The checks run in this order. With no listing the result is ICD_ERROR_BUILDREQUIRED, and also
// with a listing but no symbol file. With both files the result is 0. An unknown device gives
// ICD_ERROR_MODEL_NOMODEL, and an OSC the default model spec does not cover gives
// ICD_ERROR_MODEL_NOOSC.
TEST_F(ListingTest, ConnectNeedsABuild) {
    MakeModel(dir.path(), "16F628A", ModelSpec{});
    WriteFile(P("prog.bas"), "X VAR BYTE\n");
    EXPECT_EQ(icd.Prepare(P("prog.bas"), "16F628A"), ICD_ERROR_BUILDREQUIRED);
    WriteFile(P("prog.lst"), "");
    EXPECT_EQ(icd.Prepare(P("prog.bas"), "16F628A"), ICD_ERROR_BUILDREQUIRED); // no .sym
    WriteFile(P("prog.sym"), "_X 20\n");
    EXPECT_EQ(icd.Prepare(P("prog.bas"), "16F628A"), 0); // an empty listing leaves the map empty
    EXPECT_EQ(icd.MapSize(), 0);
    // No model file for 16F999 was written to the folder.
    EXPECT_EQ(icd.Prepare(P("prog.bas"), "16F999"), ICD_ERROR_MODEL_NOMODEL);
    // A program with an OSC the model cannot serve.
    WriteFile(P("prog.bas"), "DEFINE OSC 12\nX VAR BYTE\n");
    EXPECT_EQ(icd.Prepare(P("prog.bas"), "16F628A"), ICD_ERROR_MODEL_NOOSC);
}

// Symbol values are read as hex, so X sits at 0x120, and W sits at 0x2FF with its second byte at
// 0x300. The expected flags therefore put a bank boundary between W's two bytes.
TEST_F(ListingTest, BankFlagsFollowVariablesAndSFRs) {
    ModelSpec spec;
    spec.ramEnd = 0x3FF;
    spec.sfrs = {{"PORTB", 6}};
    MakeModel(dir.path(), "16F628A", spec);
    WriteFile(P("prog.bas"), "X VAR BYTE\nW VAR WORD\n");
    // An empty listing is enough here, because the bank flags come from the symbol file and the
    // SFRs.
    WriteFile(P("prog.lst"), "");
    WriteFile(P("prog.sym"), "_X 120\n_W 2FF\n");
    ASSERT_EQ(icd.Prepare(P("prog.bas"), "16F628A"), 0);
    // bank 0: PORTB; bank 1: X; bank 2: W (its second byte reaches bank 3); bank 3: W's end.
    const bool vars[] = {false, true, true, true};
    const bool sfrs[] = {true, false, false, false};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(icd.Model.Bank(i)->hasVariables, vars[i]) << i;
        EXPECT_EQ(icd.Model.Bank(i)->hasSFR, sfrs[i]) << i;
    }
}

// Code 99 is not one of the listed results, so it falls back to the generic name.
TEST(ErrorNames, CodesShownByTheSystemErrorDialog) {
    EXPECT_EQ(ICDErrorName(TICDError(165)), "ICD_ERROR_PARSE");
    EXPECT_EQ(ICDErrorName(TICDError(175)), "ICD_ERROR_MODEL_NOCHIPID");
    EXPECT_EQ(ICDErrorName(TICDError(193)), "ICD_ERROR_MODEL_BADMODELID");
    EXPECT_EQ(ICDErrorName(TICDError(99)), "SYSTEM_ERROR");
}

// The numbers are what the user reads in the system-error dialog and what the
// window's signals carry: each result keeps its number, and its name.
TEST(ErrorNames, EveryResultKeepsItsNumber) {
    // ICDCode gives the number the user sees. A SYSTEM_ERROR name means the result has no name of
    // its own; this is true for None (0) and several communication codes.
    const struct {
        TICDError error;
        int code;
        const char *name;
    } cases[] = {
        {TICDError::None, 0, "SYSTEM_ERROR"},
        {TICDError::Address, 15, "SYSTEM_ERROR"},
        {TICDError::Port, 161, "SYSTEM_ERROR"},
        {TICDError::Timeout, 162, "SYSTEM_ERROR"},
        {TICDError::IdMismatch, 163, "SYSTEM_ERROR"},
        {TICDError::Comms, 164, "SYSTEM_ERROR"},
        {TICDError::Parse, 165, "ICD_ERROR_PARSE"},
        {TICDError::BuildRequired, 166, "SYSTEM_ERROR"},
        {TICDError::ParseNoSymTable, 167, "ICD_ERROR_PARSE_NOSYMTABLE"},
        {TICDError::ParseBadSymValue, 168, "ICD_ERROR_PARSE_BADSYMVALUE"},
        {TICDError::LineTruncate, 169, "SYSTEM_ERROR"},
        {TICDError::ModelNoModel, 170, "ICD_ERROR_MODEL_NOMODEL"},
        {TICDError::ModelBadFile, 171, "ICD_ERROR_MODEL_BADFILE"},
        {TICDError::ModelNoMonitor, 172, "ICD_ERROR_MODEL_NOMONITOR"},
        {TICDError::ModelNoOsc, 173, "ICD_ERROR_MODEL_NOOSC"},
        {TICDError::ModelBind, 174, "ICD_ERROR_MODEL_BIND"},
        {TICDError::ModelNoChipId, 175, "ICD_ERROR_MODEL_NOCHIPID"},
        {TICDError::System, 176, "SYSTEM_ERROR"},
        {TICDError::ModelVersion, 192, "SYSTEM_ERROR"},
        {TICDError::ModelBadModelId, 193, "ICD_ERROR_MODEL_BADMODELID"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ICDCode(c.error), c.code) << c.name;
        EXPECT_EQ(ICDErrorName(c.error), c.name) << c.code;
    }
}

// The prefix of head, 22 blanks, "00042 ; " and the folder, is 49 characters long, so 132 - 49
// 'd's bring the line to exactly the wrap width.
TEST(Listing, WrappedLinesAreJoinedAlsoAcrossAPageBreak) {
    // gpasm's form: a line cut at 132 columns goes on after 28 blanks; a new
    // page may begin between the two parts.
    const QString head =
        "                      00042 ; /tmp/a long folder/" + QString(132 - 49, 'd');
    // If the line were shorter than the wrap width, the cases would not test joining.
    ASSERT_EQ(head.size(), 132);
    // The continuation begins with 28 blanks. Joining drops them and appends the rest to head,
    // which gives joined.
    const QString rest = QString(28, ' ') + "eee/prog.bas 00005 Counter = 4661";
    // The lines of a new page's header can sit between the two parts, and joining must skip over
    // them.
    const QStringList pageBreak = {
        "\fgpasm-1.4.0 #1107 (Jan  1 2021) /tmp/a long   12-13-2026  06:05:30        PAGE  2",
        "",
        "",
        "LOC    OBJECT CODE    LINE  SOURCE TEXT",
        "  VALUE",
        ""};
    const QString joined = head + "eee/prog.bas 00005 Counter = 4661";
    struct Case {
        QStringList in;
        QString want; // the line that holds the comment
    };
    // In the third case, the middle line is itself full width and starts with 28 blanks, so it is
    // joined, and rest is joined after it: head + 104 x's + rest without its blanks. In the fourth
    // case, the next line does not start with 28 blanks, so head stays alone.
    const Case cases[] = {
        {{head, rest}, joined},
        {QStringList{head} + pageBreak + QStringList{rest}, joined},
        {{head, QString(132, 'x').replace(0, 28, QString(28, ' ')), rest},
         head + QString(104, 'x') + rest.mid(28)},
        // A line of exactly the width that is not continued stays as it is.
        {{head, "0012   00AE           00051         movwf _Counter+1"}, head},
    };
    for (const Case &c : cases) {
        const QStringList out = JoinWrappedListingLines(c.in);
        // The first output line must hold the whole comment.
        EXPECT_EQ(out.first(), c.want);
        // The continuation must not remain as a line of its own.
        EXPECT_FALSE(out.contains(rest)) << out.join('|').toStdString();
    }
}
