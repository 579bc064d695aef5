#pragma once
// Block and text commands of the main window's editor: comment, uncomment,
// indent and outdent of the lines a selection touches, the texts the find and
// replace dialogs open with, bookmarks and the editor's key assignments.
#include <QString>
#include <functional>

class QsciScintilla;

namespace quillpad {

// The lines a block command works on: the line holding the selection start,
// the line holding its end and every line between; the caret's line when
// nothing is selected.
void SelectionLines(QsciScintilla *editor, int &first, int &last);

// Puts "'" before the first character of every non-blank line of the block
// (also in assembler documents). One undo step. True when a line changed.
bool CommentBlock(QsciScintilla *editor);
// Removes a "'" that is the first non-blank character of a line of the
// block. One undo step. True when a line changed.
bool UncommentBlock(QsciScintilla *editor);

// Block indent and unindent by the tab width; the selection keeps covering
// the block. One undo step each. True when a line changed.
bool IndentBlock(QsciScintilla *editor);
bool OutdentBlock(QsciScintilla *editor);

// Runs an edit that keeps the line count (an undo or redo of a block
// command) so that every line keeps its markers, which the editor would
// otherwise gather where the replaced text began.
void KeepingLineMarkers(QsciScintilla *editor, const std::function<void()> &edit);

// A word is a run of A-Z, a-z, 0-9 and "_" that holds the caret or ends at it.
QString WordAtCaret(QsciScintilla *editor);
// The find dialog's opening text: the selection when not blank, else the
// word at the caret, else empty.
QString TextForFind(QsciScintilla *editor);
// The replace dialog's opening text: the word at the caret or empty.
QString TextForReplace(QsciScintilla *editor);

// Bookmarks 0-9 are markers kBookmarkMarkerFirst + n with a numbered image.
constexpr int kBookmarkMarkerFirst = 20;
constexpr int kBookmarkCount = 10;
unsigned BookmarkMarkerMask();
// Sets bookmark n on the caret's line; on a line that already holds it the
// bookmark is removed instead (so a bookmark can be cleared again).
void SetBookmark(QsciScintilla *editor, int n);
// Moves the caret to the start of bookmark n's line; false when it is not set.
bool GotoBookmark(QsciScintilla *editor, int n);
// The line of bookmark n, -1 when not set.
int BookmarkLine(QsciScintilla *editor, int n);

// Moves the caret to the bracket matching the one at (or just before) the
// caret. False when there is none.
bool GotoMatchingBracket(QsciScintilla *editor);

// The editor's key assignments. Replaces the editing control's own set with
// the suite's (Ctrl+Y deletes the line, Ctrl+T a word, Ctrl+Shift+I/U indent
// and outdent, Ctrl+[Shift+]0-9 bookmarks, Ctrl+Shift+N/C/L selection modes,
// ...), defines the bookmark images and shows them in margin 1. The editor
// claims no key combination with Ctrl, Alt or Meta ahead of the window's
// shortcuts, so menu shortcuts (Ctrl+N "New", Ctrl+F, F3, ...) take
// precedence; without such a shortcut the key reaches the editor. Safe to
// call again.
void ApplyEditorKeys(QsciScintilla *editor);

} // namespace quillpad
