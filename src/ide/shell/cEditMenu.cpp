/*
 * TEditMenu connects the Edit menu's commands to the pane's editor and keeps their enabled state
 * current. Each command that can change text checks IsBlocked first and calls NotifyChanged only
 * after a change. Find and replace run in TEditFind, which gets the same two callbacks.
 * UpdateActions recomputes what is enabled whenever the Edit menu opens, the selection changes or
 * the clipboard changes, reading the clipboard flag that WireClipboard keeps.
 */
#include "cEditMenu.h"

#include "cEditCommands.h"
#include "cEditFind.h"
#include "cEditorPane.h"
#include "cMainActions.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QMimeData>
#include <Qsci/qsciscintilla.h>

namespace quillpad {

TEditMenu::TEditMenu(TMainActions &actions, TEditorPane &pane, QWidget *window)
    : QObject(window), m_actions(actions), m_pane(pane) {
    QsciScintilla *editor = pane.Editor();
    WireClipboard();
    m_actions.On(TCommand::SelectAll, [editor] { editor->selectAll(); });
    m_actions.On(TCommand::Undo, [this] { Undo(); });
    m_actions.On(TCommand::Redo, [this] { Redo(); });
    WireBlockCommands();
    ApplyEditorKeys(editor);
    m_find = new TEditFind(editor, window);
    m_find->setParent(window); // goes with the window
    // Find and replace follow the same guard and notification as the menu's own editing commands.
    m_find->BeforeCommand = [this] { return IsBlocked(); };
    m_find->AfterChange = [this] { NotifyChanged(); };
    m_actions.On(TCommand::Find, [this] { m_find->FindClick(); });
    m_actions.On(TCommand::Replace, [this] { m_find->ReplaceClick(); });
    m_actions.On(TCommand::FindNext, [this] { m_find->FindNextClick(); });
    connect(m_actions.Menu(TMenuId::Edit), &QMenu::aboutToShow, this, &TEditMenu::UpdateActions);
    connect(editor, &QsciScintilla::selectionChanged, this, &TEditMenu::UpdateActions);
}

void TEditMenu::WireClipboard() {
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, [this] {
        const QMimeData *data = QGuiApplication::clipboard()->mimeData();
        m_clipboardHasText = data && data->hasText();
        UpdateActions();
    });
    // This takes the starting value before any dataChanged signal arrives. Without clipboard data
    // the flag keeps its earlier value here, while the handler above sets it false.
    if (const QMimeData *data = QGuiApplication::clipboard()->mimeData())
        m_clipboardHasText = data->hasText();
}

// Each editing command: the debugger guard first, the explorer after.
void TEditMenu::WireBlockCommands() {
    QsciScintilla *editor = m_pane.Editor();
    // NotifyChanged runs only when the command is not blocked and the change reports true.
    const auto edit = [this](TCommand command, std::function<bool()> change) {
        m_actions.On(command, [this, change] {
            if (!IsBlocked() && change())
                NotifyChanged();
        });
    };
    // Turns an action that returns nothing into one that reports true, so the clipboard commands
    // always notify. The comma operator runs f and then yields true.
    const auto always = [](std::function<void()> f) { return [f] { return f(), true; }; };
    edit(TCommand::Cut, always([editor] { editor->cut(); }));
    edit(TCommand::Copy, always([editor] { editor->copy(); }));
    edit(TCommand::Paste, always([editor] { editor->paste(); }));
    edit(TCommand::Delete, always([editor] { editor->removeSelectedText(); }));
    // Under the wait cursor; indenting declares nothing new.
    const auto block = [editor](bool (*command)(QsciScintilla *), bool parse) {
        return [editor, command, parse] {
            QApplication::setOverrideCursor(Qt::WaitCursor);
            const bool changed = command(editor);
            QApplication::restoreOverrideCursor();
            return changed && parse;
        };
    };
    edit(TCommand::Comment, block(&CommentBlock, true));
    edit(TCommand::Uncomment, block(&UncommentBlock, true));
    edit(TCommand::Indent, block(&IndentBlock, false));
    edit(TCommand::Outdent, block(&OutdentBlock, false));
}

void TEditMenu::Undo() {
    if (IsBlocked())
        return;
    QsciScintilla *editor = m_pane.Editor();
    // NotifyChanged follows even when there was nothing to undo.
    KeepingLineMarkers(editor, [editor] { editor->undo(); });
    NotifyChanged();
}

void TEditMenu::Redo() {
    if (IsBlocked())
        return;
    QsciScintilla *editor = m_pane.Editor();
    KeepingLineMarkers(editor, [editor] { editor->redo(); });
    NotifyChanged();
}

// Copy stays enabled in a read-only editor, while Cut, Delete and Paste need a writable one. Paste
// also needs clipboard text.
void TEditMenu::UpdateActions() {
    QsciScintilla *editor = m_pane.Editor();
    const bool readOnly = editor->isReadOnly();
    const bool selected = editor->hasSelectedText();
    m_actions.SetEnabled(TCommand::Cut, selected && !readOnly);
    m_actions.SetEnabled(TCommand::Copy, selected);
    m_actions.SetEnabled(TCommand::Delete, selected && !readOnly);
    m_actions.SetEnabled(TCommand::Paste, m_clipboardHasText && !readOnly);
    m_actions.SetEnabled(TCommand::Undo, editor->isUndoAvailable());
    m_actions.SetEnabled(TCommand::Redo, editor->isRedoAvailable());
    m_actions.SetEnabled(TCommand::SelectAll, m_pane.HasVisibleText());
}

} // namespace quillpad
