#pragma once
// TEditMenu: the Edit menu's commands on the editor (clipboard, undo and redo,
// block comment and indent, find and replace) and their enabled states, which
// follow the selection, the clipboard and the undo history.
#include <QObject>
#include <functional>

class QWidget;

namespace quillpad {

class TEditFind;
class TEditorPane;
class TMainActions;

class TEditMenu : public QObject {
    Q_OBJECT
public:
    // The find and replace dialogs belong to window.
    TEditMenu(TMainActions &actions, TEditorPane &pane, QWidget *window);

    // Asked before each command that edits: true when it must not run (the
    // debugger is active and stays so).
    std::function<bool()> Blocked;
    // After a command that may have changed the declarations.
    std::function<void()> Changed;

    void Undo();
    void Redo();
    // Enables the entries as the editor and the clipboard are now.
    void UpdateActions();
    TEditFind &Find() const { return *m_find; }

private:
    void WireClipboard();
    void WireBlockCommands();
    bool IsBlocked() const { return Blocked && Blocked(); }
    void NotifyChanged() {
        if (Changed)
            Changed();
    }

    TMainActions &m_actions;
    TEditorPane &m_pane;
    TEditFind *m_find = nullptr;
    bool m_clipboardHasText = false;
};

} // namespace quillpad
