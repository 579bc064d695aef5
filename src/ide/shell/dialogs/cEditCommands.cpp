/*
 * Implements the editor's block commands (comment, uncomment, indent, outdent), word lookup for
 * find and replace, numbered bookmarks, bracket matching and the key bindings, all sent to the
 * editing control as Scintilla messages. Block edits read the selected lines as bytes, rebuild
 * them line by line through ForEachLine, and write them back through ReplaceLines as one
 * replacement that keeps the line count, so that bookmarks can be put back on their lines
 * afterwards. ApplyEditorKeys replaces the control's default key table with a fixed one and
 * installs TEditorKeyFilter once per editor. The filter handles keys that need several commands or
 * extra state. It keeps the selection mode and the line-selection state as dynamic properties on
 * the editor.
 */
#include "cEditCommands.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QEvent>
#include <QFont>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QVariant>
#include <Qsci/qsciscintilla.h>
#include <algorithm>
#include <vector>

namespace quillpad {

using Sci = QsciScintillaBase;

namespace {

// Thin wrapper so the helpers below can pass message arguments as plain longs; w and l default to
// 0 for messages that take none.
long Send(QsciScintilla *e, unsigned msg, unsigned long w = 0, long l = 0) {
    return e->SendScintilla(msg, w, l);
}

long LineStart(QsciScintilla *e, long line) {
    return Send(e, Sci::SCI_POSITIONFROMLINE, line);
}
long LineEnd(QsciScintilla *e, long line) {
    return Send(e, Sci::SCI_GETLINEENDPOSITION, line);
}
long LineOf(QsciScintilla *e, long pos) {
    return Send(e, Sci::SCI_LINEFROMPOSITION, pos);
}
unsigned char CharAt(QsciScintilla *e, long pos) {
    return static_cast<unsigned char>(Send(e, Sci::SCI_GETCHARAT, pos));
}

// Blanks and control characters; every other byte (UTF-8 lead and trail
// bytes included) is text.
bool IsBlank(unsigned char c) {
    // Comparing to ' ' counts tabs and all other control bytes as blank.
    return c <= ' ';
}
bool IsWordChar(unsigned char c) {
    // ASCII only: bytes of non-ASCII characters end a word.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// The outer bounds of all selections (a column selection has several).
void SelectionBounds(QsciScintilla *e, long &start, long &end) {
    // At least one selection is read even if the control reports none, so start and end are always
    // set.
    const long n = std::max(1L, Send(e, Sci::SCI_GETSELECTIONS));
    start = Send(e, Sci::SCI_GETSELECTIONNSTART, 0);
    end = Send(e, Sci::SCI_GETSELECTIONNEND, 0);
    for (long i = 1; i < n; ++i) {
        start = std::min(start, Send(e, Sci::SCI_GETSELECTIONNSTART, i));
        end = std::max(end, Send(e, Sci::SCI_GETSELECTIONNEND, i));
    }
}

bool CaretBeforeAnchor(QsciScintilla *e) {
    return Send(e, Sci::SCI_GETCURRENTPOS) < Send(e, Sci::SCI_GETANCHOR);
}

// SCI_SETSEL takes the anchor first and the caret second, so for the caret to land on start the
// end is passed as the anchor.
void Select(QsciScintilla *e, long start, long end, bool caretAtStart) {
    if (caretAtStart)
        Send(e, Sci::SCI_SETSEL, end, start);
    else
        Send(e, Sci::SCI_SETSEL, start, end);
}

QByteArray TextRange(QsciScintilla *e, long from, long to) {
    // Positions are byte offsets; the extra byte holds the terminating NUL that SCI_GETTEXTRANGE
    // writes, which chop removes again.
    QByteArray buf(static_cast<int>(to - from) + 1, '\0');
    e->SendScintilla(Sci::SCI_GETTEXTRANGE, from, to, buf.data());
    buf.chop(1);
    return buf;
}

// One line of a block: its text without the line break, and the break.
struct TLine {
    QByteArrayView Text, Break;
};

// Calls f for every line of bytes (breaks: CR LF, LF or CR, as the editor
// counts lines).
template <typename F> void ForEachLine(const QByteArray &bytes, F f) {
    // f is called at least once: empty bytes give one empty line with an empty break, and the last
    // line's break is empty unless the text ends in a break. Example: "a\r\nb" gives "a" with
    // "\r\n", then "b" with "".
    const qsizetype n = bytes.size();
    qsizetype p = 0;
    for (;;) {
        qsizetype q = p;
        while (q < n && bytes[q] != '\r' && bytes[q] != '\n')
            ++q;
        // A CR directly followed by LF counts as one two-byte break; a lone CR or LF is one byte.
        const qsizetype br = q >= n                                                    ? 0
                             : (bytes[q] == '\r' && q + 1 < n && bytes[q + 1] == '\n') ? 2
                                                                                       : 1;
        f(TLine{QByteArrayView(bytes.constData() + p, q - p),
                QByteArrayView(bytes.constData() + q, br)});
        if (q >= n)
            break;
        p = q + br;
    }
}

// Replaces whole lines first..last with new text as one edit and one undo
// step. The line count stays, so every line keeps its markers (bookmarks),
// which the editor would otherwise gather on the first line of the range.
void ReplaceLines(QsciScintilla *e, int first, int last, const QByteArray &text) {
    std::vector<std::pair<int, unsigned>> markers;
    for (int line = first; line <= last;) {
        // SCI_MARKERNEXT with mask -1 finds the next line at or after line that holds any marker,
        // or -1 when there is none.
        line = int(Send(e, Sci::SCI_MARKERNEXT, line, -1));
        if (line < 0 || line > last)
            break;
        // The whole marker bitmask of the line is kept, so markers other than bookmarks are
        // restored too.
        markers.emplace_back(line, unsigned(Send(e, Sci::SCI_MARKERGET, line)));
        ++line;
    }
    Send(e, Sci::SCI_SETTARGETRANGE, LineStart(e, first), LineEnd(e, last));
    // The target ends at the last line's end, not at the next line's start, so the break after the
    // block is left untouched.
    e->SendScintilla(Sci::SCI_REPLACETARGET, static_cast<uintptr_t>(text.size()), text.constData());
    if (markers.empty())
        return;
    // Clears whatever the replacement moved onto the first line before the saved markers are added
    // back line by line.
    Send(e, Sci::SCI_MARKERDELETE, first, -1);
    for (const auto &[line, mask] : markers)
        for (int m = 0; m < 32; ++m)
            if (mask & (1u << m))
                Send(e, Sci::SCI_MARKERADD, line, m);
}

// Comments (add) or uncomments the block; the caret or the selection moves by
// one for its start and by the number of changed lines for its end.
bool ChangeComment(QsciScintilla *e, bool add) {
    // Returns false without touching the text for a missing or read-only editor; the same result
    // as when nothing would change.
    if (!e || e->isReadOnly())
        return false;
    long start, end;
    SelectionBounds(e, start, end);
    const bool selected = start != end;
    const bool caretAtStart = CaretBeforeAnchor(e);
    const long caret = Send(e, Sci::SCI_GETCURRENTPOS);
    int first, last;
    SelectionLines(e, first, last);

    // The text of the whole lines, from the first line's start to the last line's end, with the
    // breaks between them.
    const QByteArray old = TextRange(e, LineStart(e, first), LineEnd(e, last));
    QByteArray out;
    // Adding a comment inserts at most one quote per line, so the output is reserved at old size
    // plus the line count.
    out.reserve(old.size() + (add ? last - first + 1 : 0));
    long changed = 0;
    ForEachLine(old, [&](const TLine &l) {
        qsizetype k = 0;
        // k ends at the first non-blank byte; a line made only of blanks leaves k at its length
        // and is never changed.
        while (k < l.Text.size() && IsBlank(static_cast<unsigned char>(l.Text[k])))
            ++k;
        // The quote goes before the indentation, at the very start of the line: "  x = 1" becomes
        // "'  x = 1".
        if (add && k < l.Text.size()) {
            out += '\'';
            out += l.Text;
            ++changed;
        } else if (!add && k < l.Text.size() && l.Text[k] == '\'') {
            out += l.Text.first(k);
            out += l.Text.sliced(k + 1);
            ++changed;
        } else {
            out += l.Text;
        }
        out += l.Break;
    });
    // No line had text to comment, or no line began with a quote: nothing is written and the undo
    // history stays as it was.
    if (changed == 0)
        return false;
    ReplaceLines(e, first, last, out);

    const long length = Send(e, Sci::SCI_GETLENGTH);
    if (!selected) {
        // The line count is unchanged, so the caret's old position still lies on its old line
        // here.
        const long line = LineOf(e, caret);
        // The caret line grew or shrank by one, so the caret keeps its place in the text.
        const long pos =
            add ? std::min(caret + 1, LineEnd(e, line)) : std::max(caret - 1, LineStart(e, line));
        Send(e, Sci::SCI_GOTOPOS, pos);
        return true;
    }
    // The start stays on its own line (a blank or uncommented first line
    // would otherwise push it onto a neighbour).
    long newStart, newEnd;
    if (add) {
        // Example: three lines selected and all commented; start moves by one past the new quote,
        // and the end moves by three.
        newStart = std::min(start + 1, LineEnd(e, first));
        newEnd = end + changed;
    } else {
        newStart = std::max(start - 1, LineStart(e, first));
        newEnd = end - changed;
    }
    // Clamping keeps the end inside the document and never before the start, even when fewer lines
    // changed than the selection spans.
    newEnd = std::clamp(newEnd, newStart, length);
    Select(e, newStart, newEnd, caretAtStart);
    return true;
}

// Indents or unindents every line of the block by the tab width (empty lines
// are not indented); the selection then covers the whole lines. Indentation
// is measured and written the way the editor's own line indentation is: tabs
// reach the next tab stop, new indentation uses tabs when the document does.
bool ChangeIndent(QsciScintilla *e, bool indent) {
    if (!e || e->isReadOnly())
        return false;
    long start, end;
    SelectionBounds(e, start, end);
    const bool selected = start != end;
    const bool caretAtStart = CaretBeforeAnchor(e);
    const long caret = Send(e, Sci::SCI_GETCURRENTPOS);
    int first, last;
    SelectionLines(e, first, last);
    // A selection that ends at the start of a line does not take that line.
    const bool endsAtLineStart = selected && last > first && LineStart(e, last) == end;
    if (endsAtLineStart)
        --last;
    // At least 1, so the tab-stop arithmetic below never divides by zero.
    const long width = std::max(1L, Send(e, Sci::SCI_GETTABWIDTH));
    const bool useTabs = Send(e, Sci::SCI_GETUSETABS) != 0;

    const long caretLine = LineOf(e, caret);
    // Measured before the edit; compared after the edit to shift the caret by the change in
    // indentation.
    const long caretIndentBefore = Send(e, Sci::SCI_GETLINEINDENTPOSITION, caretLine);
    const QByteArray old = TextRange(e, LineStart(e, first), LineEnd(e, last));
    QByteArray out;
    out.reserve(old.size() + (indent ? (last - first + 1) * width : 0));
    bool changed = false;
    ForEachLine(old, [&](const TLine &l) {
        long was = 0;
        qsizetype k = 0;
        // Example with width 4: "\t  x" gives was 4 after the tab, then 5 and 6 after the two
        // spaces.
        for (; k < l.Text.size() && (l.Text[k] == ' ' || l.Text[k] == '\t'); ++k)
            was = l.Text[k] == ' ' ? was + 1 : (was / width + 1) * width;
        // Only lines with no bytes at all are left unindented; a line made only of spaces or tabs
        // is indented. Outdenting never goes below column 0.
        const long now =
            indent ? (l.Text.isEmpty() ? was : was + width) : std::max(0L, was - width);
        if (now == was) {
            out += l.Text;
        } else {
            // A line whose indentation keeps its width keeps its bytes, so mixed tabs and spaces
            // there are not rewritten.
            long rest = now;
            // Example with width 4 and tabs on: now 10 gives two tabs and two spaces; with tabs
            // off it gives ten spaces.
            if (useTabs)
                for (; rest >= width; rest -= width)
                    out += '\t';
            out += QByteArray(rest, ' ');
            out += l.Text.sliced(k);
            changed = true;
        }
        out += l.Break;
    });
    if (!changed)
        return false;
    ReplaceLines(e, first, last, out);
    if (selected) {
        const long newStart = LineStart(e, first);
        // A selection that ended at a line start ends there again, at the start of the line after
        // the block.
        const long newEnd = endsAtLineStart ? LineStart(e, last + 1) : LineEnd(e, last);
        Select(e, newStart, newEnd, caretAtStart);
    } else {
        // The caret keeps its place in the text, or stays within the indentation.
        const long lineStart = LineStart(e, caretLine);
        const long indentAfter = Send(e, Sci::SCI_GETLINEINDENTPOSITION, caretLine);
        // A caret in the text after the indentation moves with it; a caret inside the indentation
        // stays put unless the indentation shrank below it.
        long pos = caret >= caretIndentBefore ? caret + (indentAfter - caretIndentBefore)
                                              : std::min(caret, indentAfter);
        pos = std::clamp(pos, lineStart, LineEnd(e, caretLine));
        Send(e, Sci::SCI_GOTOPOS, pos);
    }
    return true;
}

QString Decode(QsciScintilla *e, const QByteArray &bytes) {
    // Byte positions become characters through the editor's own encoding: UTF-8 or Latin-1.
    return e->isUtf8() ? QString::fromUtf8(bytes) : QString::fromLatin1(bytes);
}

} // namespace

void SelectionLines(QsciScintilla *editor, int &first, int &last) {
    long start, end;
    SelectionBounds(editor, start, end);
    // With no selection the caret's line is both the first and the last.
    if (start == end)
        start = end = Send(editor, Sci::SCI_GETCURRENTPOS);
    first = static_cast<int>(LineOf(editor, start));
    last = static_cast<int>(LineOf(editor, end));
}

bool CommentBlock(QsciScintilla *editor) {
    return ChangeComment(editor, true);
}
bool UncommentBlock(QsciScintilla *editor) {
    return ChangeComment(editor, false);
}
bool IndentBlock(QsciScintilla *editor) {
    return ChangeIndent(editor, true);
}
bool OutdentBlock(QsciScintilla *editor) {
    return ChangeIndent(editor, false);
}

QString WordAtCaret(QsciScintilla *editor) {
    const long caret = Send(editor, Sci::SCI_GETCURRENTPOS);
    const long line = LineOf(editor, caret);
    const long lineStart = LineStart(editor, line), lineEnd = LineEnd(editor, line);
    long from = caret, to = caret;
    // Scans left and right from the caret within its line, so a caret just after a word still
    // finds it.
    while (from > lineStart && IsWordChar(CharAt(editor, from - 1)))
        --from;
    while (to < lineEnd && IsWordChar(CharAt(editor, to)))
        ++to;
    // The caret touches no word character: the result is an empty string.
    if (from == to)
        return {};
    return Decode(editor, TextRange(editor, from, to));
}

QString TextForFind(QsciScintilla *editor) {
    const QString selected = editor->selectedText();
    // A selection made only of blanks does not count; the word at the caret is used instead.
    if (!selected.trimmed().isEmpty())
        return selected;
    return WordAtCaret(editor);
}

QString TextForReplace(QsciScintilla *editor) {
    // Unlike TextForFind, any selection is ignored here.
    return WordAtCaret(editor);
}

// --- Bookmarks --------------------------------------------------------------------------------

unsigned BookmarkMarkerMask() {
    unsigned mask = 0;
    // One bit per bookmark, from marker kBookmarkMarkerFirst upwards, kBookmarkCount bits in all.
    for (int n = 0; n < kBookmarkCount; ++n)
        mask |= 1u << (kBookmarkMarkerFirst + n);
    return mask;
}

int BookmarkLine(QsciScintilla *editor, int n) {
    if (n < 0 || n >= kBookmarkCount)
        return -1;
    return editor->markerFindNext(0, 1u << (kBookmarkMarkerFirst + n));
}

void SetBookmark(QsciScintilla *editor, int n) {
    if (n < 0 || n >= kBookmarkCount)
        return;
    int line, index;
    editor->getCursorPosition(&line, &index);
    // Setting a bookmark on the line that already holds it removes it; otherwise it moves to the
    // caret's line.
    const bool here = BookmarkLine(editor, n) == line;
    // Deleting every instance first keeps each bookmark on at most one line.
    editor->markerDeleteAll(kBookmarkMarkerFirst + n);
    if (!here)
        editor->markerAdd(line, kBookmarkMarkerFirst + n);
}

bool GotoBookmark(QsciScintilla *editor, int n) {
    const int line = BookmarkLine(editor, n);
    if (line < 0)
        return false;
    // Column 0 of the bookmarked line; ensureLineVisible scrolls the line into view.
    editor->setCursorPosition(line, 0);
    editor->ensureLineVisible(line);
    return true;
}

bool GotoMatchingBracket(QsciScintilla *editor) {
    const long caret = Send(editor, Sci::SCI_GETCURRENTPOS);
    // The byte after the caret is tried first, then the byte before it.
    for (long pos : {caret, caret - 1}) {
        if (pos < 0 || pos >= Send(editor, Sci::SCI_GETLENGTH))
            continue;
        if (!QByteArrayView("()[]{}<>").contains(static_cast<char>(CharAt(editor, pos))))
            continue;
        // SCI_BRACEMATCH gives -1 when the bracket has no partner; the other side of the caret is
        // then tried.
        const long match = Send(editor, Sci::SCI_BRACEMATCH, pos);
        if (match < 0)
            continue;
        // The caret goes to the matching bracket's position, just before it.
        Send(editor, Sci::SCI_GOTOPOS, match);
        return true;
    }
    return false;
}

// --- Keys ----------------------------------------------------------------------------------------

namespace {

// The stored mode is an int property; a missing property reads as 0, which is SelNormal.
enum TSelMode { SelNormal, SelColumn, SelLines };
// Dynamic property names on the editor widget; the line-selection state lives there so each editor
// keeps its own.
const char *const kKeysProperty = "velmarEditorKeys";
const char *const kSelModeProperty = "velmarSelectionMode";
const char *const kLineAnchorProperty = "velmarLineAnchor";
const char *const kLineCaretProperty = "velmarLineCaret";
const char *const kLineSelProperty = "velmarLineSelection";

// Keys that need more than one editing-control command, or a state of ours.
class TEditorKeyFilter : public QObject {
public:
    // Parented to the editor, so the filter is deleted with it.
    explicit TEditorKeyFilter(QsciScintilla *editor) : QObject(editor), m_editor(editor) {}

    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched != m_editor)
            return false;
        // Accepting ShortcutOverride makes Qt deliver the key to the editor as a KeyPress instead
        // of firing a window shortcut.
        if (event->type() == QEvent::ShortcutOverride) {
            auto *k = static_cast<QKeyEvent *>(event);
            // The window's shortcuts come first for every key with Ctrl, Alt
            // or Meta and for function keys; typing and the plain editing
            // keys belong to the editor.
            if (ClaimsKey(k))
                k->accept();
            else
                k->ignore();
            // The override event itself is always consumed here; only accept or ignore decides who
            // gets the key.
            return true;
        }
        if (event->type() == QEvent::KeyPress)
            return KeyPress(static_cast<QKeyEvent *>(event));
        return false;
    }

private:
    QsciScintilla *m_editor;

    static bool ClaimsKey(const QKeyEvent *k) {
        // The keypad flag is removed so that keypad digits and arrows are treated like the main
        // keys.
        const Qt::KeyboardModifiers mods = k->modifiers() & ~Qt::KeypadModifier;
        if (mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
            return false;
        const int key = k->key();
        // Qt key codes below Key_Escape are character codes; function keys lie above it and are
        // not in the list below, so they go to the window.
        if (key > 0 && key < Qt::Key_Escape)
            return true; // characters
        switch (key) {
        case Qt::Key_Escape:
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
        case Qt::Key_Backspace:
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Insert:
        case Qt::Key_Delete:
        case Qt::Key_Home:
        case Qt::Key_End:
        case Qt::Key_Left:
        case Qt::Key_Up:
        case Qt::Key_Right:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            return true;
        default:
            return false;
        }
    }

    // The digit of a digit-row key; Shift turns the key code into the
    // shifted symbol, so the position on the keyboard decides when known.
    static int DigitOf(const QKeyEvent *k) {
        const quint32 scan = k->nativeScanCode();
        if (scan >= 10 && scan <= 19) // X11/evdev codes of the row "1".."9", "0"
            return static_cast<int>((scan - 9) % 10);
        const int key = k->key();
        if (key >= Qt::Key_0 && key <= Qt::Key_9)
            return key - Qt::Key_0;
        // Index d holds the symbol that is matched for digit d: Key_Exclam gives 1, Key_ParenRight
        // gives 0.
        static const int shifted[10] = {Qt::Key_ParenRight,  Qt::Key_Exclam,    Qt::Key_At,
                                        Qt::Key_NumberSign,  Qt::Key_Dollar,    Qt::Key_Percent,
                                        Qt::Key_AsciiCircum, Qt::Key_Ampersand, Qt::Key_Asterisk,
                                        Qt::Key_ParenLeft};
        for (int d = 0; d < 10; ++d)
            if (shifted[d] == key)
                return d;
        return -1;
    }

    bool KeyPress(QKeyEvent *k) {
        const Qt::KeyboardModifiers mods =
            k->modifiers() &
            (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier);
        // Exact comparisons: Ctrl with Alt or Meta added matches neither ctrl nor ctrlShift.
        const bool ctrl = mods == Qt::ControlModifier;
        const bool ctrlShift = mods == (Qt::ControlModifier | Qt::ShiftModifier);
        const int key = k->key();
        if (ctrl || ctrlShift) {
            const int digit = DigitOf(k);
            // Ctrl+Shift+digit sets or toggles a bookmark, Ctrl+digit jumps to it; the key is
            // consumed even when no such bookmark exists.
            if (digit >= 0) {
                if (ctrlShift)
                    SetBookmark(m_editor, digit);
                else
                    GotoBookmark(m_editor, digit);
                return true;
            }
        }
        if (ctrlShift) {
            switch (key) {
            case Qt::Key_I:
                IndentBlock(m_editor);
                return true;
            case Qt::Key_U:
                OutdentBlock(m_editor);
                return true;
            case Qt::Key_N:
                SetMode(SelNormal);
                return true;
            case Qt::Key_C:
                SetMode(SelColumn);
                return true;
            case Qt::Key_L:
                SetMode(SelLines);
                return true;
            case Qt::Key_B:
                GotoMatchingBracket(m_editor);
                return true;
            default:
                break;
            }
        }
        // Plain Ctrl+N only; Ctrl+Shift+N was taken above as normal selection mode.
        if (ctrl && key == Qt::Key_N) {
            InsertLine();
            return true;
        }
        // Ctrl+Shift+Page Up/Down extends the selection to the edge line; Ctrl alone moves the
        // caret there.
        if ((ctrl || ctrlShift) && (key == Qt::Key_PageUp || key == Qt::Key_PageDown)) {
            PageEdge(key == Qt::Key_PageDown, ctrlShift);
            return true;
        }
        // Only Shift with a key that ExtendInMode knows; other keys fall through to the editor's
        // own handling.
        if (mods == Qt::ShiftModifier && Mode() != SelNormal && ExtendInMode(key))
            return true;
        // A combination with Ctrl, Alt or Meta that has no command types
        // nothing, whatever character the keyboard attaches to it.
        if ((mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) &&
            !k->text().isEmpty()) {
            // A copy with an empty text, so the editor runs any command bound to the key but
            // inserts no character.
            QKeyEvent bare(QEvent::KeyPress, key, k->modifiers(), k->nativeScanCode(),
                           k->nativeVirtualKey(), k->nativeModifiers(), QString(),
                           k->isAutoRepeat(), k->count());
            // The copy passes through this filter again, but its empty text sends it to the
            // editor's own handling instead of back here.
            QCoreApplication::sendEvent(m_editor, &bare);
            // The original event is stopped here; its accepted state follows whatever the editor
            // did with the copy.
            k->setAccepted(bare.isAccepted());
            return true;
        }
        return false;
    }

    int Mode() const { return m_editor->property(kSelModeProperty).toInt(); }

    void SetMode(TSelMode mode) { m_editor->setProperty(kSelModeProperty, int(mode)); }

    // Shift with a movement key in column or line mode.
    bool ExtendInMode(int key) {
        if (Mode() == SelColumn) {
            unsigned cmd = 0;
            switch (key) {
            case Qt::Key_Left:
                cmd = Sci::SCI_CHARLEFTRECTEXTEND;
                break;
            case Qt::Key_Right:
                cmd = Sci::SCI_CHARRIGHTRECTEXTEND;
                break;
            case Qt::Key_Up:
                cmd = Sci::SCI_LINEUPRECTEXTEND;
                break;
            case Qt::Key_Down:
                cmd = Sci::SCI_LINEDOWNRECTEXTEND;
                break;
            case Qt::Key_Home:
                cmd = Sci::SCI_HOMERECTEXTEND;
                break;
            case Qt::Key_End:
                cmd = Sci::SCI_LINEENDRECTEXTEND;
                break;
            case Qt::Key_PageUp:
                cmd = Sci::SCI_PAGEUPRECTEXTEND;
                break;
            case Qt::Key_PageDown:
                cmd = Sci::SCI_PAGEDOWNRECTEXTEND;
                break;
            default:
                return false;
            }
            Send(m_editor, cmd);
            return true;
        }
        // At least one line per page, so Page Up/Down always move when the view reports no lines.
        const long page = std::max(1L, Send(m_editor, Sci::SCI_LINESONSCREEN));
        long step;
        switch (key) {
        case Qt::Key_Up:
            step = -1;
            break;
        case Qt::Key_Down:
            step = 1;
            break;
        case Qt::Key_PageUp:
            step = -page;
            break;
        case Qt::Key_PageDown:
            step = page;
            break;
        default:
            return false;
        }
        // Whole lines from the line the selection began on to the caret's line;
        // a selection made otherwise starts a new line selection.
        const long caret = Send(m_editor, Sci::SCI_GETCURRENTPOS);
        // The stored pair is read back from the editor after each SETSEL, so any change made
        // another way no longer matches it.
        const long anchor = Send(m_editor, Sci::SCI_GETANCHOR);
        const QVariant mine = m_editor->property(kLineSelProperty);
        // An empty selection, or one that differs from the last pair this code set, starts a new
        // line selection from the current lines.
        const bool fresh =
            caret == anchor || mine.toList() != QVariantList{qlonglong(anchor), qlonglong(caret)};
        // The lines are stored instead of derived, because the selection ends at the start of the
        // next line, where LineOf would give one line too many.
        const long anchorLine =
            fresh ? LineOf(m_editor, anchor) : m_editor->property(kLineAnchorProperty).toLongLong();
        const long from =
            fresh ? LineOf(m_editor, caret) : m_editor->property(kLineCaretProperty).toLongLong();
        const long lines = Send(m_editor, Sci::SCI_GETLINECOUNT);
        const long to = std::clamp(from + step, 0L, lines - 1);
        // The position after a line is the start of the next one, or the document's end for the
        // last line.
        const auto after = [this, lines](long line) {
            return line + 1 < lines ? LineStart(m_editor, line + 1)
                                    : Send(m_editor, Sci::SCI_GETLENGTH);
        };
        long newAnchor, newCaret;
        if (to >= anchorLine) {
            newAnchor = LineStart(m_editor, anchorLine);
            newCaret = after(to);
        } else {
            // Above the anchor line, the anchor moves to that line's end, so the line where the
            // selection began stays selected.
            newAnchor = after(anchorLine);
            newCaret = LineStart(m_editor, to);
        }
        Send(m_editor, Sci::SCI_SETSEL, newAnchor, newCaret);
        m_editor->setProperty(kLineAnchorProperty, qlonglong(anchorLine));
        m_editor->setProperty(kLineCaretProperty, qlonglong(to));
        // Records what the editor now holds, so the next Shift key can tell whether the selection
        // is still this one.
        m_editor->setProperty(kLineSelProperty,
                              QVariantList{qlonglong(Send(m_editor, Sci::SCI_GETANCHOR)),
                                           qlonglong(Send(m_editor, Sci::SCI_GETCURRENTPOS))});
        return true;
    }

    void InsertLine() {
        const long caret = Send(m_editor, Sci::SCI_GETCURRENTPOS);
        const long mode = Send(m_editor, Sci::SCI_GETEOLMODE);
        // The break matches the document's end-of-line mode.
        const char *eol = mode == Sci::SC_EOL_CRLF ? "\r\n" : mode == Sci::SC_EOL_CR ? "\r" : "\n";
        m_editor->SendScintilla(Sci::SCI_INSERTTEXT, static_cast<uintptr_t>(caret), eol);
        // Putting the caret back before the new break also clears any selection; the text after
        // the caret ends up on a new line below.
        Send(m_editor, Sci::SCI_GOTOPOS, caret);
    }

    // Ctrl+Page Up/Down: the caret goes to the first or last line shown.
    void PageEdge(bool bottom, bool extend) {
        const long firstVisible = Send(m_editor, Sci::SCI_GETFIRSTVISIBLELINE);
        long visible = firstVisible;
        // Visible lines count wrapped and folded display lines; DOCLINEFROMVISIBLE turns the
        // result into a document line.
        if (bottom)
            visible += std::max(1L, Send(m_editor, Sci::SCI_LINESONSCREEN)) - 1;
        long line = Send(m_editor, Sci::SCI_DOCLINEFROMVISIBLE, visible);
        line = std::min(line, Send(m_editor, Sci::SCI_GETLINECOUNT) - 1);
        const long caret = Send(m_editor, Sci::SCI_GETCURRENTPOS);
        // Column and FINDCOLUMN keep the caret's column with tabs expanded; FINDCOLUMN stops at
        // the line's end on a shorter line.
        const long column = Send(m_editor, Sci::SCI_GETCOLUMN, caret);
        const long pos = Send(m_editor, Sci::SCI_FINDCOLUMN, line, column);
        // SETCURRENTPOS keeps the anchor, so the selection grows; GOTOPOS drops it.
        if (extend)
            Send(m_editor, Sci::SCI_SETCURRENTPOS, pos);
        else
            Send(m_editor, Sci::SCI_GOTOPOS, pos);
    }
};

QImage BookmarkImage(int n) {
    // A 14 by 14 image with the bookmark's digit drawn centred on a rounded square.
    QImage image(14, 14, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QColor(0x40, 0x40, 0x40));
    p.setBrush(QColor(0xF0, 0xE0, 0x60));
    // The half-pixel offset puts the one-pixel border on whole pixels when drawn with
    // antialiasing.
    p.drawRoundedRect(QRectF(0.5, 0.5, 13, 13), 2, 2);
    QFont font = p.font();
    font.setPixelSize(10);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::black);
    p.drawText(QRect(0, 0, 14, 14), Qt::AlignCenter, QString::number(n));
    return image;
}

// One binding: a Scintilla key code or uppercase letter, SCMOD flags, and the command it runs.
struct TKey {
    int Key;
    int Mods;
    unsigned Cmd;
};

} // namespace

void ApplyEditorKeys(QsciScintilla *editor) {
    if (!editor)
        return;
    // Short names for the SCMOD flags, so the table below fits one binding per line.
    constexpr int S = Sci::SCMOD_SHIFT, C = Sci::SCMOD_CTRL, A = Sci::SCMOD_ALT,
                  N = Sci::SCMOD_NORM;
    static const TKey keys[] = {
        {Sci::SCK_LEFT, N, Sci::SCI_CHARLEFT},
        {Sci::SCK_LEFT, S, Sci::SCI_CHARLEFTEXTEND},
        {Sci::SCK_LEFT, C, Sci::SCI_WORDLEFT},
        {Sci::SCK_LEFT, C | S, Sci::SCI_WORDLEFTEXTEND},
        {Sci::SCK_RIGHT, N, Sci::SCI_CHARRIGHT},
        {Sci::SCK_RIGHT, S, Sci::SCI_CHARRIGHTEXTEND},
        {Sci::SCK_RIGHT, C, Sci::SCI_WORDRIGHT},
        {Sci::SCK_RIGHT, C | S, Sci::SCI_WORDRIGHTEXTEND},
        {Sci::SCK_UP, N, Sci::SCI_LINEUP},
        {Sci::SCK_UP, S, Sci::SCI_LINEUPEXTEND},
        {Sci::SCK_UP, C, Sci::SCI_LINESCROLLUP},
        {Sci::SCK_DOWN, N, Sci::SCI_LINEDOWN},
        {Sci::SCK_DOWN, S, Sci::SCI_LINEDOWNEXTEND},
        {Sci::SCK_DOWN, C, Sci::SCI_LINESCROLLDOWN},
        {Sci::SCK_HOME, N, Sci::SCI_HOME},
        {Sci::SCK_HOME, S, Sci::SCI_HOMEEXTEND},
        {Sci::SCK_HOME, C, Sci::SCI_DOCUMENTSTART},
        {Sci::SCK_HOME, C | S, Sci::SCI_DOCUMENTSTARTEXTEND},
        {Sci::SCK_END, N, Sci::SCI_LINEEND},
        {Sci::SCK_END, S, Sci::SCI_LINEENDEXTEND},
        {Sci::SCK_END, C, Sci::SCI_DOCUMENTEND},
        {Sci::SCK_END, C | S, Sci::SCI_DOCUMENTENDEXTEND},
        {Sci::SCK_PRIOR, N, Sci::SCI_PAGEUP},
        {Sci::SCK_PRIOR, S, Sci::SCI_PAGEUPEXTEND},
        {Sci::SCK_NEXT, N, Sci::SCI_PAGEDOWN},
        {Sci::SCK_NEXT, S, Sci::SCI_PAGEDOWNEXTEND},
        {Sci::SCK_INSERT, N, Sci::SCI_EDITTOGGLEOVERTYPE},
        {Sci::SCK_INSERT, C, Sci::SCI_COPY},
        {'C', C, Sci::SCI_COPY},
        {Sci::SCK_DELETE, S, Sci::SCI_CUT},
        {'X', C, Sci::SCI_CUT},
        {Sci::SCK_INSERT, S, Sci::SCI_PASTE},
        {'V', C, Sci::SCI_PASTE},
        {Sci::SCK_DELETE, N, Sci::SCI_CLEAR},
        {Sci::SCK_BACK, N, Sci::SCI_DELETEBACK},
        {Sci::SCK_BACK, S, Sci::SCI_DELETEBACK},
        {Sci::SCK_BACK, C, Sci::SCI_DELWORDLEFT},
        {Sci::SCK_BACK, A, Sci::SCI_UNDO},
        {Sci::SCK_BACK, A | S, Sci::SCI_REDO},
        {'Z', C, Sci::SCI_UNDO},
        {'Z', C | S, Sci::SCI_REDO},
        {Sci::SCK_RETURN, N, Sci::SCI_NEWLINE},
        {Sci::SCK_RETURN, S, Sci::SCI_NEWLINE},
        {'M', C, Sci::SCI_NEWLINE},
        {'T', C, Sci::SCI_DELWORDRIGHT},
        {'Y', C, Sci::SCI_LINEDELETE},
        {'Y', C | S, Sci::SCI_DELLINERIGHT},
        {Sci::SCK_TAB, N, Sci::SCI_TAB},
        {Sci::SCK_TAB, S, Sci::SCI_BACKTAB},
        {Sci::SCK_ESCAPE, N, Sci::SCI_CANCEL},
        {'A', C, Sci::SCI_SELECTALL},
    };
    // All default bindings are cleared first, so only the keys in the table run commands; the
    // filter handles the rest.
    Send(editor, Sci::SCI_CLEARALLCMDKEYS);
    for (const TKey &k : keys)
        Send(editor, Sci::SCI_ASSIGNCMDKEY, static_cast<unsigned long>(k.Key + (k.Mods << 16)),
             k.Cmd);

    // The key table, markers and margin mask are set again on every call; only the filter below is
    // installed just once per editor.
    for (int n = 0; n < kBookmarkCount; ++n)
        editor->markerDefine(BookmarkImage(n), kBookmarkMarkerFirst + n);
    // Adds the bookmark bits to margin 1's mask, keeping the markers it already shows.
    Send(editor, Sci::SCI_SETMARGINMASKN, 1,
         Send(editor, Sci::SCI_GETMARGINMASKN, 1) | long(BookmarkMarkerMask()));

    // The property marks an editor that already has the filter, so repeated calls never stack
    // filters.
    if (!editor->property(kKeysProperty).toBool()) {
        editor->setProperty(kKeysProperty, true);
        editor->installEventFilter(new TEditorKeyFilter(editor));
    }
}

void KeepingLineMarkers(QsciScintilla *editor, const std::function<void()> &edit) {
    // Saves every line's marker bitmask before the edit runs.
    std::vector<std::pair<long, unsigned>> markers;
    for (long line = Send(editor, Sci::SCI_MARKERNEXT, 0, -1); line >= 0;
         line = Send(editor, Sci::SCI_MARKERNEXT, line + 1, -1))
        markers.emplace_back(line, unsigned(Send(editor, Sci::SCI_MARKERGET, line)));
    const long lines = Send(editor, Sci::SCI_GETLINECOUNT);
    edit();
    // The markers are put back only when the edit kept the line count; otherwise the editor's own
    // placement stands.
    if (markers.empty() || Send(editor, Sci::SCI_GETLINECOUNT) != lines)
        return;
    // Clears all markers the edit left behind, wherever they ended up.
    for (long line = Send(editor, Sci::SCI_MARKERNEXT, 0, -1); line >= 0;
         line = Send(editor, Sci::SCI_MARKERNEXT, line + 1, -1))
        Send(editor, Sci::SCI_MARKERDELETE, line, -1);
    // Each saved bit is added back on its saved line, so markers other than bookmarks return as
    // well.
    for (const auto &[line, mask] : markers)
        for (int m = 0; m < 32; ++m)
            if (mask & (1u << m))
                Send(editor, Sci::SCI_MARKERADD, line, m);
}

} // namespace quillpad
