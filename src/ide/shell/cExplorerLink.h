#pragma once
// TExplorerLink: the code explorer and its parse schedule tied to the editor
// pane and the documents: which text is parsed, a parse after each key that
// may have changed the text, the jumps to a declaration, the duplicate
// declarations marked in the gutter, and identifiers shown in their declared
// spelling while AutoCorrect is on.
#include <QObject>

namespace quillpad {

class TDocumentList;
class TEditorPane;
class TEditorSettings;
class TExplorerSchedule;
class TFormExplorer;
class THighlighting;
class TMcuToolbar;
class TStatusPanel;

class TExplorerLink : public QObject {
    Q_OBJECT
public:
    struct TParts {
        TFormExplorer &Explorer;
        TExplorerSchedule &Schedule;
        TEditorPane &Pane;
        TDocumentList &Docs;
        THighlighting &Highlighting;
        TStatusPanel &Status;
        const TEditorSettings &Options;
        const TMcuToolbar &Mcu;
    };
    TExplorerLink(const TParts &parts, QObject *parent);

    // While a jump moves the caret, the explorer's reports and the caret's
    // moves leave the marks and the highlighted line alone.
    bool Jumping() const { return m_jumping; }
    void SetJumping(bool on) { m_jumping = on; }

    // A declaration clicked: its line marked and shown (not while a parse runs).
    void GotoDeclaration(int line);
    void DrawDuplicateMarks();
    // The editor's keys and text changes: a key that changed nothing but is
    // no caret move asks for a parse (one that changed the text asked already).
    void KeyPressed() { m_textChangesAtKey = m_textChanges; }
    void KeyReleased(int key);
    void TextChanged();

private:
    void WireExplorer();
    void WireSchedule();

    TParts m;
    bool m_jumping = false;
    quint64 m_textChanges = 0;      // text changes so far
    quint64 m_textChangesAtKey = 0; // ... when the last key went down
};

} // namespace quillpad
