// The symbol pass: the listing's declaration forms the debugger reads, RAM places
// over the banks (worked out by hand from the part's linker script and the
// allocation rule: system block first in bank 0, variables with BANKn, arrays in the
// tightest bank, scalars widest first from bank 0), constants, and the errors.
#include "FrontTestUtil.h"
#include "cRuntime.h"
#include "cSymbols.h"
#include <gtest/gtest.h>

using namespace velc;

namespace {

struct TBuilt {
    bool Ok = false;
    QStringList Decls;
    QStringList Messages; // "line: text"
    std::unique_ptr<TSymbols> Symbols;
    std::unique_ptr<TDiagnostics> Diag;
    test::TParsed Parsed;
    TDevice Device;
};

TBuilt Build(const char *program, const char *device) {
    TBuilt b;
    QString why;
    EXPECT_TRUE(FindDevice(QString::fromLatin1(device), b.Device, why)) << why.toStdString();
    b.Parsed = test::ParseText(QByteArray(program));
    EXPECT_TRUE(b.Parsed.Ok) << b.Parsed.Lines().join('\n').toStdString();
    b.Diag = std::make_unique<TDiagnostics>(&b.Parsed.Program.Files);
    b.Symbols = std::make_unique<TSymbols>(b.Device, *b.Diag);
    b.Ok = b.Symbols->Build(b.Parsed.Program, TRuntime::RegisterBytes() + 2);
    b.Decls = b.Symbols->Declarations();
    for (const TDiagnostic &d : b.Diag->All())
        b.Messages << QStringLiteral("%1: %2").arg(d.Line).arg(d.Text);
    return b;
}

} // namespace

TEST(Symbols, ListingFormsOn16F628A) {
    // 16F628A: bank 0 0x20-0x6F, bank 1 0xA0-0xEF, bank 2 0x120-0x14F, shared
    // 0x70-0x7F. The system block (27 bytes) takes 0x20-0x3A. Big (BANK1) 0xA0-0xC7;
    // Arr: the tightest block with room is bank 1's rest, 0xC8; W 0x3B, X 0x3D,
    // Sys 0x3E, then the bit byte PB01 at 0x3F.
    const TBuilt b = Build("W VAR WORD\n"
                           "X VAR BYTE\n"
                           "F VAR BIT\n"
                           "G VAR BIT\n"
                           "Arr VAR BYTE[4]\n"
                           "H VAR W.HIGHBYTE\n"
                           "B3 VAR W.11\n"
                           "L VAR PORTB.0\n"
                           "H2 VAR H\n"
                           "E5 VAR Arr[3]\n"
                           "Sys VAR BYTE SYSTEM\n"
                           "N CON 10 * 3\n"
                           "M CON N + 2\n"
                           "Big VAR BYTE[40] BANK1\n"
                           "Far VAR Big[12]\n",
                           "16F628A");
    ASSERT_TRUE(b.Ok) << b.Messages.join('\n').toStdString();
    const QStringList expected = {
        "_W EQU 0x3b",        "_X EQU 0x3d",           "PB01 EQU 0x3f",
        "#define _F PB01, 0", "#define _G PB01, 1",    "_Arr EQU 0xc8",
        "#define _H _W + 1",  "#define _B3 _W + 1, 3", "#define _L PORTB, 0",
        "#define _H2 _W + 1", "#define _E5 _Arr + 3",  "Sys EQU 0x3e",
        "_N EQU 0x1e",        "_M EQU 0x20",           "_Big EQU 0xa0",
        "_Far EQU 0xac",
    };
    EXPECT_EQ(b.Decls.join('\n').toStdString(), expected.join('\n').toStdString());
    EXPECT_EQ(b.Symbols->SystemBase(), 0x20);
}

TEST(Symbols, AliasesResolveToTheirPlace) {
    const TBuilt b = Build("W VAR WORD\nHi VAR W.BYTE1\nHi2 VAR Hi\nBitOfHi VAR Hi2.7\n"
                           "Lw VAR L.HIGHWORD\nL VAR LONG\nArr VAR WORD[3]\nA2 VAR Arr[2]\n"
                           "Gie VAR INTCON.7\nSYMBOL S = W\n"
                           "F VAR BIT[20]\nF9 VAR F[9]\nG VAR F\nG17 VAR G[17]\n"
                           "W9 VAR W.0[9]\nW8 VAR W.3[5]\n",
                           "18F452");
    ASSERT_TRUE(b.Ok) << b.Messages.join('\n').toStdString();
    struct Row {
        const char *name;
        int offsetFromBase;
        int bit;
        TVarType type;
        const char *base;
    } rows[] = {
        {"Hi", 1, -1, TVarType::Byte, "_W"},
        {"Hi2", 1, -1, TVarType::Byte, "_W"},
        {"BitOfHi", 1, 7, TVarType::Byte, "_W"},
        {"Lw", 2, -1, TVarType::Word, "_L"},
        {"A2", 4, -1, TVarType::Word, "_Arr"},
        {"Gie", 0, 7, TVarType::Byte, "INTCON"},
        {"S", 0, -1, TVarType::Word, "_W"},
        // bits of a BIT array (eight to a byte), also through an alias of it, and
        // bits counted on from a bit of a variable
        {"F9", 1, 1, TVarType::Byte, "_F"},
        {"G17", 2, 1, TVarType::Byte, "_F"},
        {"W9", 1, 1, TVarType::Byte, "_W"},
        {"W8", 1, 0, TVarType::Byte, "_W"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        TSymbol *s = b.Symbols->Find(QString::fromLatin1(r.name));
        ASSERT_TRUE(s);
        EXPECT_TRUE(s->Ref.Valid);
        EXPECT_EQ(s->Ref.Base, QString::fromLatin1(r.base));
        EXPECT_EQ(s->Ref.Offset, r.offsetFromBase);
        EXPECT_EQ(s->Ref.Bit, r.bit);
        if (r.bit < 0) {
            EXPECT_EQ(s->Ref.Type, r.type);
        }
    }
    // INTCON is the access SFR 0xFF2 on the 18F452.
    EXPECT_EQ(b.Symbols->Find(QStringLiteral("Gie"))->Ref.Address(), 0xFF2);
}

TEST(Symbols, ConstantsFoldIn16Bits) {
    const TBuilt b = Build("A CON B + 1\nB CON 65535\nC CON 7 / 0\nD CON -1\nE CON 2 + 3 * 4\n"
                           "F CON 1234 DIG 2\nG CON 1 << 16\nH CON $F0 &/ $30\n",
                           "16F877A");
    ASSERT_TRUE(b.Ok) << b.Messages.join('\n').toStdString();
    struct Row {
        const char *name;
        long long value;
    } rows[] = {{"A", 0},  {"B", 65535}, {"C", 65535}, {"D", 65535},
                {"E", 14}, {"F", 2},     {"G", 0},     {"H", 0xC0}};
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        const TSymbol *s = b.Symbols->Find(QString::fromLatin1(r.name));
        ASSERT_TRUE(s);
        EXPECT_TRUE(s->Evaluated);
        EXPECT_EQ(s->Value, r.value);
    }
}

// With a LONG variable on PIC18, constants fold as the code computes: signed 32-bit
// values (kept as their 32 bits), / toward zero, // with the dividend's sign, **
// and */ from the signed 64-bit product, DCD n with n & 31.
TEST(Symbols, ConstantsFoldSignedIn32BitsWithLong) {
    const TBuilt b = Build("L VAR LONG\nA CON -100000 / 7\nB CON -100000 // 7\n"
                           "C CON 100000 ** 100000\nD CON 100000 */ 100000\nE CON -1 ** 5\n"
                           "F CON -5 MIN 3\nG CON -5 MAX 4000000000\nH CON DCD 31\nI CON DCD 32\n"
                           "J CON 7 / 0\nK CON 2147483647 + 1\nM CON -2147483648 / -1\n"
                           "N CON -65536 */ 3\nP CON 65535 * 65537\n",
                           "18F452");
    ASSERT_TRUE(b.Ok) << b.Messages.join('\n').toStdString();
    // -14285 = 2^32 - 14285; -5 = 2^32 - 5; 10^10 = 2 * 2^32 + 1410065408 and
    // 10^10 >> 16 = 152587; -1 * 5: high half all ones; -3 * 65536 >> 16 = -3;
    // 65535 * 65537 = 2^32 - 1.
    struct Row {
        const char *name;
        long long value;
    } rows[] = {{"A", 4294953011LL}, {"B", 4294967291LL}, {"C", 2},
                {"D", 152587},       {"E", 4294967295LL}, {"F", 4294967291LL},
                {"G", 4294967291LL}, {"H", 2147483648LL}, {"I", 1},
                {"J", 4294967295LL}, {"K", 2147483648LL}, {"M", 2147483648LL},
                {"N", 4294967293LL}, {"P", 4294967295LL}};
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        const TSymbol *s = b.Symbols->Find(QString::fromLatin1(r.name));
        ASSERT_TRUE(s);
        EXPECT_TRUE(s->Evaluated);
        EXPECT_EQ(s->Value, r.value);
    }
}

TEST(Symbols, ArraysNeverStraddleABank) {
    // 16F877A: bank 0 has 54 bytes left after the system block, banks 1-3 80, 96, 96;
    // 70-byte arrays fit one to a bank, the 40 bytes of D in bank 0; BANK3 is honoured.
    const TBuilt b =
        Build("A VAR BYTE[70]\nB VAR BYTE[70]\nC VAR BYTE[70] BANK3\nD VAR WORD[20]\n", "16F877A");
    ASSERT_TRUE(b.Ok) << b.Messages.join('\n').toStdString();
    for (const char *n : {"A", "B", "C", "D"}) {
        const TSymbol *s = b.Symbols->Find(QString::fromLatin1(n));
        ASSERT_TRUE(s);
        const int bytes = TypeBytes(s->Type) * s->Count;
        EXPECT_EQ(s->Address / 0x80, (s->Address + bytes - 1) / 0x80) << n;
    }
    EXPECT_EQ(b.Symbols->Find(QStringLiteral("C"))->Address / 0x80, 3);
}

TEST(Symbols, Errors) {
    struct Row {
        const char *program;
        const char *device;
        const char *message;
    } rows[] = {
        {"X VAR BYTE\nX VAR WORD\n", "16F628A", "2: X is already defined"},
        {"L VAR LONG\n", "16F877A", "1: LONG variable L needs a PIC18 part"},
        {"A VAR B\nB VAR A\n", "16F628A", "1: Alias A refers to itself"},
        {"Arr VAR BYTE[4]\nE VAR Arr[4]\n", "16F628A", "2: Index out of range for Arr"},
        {"W VAR WORD\nX VAR W.BYTE2\n", "16F628A", "2: Bad modifier .BYTE2"},
        {"W VAR WORD\nX VAR W.8[8]\n", "16F628A", "2: Index out of range for W"},
        {"F VAR BIT[9]\nX VAR F[9]\n", "16F628A", "2: Index out of range for F"},
        {"N CON 0\nArr VAR BYTE[N]\n", "16F628A",
         "2: Array Arr needs a constant size from 1 to 4096"},
        {"A VAR BYTE[70]\nB VAR BYTE[70]\nC VAR BYTE[70]\n", "16F628A", "3: Not enough RAM for C"},
        {"A VAR Nothing\n", "16F628A", "1: Undefined symbol Nothing"},
        {"X VAR BYTE\nN CON X + 1\n", "16F628A", "2: N is not a constant value"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.program);
        const TBuilt b = Build(r.program, r.device);
        EXPECT_FALSE(b.Ok);
        EXPECT_TRUE(b.Messages.contains(QString::fromLatin1(r.message)))
            << b.Messages.join('\n').toStdString();
    }
}
