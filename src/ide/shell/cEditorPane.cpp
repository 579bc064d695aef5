/*
 * Wraps one visible QScintilla editor and one hidden scratch editor around Scintilla documents.
 * Each file item owns a TScintillaDocument made by CreateDocument, and Show swaps that document
 * into the visible editor. Reads and writes on a document that is not shown go through the scratch
 * editor, which shows it only for the length of the call. The constructor takes an extra reference
 * on each editor's original document, and the destructor shows it again and drops that reference,
 * so the handles must be destroyed before the pane. Marks, the error highlight and jumps act on
 * the visible editor and take 1-based lines.
 */
#include "cEditorPane.h"

#include "cEditorSettings.h"

#include <QWidget>
#include <Qsci/qsciscintilla.h>

namespace quillpad {

namespace {
// Marker numbers are also bit positions: the constructor's margin mask lets margin 1 show only the
// jump and duplicate marks, while the error mark paints the line background instead.
constexpr int kMarkJump = 1;      // explorer jump
constexpr int kMarkDuplicate = 2; // duplicate declaration
constexpr int kMarkError = 3;     // highlighted error line (background)
// An indicator number, kept apart from the marker numbers: Highlight fills it over the error line,
// and ClearHighlight clears it over the whole text.
constexpr int kIndicError = 8;    // white text on the highlighted line
// The debugger's line marks (4 and up) paint over these (TDebuggerBridge).

// Shows a document in an editor (nullptr: none).
void ShowDoc(QsciScintilla *editor, void *doc) {
    // With nullptr, Scintilla gives the editor a new empty document. UTF-8 is set again after each
    // swap so that the document now shown is read as UTF-8.
    editor->SendScintilla(QsciScintillaBase::SCI_SETDOCPOINTER, 0UL, doc);
    editor->setUtf8(true);
}

// An editor document held by its item. The editor works on it while it shows
// it; otherwise the hidden scratch editor shows it for the length of a call.
// Each handle holds one reference to its document, a view one while it shows it.
class TScintillaDocument final : public TDocumentHandle {
public:
    // SCI_CREATEDOCUMENT returns a document with one reference, held by this handle. Neither
    // editor shows it until Show or Acquire swaps it in.
    TScintillaDocument(QsciScintilla *editor, QsciScintilla *scratch)
        : m_editor(editor), m_scratch(scratch),
          m_doc(reinterpret_cast<void *>(static_cast<std::intptr_t>(
              scratch->SendScintilla(QsciScintillaBase::SCI_CREATEDOCUMENT, 0UL, 0L)))) {}
    // Each editor still showing the document is first given a new empty one, which drops the
    // view's reference, so the release below drops the last one.
    ~TScintillaDocument() override {
        for (QsciScintilla *ed : {m_editor, m_scratch})
            if (ed->SendScintillaPtrResult(QsciScintillaBase::SCI_GETDOCPOINTER) == m_doc)
                ShowDoc(ed, nullptr);
        m_scratch->SendScintilla(QsciScintillaBase::SCI_RELEASEDOCUMENT, 0UL, m_doc);
    }
    TScintillaDocument(const TScintillaDocument &) = delete;
    TScintillaDocument &operator=(const TScintillaDocument &) = delete;

    // Used by Show, through DocPointer, to swap this document into the visible editor.
    void *Pointer() const { return m_doc; }

    // Reads through whichever editor can reach the document. The character pointer is valid only
    // until the next change, so the text is copied before Release hands the scratch editor back.
    QByteArray Bytes() const override {
        QsciScintilla *ed = Acquire();
        // With its length: a NUL in the text does not end it.
        const long length = ed->SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
        const auto *chars = static_cast<const char *>(
            ed->SendScintillaPtrResult(QsciScintillaBase::SCI_GETCHARACTERPOINTER));
        QByteArray bytes(chars, length);
        Release(ed);
        return bytes;
    }
    // Replaces the whole text with utf8 as one undo step and sets the line-ending mode from the
    // bytes loaded.
    void Load(const QByteArray &utf8, int eolFallback, bool readOnly) override {
        QsciScintilla *ed = Acquire();
        // Read-only is lifted first because Scintilla refuses changes to a read-only document;
        // readOnly is applied again at the end.
        ed->SendScintilla(QsciScintillaBase::SCI_SETREADONLY, 0UL);
        // One step the user can undo; the caller sets the save point.
        ed->SendScintilla(QsciScintillaBase::SCI_BEGINUNDOACTION);
        ed->SendScintilla(QsciScintillaBase::SCI_CLEARALL);
        // SCI_ADDTEXT takes a byte count, so NUL bytes in utf8 are loaded as text.
        ed->SendScintilla(QsciScintillaBase::SCI_ADDTEXT, (unsigned long)utf8.size(),
                          utf8.constData());
        ed->SendScintilla(QsciScintillaBase::SCI_ENDUNDOACTION);
        // New lines follow the file's own line ending.
        ed->SendScintilla(QsciScintillaBase::SCI_SETEOLMODE,
                          (unsigned long)DetectLineEnding(utf8, eolFallback));
        ed->SendScintilla(QsciScintillaBase::SCI_SETREADONLY, readOnly ? 1UL : 0UL);
        Release(ed);
    }
    // These go through Acquire and Release, so they work whether or not the document is shown; the
    // save point and the modified flag belong to the document.
    void SetSavePoint() override { Send(QsciScintillaBase::SCI_SETSAVEPOINT); }
    void EmptyUndoBuffer() override { Send(QsciScintillaBase::SCI_EMPTYUNDOBUFFER); }
    bool Modified() const override { return Send(QsciScintillaBase::SCI_GETMODIFY) != 0; }

private:
    // Uses the visible editor when it already shows the document, so its caret and scroll stay as
    // they are; otherwise it switches the scratch editor to the document. Each Acquire needs a
    // matching Release.
    QsciScintilla *Acquire() const {
        if (m_editor->SendScintillaPtrResult(QsciScintillaBase::SCI_GETDOCPOINTER) == m_doc)
            return m_editor;
        ShowDoc(m_scratch, m_doc);
        return m_scratch;
    }
    // Only the scratch editor is switched away, which drops its reference; the visible editor
    // keeps its document.
    void Release(QsciScintilla *ed) const {
        if (ed == m_scratch)
            ShowDoc(m_scratch, nullptr);
    }
    // Sends a message without arguments to the document. For example, SCI_GETMODIFY gives nonzero
    // for a modified document.
    long Send(unsigned int message) const {
        QsciScintilla *ed = Acquire();
        const long result = ed->SendScintilla(message);
        Release(ed);
        return result;
    }

    QsciScintilla *m_editor;
    QsciScintilla *m_scratch;
    void *m_doc;
};

// Expects every item's Doc to come from CreateDocument; the static_cast checks no type.
void *DocPointer(const TFileItem *item) {
    return static_cast<const TScintillaDocument &>(*item->Doc).Pointer();
}
} // namespace

TEditorPane::TEditorPane(QWidget *parent) {
    m_editor = new QsciScintilla;
    m_editor->setUtf8(true);
    // Margin 1 holds the gutter marks. It reacts to clicks and is 16 pixels wide.
    m_editor->setMarginSensitivity(1, true);
    m_editor->setMarginWidth(1, 16);
    m_editor->markerDefine(QsciScintilla::RightArrow, kMarkJump);
    m_editor->setMarkerBackgroundColor(QColor(0x00, 0x80, 0x00), kMarkJump);
    m_editor->markerDefine(QsciScintilla::Circle, kMarkDuplicate);
    m_editor->setMarkerBackgroundColor(QColor(0xD0, 0x00, 0x00), kMarkDuplicate);
    m_editor->markerDefine(QsciScintilla::Background, kMarkError);
    m_editor->setMarkerBackgroundColor(QColor(128, 0, 0), kMarkError);
    // The mask has bits 1 and 2 set (value 6), so margin 1 shows only jump and duplicate marks;
    // the error marker colours the whole line instead.
    m_editor->setMarginMarkerMask(1, (1 << kMarkJump) | (1 << kMarkDuplicate));
    // INDIC_TEXTFORE colours the text under the indicator. Here it is white, so the text stays
    // readable on the error line's dark background.
    m_editor->SendScintilla(QsciScintillaBase::SCI_INDICSETSTYLE, kIndicError,
                            long(QsciScintillaBase::INDIC_TEXTFORE));
    m_editor->SendScintilla(QsciScintillaBase::SCI_INDICSETFORE, kIndicError, QColor(Qt::white));
    m_editor->setAcceptDrops(false);
    // The scratch editor is a hidden child of parent, used only to reach documents that are not
    // shown.
    m_scratch = new QsciScintilla(parent);
    m_scratch->setUtf8(true);
    m_scratch->hide();
    // Kept alive while other documents are shown, given back at the end.
    m_editorOwnDoc = m_editor->SendScintillaPtrResult(QsciScintillaBase::SCI_GETDOCPOINTER);
    m_editor->SendScintilla(QsciScintillaBase::SCI_ADDREFDOCUMENT, 0UL, m_editorOwnDoc);
    m_scratchOwnDoc = m_scratch->SendScintillaPtrResult(QsciScintillaBase::SCI_GETDOCPOINTER);
    m_scratch->SendScintilla(QsciScintillaBase::SCI_ADDREFDOCUMENT, 0UL, m_scratchOwnDoc);
}

TEditorPane::~TEditorPane() {
    // The editors get back the documents they were created with.
    ShowDoc(m_editor, m_editorOwnDoc);
    // Once the original document is shown again, the view holds its own reference, so dropping the
    // extra one from the constructor gives the count back.
    m_editor->SendScintilla(QsciScintillaBase::SCI_RELEASEDOCUMENT, 0UL, m_editorOwnDoc);
    ShowDoc(m_scratch, m_scratchOwnDoc);
    m_scratch->SendScintilla(QsciScintillaBase::SCI_RELEASEDOCUMENT, 0UL, m_scratchOwnDoc);
}

std::unique_ptr<TDocumentHandle> TEditorPane::CreateDocument() {
    // Both editors are passed so that the handle can reach its document whether it is shown or
    // not.
    return std::make_unique<TScintillaDocument>(m_editor, m_scratch);
}

void TEditorPane::Show(const TFileItem &item, const TEditorSettings &options) {
    // The document shown before lives on through its own handle's reference.
    ShowDoc(m_editor, DocPointer(&item));
    // Tab width and tabs-or-blanks belong to each document, not to the view.
    m_editor->setIndentationsUseTabs(!options.SpaceToTab);
    m_editor->setTabWidth(options.TabWidth);
    // The caret comes from the values StoreCaret last wrote into the item.
    m_editor->setCursorPosition(item.CaretLine, item.CaretCol);
    m_editor->ensureCursorVisible();
}

void TEditorPane::StoreCaret(TFileItem &item) const {
    m_editor->getCursorPosition(&item.CaretLine, &item.CaretCol);
}

bool TEditorPane::Modified() const {
    return m_editor->SendScintilla(QsciScintillaBase::SCI_GETMODIFY) != 0;
}

// Reads only the visible editor's document, whereas TScintillaDocument::Bytes can reach any
// document.
QByteArray TEditorPane::Bytes() const {
    const long length = m_editor->SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
    const auto *chars = static_cast<const char *>(
        m_editor->SendScintillaPtrResult(QsciScintillaBase::SCI_GETCHARACTERPOINTER));
    return QByteArray(chars, qsizetype(length));
}

// Bytes up to 0x20 (controls, space, tab, CR, LF) count as blank. UTF-8 bytes are all above 0x7F,
// so any non-ASCII character counts as visible. For example, " \t\r\n" gives false and "  x" gives
// true.
bool TEditorPane::HasVisibleText() const {
    // Not blank: any character above a blank (usually the first one).
    const long length = m_editor->SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
    const auto *chars = static_cast<const char *>(
        m_editor->SendScintillaPtrResult(QsciScintillaBase::SCI_GETCHARACTERPOINTER));
    for (long i = 0; i < length; ++i)
        if (static_cast<unsigned char>(chars[i]) > ' ')
            return true;
    return false;
}

void TEditorPane::ClearUndo() {
    m_editor->SendScintilla(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
}

void TEditorPane::AppendUnmodified(const QStringList &lines) {
    // The separator follows the editor's EOL mode. For example, Windows mode joins with CR LF, so
    // the appended lines match the document's endings.
    const QString eol = m_editor->eolMode() == QsciScintilla::EolWindows ? QStringLiteral("\r\n")
                        : m_editor->eolMode() == QsciScintilla::EolMac   ? QStringLiteral("\r")
                                                                         : QStringLiteral("\n");
    const bool wasModified = Modified();
    if (wasModified) {
        // QsciScintilla::append empties the undo history, and with it the
        // save point: the user's changes would pass for saved.
        const QByteArray bytes = lines.join(eol).toUtf8();
        m_editor->SendScintilla(QsciScintillaBase::SCI_APPENDTEXT, (unsigned long)bytes.size(),
                                bytes.constData());
    } else {
        // Here the emptied undo history costs nothing, and the save point is set again below.
        m_editor->append(lines.join(eol));
    }
    // The caret goes to column 0 of the last line; lines() - 1 is that line's 0-based index.
    m_editor->setCursorPosition(m_editor->lines() - 1, 0);
    if (!wasModified)
        m_editor->SendScintilla(QsciScintillaBase::SCI_SETSAVEPOINT);
}

void TEditorPane::ApplyOptions(const TEditorSettings &options) {
    m_editor->setMarginLineNumbers(0, options.ShowLineNumbers);
    m_editor->setMarginWidth(0, options.ShowLineNumbers ? QStringLiteral("000000") : QString());
    if (options.ShowRightGutter) {
        m_editor->setEdgeMode(QsciScintilla::EdgeLine);
        m_editor->setEdgeColumn(options.RightGutterWidth);
    } else {
        m_editor->setEdgeMode(QsciScintilla::EdgeNone);
    }
    m_editor->setIndentationsUseTabs(!options.SpaceToTab);
    m_editor->setTabWidth(options.TabWidth);
    m_editor->setAutoIndent(options.AutoIndent);
    m_editor->setBackspaceUnindents(options.SmartTab);
}

// --- Marks and jumps --------------------------------------------------------------------

QList<int> TEditorPane::MarkedLines(bool duplicates) const {
    QList<int> out;
    // One marker's bit: duplicates gives 1 << 2 = 4. markerFindNext returns -1 when no further
    // line has the marker, which ends the loop. Lines are returned 1-based.
    const unsigned mask = 1u << (duplicates ? kMarkDuplicate : kMarkJump);
    for (int line = m_editor->markerFindNext(0, mask); line >= 0;
         line = m_editor->markerFindNext(line + 1, mask))
        out << line + 1;
    return out;
}

void TEditorPane::ClearMarks() {
    m_editor->markerDeleteAll(kMarkJump);
    m_editor->markerDeleteAll(kMarkDuplicate);
}

void TEditorPane::MarkDeclaration(int line) {
    if (line > 0)
        m_editor->markerAdd(line - 1, kMarkJump);
}

void TEditorPane::MarkDuplicate(int line) {
    if (line > 0)
        m_editor->markerAdd(line - 1, kMarkDuplicate);
}

void TEditorPane::ClearDuplicateMarks() {
    m_editor->markerDeleteAll(kMarkDuplicate);
}

void TEditorPane::ClearHighlight() {
    // Zero means nothing is highlighted, so there is nothing to clear.
    if (m_highlightedLine <= 0)
        return;
    m_editor->markerDeleteAll(kMarkError);
    // The indicator is cleared over the whole text, so it goes wherever edits have moved it.
    m_editor->SendScintilla(QsciScintillaBase::SCI_SETINDICATORCURRENT, kIndicError);
    m_editor->SendScintilla(QsciScintillaBase::SCI_INDICATORCLEARRANGE, 0UL,
                            m_editor->SendScintilla(QsciScintillaBase::SCI_GETLENGTH));
    m_highlightedLine = 0;
}

void TEditorPane::Highlight(int line) {
    ClearHighlight();
    // ClearHighlight has already run, so an out-of-range line leaves nothing highlighted.
    if (line <= 0 || line > m_editor->lines())
        return;
    m_highlightedLine = line;
    m_editor->markerAdd(line - 1, kMarkError);
    // Covers the line from its start to its end, without the line ending. For example, a line that
    // starts at position 120 and ends at 134 fills 14 positions.
    const long from =
        m_editor->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, (unsigned long)(line - 1));
    const long to = m_editor->SendScintilla(QsciScintillaBase::SCI_GETLINEENDPOSITION,
                                            (unsigned long)(line - 1));
    m_editor->SendScintilla(QsciScintillaBase::SCI_SETINDICATORCURRENT, kIndicError);
    m_editor->SendScintilla(QsciScintillaBase::SCI_INDICATORFILLRANGE, (unsigned long)from,
                            to - from);
    // The caret position at the moment of highlighting; CaretLeftHighlight compares the caret with
    // it.
    m_highlightCaret = m_editor->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS);
}

bool TEditorPane::CaretLeftHighlight() const {
    // True only while a line is highlighted and the caret sits anywhere other than the recorded
    // position.
    return m_highlightedLine > 0 &&
           m_editor->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS) != m_highlightCaret;
}

void TEditorPane::GotoLine(int line) {
    // Lines below 1 go to the first line.
    const int l = qMax(1, line);
    m_editor->setCursorPosition(l - 1, 0);
    m_editor->ensureLineVisible(l - 1);
}

} // namespace quillpad
