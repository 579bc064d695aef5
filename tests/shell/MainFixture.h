/*
 * Gives each test a real main window over a private temporary folder, with the settings cleared
 * and the compiler's file name and path written before any window exists. SetUp resets the
 * settings group, installs the queued message-box hook and writes those compiler values. A test
 * then calls Create, which builds and shows the window and replaces its save and open dialog hooks
 * with ones that count unexpected dialogs and answer Cancel. Idle waits for the background parse
 * and processor scan before any check. TearDown waits once more, expects no unexpected dialog, and
 * destroys the window before removing the hook and clearing the settings again.
 */
#pragma once
// A real main window over a private folder and fresh settings, with the
// stand-in compiler configured and message boxes answered by the tests.
#include "ShellTestUtil.h"
#include "UnitExplorer.h"
#include "UnitMain.h"
#include "UnitResults.h"
#include "cEditorPane.h"
#include "cExplorerSchedule.h"
#include "cMainActions.h"
#include "cMainDialogs.h"
#include "cStatusPanel.h"

#include <QTemporaryDir>
#include <Qsci/qsciscintilla.h>
#include <gtest/gtest.h>
#include <map>
#include <memory>

struct MainFixture : ::testing::Test {
    // Holds the documents a test writes through File; it is removed with the fixture.
    QTemporaryDir dir;
    // Null until Create; TearDown resets it while the message hook is still installed.
    std::unique_ptr<quillpad::TMainForm> form;
    // Counted by the dialog hooks that Create sets; TearDown expects it to be zero.
    int unexpectedDialogs = 0;

    void SetUp() override {
        // A fatal failure in SetUp stops gtest from running the test body.
        ASSERT_TRUE(dir.isValid());
        shelltest::ClearSettings();
        shelltest::InstallHook();
        velmar::TRegistry reg;
        // The true argument creates the group again after ClearSettings deleted it.
        ASSERT_TRUE(reg.OpenKey("\\Software\\TenburyUK\\VLXQ_5000\\Compiler", true));
        reg.WriteString("Filename", "pbpsim");
        reg.WriteString("Path", QStringLiteral(VELMAR_OUT_DIR) + "/pbpsim");
        // Flushes the values before any test creates the window.
        reg.Sync();
    }
    void TearDown() override {
        EXPECT_EQ(unexpectedDialogs, 0);
        // Idle dereferences form, so it only runs when a test called Create.
        if (form)
            Idle();
        form.reset();
        velmar::SetMessageDlgHook(nullptr);
        shelltest::ClearSettings();
    }
    // Writes the whole "\Options" group with its defaults and the given changes
    // (a missing value would end the group).
    static void WriteOptions(const std::map<QString, bool> &changes) {
        velmar::TRegistry reg;
        reg.OpenKey(quillpad::TEditorSettings::OptionsKey, true);
        // A default-constructed settings object supplies every value not named in changes. For
        // example, WriteOptions({{"ClearUndo", false}}) writes ClearUndo as false and the other
        // fourteen flags from d.
        const quillpad::TEditorSettings d;
        const std::pair<const char *, bool> values[] = {
            {"AutoError", d.AutoError},
            {"OpenLastFile", d.OpenLastFile},
            {"ClearUndo", d.ClearUndo},
            {"MultilineTab", d.MultilineTab},
            {"HeaderAuto", d.HeaderAuto},
            {"ShowLineNumbers", d.ShowLineNumbers},
            {"ShowRightGutter", d.ShowRightGutter},
            {"SmartTab", d.SmartTab},
            {"SpaceToTab", d.SpaceToTab},
            {"AutoIndent", d.AutoIndent},
            {"FullTitleFilename", d.FullTitleFilename},
            {"FileChangePrompt", d.FileChangePrompt},
            {"AutoCorrect", d.AutoCorrect},
            {"PBPDefaultExt", d.PBPDefaultExt},
            {"DefaultSourceEnabled", d.DefaultSourceEnabled}};
        // Only these names are written, so a key in changes that is not among them is ignored.
        for (const auto &[name, def] : values) {
            const auto it = changes.find(QString::fromLatin1(name));
            reg.WriteBool(QString::fromLatin1(name), it == changes.end() ? def : it->second);
        }
        reg.WriteString("Author", d.Author);
        reg.WriteString("Copyright", d.Copyright);
        reg.WriteInteger("RightGutterWidth", d.RightGutterWidth);
        reg.WriteInteger("TabWidth", d.TabWidth);
        reg.Sync();
    }
    void Create(const QStringList &args = {}) {
        form = std::make_unique<quillpad::TMainForm>(args);
        form->show();
        // No real dialog ever opens: an unexpected one answers Cancel.
        form->SaveDialogHook = [this](QString &, int &) {
            ++unexpectedDialogs;
            return false;
        };
        form->OpenDialogHook = [this] {
            ++unexpectedDialogs;
            return QString();
        };
        // Lets the parse of any file passed in args finish before the test goes on.
        Idle();
    }
    // Waits until no parse and no processor scan runs.
    void Idle() {
        // An ASSERT failure here returns only from Idle; the caller goes on, but the test is
        // already failed. WaitFor gives up after its default 10 s.
        ASSERT_TRUE(shelltest::WaitFor(
            [this] { return !form->Schedule().Parsing() && !form->Schedule().Scanning(); }));
        // Delivers any events posted as the last background job ended.
        QCoreApplication::processEvents();
    }
    QString File(const QString &name, const QByteArray &content) {
        const QString path = dir.path() + "/" + name;
        shelltest::WriteFile(path, content);
        return path;
    }
    QString Text() const { return form->Editor()->text(); }
    // Text typed at the end of the document (undoable, marks it modified).
    void Type(const QString &text) {
        // The caret moves to the end first so the text is appended. QScintilla's insert leaves the
        // caret where it was, so it is moved to the end once more afterwards.
        form->Editor()->SendScintilla(QsciScintillaBase::SCI_DOCUMENTEND);
        form->Editor()->insert(text);
        form->Editor()->SendScintilla(QsciScintillaBase::SCI_DOCUMENTEND);
    }
    int CaretLine() const {
        int l = 0, c = 0;
        form->Editor()->getCursorPosition(&l, &c);
        // getCursorPosition counts from zero; adding 1 gives the one-based line the tests compare
        // against, so line index 3 reads as 4.
        return l + 1;
    }
    QStringList Names(int category) const {
        QStringList out;
        const quillpad::TExplorerNode *cat = form->Explorer()->Model().Category(category);
        for (int i = 0; i < cat->ChildCount(); ++i)
            out << cat->Child(i)->Name;
        return out;
    }
};
