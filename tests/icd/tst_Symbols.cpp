// Debugger symbols: listing defines, the symbol file, addresses and bits
// through aliases, the variable list with includes and type resolution.
#include "IcdTestUtil.h"
#include "cICDGPR.h"

using namespace velmar;

using namespace icdtest;
using namespace quillpad;

TEST(Symbols, ListingDefineLines) {
    struct Case {
        const char *line;
        const char *name, *target;
        int bit, offset;
    };
    const Case cases[] = {
        {"                      00020 #define _F PB01, 3", "_F", "PB01", 3, 0},
        {"#define _H _W1 + 1", "_H", "_W1", -1, 1},
        {"#DEFINE _L PORTB,0", "_L", "PORTB", 0, 0},
        {"#define _B _W + 1, 1", "_B", "_W", 1, 1},
        {"#define _A _X", "_A", "_X", -1, 0},
        {"#define _Q _X + 0x10", "_Q", "_X", -1, 0}, // "0x10" is not decimal: the offset stays 0
    };
    for (const Case &c : cases) {
        TICDGPR g;
        g.AddDefine(c.line);
        const TAliasNode *n = g.Alias(c.name);
        ASSERT_NE(n, nullptr) << c.line;
        EXPECT_EQ(n->target, c.target) << c.line;
        EXPECT_EQ(n->bit, c.bit) << c.line;
        EXPECT_EQ(n->offset, c.offset) << c.line;
    }
    TICDGPR g;
    g.AddDefine("#define   ");
    EXPECT_EQ(g.AliasCount(), 0);
}

namespace {
struct GPRTest : ::testing::Test {
    QTemporaryDir dir;
    QString P(const QString &n) { return dir.path() + "/" + n; }
};
} // namespace

TEST_F(GPRTest, AddressAndBitThroughAliases) {
    WriteFile(P("t.sym"), "_A 30\nPB01 26\n");
    TICDGPR g;
    ASSERT_EQ(g.LoadSymbols(P("t.sym")), 0);
    g.AddDefine("#define _B _C");
    g.AddDefine("#define _C _A + 2");
    g.AddDefine("#define _D _A + 2");
    g.AddDefine("#define _FLAG PB01, 3");
    EXPECT_EQ(g.AddressThroughAliases("B"), 0x32);
    // The offset counted is the one of the node found for the current name.
    EXPECT_EQ(g.AddressThroughAliases("D"), 0x30);
    EXPECT_EQ(g.AddressThroughAliases("FLAG"), 0x26);
    EXPECT_EQ(g.BitThroughAliases("FLAG"), 3);
    EXPECT_EQ(g.BitThroughAliases("B"), -1);
    EXPECT_EQ(g.AddressThroughAliases("NOPE"), -1);
    // A loop of defines ends.
    g.AddDefine("#define _P _Q");
    g.AddDefine("#define _Q _P");
    EXPECT_EQ(g.AddressThroughAliases("P"), -1);
}

TEST_F(GPRTest, LoadBuildsTheVariableList) {
    WriteFile(P("inc/lib.bas"), "LIBV VAR WORD\n");
    WriteFile(P("prog.bas"), "DEFINE OSC 20\n"
                             "X VAR BYTE\n"
                             "Y VAR BYTE\n"
                             "FLAG VAR BIT\n"
                             "ARR VAR WORD[SIZE]\n"
                             "AL VAR ARR\n"
                             "H VAR X.HIGHBYTE\n"
                             "SIZE CON 10\n"
                             "SYMBOL S1 = X\n"
                             "SYMBOL S2 = Y\n"
                             "INCLUDE \"lib.bas\"\n"
                             "INCLUDE \"missing.bas\"\n");
    WriteFile(P("prog.sym"), "_X 20\nY 21\nPB01 26\n_ARR 30\n_SIZE A\n_S1 20\n_LIBV 44\n");
    TICDGPR g;
    g.AddDefine("#define _FLAG PB01, 3");
    g.AddDefine("#define _AL _ARR");
    ASSERT_EQ(g.Load(";" + P("inc"), P("prog.bas")), 0);
    EXPECT_EQ(g.OSC(), 20);
    struct Want {
        const char *name;
        int kind, type, address, bit, count;
    };
    const Want want[] = {
        {"X", gkVariable, gtByte, 0x20, -1, 1},  {"Y", gkVariable, gtByte, 0x21, -1, 1},
        {"FLAG", gkVariable, gtBit, 0x26, 3, 1}, {"ARR", gkArray, gtWord, 0x30, -1, 10},
        {"AL", gkArray, gtWord, 0x30, -1, 10},   {"LIBV", gkVariable, gtWord, 0x44, -1, 1},
    };
    for (const Want &w : want) {
        const TGPRItem *v = g.VariableByName(QString(w.name).toLower());
        ASSERT_NE(v, nullptr) << w.name;
        EXPECT_EQ(v->kind, w.kind) << w.name;
        EXPECT_EQ(v->type, w.type) << w.name;
        EXPECT_EQ(v->address, w.address) << w.name;
        EXPECT_EQ(v->bit, w.bit) << w.name;
        EXPECT_EQ(v->count, w.count) << w.name;
    }
    // A symbol whose "_" name is known is not a variable; one without is.
    EXPECT_EQ(g.VariableByName("s1"), nullptr);
    ASSERT_NE(g.VariableByName("s2"), nullptr);
    EXPECT_EQ(g.VariableByName("s2")->kind, gkSymbol);
    ASSERT_NE(g.ConstantByName("size"), nullptr);
    EXPECT_EQ(g.ConstantByName("size")->value, 10);
    EXPECT_EQ(g.VariableByName("h")->type, gtByte);
    // Symbols and aliases are dropped after loading.
    int32_t v = 0;
    EXPECT_FALSE(g.Symbol("_X", v));
    EXPECT_EQ(g.AliasCount(), 0);
}

TEST_F(GPRTest, LoadFailures) {
    WriteFile(P("p.bas"), "X VAR BYTE\n");
    TICDGPR g;
    EXPECT_EQ(g.Load("", P("p.bas")), ICD_ERROR_PARSE_NOSYMTABLE);
    WriteFile(P("p.sym"), "_X 20\nBROKEN zz\n");
    EXPECT_EQ(g.Load("", P("p.bas")), ICD_ERROR_PARSE_BADSYMVALUE);
    EXPECT_EQ(g.VariableCount(), 0);
    WriteFile(P("q.sym"), "_X 20\n");
    EXPECT_EQ(g.Load("", P("q.bas")), ICD_ERROR_PARSE); // the program itself is missing
    WriteFile(P("p.sym"), "_X 20\n");
    EXPECT_EQ(g.Load("", P("p.bas")), 0);
    EXPECT_EQ(g.OSC(), 4);
    EXPECT_EQ(g.VariableByName("x")->address, 0x20);
}
