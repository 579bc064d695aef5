/*
 * Tests TSynPicASM, the PIC assembler highlighter. Its keyword list switches between a PIC18 set
 * and a smaller set chosen by processor name, its tokens are checked through Dump, and its hashed
 * keyword lookup ignores case. It can also paint with a TSynPICBasic's attribute objects instead
 * of its own. A round-trip check scans the gputils device headers, a listing that gpasm makes from
 * a test source, and that source itself, and requires the tokens of each line to rejoin into the
 * line.
 */
#include "KernelTestUtil.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
using namespace quillpad;

namespace {

// The constructor starts with the PIC18 list of 60 plus 69 words. movff and bra are keywords only
// there, rlf only in the 16F list, and movwf in both.
TEST(SynPicASM, KeywordListFollowsTheProcessor) {
    TSynPicASM h;
    EXPECT_TRUE(h.IsPic18List()) << "the constructor chooses the PIC18 list";
    EXPECT_EQ(h.KeywordCount(), 60 + 69);
    struct Case {
        const char *processor;
        const char *line;
        const char *tokens;
    };
    const Case cases[] = {
        {"18F4550", "movff a,b", "K(movff)W( )I(a)I(,)I(b)"},
        {"18F4550", "bra loop", "K(bra)W( )I(loop)"},
        {"16F628A", "movff a,b", "I(movff)W( )I(a)I(,)I(b)"},
        {"16F628A", "bra loop", "I(bra)W( )I(loop)"},
        {"16F628A", "MOVWF PORTB", "K(MOVWF)W( )I(PORTB)"},
        {"18F4550", "movwf PORTB", "K(movwf)W( )I(PORTB)"},
        {"16F628A", "rlf x,f", "K(rlf)W( )I(x)I(,)I(f)"},
        {"18F4550", "rlf x,f", "I(rlf)W( )I(x)I(,)I(f)"},
        {"16F877A", "__CONFIG udata_shr", "K(__CONFIG)W( )K(udata_shr)"},
    };
    // One highlighter is reused, so each ChooseKeywordList call must fully replace the previous
    // list.
    for (const Case &c : cases) {
        h.ChooseKeywordList(QString::fromLatin1(c.processor));
        EXPECT_EQ(Dump(h, c.line), c.tokens) << c.processor << ": " << c.line;
    }
    h.ChooseKeywordList(QStringLiteral("16F628A"));
    EXPECT_FALSE(h.IsPic18List());
    // After a 16F name the list holds 60 plus 35 words.
    EXPECT_EQ(h.KeywordCount(), 60 + 35);
}

TEST(SynPicASM, TokensOfSingleLines) {
    // 0x1F splits into N(0) and I(x1F), while trailing-h hex and decimals with a point are
    // numbers. Here '#' and the apostrophe start nothing; only ';' begins a comment. A comma is an
    // identifier token, three quotes in a row form one string, and each of $ % @ [ ] | ~ ! # is a
    // single identifier token.
    const std::pair<const char *, const char *> cases[] = {
        {"0x1F 0FFh 12.5 1Ah", "N(0)I(x1F)W( )N(0FFh)W( )N(12.5)W( )N(1Ah)"},
        {"#define X 1", "I(#)K(define)W( )I(X)W( )N(1)"},
        {"movlw 'A'", "K(movlw)W( )Y(')I(A)Y(')"},
        {"; note", "C(; note)"},
        {"nop ' not a comment", "K(nop)W( )Y(')W( )I(not)W( )I(a)W( )I(comment)"},
        {"label, w", "I(label)I(,)W( )I(w)"},
        {"dt \"ab\" \"open", "K(dt)W( )S(\"ab\")W( )S(\"open)"},
        {"\"\"\"x\"", "S(\"\"\")I(x)S(\")"},
        {"a<=b<>c>=d<e>f", "I(a)Y(<=)I(b)Y(<>)I(c)Y(>=)I(d)Y(<)I(e)Y(>)I(f)"},
        {"{(1+2)*3-4/5^6&7:=.}",
         "Y({)Y(()N(1)Y(+)N(2)Y())Y(*)N(3)Y(-)N(4)Y(/)N(5)Y(^)N(6)Y(&)N(7)Y(:)Y(=)Y(.)Y(})"},
        {"$ % @ [ ] | ~ ! #",
         "I($)W( )I(%)W( )I(@)W( )I([)W( )I(])W( )I(|)W( )I(~)W( )I(!)W( )I(#)"},
        {"\tfoo_1\x02", "W(\t)I(foo_1)W(\x02)"},
    };
    TSynPicASM h;
    for (auto [line, tokens] : cases)
        EXPECT_EQ(Dump(h, line), tokens) << line;
}

TEST(SynPicASM, HashIsCaseInsensitiveAndShownTextFollowsCase) {
    // The hash is equal for any letter case and stays below 1024 even for a long word.
    EXPECT_EQ(TSynPicASM::KeywordHash("MOVWF"), TSynPicASM::KeywordHash("movwf"));
    EXPECT_LT(TSynPicASM::KeywordHash("a_very_long_identifier_name"), 1024u);
    TSynPicASM h;
    const std::tuple<int, const char *, const char *> cases[] = {
        {3, "movwf portb", "MOVWF portb"},
        {1, "MOVWF PORTB", "Movwf PORTB"},
        {0, "MovWF x", "MovWF x"},
        {2, "MOVWF X", "movwf X"},
    };
    for (auto [kc, line, shown] : cases) {
        h.SetKeywordCase(kc);
        std::string all, tok;
        h.SetLine(line, 0);
        while (!h.GetEol()) {
            h.GetShownToken(tok);
            all += tok;
            h.Next();
        }
        EXPECT_EQ(all, shown);
    }
}

// Own attributes make keywords bold and comments italic. After ShareAttributes the highlighter
// returns the basic highlighter's attribute objects, so later edits to them show through, and a
// comma maps to its identifier attribute. UseOwnAttributes switches back to the own objects.
TEST(SynPicASM, SharesTheBasicAttributes) {
    TSynPICBasic basic;
    TSynPicASM h;
    EXPECT_EQ(h.KeyAttri()->Style, fsBold);
    EXPECT_EQ(h.CommentAttri()->Style, fsItalic);
    h.ShareAttributes(basic);
    basic.KeyAttri()->Foreground = 0x00FF00;
    h.SetLine("nop", 0);
    EXPECT_EQ(h.GetTokenAttribute(), basic.KeyAttri());
    EXPECT_EQ(h.GetTokenAttribute()->Foreground, 0x00FF00u);
    h.SetLine(",", 0);
    EXPECT_EQ(h.GetTokenAttribute(), basic.IdentifierAttri());
    h.UseOwnAttributes();
    h.SetLine("nop", 0);
    EXPECT_NE(h.GetTokenAttribute(), basic.KeyAttri());
    EXPECT_EQ(TSynPicASM::GetLanguageName(), "PIC Assembler");
    EXPECT_TRUE(h.DefaultFilter().isEmpty());
}

// Checks that each line's non-empty tokens rejoin into the line, and returns the number of lines
// read. guard caps the loop at 100000 tokens, so a scanner that never reaches Eol fails instead of
// hanging.
int RoundTripFile(TSynPicASM &h, const QString &path) {
    const auto lines = ReadLines(path);
    int n = 0;
    for (const std::string &l : lines) {
        h.SetLine(l, n);
        std::string joined;
        int guard = 0;
        while (!h.GetEol() && guard++ < 100000) {
            EXPECT_GT(h.GetTokenLen(), 0);
            joined.append(h.GetToken());
            h.Next();
        }
        EXPECT_EQ(joined, l) << path.toStdString() << ":" << n + 1;
        ++n;
    }
    return n;
}

TEST(SynPicASM, RoundTripOverDeviceHeadersAndListings) {
    TSynPicASM h;
    const QDir headers(QStringLiteral("/usr/share/gputils/header"));
    const QStringList incs = headers.entryList({QStringLiteral("*.inc")}, QDir::Files, QDir::Name);
    ASSERT_FALSE(incs.isEmpty()) << "gputils device headers are needed (package gputils)";
    int lines = 0;
    for (const QString &f : incs) {
        // Headers whose names begin with p18 get the PIC18 list; all other headers get the 16F
        // list.
        h.ChooseKeywordList(f.startsWith(QLatin1String("p18")) ? QStringLiteral("18F")
                                                               : QStringLiteral("16F"));
        lines += RoundTripFile(h, headers.filePath(f));
    }
    EXPECT_GT(lines, 10000);

    // A listing made by gpasm from our own source.
    const QString gpasm = QStandardPaths::findExecutable(QStringLiteral("gpasm"));
    ASSERT_FALSE(gpasm.isEmpty()) << "gpasm is needed (package gputils)";
    // The source is copied into a temporary directory and gpasm runs there, so pattern.lst is read
    // back from that same directory.
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString src = tmp.filePath(QStringLiteral("pattern.asm"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(VELMAR_TEST_DATA "/pattern.asm"), src));
    QProcess p;
    p.setWorkingDirectory(tmp.path());
    p.start(gpasm, {QStringLiteral("pattern.asm")});
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardOutput().toStdString();
    h.ChooseKeywordList(QStringLiteral("16F628A"));
    EXPECT_GT(RoundTripFile(h, tmp.filePath(QStringLiteral("pattern.lst"))), 30);
    EXPECT_GT(RoundTripFile(h, src), 20);
}

} // namespace
