// Editor options: the group rules of the settings, the file header, and the
// dialog's OK/Cancel behaviour.
#include "DialogsTestUtil.h"
#include "UnitEditorOptions.h"
#include "cDialogs.h"
#include "cHelp.h"
#include "cSettings.h"
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QVariant>
#include <gtest/gtest.h>

using namespace velmar;

using namespace dlgtest;
using namespace quillpad;

namespace {

// Each test gets its own temporary documents and user-data folders. The stored options key is
// deleted before and after every test, because the store outlives the process and a value left by
// one test would change what the next one loads.
struct EditorOptionsTest : ::testing::Test {
    QTemporaryDir docs, data;
    void SetUp() override { Clear(); }
    void TearDown() override { Clear(); }
    // Also called between the table cases, so every case loads only what it wrote itself. Sync
    // pushes the deletion through before the next Load reads the store.
    static void Clear() {
        TRegistry reg;
        reg.DeleteKey(TEditorSettings::OptionsKey);
        reg.Sync();
    }
    // Writes values of "\Options": bool, int or string by the variant's type.
    static void Write(const QList<QPair<QString, QVariant>> &values) {
        TRegistry reg;
        // Passing true creates the key when it is missing. An ASSERT in a void helper returns only
        // from this helper, so on failure the calling test goes on and fails at its own checks.
        ASSERT_TRUE(reg.OpenKey(TEditorSettings::OptionsKey, true));
        for (const auto &v : values) {
            // A QVariant built from a bool or int literal keeps that type, so it is written as a
            // boolean or an integer. Text such as "maybe" falls through to WriteString, which is
            // how the cases put an unreadable value under a boolean or number name.
            if (v.second.typeId() == QMetaType::Bool)
                reg.WriteBool(v.first, v.second.toBool());
            else if (v.second.typeId() == QMetaType::Int)
                reg.WriteInteger(v.first, v.second.toInt());
            else
                reg.WriteString(v.first, v.second.toString());
        }
        // Flushes the writes before a fresh settings object loads them.
        reg.Sync();
    }
    // The folders are set before SetDefaults, so defaults taken from them use the temporary paths.
    // FirstRunGivesTheDefaults expects the default source folder to equal the documents folder.
    void Prepare(TEditorSettings &s) {
        s.DocumentsFolder = docs.path();
        s.UserDataFolder = data.path();
        s.SetDefaults();
    }
};

// A full group as a current installation writes it, values away from the defaults.
QList<QPair<QString, QVariant>> FullGroup() {
    // Each value is chosen so a check can tell a stored value from a fallback, e.g. TabWidth 8
    // against the default 4 and RightGutterWidth 200 against 80.
    return {{"AutoError", false},
            {"OpenLastFile", false},
            {"ClearUndo", false},
            {"MultilineTab", false},
            {"HeaderAuto", false},
            {"Author", "Ann Author"},
            {"Copyright", "Acme Ltd"},
            {"ShowLineNumbers", true},
            {"ShowRightGutter", false},
            {"RightGutterWidth", 200},
            {"SmartTab", true},
            {"SpaceToTab", false},
            {"TabWidth", 8},
            {"AutoIndent", false},
            {"FullTitleFilename", true},
            {"FileChangePrompt", true},
            {"AutoCorrect", false},
            {"PBPDefaultExt", false},
            {"DefaultSourceEnabled", false}};
}

// Takes the list by value and returns a copy with every entry of a listed name removed, using
// erase-remove. Names that are not in the list are ignored.
QList<QPair<QString, QVariant>> Without(QList<QPair<QString, QVariant>> list,
                                        const QStringList &names) {
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const auto &p) { return names.contains(p.first); }),
               list.end());
    return list;
}

// Replaces the value of every entry with that name, possibly with a different type (a string for a
// boolean). A name that is not present leaves the list unchanged; nothing is appended.
QList<QPair<QString, QVariant>> With(QList<QPair<QString, QVariant>> list, const QString &name,
                                     const QVariant &v) {
    for (auto &p : list)
        if (p.first == name)
            p.second = v;
    return list;
}

} // namespace

// No key exists, so Load must leave every value SetDefaults set.
TEST_F(EditorOptionsTest, FirstRunGivesTheDefaults) {
    TEditorSettings s;
    Prepare(s);
    s.Load();
    EXPECT_TRUE(s.AutoError && s.OpenLastFile && s.ClearUndo && s.MultilineTab && s.HeaderAuto);
    EXPECT_EQ(s.Author, "[select VIEW...EDITOR OPTIONS]");
    EXPECT_EQ(s.Copyright, "[select VIEW...EDITOR OPTIONS]");
    EXPECT_FALSE(s.ShowLineNumbers);
    EXPECT_TRUE(s.ShowRightGutter);
    EXPECT_EQ(s.RightGutterWidth, 80);
    EXPECT_FALSE(s.SmartTab);
    EXPECT_TRUE(s.SpaceToTab);
    EXPECT_EQ(s.TabWidth, 4);
    EXPECT_TRUE(s.AutoIndent && s.AutoCorrect && s.PBPDefaultExt && s.DefaultSourceEnabled);
    EXPECT_FALSE(s.FullTitleFilename || s.FileChangePrompt);
    EXPECT_EQ(s.DefaultSourceFolder, docs.path()); // the first-run default is the documents folder
    EXPECT_EQ(s.Font.Name, "Courier New");
    // The header takes the year from the QDate and the date line from the separate string.
    // header[2] is the author line, padded with blanks to the closing '*'.
    const QStringList header =
        BuildFileHeader("Untitled.bas", s.Author, s.Copyright, QDate(2026, 1, 2), "02/01/2026");
    EXPECT_EQ(header[2], "'*  Author  : [select VIEW...EDITOR OPTIONS]                    *");
}

// Each case gives a stored group, a name that SCOPED_TRACE attaches to any failure, and checks on
// the loaded settings.
TEST_F(EditorOptionsTest, GroupReadingRules) {
    struct Case {
        const char *name;
        QList<QPair<QString, QVariant>> values;
        std::function<void(const TEditorSettings &)> check;
    };
    const std::vector<Case> cases = {
        {"complete group is read as stored", FullGroup(),
         [](const TEditorSettings &s) {
             // With nothing missing or unreadable, every stored value wins over its default,
             // including the AutoCorrect, PBPDefaultExt and DefaultSourceEnabled falses.
             EXPECT_FALSE(s.AutoError || s.OpenLastFile || s.ClearUndo || s.MultilineTab ||
                          s.HeaderAuto);
             EXPECT_EQ(s.Author, "Ann Author");
             EXPECT_EQ(s.Copyright, "Acme Ltd");
             EXPECT_EQ(s.RightGutterWidth, 200); // applied as stored
             EXPECT_EQ(s.TabWidth, 8);
             EXPECT_TRUE(s.SmartTab && s.FullTitleFilename && s.FileChangePrompt &&
                         s.ShowLineNumbers);
             EXPECT_FALSE(s.AutoCorrect || s.PBPDefaultExt || s.DefaultSourceEnabled);
         }},
        {"older layout without PBPDefaultExt",
         Without(FullGroup(), {"PBPDefaultExt", "DefaultSourceEnabled"}),
         [](const TEditorSettings &s) {
             // When PBPDefaultExt is absent, the values before it still load, but AutoCorrect,
             // PBPDefaultExt and DefaultSourceEnabled all come out true, whatever was stored.
             EXPECT_EQ(s.TabWidth, 8); // read normally up to AutoCorrect
             EXPECT_TRUE(s.FileChangePrompt);
             EXPECT_TRUE(s.AutoCorrect); // a stored False is overridden
             EXPECT_TRUE(s.PBPDefaultExt);
             EXPECT_TRUE(s.DefaultSourceEnabled);
         }},
        {"unreadable boolean ends the group", With(FullGroup(), "ShowRightGutter", "maybe"),
         [](const TEditorSettings &s) {
             // "maybe" under ShowRightGutter stops the reading there. ShowLineNumbers and Author
             // keep their stored values, while RightGutterWidth falls back to 80 (not 200) and
             // TabWidth to 4 (not 8).
             EXPECT_TRUE(s.ShowLineNumbers); // read before the stop
             EXPECT_EQ(s.Author, "Ann Author");
             EXPECT_TRUE(s.ShowRightGutter); // defaults from here on
             EXPECT_EQ(s.RightGutterWidth, 80);
             EXPECT_FALSE(s.SmartTab);
             EXPECT_EQ(s.TabWidth, 4);
             EXPECT_FALSE(s.FullTitleFilename);
             EXPECT_TRUE(s.AutoCorrect && s.PBPDefaultExt && s.DefaultSourceEnabled);
         }},
        {"unreadable number ends the group", With(FullGroup(), "TabWidth", "wide"),
         [](const TEditorSettings &s) {
             // "wide" under TabWidth stops the reading there. RightGutterWidth 200 and SpaceToTab
             // false, read before it, survive. TabWidth and AutoIndent (stored false) return to 4
             // and true.
             EXPECT_EQ(s.RightGutterWidth, 200);
             EXPECT_FALSE(s.SpaceToTab);
             EXPECT_EQ(s.TabWidth, 4);
             EXPECT_TRUE(s.AutoIndent);
             EXPECT_TRUE(s.AutoCorrect && s.PBPDefaultExt);
         }},
        {"missing and blank strings do not end the group",
         With(Without(FullGroup(), {"Author"}), "Copyright", "   "),
         [](const TEditorSettings &s) {
             EXPECT_EQ(s.Author, "[select VIEW...EDITOR OPTIONS]");
             EXPECT_EQ(s.Copyright, "[select VIEW...EDITOR OPTIONS]");
             EXPECT_EQ(s.TabWidth, 8);
             EXPECT_FALSE(s.PBPDefaultExt);
         }},
        {"the first two values are guarded on their own",
         With(Without(FullGroup(), {"AutoError"}), "ClearUndo", "x"),
         [](const TEditorSettings &s) {
             // The absent AutoError gets its default while OpenLastFile is still read as false.
             // The unreadable ClearUndo brings back defaults for itself, HeaderAuto and Author, so
             // the reading stops there.
             EXPECT_TRUE(s.AutoError);
             EXPECT_FALSE(s.OpenLastFile);
             EXPECT_TRUE(s.ClearUndo);
             EXPECT_TRUE(s.HeaderAuto);
             EXPECT_EQ(s.Author, "[select VIEW...EDITOR OPTIONS]");
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Clears between cases because each case's values must not mix with those of the one
        // before.
        Clear();
        Write(c.values);
        TEditorSettings s;
        Prepare(s);
        s.Load();
        c.check(s);
    }
}

// A stored folder is kept only if it exists. Both a missing folder and an absent value fall back
// to the user-data folder, not to the documents folder the first run uses.
TEST_F(EditorOptionsTest, DefaultSourceFolderFallsBackToUserData) {
    QTemporaryDir existing;
    struct Case {
        QVariant stored; // invalid: not written
        QString expected;
    };
    const std::vector<Case> cases = {
        {existing.path(), existing.path()},
        {existing.path() + "/gone", data.path()},
        {QVariant(), data.path()},
    };
    for (const Case &c : cases) {
        Clear();
        auto values = FullGroup();
        // An invalid QVariant leaves DefaultSourceFolder out of the group entirely.
        if (c.stored.isValid())
            values.append({"DefaultSourceFolder", c.stored});
        Write(values);
        TEditorSettings s;
        Prepare(s);
        s.Load();
        EXPECT_EQ(s.DefaultSourceFolder, c.expected);
    }
}

// Saves from one settings object and loads into another, so only what went through the store can
// match.
TEST_F(EditorOptionsTest, SaveAndLoadRoundTripWithHighlighterAndFontFallback) {
    QTemporaryDir folder;
    {
        TEditorSettings s;
        Prepare(s);
        s.ShowLineNumbers = true;
        s.TabWidth = 6;
        s.Author = "Zed";
        s.DefaultSourceFolder = folder.path();
        s.Highlighter.KeyAttri()->Foreground = 0x0000FF;
        s.Highlighter.KeyAttri()->Style = fsBold | fsUnderline;
        s.Highlighter.SetKeywordCase(kcUpper);
        // A family name that the FontInstalled hook of the loading object does not report as
        // installed.
        s.Font = {"NoSuchFontFamily", 12};
        ASSERT_TRUE(s.Save());
    }
    TEditorSettings r;
    Prepare(r);
    // The hook stands in for the font lookup and reports only the default name as installed. The
    // saved name therefore falls back to the default, while the saved size 12 is kept.
    r.FontInstalled = [](const QString &name) { return name == "Courier New"; };
    r.Load();
    EXPECT_TRUE(r.ShowLineNumbers);
    EXPECT_EQ(r.TabWidth, 6);
    EXPECT_EQ(r.Author, "Zed");
    EXPECT_EQ(r.DefaultSourceFolder, folder.path());
    EXPECT_EQ(r.Highlighter.KeyAttri()->Foreground, 0x0000FFu);
    EXPECT_EQ(r.Highlighter.KeyAttri()->Style, fsBold | fsUnderline);
    EXPECT_EQ(r.Highlighter.KeywordCase(), kcUpper);
    EXPECT_EQ(r.Font.Size, 12);
    EXPECT_EQ(r.Font.Name, "Courier New"); // not installed
    // The highlighter values live under their own key, which Clear does not delete, so this test
    // removes it itself.
    TRegistry reg;
    reg.DeleteKey(QString::fromLatin1(kHighlighterKey));
}

// The header has 11 lines: ten of width 65 and an empty last one. The file name is upper-cased
// (blink.bas gives BLINK.BAS), and the notice line uses the year 2026 from the QDate.
TEST(FileHeader, LinesAndTheLongAuthor) {
    const QStringList h =
        BuildFileHeader("blink.bas", "Ann", "Acme", QDate(2026, 12, 12), "12/12/2026");
    ASSERT_EQ(h.size(), 11);
    EXPECT_EQ(h[0], "'" + QString(64, '*'));
    EXPECT_EQ(h[1], "'*  Name    : BLINK.BAS                                         *");
    EXPECT_EQ(h[3], "'*  Notice  : Copyright (c) 2026 Acme                           *");
    EXPECT_EQ(h[4], "'*          : All Rights Reserved                               *");
    EXPECT_EQ(h[5], "'*  Date    : 12/12/2026                                        *");
    EXPECT_EQ(h[6], "'*  Version : 1.0                                               *");
    EXPECT_EQ(h[7], "'*  Notes   :                                                   *");
    EXPECT_EQ(h[9], h[0]);
    EXPECT_EQ(h[10], "");
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(h[i].size(), 65) << i;

    // "'*  Author  : " is 14 characters, so a normal line pads the field to 50 (14+50+1=65). A
    // 60-character author is written whole with no padding: 14+60+1=75.
    const QString author60(60, 'A');
    const QStringList longer =
        BuildFileHeader("x.bas", author60, "Acme", QDate(2026, 1, 1), "1/1/26");
    EXPECT_EQ(longer[2], "'*  Author  : " + author60 + "*"); // not cut
    EXPECT_EQ(longer[2].size(), 75);
}

// The list has 12 entries. EditorColorIndex maps a colour value to a list index, and 0x123456,
// which is not in the list, maps to the "Black" entry. The sample has 24 lines, the last a single
// blank.
TEST(EditorColours, ListAndUnknownColourShowsBlack) {
    const auto &list = EditorColorList();
    ASSERT_EQ(list.size(), 12u);
    EXPECT_STREQ(list[EditorColorIndex(0xFF0000)].Name, "Blue");
    EXPECT_STREQ(list[EditorColorIndex(0x000080)].Name, "Maroon");
    EXPECT_STREQ(list[EditorColorIndex(0x123456)].Name, "Black");
    const QStringList sample = EditorSampleLines();
    ASSERT_EQ(sample.size(), 24);
    EXPECT_EQ(sample[2], "include \"program.bas\"");
    EXPECT_EQ(sample[13], "         serout B0,N9600,[\"hello\",13,10]");
    EXPECT_EQ(sample[17], "");
    EXPECT_EQ(sample[23], " ");
}

TEST_F(EditorOptionsTest, DialogCancelKeepsColoursAndOkTakesTheControls) {
    TFormEditorOptions dlg;
    // Set before Execute, so the dialog opens showing this colour for the reserved-word item.
    dlg.Settings().Highlighter.KeyAttri()->Foreground = 0x800000; // Navy
    dlg.Settings().RightGutterWidth = 200;
    auto *items = dlg.findChild<QListWidget *>("ListItems");
    auto *colours = dlg.findChild<QComboBox *>("ListColor");
    ASSERT_TRUE(items && colours);

    // Cancel: a colour chosen in the dialog changes its highlighter at once
    // and is undone when the dialog closes.
    TColor seenInside = 0;
    // Choosing "Red" writes 0x0000FF into the dialog's highlighter while it is still open, which
    // seenInside records. The reject that follows must restore 0x800000.
    WhenModal([&](QDialog *d) {
        items->setCurrentRow(1); // "Reserved Word"
        EXPECT_EQ(colours->currentText(), "Navy");
        colours->setCurrentIndex(colours->findText("Red"));
        seenInside = dlg.Settings().Highlighter.KeyAttri()->Foreground;
        d->reject();
    });
    EXPECT_FALSE(dlg.Execute());
    EXPECT_EQ(seenInside, 0x0000FFu);
    EXPECT_EQ(dlg.Settings().Highlighter.KeyAttri()->Foreground, 0x800000u);

    // OK: the controls go into the settings; the spin box kept its own limit.
    QString example;
    // The second run checks that the rejected colour left no trace and that OK copies each
    // control. Stepping the gutter spin down gives 159, not 199, so the spin showed a capped value
    // rather than the stored 200.
    WhenModal([&](QDialog *d) {
        items->setCurrentRow(1);
        EXPECT_EQ(colours->currentText(), "Navy"); // the old colour shows again
        dlg.findChild<QSpinBox *>("SpinRightGutter")->stepDown();
        dlg.findChild<QCheckBox *>("CheckLineNumbers")->setChecked(true);
        dlg.findChild<QRadioButton *>("ButtonCase3")->click(); // "Uppercase all"
        dlg.findChild<QLineEdit *>("EditAuthor")->setText("Bea Writer");
        // Read before accept, so it shows that the header preview already follows the author field
        // while the dialog is open.
        example = dlg.findChild<QPlainTextEdit *>("HeaderExample")->toPlainText();
        d->accept();
    });
    EXPECT_TRUE(dlg.Execute());
    EXPECT_EQ(dlg.Settings().RightGutterWidth, 159);
    EXPECT_TRUE(dlg.Settings().ShowLineNumbers);
    EXPECT_EQ(dlg.Settings().Highlighter.KeywordCase(), kcUpper);
    EXPECT_EQ(dlg.Settings().Author, "Bea Writer");
    EXPECT_TRUE(example.contains("'*  Author  : Bea Writer")) << example.toStdString();
    EXPECT_TRUE(example.contains("'*  Name    : UNTITLED.BAS"));
    // HeaderText joins the header lines with CRLF and upper-cases the given file name.
    EXPECT_TRUE(
        dlg.HeaderText("new.bas").startsWith("'" + QString(64, '*') + "\r\n'*  Name    : NEW.BAS"));
}

// The stored TabWidth 40 shows as 32, the spin box's cap. The browse hook answers with a temporary
// folder. The help hook records topics: the help button opens the topic of the current page, and
// F1 opens the general options topic even with the third page showing.
TEST_F(EditorOptionsTest, DialogLimitsAndFolderAndHelp) {
    QTemporaryDir chosen;
    TFormEditorOptions dlg;
    dlg.Settings().TabWidth = 40;
    QString browseCaption, browseTitle;
    TFolderDlg::SetBrowseHook([&](TFolderDlg &f, QString &path) {
        browseCaption = f.Caption;
        browseTitle = f.Title;
        path = chosen.path();
        return true;
    });
    QStringList topics;
    SetHelpHook([&](const QString &, const QString &topic) { topics << topic; });
    WhenModal([&](QDialog *d) {
        EXPECT_EQ(dlg.findChild<QSpinBox *>("SpinTabWidth")->value(), 32);
        EXPECT_EQ(dlg.findChild<QLineEdit *>("EditAuthor")->maxLength(), 49);
        EXPECT_EQ(dlg.findChild<QLineEdit *>("EditCopyright")->maxLength(), 30);
        dlg.findChild<QPushButton *>("ButtonChangeFolder")->click();
        EXPECT_EQ(dlg.findChild<QLabel *>("LabelFolder")->toolTip(),
                  QDir::toNativeSeparators(chosen.path()));
        dlg.findChild<QTabWidget *>("Pages")->setCurrentIndex(1);
        dlg.findChild<QPushButton *>("ButtonHelp")->click();
        dlg.findChild<QTabWidget *>("Pages")->setCurrentIndex(2);
        dlg.findChild<QPushButton *>("ButtonHelp")->click();
        QTest::keyClick(d, Qt::Key_F1);
        d->reject();
    });
    dlg.Execute();
    // Both hooks are global, so they are reset here; otherwise later tests would get these
    // lambdas, which capture this test's locals.
    TFolderDlg::SetBrowseHook(nullptr);
    SetHelpHook(nullptr);
    EXPECT_EQ(browseCaption, "Default Source Folder");
    EXPECT_EQ(browseTitle,
              "Please select the default folder you wish to use for your source files:");
    // The chosen folder stays in the dialog's settings although the dialog was rejected, unlike
    // the colour in the test above.
    EXPECT_EQ(dlg.Settings().DefaultSourceFolder, chosen.path());
    EXPECT_EQ(topics, (QStringList{"tabhighlighter.htm", "tabheader.htm", "options.htm"}));
}
