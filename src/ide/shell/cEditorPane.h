#pragma once
// TEditorPane: the editing control of the main window and everything that
// speaks to it directly: the documents it shows (each open document is an
// editor document; a hidden scratch editor reads and writes those not shown),
// the gutter marks, the highlighted error line and the jumps to a line.
#include "cDocuments.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

class QsciScintilla;
class QWidget;

namespace quillpad {

class TEditorSettings;

class TEditorPane : public QObject {
    Q_OBJECT
public:
    // The scratch editor is a hidden child of parent; the owner destroys the
    // pane after the documents and before the window.
    explicit TEditorPane(QWidget *parent);
    // The documents must be gone (TDocumentList::Clear) before the pane goes.
    ~TEditorPane() override;

    QsciScintilla *Editor() const { return m_editor; }

    // A new empty document, shown by neither editor.
    std::unique_ptr<TDocumentHandle> CreateDocument();
    // Shows an item's document with its caret; tab width and tabs-or-blanks
    // belong to each document, so they are set again.
    void Show(const TFileItem &item, const TEditorSettings &options);
    // Where the caret is, into the item.
    void StoreCaret(TFileItem &item) const;
    // Asked of the document shown: the editor's own flag follows only the
    // documents it switched itself.
    bool Modified() const;
    // The text shown, NUL bytes included.
    QByteArray Bytes() const;
    // Any character above a blank.
    bool HasVisibleText() const;
    void ClearUndo();
    // Appends lines in the document's line ending; a document that was
    // unmodified stays unmodified (the header is not the user's text), a
    // modified one keeps its changes and their undo history.
    void AppendUnmodified(const QStringList &lines);
    void ApplyOptions(const TEditorSettings &options);

    // --- Marks (lines are 1-based) ---
    QList<int> MarkedLines(bool duplicates) const;
    void ClearMarks();
    void MarkDeclaration(int line);
    void MarkDuplicate(int line);
    void ClearDuplicateMarks();
    // The error line: background and white text until the caret leaves the
    // place the jump put it (CaretLeftHighlight).
    void Highlight(int line);
    void ClearHighlight();
    int HighlightedLine() const { return m_highlightedLine; }
    bool CaretLeftHighlight() const;
    void GotoLine(int line);

private:
    QsciScintilla *m_editor = nullptr;
    QsciScintilla *m_scratch = nullptr;
    void *m_editorOwnDoc = nullptr;  // the documents the editors were created with,
    void *m_scratchOwnDoc = nullptr; // shown again before they are destroyed
    int m_highlightedLine = 0;
    long m_highlightCaret = -1;
};

} // namespace quillpad
