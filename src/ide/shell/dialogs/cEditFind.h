#pragma once
// Find, replace and find next of the main window's editor, with the find and
// replace dialogs they open.
#include "UnitFind.h"

#include <QObject>
#include <QPointer>
#include <functional>

class QsciScintilla;

namespace quillpad {

// Searches from the caret (from the end of the selection, or from its start
// with "Up"); the match is selected and shown. True when found.
bool SearchEditor(QsciScintilla *editor, const QString &text, const TSearchOptions &options);
// Replaces the next match from the caret, or the first one inside the
// selection when text is selected; the caret then stands after the new text
// (before it with "Up"). True when a match was replaced.
bool ReplaceNext(QsciScintilla *editor, const QString &text, const QString &with,
                 const TSearchOptions &options);
// Replaces every match inside the selection, or from the caret to the end
// (to the start with "Up") when nothing is selected. One undo step. Returns
// the number of replacements.
int ReplaceEvery(QsciScintilla *editor, const QString &text, const QString &with,
                 const TSearchOptions &options);

class TEditFind : public QObject {
    Q_OBJECT
public:
    TEditFind(QsciScintilla *editor, QWidget *parentWindow);
    ~TEditFind() override;

    // Asked first by every command and dialog button; true drops the command
    // (the debugger is active and stays so).
    std::function<bool()> BeforeCommand;
    // Called after a replacement changed the text.
    std::function<void()> AfterChange;

    void SetEditor(QsciScintilla *editor);

    // "&Find...": opens the find dialog with the selection or the word at the caret.
    void FindClick();
    // "&Replace...": opens the replace dialog with the word at the caret.
    void ReplaceClick();
    // "Find &Next": searches with the selection, else the find dialog's text,
    // else opens the find dialog with the word at the caret.
    void FindNextClick();

    // The dialogs, made on first use.
    TFormFind *FindDialog();
    TFormReplace *ReplaceDialog();

    // The dialogs' buttons.
    bool FindDialogSearch();    // with the not-found message
    bool ReplaceDialogSearch(); // without it
    bool ReplaceDialogReplace();
    int ReplaceDialogReplaceAll();

private:
    bool Dropped() const;
    bool Search(const QString &text, const TSearchOptions &options, bool message);
    void Show(QDialog *dialog);

    QPointer<QsciScintilla> m_editor;
    QPointer<QWidget> m_parent;
    QPointer<TFormFind> m_find;
    QPointer<TFormReplace> m_replace;
};

} // namespace quillpad
