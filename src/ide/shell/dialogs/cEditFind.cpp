/*
 * Finds and replaces text in a Scintilla editor through its target range: FindInRange sets the
 * search flags and the range, and a match is read back from the target's start and end, as byte
 * positions in the document's encoding. SearchEditor, ReplaceNext and ReplaceEvery take their
 * range from the selection and the direction, and ReplaceEvery groups its edits into one undo
 * step. TEditFind makes the find and replace dialogs on first use and sends menu commands and
 * dialog buttons to these functions. It asks Dropped before each of them and calls AfterChange
 * once a replacement has changed the text.
 */
#include "cEditFind.h"

#include "cEditCommands.h"
#include "cMessageBox.h"

#include <Qsci/qsciscintilla.h>
#include <algorithm>

using namespace velmar;

namespace quillpad {

using Sci = QsciScintillaBase;

namespace {

long Send(QsciScintilla *e, unsigned msg, unsigned long w = 0, long l = 0) {
    return e->SendScintilla(msg, w, l);
}

// Scintilla compares bytes, so the search and replacement texts must use the document's own
// encoding: UTF-8 in UTF-8 mode, Latin-1 otherwise.
QByteArray Encode(QsciScintilla *e, const QString &text) {
    return e->isUtf8() ? text.toUtf8() : text.toLatin1();
}

// Searches text between from and to (backwards when from > to); on success
// the target holds the match.
bool FindInRange(QsciScintilla *e, const QByteArray &text, const TSearchOptions &o, long from,
                 long to) {
    if (text.isEmpty())
        return false;
    // The flags are set on every call because the options can change between searches; with
    // neither option set, case is ignored and matches inside words count.
    Send(e, Sci::SCI_SETSEARCHFLAGS,
         (o.MatchCase ? Sci::SCFIND_MATCHCASE : 0) | (o.WholeWord ? Sci::SCFIND_WHOLEWORD : 0));
    Send(e, Sci::SCI_SETTARGETSTART, from);
    Send(e, Sci::SCI_SETTARGETEND, to);
    // The search returns -1 when nothing matches; on a match Scintilla moves the target onto the
    // matched text, which the callers then read.
    return e->SendScintilla(Sci::SCI_SEARCHINTARGET, static_cast<uintptr_t>(text.size()),
                            text.constData()) >= 0;
}

long TargetStart(QsciScintilla *e) {
    return Send(e, Sci::SCI_GETTARGETSTART);
}
long TargetEnd(QsciScintilla *e) {
    return Send(e, Sci::SCI_GETTARGETEND);
}

// Replaces the target; returns the change in length.
long ReplaceTarget(QsciScintilla *e, const QByteArray &with) {
    // Example: a 2-byte match replaced by 3 bytes gives before = 2, and the target then covers the
    // new text, so 3 - 2 = 1 is returned; ReplaceEvery adds this to the end of its range.
    const long before = TargetEnd(e) - TargetStart(e);
    e->SendScintilla(Sci::SCI_REPLACETARGET, static_cast<uintptr_t>(with.size()), with.constData());
    return (TargetEnd(e) - TargetStart(e)) - before;
}

void SelectionRange(QsciScintilla *e, long &start, long &end) {
    start = Send(e, Sci::SCI_GETSELECTIONSTART);
    end = Send(e, Sci::SCI_GETSELECTIONEND);
}

} // namespace

bool SearchEditor(QsciScintilla *editor, const QString &text, const TSearchOptions &options) {
    if (!editor)
        return false;
    long start, end;
    SelectionRange(editor, start, end);
    // Down searches from the selection's end to the document's end, and Up from its start back to
    // 0, so a match that is already selected is stepped over in either direction.
    const bool found = options.Down ? FindInRange(editor, Encode(editor, text), options, end,
                                                  Send(editor, Sci::SCI_GETLENGTH))
                                    : FindInRange(editor, Encode(editor, text), options, start, 0);
    if (!found)
        return false;
    const long from = TargetStart(editor), to = TargetEnd(editor);
    editor->ensureLineVisible(static_cast<int>(Send(editor, Sci::SCI_LINEFROMPOSITION, from)));
    // The caret ends where the next search in the same direction starts.
    if (options.Down)
        Send(editor, Sci::SCI_SETSEL, from, to);
    else
        Send(editor, Sci::SCI_SETSEL, to, from);
    // Scintilla scrolls its second argument into view first (the caret end here), then the other
    // end if it fits.
    Send(editor, Sci::SCI_SCROLLRANGE, options.Down ? from : to, options.Down ? to : from);
    return true;
}

bool ReplaceNext(QsciScintilla *editor, const QString &text, const QString &with,
                 const TSearchOptions &options) {
    if (!editor || editor->isReadOnly())
        return false;
    long start, end;
    SelectionRange(editor, start, end);
    // With nothing selected, the range runs from the caret to the end, or back to 0 with Up; with
    // a selection, only the selection is searched, so a match that Find Next just selected is the
    // one replaced.
    if (start == end) {
        if (options.Down)
            end = Send(editor, Sci::SCI_GETLENGTH);
        else
            start = 0;
    }
    const QByteArray what = Encode(editor, text);
    // Up passes the range reversed, so Scintilla searches backwards and takes the match nearest
    // the range's end.
    if (!(options.Down ? FindInRange(editor, what, options, start, end)
                       : FindInRange(editor, what, options, end, start)))
        return false;
    ReplaceTarget(editor, Encode(editor, with));
    // The caret moves past the new text in the search direction, which drops the selection, so the
    // next call searches on from there.
    Send(editor, Sci::SCI_GOTOPOS, options.Down ? TargetEnd(editor) : TargetStart(editor));
    return true;
}

int ReplaceEvery(QsciScintilla *editor, const QString &text, const QString &with,
                 const TSearchOptions &options) {
    if (!editor || editor->isReadOnly())
        return 0;
    long start, end;
    SelectionRange(editor, start, end);
    const bool inSelection = start != end;
    if (!inSelection) {
        if (options.Down)
            end = Send(editor, Sci::SCI_GETLENGTH);
        else
            start = 0;
    }
    const QByteArray what = Encode(editor, text), by = Encode(editor, with);
    if (what.isEmpty())
        return 0;
    int count = 0;
    long last = -1;
    editor->beginUndoAction();
    if (options.Down) {
        // Each round starts after the previous replacement; the end follows the changes.
        for (long pos = start; pos <= end && FindInRange(editor, what, options, pos, end);
             ++count) {
            // Example: range 10 to 30 with "ab" replaced by "xyz": each replacement raises end by
            // 1, and the next round starts after the inserted text, so a replacement that contains
            // the search text is not found again.
            end += ReplaceTarget(editor, by);
            pos = last = TargetEnd(editor);
        }
    } else {
        // Text before a replacement never moves, so the start stays put.
        for (long pos = end; pos >= start && FindInRange(editor, what, options, pos, start);
             ++count) {
            end += ReplaceTarget(editor, by);
            // The next round searches back from the start of the replaced text, so inserted text
            // is not searched again.
            pos = last = TargetStart(editor);
        }
    }
    editor->endUndoAction();
    if (count == 0)
        return 0;
    if (inSelection)
        Send(editor, Sci::SCI_SETSEL, start, end);
    else
        Send(editor, Sci::SCI_GOTOPOS, last);
    return count;
}

// --- TEditFind ------------------------------------------------------------------------------

TEditFind::TEditFind(QsciScintilla *editor, QWidget *parentWindow)
    : m_editor(editor), m_parent(parentWindow) {}

// The dialogs have the window as their parent, not this object, so they are deleted here; a
// QPointer reads null once its dialog is gone, and deleting null does nothing.
TEditFind::~TEditFind() {
    delete m_find.data();
    delete m_replace.data();
}

void TEditFind::SetEditor(QsciScintilla *editor) {
    m_editor = editor;
}

bool TEditFind::Dropped() const {
    // This is also true once the editor has been deleted, because the QPointer then reads null.
    return !m_editor || (BeforeCommand && BeforeCommand());
}

TFormFind *TEditFind::FindDialog() {
    // The signals are connected only when the dialog is made, so each click is handled once
    // however often the dialog is fetched.
    if (!m_find) {
        m_find = new TFormFind(m_parent);
        connect(m_find, &TFormFind::FindNextClicked, this, [this] { FindDialogSearch(); });
    }
    return m_find;
}

TFormReplace *TEditFind::ReplaceDialog() {
    if (!m_replace) {
        m_replace = new TFormReplace(m_parent);
        connect(m_replace, &TFormReplace::FindNextClicked, this, [this] { ReplaceDialogSearch(); });
        connect(m_replace, &TFormReplace::ReplaceClicked, this, [this] { ReplaceDialogReplace(); });
        connect(m_replace, &TFormReplace::ReplaceAllClicked, this,
                [this] { ReplaceDialogReplaceAll(); });
    }
    return m_replace;
}

void TEditFind::Show(QDialog *dialog) {
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

void TEditFind::FindClick() {
    if (Dropped())
        return;
    TFormFind *dialog = FindDialog();
    dialog->SetFindText(TextForFind(m_editor));
    Show(dialog);
}

void TEditFind::ReplaceClick() {
    if (Dropped())
        return;
    TFormReplace *dialog = ReplaceDialog();
    dialog->SetFindText(TextForReplace(m_editor));
    Show(dialog);
}

void TEditFind::FindNextClick() {
    if (Dropped())
        return;
    TFormFind *dialog = FindDialog();
    // A selection that is not blank takes priority and is copied into the dialog; after a match is
    // selected, the next press searches for the same text again.
    const QString selected = m_editor->selectedText();
    if (!selected.trimmed().isEmpty()) {
        dialog->SetFindText(selected);
        Search(selected, dialog->Options(), true);
    } else if (!dialog->FindText().isEmpty()) {
        Search(dialog->FindText(), dialog->Options(), true);
    } else {
        dialog->SetFindText(WordAtCaret(m_editor));
        Show(dialog);
    }
}

bool TEditFind::Search(const QString &text, const TSearchOptions &options, bool message) {
    if (SearchEditor(m_editor, text, options))
        return true;
    if (message)
        MessageDlg(m_parent, QString(),
                   QStringLiteral("Search string '") + text + QStringLiteral("' not found"),
                   TMsgKind::Information, mbOK);
    return false;
}

bool TEditFind::FindDialogSearch() {
    if (Dropped())
        return false;
    return Search(FindDialog()->FindText(), FindDialog()->Options(), true);
}

bool TEditFind::ReplaceDialogSearch() {
    if (Dropped())
        return false;
    return Search(ReplaceDialog()->FindText(), ReplaceDialog()->Options(), false);
}

bool TEditFind::ReplaceDialogReplace() {
    if (Dropped())
        return false;
    TFormReplace *d = ReplaceDialog();
    const bool done = ReplaceNext(m_editor, d->FindText(), d->ReplaceText(), d->Options());
    // AfterChange runs only when text really changed, not for a search that found nothing.
    if (done && AfterChange)
        AfterChange();
    return done;
}

int TEditFind::ReplaceDialogReplaceAll() {
    if (Dropped())
        return 0;
    TFormReplace *d = ReplaceDialog();
    const int count = ReplaceEvery(m_editor, d->FindText(), d->ReplaceText(), d->Options());
    if (count > 0 && AfterChange)
        AfterChange();
    return count;
}

} // namespace quillpad
