/*
 * Tests saving and loading a TSynPICBasic's attribute colours and styles, keyword case and font to
 * the registry key kHighlighterKey through TRegistry. The fixture deletes the key before and after
 * each test, so no test sees values left by another. Saving writes the values in a fixed order and
 * loading reads them back in that order. The first unreadable or missing number ends the load with
 * false, resets the keyword case to lower and the font name to "Courier New", and leaves
 * attributes not yet read as they were.
 */
#include "cHighlighterSettings.h"
#include "cSettings.h"

#include <gtest/gtest.h>

using namespace velmar;
using namespace quillpad;

namespace {

class HighlighterSettings : public ::testing::Test {
protected:
    void SetUp() override { reg.DeleteKey(QString::fromLatin1(kHighlighterKey)); }
    void TearDown() override { reg.DeleteKey(QString::fromLatin1(kHighlighterKey)); }

    // A highlighter whose every attribute differs from the defaults.
    static void Customise(TSynPICBasic &h) {
        // Attribute i gets colour 0x010101*(i+1) and style (i%7)+1, so the first gets 0x010101 and
        // style 1. Styles are never 0, and no two attributes share a colour.
        for (int i = 0; i < h.AttributeCount(); ++i) {
            h.Attribute(i)->Foreground = TColor(0x010101 * (i + 1));
            h.Attribute(i)->Style = std::uint8_t((i % 7) + 1);
        }
        h.SetKeywordCase(kcUpper);
    }
    TRegistry reg;
};

TEST_F(HighlighterSettings, SavedValuesLoadBack) {
    TSynPICBasic saved;
    Customise(saved);
    THighlighterFont font{QStringLiteral("DejaVu Sans Mono"), 13};
    ASSERT_TRUE(SaveHighlighterToRegistry(reg, saved, font));

    ASSERT_TRUE(reg.OpenKey(QString::fromLatin1(kHighlighterKey), false));
    // The order is the font size, then the font name, then a colour and style pair per stored
    // attribute, with the keyword case last. The load reads in this order, which decides how far
    // it gets before a bad value.
    EXPECT_EQ(
        reg.GetValueNames(),
        (QStringList{"BasicSize", "FontName", "BasicCommentColor", "BasicCommentStyle",
                     "BasicKeyColor", "BasicKeyStyle", "PreBasicKeyColor", "PreBasicKeyStyle",
                     "BasicIdentifierColor", "BasicIdentifierStyle", "BasicSymbolColor",
                     "BasicSymbolStyle", "BasicStringColor", "BasicStringStyle", "BasicNumberColor",
                     "BasicNumberStyle", "BasicASMColor", "BasicASMStyle", "BasicKeyFormat"}));
    int colour = 0;
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("BasicKeyColor"), colour), TReadResult::Ok);
    // Colours are stored as integers, styles as the text StyleString gives.
    EXPECT_EQ(TColor(colour), saved.KeyAttri()->Foreground);
    EXPECT_EQ(reg.ReadStringDef(QStringLiteral("BasicCommentStyle"), QString()),
              saved.CommentAttri()->StyleString());
    reg.CloseKey();

    TSynPICBasic loaded;
    THighlighterFont f2;
    ASSERT_TRUE(LoadHighlighterFromRegistry(reg, loaded, f2));
    EXPECT_EQ(f2.Name, "DejaVu Sans Mono");
    EXPECT_EQ(f2.Size, 13);
    EXPECT_EQ(loaded.KeywordCase(), kcUpper);
    for (int i = 0; i < loaded.AttributeCount(); ++i) {
        // The space attribute has no stored values, so after loading it matches a fresh
        // highlighter and not the saved one.
        const bool stored = loaded.Attribute(i) != loaded.SpaceAttri();
        const TSynPICBasic defaults;
        const TSynHighlighterAttributes *expect =
            stored ? saved.Attribute(i) : defaults.Attribute(i);
        EXPECT_EQ(loaded.Attribute(i)->Foreground, expect->Foreground)
            << loaded.Attribute(i)->Name.toStdString();
        EXPECT_EQ(loaded.Attribute(i)->Style, expect->Style)
            << loaded.Attribute(i)->Name.toStdString();
    }
}

TEST_F(HighlighterSettings, MissingKeyKeepsDefaults) {
    TSynPICBasic h;
    THighlighterFont f{QStringLiteral("Mono"), 11};
    // A missing key counts as success and changes nothing: the font stays as passed, the key
    // colour stays 0xFF0000 and the case stays lower.
    EXPECT_TRUE(LoadHighlighterFromRegistry(reg, h, f));
    EXPECT_EQ(f.Name, "Mono");
    EXPECT_EQ(f.Size, 11);
    EXPECT_EQ(h.KeyAttri()->Foreground, 0xFF0000u);
    EXPECT_EQ(h.KeywordCase(), kcLower);
}

TEST_F(HighlighterSettings, ReadingStopsAtABadNumber) {
    struct Case {
        const char *what;
        const char *value;   // value to spoil
        bool remove;         // delete it instead of writing text
        bool stringAttrRead; // the string attribute was read (its stored colour)
        bool asmAttrRead;    // the assembler attribute, stored last, was read
    };
    // Number colours are stored after string colours and before assembler colours. A bad number
    // colour therefore leaves the string colour read and the assembler colour at its default
    // 0x808080. A missing keyword case is last, so every colour is read, while a bad size is
    // first, so none is.
    const Case cases[] = {
        {"unreadable colour", "BasicNumberColor", false, true, false},
        {"missing colour", "BasicNumberColor", true, true, false},
        {"missing key format", "BasicKeyFormat", true, true, true},
        {"unreadable size", "BasicSize", false, false, false},
    };
    for (const Case &c : cases) {
        reg.DeleteKey(QString::fromLatin1(kHighlighterKey));
        TSynPICBasic saved;
        Customise(saved);
        ASSERT_TRUE(SaveHighlighterToRegistry(reg, saved, {QStringLiteral("Mono"), 9}));
        ASSERT_TRUE(reg.OpenKey(QString::fromLatin1(kHighlighterKey), false));
        if (c.remove)
            reg.DeleteValue(QString::fromLatin1(c.value));
        else
            reg.WriteString(QString::fromLatin1(c.value), QStringLiteral("not a number"));
        reg.CloseKey();

        TSynPICBasic h;
        // Set to upper so that the reset to lower on failure can be seen.
        h.SetKeywordCase(kcUpper);
        THighlighterFont f{QStringLiteral("Mono"), 9};
        EXPECT_FALSE(LoadHighlighterFromRegistry(reg, h, f)) << c.what;
        EXPECT_EQ(h.KeywordCase(), kcLower) << c.what;
        EXPECT_EQ(f.Name, "Courier New") << c.what;
        EXPECT_EQ(h.StringAttri()->Foreground == saved.StringAttri()->Foreground, c.stringAttrRead)
            << c.what;
        EXPECT_EQ(h.AsmAttri()->Foreground,
                  c.asmAttrRead ? saved.AsmAttri()->Foreground : 0x808080u)
            << c.what;
    }
}

TEST_F(HighlighterSettings, StyleTextsAndOutOfRangeCase) {
    TSynPICBasic saved;
    ASSERT_TRUE(SaveHighlighterToRegistry(reg, saved, {}));
    ASSERT_TRUE(reg.OpenKey(QString::fromLatin1(kHighlighterKey), false));
    // Style letters combine in any order: "UIB" gives bold, italic and underline. A missing style
    // value reads as empty text and gives no style.
    reg.WriteString(QStringLiteral("BasicKeyStyle"), QStringLiteral("UIB"));
    reg.DeleteValue(QStringLiteral("BasicCommentStyle")); // a missing text reads as empty
    reg.CloseKey();
    TSynPICBasic h;
    THighlighterFont f;
    EXPECT_TRUE(LoadHighlighterFromRegistry(reg, h, f));
    EXPECT_EQ(h.KeyAttri()->Style, fsBold | fsItalic | fsUnderline);
    EXPECT_EQ(h.CommentAttri()->Style, 0);

    ASSERT_TRUE(reg.OpenKey(QString::fromLatin1(kHighlighterKey), false));
    // 7 is outside the keyword case range, so the load fails and the case is reset to lower.
    reg.WriteInteger(QStringLiteral("BasicKeyFormat"), 7);
    reg.CloseKey();
    h.SetKeywordCase(kcUpper);
    EXPECT_FALSE(LoadHighlighterFromRegistry(reg, h, f));
    EXPECT_EQ(h.KeywordCase(), kcLower);
}

} // namespace
