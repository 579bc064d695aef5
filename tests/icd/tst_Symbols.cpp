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
    // The name's own define carries the offset: "_D _A + 2" is two bytes past _A.
    EXPECT_EQ(g.AddressThroughAliases("D"), 0x32);
    EXPECT_EQ(g.AddressThroughAliases("FLAG"), 0x26);
    EXPECT_EQ(g.BitThroughAliases("FLAG"), 3);
    EXPECT_EQ(g.BitThroughAliases("B"), -1);
    EXPECT_EQ(g.AddressThroughAliases("NOPE"), -1);
    // A loop of defines ends.
    g.AddDefine("#define _P _Q");
    g.AddDefine("#define _Q _P");
    EXPECT_EQ(g.AddressThroughAliases("P"), -1);
    // An offset on a chain that ends nowhere does not make an address.
    g.AddDefine("#define _LOST _NOWHERE + 1");
    EXPECT_EQ(g.AddressThroughAliases("LOST"), -1);
}

// Every alias form a build's listing writes, down to the byte (and bit) the
// debugger shows and edits. Total is a WORD at $30, Big a LONG at $34, Arr a
// WORD[4] at $40; PB01 ($26) holds the packed bit variables.
TEST_F(GPRTest, EveryAliasFormReachesItsOwnByte) {
    WriteFile(P("prog.bas"), "Total VAR WORD\n"
                             "Big VAR LONG\n"
                             "Arr VAR WORD[4]\n"
                             "Flag VAR BIT\n"
                             "Lo VAR Total.LOWBYTE\n"
                             "Hi VAR Total.HIGHBYTE\n"
                             "B1 VAR Total.BYTE1\n"
                             "B3 VAR Big.BYTE3\n"
                             "Nine VAR Total.9\n"
                             "Nine2 VAR Total.BIT9\n"
                             "HiBit VAR Hi.1\n"
                             "Led VAR PORTB.0\n"
                             "Same VAR Total\n"
                             "Top VAR Hi\n"
                             "TopTop VAR Top\n"
                             "El VAR Arr[2]\n"
                             "Copy VAR Flag\n");
    WriteFile(P("prog.sym"), "_Total 30\n_Big 34\n_Arr 40\nPB01 26\nPORTB 6\n");
    TICDGPR g;
    // As a build writes them: offsets in bytes after "+", bits after ",", and
    // aliases of aliases naming each other.
    for (const char *line :
         {"#define _Flag PB01, 3", "#define _Lo _Total", "#define _Hi _Total + 1",
          "#define _B1 _Total + 1", "#define _B3 _Big + 3", "#define _Nine _Total + 1, 1",
          "#define _Nine2 _Total, 9", "#define _HiBit _Hi, 1", "#define _Led PORTB, 0",
          "#define _Same _Total", "#define _Top _Hi", "#define _TopTop _Top",
          "#define _El _Arr + 4", "#define _Copy _Flag"})
        g.AddDefine(line);
    ASSERT_EQ(g.Load("", P("prog.bas")), 0);
    struct Want {
        const char *name;
        int type, address, bit;
    } const want[] = {
        {"Lo", gtByte, 0x30, -1},  {"Hi", gtByte, 0x31, -1},     {"B1", gtByte, 0x31, -1},
        {"B3", gtByte, 0x37, -1},  {"Nine", gtBit, 0x31, 1},     {"Nine2", gtBit, 0x31, 1},
        {"HiBit", gtBit, 0x31, 1}, {"Led", gtBit, 0x06, 0},      {"Same", gtWord, 0x30, -1},
        {"Top", gtByte, 0x31, -1}, {"TopTop", gtByte, 0x31, -1}, {"El", gtWord, 0x44, -1},
        {"Copy", gtBit, 0x26, 3},
    };
    for (const Want &w : want) {
        const TGPRItem *v = g.VariableByName(QString(w.name).toLower());
        ASSERT_NE(v, nullptr) << w.name;
        EXPECT_EQ(v->type, w.type) << w.name;
        EXPECT_EQ(v->address, w.address) << w.name;
        EXPECT_EQ(v->bit, w.bit) << w.name;
        EXPECT_EQ(v->SizeInBytes(), w.type == gtWord ? 2 : 1) << w.name;
    }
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
