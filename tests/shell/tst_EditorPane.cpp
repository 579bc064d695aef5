// The editor pane under a document list whose view is a fake: the documents
// are the pane's editor documents, read and written through the hidden
// scratch editor while another one is shown; the gutter marks, the
// highlighted error line and the jumps to a line.
#include "ShellTestUtil.h"
#include "cDocuments.h"
#include "cEditorPane.h"
#include "cEditorSettings.h"
#include "cFileHistory.h"

#include <QTemporaryDir>
#include <QWidget>
#include <Qsci/qsciscintilla.h>
#include <gtest/gtest.h>

using namespace quillpad;

namespace {

// What the document rules ask of the window; its documents come from the pane.
class TPaneView final : public TDocumentView {
public:
    // Holds the pane by reference, so the pane must already exist and outlive the view; the
    // fixture builds the pane before the view for this reason.
    explicit TPaneView(TEditorPane &pane) : m_pane(pane) {}
    // Records only the title and always answers OK, so a test can check which questions the
    // document rules asked, such as the single "Read-only document" raised by a binary file.
    velmar::TMsgResult Ask(const QString &title, const QString &, velmar::TMsgKind, int) override {
        Questions << title;
        return velmar::TMsgResult::OK;
    }
    bool AskSaveName(const TFileItem &, const QStringList &, QString &, int &) override {
        return false;
    }
    QByteArray Export(const TFileItem &, bool, const QString &) override { return {}; }
    // Delegates to the pane, so every document the list adds is one of the pane's editor documents
    // rather than a separate buffer.
    std::unique_ptr<TDocumentHandle> CreateDocument() override { return m_pane.CreateDocument(); }
    // Reports the index that Show stores before asking the pane to display an item.
    int CurrentIndex() const override { return Current; }
    void StoreShown() override {}
    bool FileChangePrompt() const override { return false; }
    bool PbpFirst() const override { return false; }
    void BeginBusy() override {}
    void EndBusy() override {}
    void SavedStateChanged(TFileItem &) override {}
    void EncodingChanged(TFileItem &) override {}
    void Reloaded(TFileItem &) override {}
    void Renamed(int) override {}
    TFileItem *ShowFile(const QString &, bool) override { return nullptr; }
    void Recovered(TFileItem &) override {}

    // Stays -1 until the first Show, meaning no document is shown.
    int Current = -1;
    QStringList Questions;

private:
    TEditorPane &m_pane;
};

struct EditorPane : ::testing::Test {
    // Destroyed in reverse: the documents, then the pane, then its editors.
    QWidget window;
    // Built with the window as its Qt parent, and ahead of the view and the list, which both need
    // it.
    std::unique_ptr<TEditorPane> pane = std::make_unique<TEditorPane>(&window);
    TPaneView view{*pane};
    TFileHistory history;
    TDocumentList docs{view, history};
    TEditorSettings options;
    QTemporaryDir dir;

    // Puts the pane's editor under the same window before each test.
    void SetUp() override { pane->Editor()->setParent(&window); }
    QsciScintilla *Editor() const { return pane->Editor(); }
    // Writes the bytes to a fresh file in the temporary folder and adds it to the list, so the
    // content goes through the list's normal file reading.
    TFileItem *Open(const QString &name, const QByteArray &content) {
        const QString path = dir.path() + "/" + name;
        shelltest::WriteFile(path, content);
        return docs.Add(path, true);
    }
    // Current is set before the pane shows the item, and the list is told last, so the view's
    // index already matches when the list learns which document is shown.
    void Show(TFileItem *item) {
        view.Current = docs.IndexOf(item);
        pane->Show(*item, options);
        docs.SetShown(view.Current);
    }
    // Converts the editor's 0-based line to the 1-based numbering the pane uses; line index 2
    // reads as 3.
    int CaretLine() const {
        int line = 0, col = 0;
        Editor()->getCursorPosition(&line, &col);
        return line + 1;
    }
};

// With a shown, b is read and replaced through the scratch editor; the shown editor and a stay
// untouched until b itself is shown.
TEST_F(EditorPane, DocumentsNotShownAreReadAndWrittenWithoutTouchingTheShownOne) {
    TFileItem *a = Open("a.bas", "x = 1\r\ny = 2\r\n");
    TFileItem *b = Open("b.bas", "one\ntwo\n");
    Show(a);
    EXPECT_EQ(pane->Bytes(), QByteArray("x = 1\r\ny = 2\r\n"));
    EXPECT_EQ(b->Doc->Bytes(), QByteArray("one\ntwo\n"));

    b->Doc->Load("three\n", 0, false);
    EXPECT_TRUE(b->Doc->Modified()) << "a replacement is a change until the save point";
    EXPECT_FALSE(a->Doc->Modified());
    EXPECT_EQ(Editor()->text(), QStringLiteral("x = 1\r\ny = 2\r\n")) << "the editor kept a";
    EXPECT_FALSE(pane->Modified());

    Show(b);
    EXPECT_EQ(Editor()->text(), QStringLiteral("three\n"));
    EXPECT_TRUE(pane->Modified());
    EXPECT_EQ(Editor()->eolMode(), QsciScintilla::EolUnix) << "new lines follow the file's";
    // One undo takes b from "three\n" back to its file text, so the whole Load counts as a single
    // step.
    Editor()->undo();
    EXPECT_EQ(pane->Bytes(), QByteArray("one\ntwo\n")) << "the replacement was one undo step";
}

// The NUL in the middle of the data must survive both the scratch editor and the shown editor, and
// read-only holds only while the binary document is shown.
TEST_F(EditorPane, ABinaryDocumentKeepsItsNulBytesAndIsReadOnly) {
    TFileItem *text = Open("a.bas", "a\r\n");
    TFileItem *binary = Open("data.bin", QByteArray("AB\0CD\r\n", 7));
    ASSERT_TRUE(binary->Binary);
    EXPECT_EQ(view.Questions, QStringList{"Read-only document"});
    Show(text);
    EXPECT_EQ(binary->Doc->Bytes(), QByteArray("AB\0CD\r\n", 7)) << "read by the scratch editor";
    EXPECT_FALSE(Editor()->isReadOnly());
    Show(binary);
    EXPECT_EQ(pane->Bytes(), QByteArray("AB\0CD\r\n", 7)) << "a NUL does not end the text";
    EXPECT_TRUE(Editor()->isReadOnly());
    Show(text);
    EXPECT_FALSE(Editor()->isReadOnly()) << "read-only belongs to the document";
}

TEST_F(EditorPane, CaretTabWidthAndModifiedFlagFollowTheDocumentShown) {
    TFileItem *a = Open("a.bas", "1\r\n2\r\n3\r\n4\r\n");
    TFileItem *b = Open("b.bas", "x\r\n");
    a->CaretLine = 2;
    a->CaretCol = 0;
    options.TabWidth = 6;
    options.SpaceToTab = true;
    Show(a);
    EXPECT_EQ(CaretLine(), 3);
    EXPECT_EQ(Editor()->tabWidth(), 6);
    EXPECT_FALSE(Editor()->indentationsUseTabs());
    // Editing a before storing the caret makes a modified, which must still hold when a is shown
    // again after b.
    Editor()->insertAt("changed ", 0, 0);
    Editor()->setCursorPosition(1, 1);
    pane->StoreCaret(*a);
    EXPECT_EQ(a->CaretLine, 1);
    EXPECT_EQ(a->CaretCol, 1);

    options.TabWidth = 3;
    Show(b);
    EXPECT_FALSE(pane->Modified());
    EXPECT_EQ(Editor()->tabWidth(), 3);
    Show(a);
    EXPECT_TRUE(pane->Modified()) << "asked of the document, not of the editor's own flag";
    EXPECT_EQ(CaretLine(), 2);
    pane->ClearUndo();
    EXPECT_FALSE(Editor()->isUndoAvailable());
}

// Each header line is joined with the document's own line ending and no ending follows the last
// one. A change made before the header stays modified and undoable; the header alone leaves
// neither flag set.
TEST_F(EditorPane, TheHeaderIsAppendedInTheDocumentsLineEndingAndLeavesItsState) {
    struct Case {
        QByteArray Content;
        bool ModifiedBefore;
        QString Expected;
    };
    const Case cases[] = {
        {"x = 1\r\n", false, "x = 1\r\n' one\r\n' two"},
        {"x = 1\n", false, "x = 1\n' one\n' two"},
        {"x = 1\r\n", true, "y\r\nx = 1\r\n' one\r\n' two"},
    };
    for (const Case &c : cases) {
        // Every case rewrites h.bas and adds it again before showing it.
        TFileItem *it = Open("h.bas", c.Content);
        Show(it);
        if (c.ModifiedBefore)
            Editor()->insertAt("y\r\n", 0, 0);
        pane->AppendUnmodified({"' one", "' two"});
        EXPECT_EQ(Editor()->text(), c.Expected);
        EXPECT_EQ(pane->Modified(), c.ModifiedBefore) << c.Content.constData();
        EXPECT_EQ(Editor()->isUndoAvailable(), c.ModifiedBefore)
            << "the user's changes stay undoable; the header alone is no change";
        // After the append, the caret sits on the last line, which is the last header line.
        EXPECT_EQ(CaretLine(), Editor()->lines());
    }
}

// Empty text and text of only blanks, tabs and line breaks count as nothing visible. Any printable
// character counts, even a lone apostrophe after a tab.
TEST_F(EditorPane, VisibleTextIsAnyCharacterAboveABlank) {
    const std::pair<QByteArray, bool> cases[] = {
        {"", false}, {" \t\r\n", false}, {"\r\n\r\n  x", true}, {"\t'", true}};
    TFileItem *it = Open("v.bas", "");
    Show(it);
    for (const auto &[text, visible] : cases) {
        Editor()->setText(QString::fromUtf8(text));
        EXPECT_EQ(pane->HasVisibleText(), visible) << text.constData();
    }
}

// Line numbers are 1-based, and 0 or a negative line adds no mark. MarkedLines(false) lists
// declaration marks and MarkedLines(true) lists duplicate marks; ClearDuplicateMarks leaves the
// declarations in place.
TEST_F(EditorPane, MarksAreOneBasedAndDuplicatesAreClearedApart) {
    Show(Open("m.bas", "1\n2\n3\n4\n5\n6\n"));
    pane->MarkDeclaration(3);
    pane->MarkDuplicate(2);
    pane->MarkDuplicate(5);
    pane->MarkDeclaration(0); // no line: nothing
    pane->MarkDuplicate(-1);
    EXPECT_EQ(pane->MarkedLines(false), QList<int>{3});
    EXPECT_EQ(pane->MarkedLines(true), (QList<int>{2, 5}));
    pane->ClearDuplicateMarks();
    EXPECT_TRUE(pane->MarkedLines(true).isEmpty());
    EXPECT_EQ(pane->MarkedLines(false), QList<int>{3});
    pane->MarkDuplicate(1);
    pane->ClearMarks();
    EXPECT_TRUE(pane->MarkedLines(false).isEmpty());
    EXPECT_TRUE(pane->MarkedLines(true).isEmpty());
}

TEST_F(EditorPane, TheErrorLineStaysHighlightedUntilTheCaretLeavesIt) {
    Show(Open("e.bas", "first\nsecond\nthird\n"));
    // Reads indicator 8 at the start of a 1-based line to see whether that line carries the
    // highlight.
    const auto whiteText = [this](int line) {
        const long pos = Editor()->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE,
                                                 (unsigned long)(line - 1));
        return Editor()->SendScintilla(QsciScintillaBase::SCI_INDICATORVALUEAT, 8UL, pos) != 0;
    };
    for (int outside : {0, -3, 5}) {
        pane->Highlight(outside);
        EXPECT_EQ(pane->HighlightedLine(), 0) << outside;
        EXPECT_FALSE(pane->CaretLeftHighlight());
    }
    pane->GotoLine(2);
    pane->Highlight(2);
    EXPECT_EQ(pane->HighlightedLine(), 2);
    EXPECT_TRUE(whiteText(2));
    EXPECT_FALSE(whiteText(1));
    EXPECT_FALSE(whiteText(3));
    EXPECT_FALSE(pane->CaretLeftHighlight());

    Editor()->setCursorPosition(1, 3); // within the line, but moved
    EXPECT_TRUE(pane->CaretLeftHighlight());
    pane->ClearHighlight();
    EXPECT_EQ(pane->HighlightedLine(), 0);
    EXPECT_FALSE(whiteText(2));
    EXPECT_FALSE(pane->CaretLeftHighlight());

    pane->Highlight(3);
    pane->Highlight(1); // one line at a time
    EXPECT_FALSE(whiteText(3));
    EXPECT_TRUE(whiteText(1));
}

TEST_F(EditorPane, GotoLineTakesTheCaretToTheLinesStartFromLineOne) {
    Show(Open("g.bas", "a\n  b\nc\n"));
    const std::pair<int, int> cases[] = {{2, 2}, {0, 1}, {-4, 1}, {3, 3}};
    for (const auto &[line, expected] : cases) {
        Editor()->setCursorPosition(2, 1);
        pane->GotoLine(line);
        int l = 0, col = 0;
        Editor()->getCursorPosition(&l, &col);
        EXPECT_EQ(l + 1, expected) << line;
        EXPECT_EQ(col, 0) << line;
    }
}

// Removing the shown document empties the editor. The remaining document moves to index 0 with its
// bytes unchanged.
TEST_F(EditorPane, ADocumentReleasedWhileShownLeavesAnEmptyEditor) {
    TFileItem *a = Open("a.bas", "a\n");
    Open("b.bas", "b\n");
    Show(a);
    docs.Remove(0);
    EXPECT_TRUE(Editor()->text().isEmpty());
    Show(docs.Item(0));
    EXPECT_EQ(Editor()->text(), QStringLiteral("b\n"));
    EXPECT_EQ(docs.Item(0)->Doc->Bytes(), QByteArray("b\n"));
}

} // namespace
