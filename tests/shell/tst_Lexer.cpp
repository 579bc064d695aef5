// The QScintilla lexer: token kinds per character, the BASIC range state kept
// per line, and keyword case / identifier spellings shown through case styles
// while the document keeps the typed text.
#include "ShellTestUtil.h"
#include "cPicLexer.h"

#include <Qsci/qsciscintilla.h>
#include <gtest/gtest.h>
using namespace quillpad;

namespace {
// Each test gets a fresh editor and lexer over the two syntax objects, and tests change settings
// on those objects before colouring again. Because the syntax objects are declared before the
// editor, they are destroyed after it.
struct LexerFixture : ::testing::Test {
    TSynPICBasic basic;
    TSynPicASM assembler;
    QsciScintilla editor;
    TPicLexer *lexer = nullptr;

    void SetUp() override {
        editor.setUtf8(true);
        lexer = new TPicLexer(basic, assembler, &editor);
        editor.setLexer(lexer);
        lexer->ApplyAttributes();
    }
    void Colour(const QString &text) {
        editor.setText(text);
        Recolour();
    }
    // Restyle is followed by a full SCI_COLOURISE, where an end of -1 runs to the end of the
    // document. This makes styles follow a changed setting such as keyword case or keyword list
    // even when the text is unchanged.
    void Recolour() {
        lexer->Restyle();
        editor.SendScintilla(QsciScintillaBase::SCI_COLOURISE, 0L, -1L);
    }
    int StyleAt(int line, int col) {
        const long pos = editor.positionFromLineIndex(line, col);
        // SCI_GETSTYLEAT returns the style number stored for the character at that document
        // position.
        return int(editor.SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, (unsigned long)pos));
    }
    // Styles of a run of characters on one line.
    std::vector<int> Styles(int line, int col, int n) {
        std::vector<int> v;
        for (int i = 0; i < n; ++i)
            v.push_back(StyleAt(line, col + i));
        return v;
    }
    // The default variant, cvAsTyped, is the kind's plain style; the upper and lower variants are
    // separate styles of the same kind.
    int S(TtkTokenKind k, int variant = TPicLexer::cvAsTyped) {
        return TPicLexer::StyleOf(k, variant);
    }
};
} // namespace

TEST_F(LexerFixture, KeywordCaseIsShownNotTyped) {
    const int U = TPicLexer::cvUpper, L = TPicLexer::cvLower, T = TPicLexer::cvAsTyped;
    const auto K = TtkTokenKind::tkKey;
    // A character takes a variant only where its letter differs from the wanted case. With
    // kcLower, "PaUse" gives P lower, a as typed, U lower, and s and e as typed. kcCapitalise
    // forces the first letter up and the rest down.
    struct {
        int keywordCase;
        const char *text;
        std::vector<int> variants; // per character of the keyword
    } cases[] = {
        {kcUpper, "pause 100", {U, U, U, U, U}},      {kcUpper, "PAUSE 100", {T, T, T, T, T}},
        {kcCapitalise, "pAUSE 100", {U, L, L, L, L}}, {kcLower, "PaUse 100", {L, T, L, T, T}},
        {kcAsTyped, "PaUse 100", {T, T, T, T, T}},
    };
    for (const auto &c : cases) {
        basic.SetKeywordCase(c.keywordCase);
        Colour(QString::fromLatin1(c.text));
        std::vector<int> expected;
        for (int v : c.variants)
            expected.push_back(S(K, v));
        EXPECT_EQ(Styles(0, 0, 5), expected) << c.text << " case " << c.keywordCase;
        EXPECT_EQ(editor.text(), QString::fromLatin1(c.text))
            << "the document keeps the typed text";
        // Column 6 is the first digit of "100", which keeps the number style whatever the keyword
        // case.
        EXPECT_EQ(StyleAt(0, 6), S(TtkTokenKind::tkNumber));
    }
    // The variant styles force the case on screen, with the same colours and fonts.
    EXPECT_EQ(editor.SendScintilla(QsciScintillaBase::SCI_STYLEGETCASE, (unsigned long)S(K, U)),
              long(QsciScintillaBase::SC_CASE_UPPER));
    EXPECT_EQ(editor.SendScintilla(QsciScintillaBase::SCI_STYLEGETCASE, (unsigned long)S(K, L)),
              long(QsciScintillaBase::SC_CASE_LOWER));
    EXPECT_EQ(lexer->color(S(K, U)), lexer->color(S(K)));
    EXPECT_EQ(lexer->font(S(K, U)), lexer->font(S(K)));
}

TEST_F(LexerFixture, IdentifierHookShowsDeclaredSpelling) {
    basic.SetKeywordCase(kcAsTyped);
    // The hook fills in the spelling to show and returns true for a name it knows; here "myvar" is
    // matched in any letter case.
    basic.SetIdentifierHook([](std::string_view t, std::string &shown) {
        if (t.size() == 5 && QByteArray(t.data(), 5).toLower() == "myvar") {
            shown = "MyVar";
            return true;
        }
        return false;
    });
    Colour("myvar = MYVAR + other\n");
    // The as-typed identifier style equals the kind's own number, so the raw kind serves as the
    // expected style.
    const int I = int(TtkTokenKind::tkIdentifier);
    const int U = TPicLexer::StyleOf(TtkTokenKind(I), TPicLexer::cvUpper);
    const int L = TPicLexer::StyleOf(TtkTokenKind(I), TPicLexer::cvLower);
    // Compared with "MyVar", "myvar" has m and v forced upper; "MYVAR" at column 8 has Y, A and R
    // forced lower.
    EXPECT_EQ(Styles(0, 0, 5), (std::vector<int>{U, I, U, I, I}));
    EXPECT_EQ(Styles(0, 8, 5), (std::vector<int>{I, L, I, L, L}));
    EXPECT_EQ(Styles(0, 16, 5), (std::vector<int>(5, I))) << "unknown names stay as typed";
    EXPECT_EQ(editor.text(), QStringLiteral("myvar = MYVAR + other\n"));
}

TEST_F(LexerFixture, BlockStateCarriesAcrossLinesAndFollowsEdits) {
    basic.SetKeywordCase(kcAsTyped);
    Colour("x = 1 ' note\nasm\n  movwf PORTB ; keep\nendasm\ny = 2\nREM\nz = 3\n");
    EXPECT_EQ(StyleAt(0, 0), S(TtkTokenKind::tkIdentifier));
    EXPECT_EQ(StyleAt(0, 6), S(TtkTokenKind::tkComment));
    EXPECT_EQ(StyleAt(1, 0), S(TtkTokenKind::tkKey));
    EXPECT_EQ(StyleAt(2, 2), S(TtkTokenKind::tkAsm)) << "movwf inside the block";
    EXPECT_EQ(StyleAt(2, 14), S(TtkTokenKind::tkComment)) << "; comments keep their colour";
    EXPECT_EQ(StyleAt(3, 0), S(TtkTokenKind::tkKey));
    EXPECT_EQ(StyleAt(4, 0), S(TtkTokenKind::tkIdentifier));
    EXPECT_EQ(StyleAt(6, 0), S(TtkTokenKind::tkIdentifier))
        << "a lone REM does not reach the next line";

    // Breaking the block opener restyles the lines after it.
    editor.setSelection(1, 0, 1, 3);
    editor.replaceSelectedText("asx");
    Recolour();
    EXPECT_EQ(StyleAt(2, 2), S(TtkTokenKind::tkIdentifier));
    // Restoring it brings the block back.
    editor.setSelection(1, 0, 1, 3);
    editor.replaceSelectedText("ASM");
    Recolour();
    EXPECT_EQ(StyleAt(2, 2), S(TtkTokenKind::tkAsm));
}

TEST_F(LexerFixture, AssemblerModeUsesTargetKeywordList) {
    assembler.SetKeywordCase(kcUpper);
    lexer->SetMode(TPicLexer::TMode::Assembler);
    assembler.ChooseKeywordList("16F628A");
    Colour("  movwf x\n  movff a, b\n");
    // Lower-case movwf under kcUpper takes the upper variant of the keyword style.
    EXPECT_EQ(StyleAt(0, 2), S(TtkTokenKind::tkKey, TPicLexer::cvUpper));
    // movff is missing from the first device's list, so it becomes a keyword only after another
    // ChooseKeywordList and a Recolour.
    EXPECT_EQ(StyleAt(1, 2), S(TtkTokenKind::tkIdentifier));
    assembler.ChooseKeywordList("18F4550");
    Recolour();
    EXPECT_EQ(StyleAt(1, 2), S(TtkTokenKind::tkKey, TPicLexer::cvUpper));
}
