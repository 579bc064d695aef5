#pragma once
// The open documents of the shell and the rules for keeping them: reading a
// file into a new document, saving (in the encoding it was read in, never a
// binary document, never over a file another program changed without asking),
// save-as with its filters and exports, the question before closing a changed
// document, noticing files changed or removed on the disk, and the recovery
// copies of unsaved text. The window implements TDocumentView for what these
// rules show and ask, and TDocumentHandle for the editor's documents.
#include "cDocumentText.h"
#include "cMessageBox.h" // TMsgKind, TMsgResult and the buttons (no widgets are used)

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace quillpad {

class TFileHistory;
class TRecoveryStore;

// An editor document: its text, its undo and redo histories and its save
// point. The owner destroys the handle to release the document.
class TDocumentHandle {
public:
    virtual ~TDocumentHandle() = default;
    // The text as UTF-8, NUL bytes included.
    virtual QByteArray Bytes() const = 0;
    // Replaces the text as one step the user can undo (the save point is left
    // alone); new lines follow the line ending of utf8 (eolFallback when it has
    // none, DetectLineEnding's numbers); the document is read-only as given.
    virtual void Load(const QByteArray &utf8, int eolFallback, bool readOnly) = 0;
    virtual void SetSavePoint() = 0;
    virtual void EmptyUndoBuffer() = 0;
    // The text differs from the save point.
    virtual bool Modified() const = 0;
};

// One open document.
class TFileItem {
public:
    static constexpr int kFoldingCategories = 7; // the code explorer's categories
    QString FileName;                            // full name; "Untitled.bas" for a new document
    QString Folder;                              // with its trailing separator
    QString Ext;                                 // with its dot
    QString Name;                                // without folder
    qint64 CreationTime = 0, AccessTime = 0, WriteTime = 0;
    std::unique_ptr<TDocumentHandle> Doc; // the editor document
    int CaretLine = 0, CaretCol = 0;
    // As last taken from the editor; the shown document's own flag is the
    // current one (TDocumentList::ItemModified).
    bool Modified = false;
    QByteArray Folding; // one byte per explorer category: 0 unknown, 1 expanded, 2 collapsed
    QString CommandLine;
    TTextEncoding Encoding;      // how the file was read, and is written back
    bool Binary = false;         // not text: shown read-only, never written
    bool DeletedNoticed = false; // the user was told the file went from the disk
    int RecoveryId = 0;          // its recovery copy's number
    size_t RecoveryHash = 0;     // hash of the text last copied; 0 when no copy exists
    TDiskState Disk;             // the file as last read or written (what unsaved text is based on)

    void SetName(const QString &fullName);
    // Takes the file's times and its state on the disk (after a read or a write).
    void ReadTimes();
};

// The name of a new document.
QString UntitledDocumentName(); // "Untitled.bas"
// Document names compare case-blind on every platform (as the shell always did).
bool SameFile(const QString &a, const QString &b);
// The line ending of new documents (DetectLineEnding's numbers): CR LF on
// Windows, LF elsewhere.
int DefaultLineEnding();
// Filters of the save dialog, in the order of their numbers (1-based); with
// pbpFirst the PICBASIC PRO filter comes first.
QStringList SaveFilters(bool pbpFirst);
// The extension (without the dot) of a save filter's number; numbers out of
// range count as 1.
QString FilterExtension(int filter, bool pbpFirst);

// Where the save dialog starts for a document: a document with a place on
// the disk starts in its own folder with its own name and the filter of its
// extension; a new one in the last save folder (else the default source
// folder) with its name up to the first dot and the first filter.
struct TSaveDialogStart {
    QString Folder;
    QString Name;
    int Filter = 1; // 1-based, in the order of SaveFilters(pbpFirst)
};
TSaveDialogStart SaveDialogStart(const TFileItem &item, bool pbpFirst, const QString &lastFolder,
                                 const QString &defaultFolder);

// What the document rules show and ask; the main window implements it, tests
// answer with a fake.
class TDocumentView {
public:
    virtual ~TDocumentView() = default;
    // A message box (MessageDlg's arguments and answer).
    virtual velmar::TMsgResult Ask(const QString &title, const QString &text, velmar::TMsgKind kind,
                                   int buttons) = 0;
    // The save-as dialog for a document: false for Cancel; otherwise the name
    // and the filter number (1-based, in the order of filters).
    virtual bool AskSaveName(const TFileItem &item, const QStringList &filters, QString &name,
                             int &filter) = 0;
    // The document highlighted as HTML (html) or RTF; title goes into the HTML head.
    virtual QByteArray Export(const TFileItem &item, bool html, const QString &title) = 0;
    // A fresh, empty editor document.
    virtual std::unique_ptr<TDocumentHandle> CreateDocument() = 0;
    // The document selected in the tabs (-1 none).
    virtual int CurrentIndex() const = 0;
    // Takes the shown document's editor state (caret, command line, modified
    // flag) into its item.
    virtual void StoreShown() = 0;
    // Settings read at each use: ask before reloading a file changed on the
    // disk; the save dialog offers ".pbp" first.
    virtual bool FileChangePrompt() const = 0;
    virtual bool PbpFirst() const = 0;
    // A wait cursor around writes.
    virtual void BeginBusy() = 0;
    virtual void EndBusy() = 0;
    // Notifications: an item's save point moved (saved or reloaded); its
    // encoding changed by a save; its text was read again from the disk; a
    // save-as gave the document at index a new name.
    virtual void SavedStateChanged(TFileItem &item) = 0;
    virtual void EncodingChanged(TFileItem &item) = 0;
    virtual void Reloaded(TFileItem &item) = 0;
    virtual void Renamed(int index) = 0;
    // Shows the document of fileName: its tab when it is open, otherwise
    // opened (read from the disk, or a new document of that name with asNew).
    // Answers the current document afterwards (nullptr when none).
    virtual TFileItem *ShowFile(const QString &fileName, bool asNew) = 0;
    // A recovered text replaced the document's (its encoding may differ).
    virtual void Recovered(TFileItem &item) = 0;
};

class TDocumentList {
public:
    // history: where saved and opened files are recorded.
    TDocumentList(TDocumentView &view, TFileHistory &history);
    ~TDocumentList();
    TDocumentList(const TDocumentList &) = delete;
    TDocumentList &operator=(const TDocumentList &) = delete;

    int Count() const { return int(m_items.size()); }
    bool Empty() const { return m_items.empty(); }
    TFileItem *Item(int i) const { return m_items[std::size_t(i)].get(); }
    int IndexOf(const TFileItem *item) const;
    // The selected document; nullptr when none.
    TFileItem *Current() const;
    // The index (SameFile) of an open document, -1 when none.
    int Find(const QString &fileName) const;
    bool IsOpen(const QString &fileName) const { return Find(fileName) >= 0; }
    // The document whose text the editor shows (-1 none).
    int Shown() const { return m_shown; }
    void SetShown(int index) { m_shown = index; }
    bool IsShown(const TFileItem *item) const;
    // The shown document's own flag, the stored one for the others.
    bool ItemModified(const TFileItem *item) const;

    // Appends a document named fileName; with readFile and an existing file
    // its text is read (a binary file is told and kept read-only). nullptr,
    // after telling the user, when the file cannot be read.
    TFileItem *Add(const QString &fileName, bool readFile);
    // Removes the document at index (its recovery copy goes, its name is kept
    // for OpenAtClose).
    void Remove(int index);
    // Releases every document without asking (the window's end).
    void Clear() { m_items.clear(); }

    // The question before the current document closes: true when it may
    // close (saved, or the user gave the changes up); false for Cancel or a
    // save that did not happen.
    bool QueryClose(bool prompt);
    // The Save command for the current document: a document without a file
    // to write (untitled, gone, read-only) goes through save-as.
    // A file deleted or moved since it was read is written back to its own
    // path when the user agrees (No offers save-as).
    bool Save();
    bool SaveAll();
    // One document as SaveAll saves it; false when it was meant to be written
    // and was not (a cancelled dialog or question, a write error).
    bool SaveItem(int index);
    bool SaveAs(int index);
    // Writes a document's text to fileName in its encoding; a character the
    // encoding cannot hold asks to write UTF-8 instead. Binary documents are
    // never written (the user is told).
    bool Write(TFileItem *item, const QString &fileName);
    // Asks before a save replaces a file another program changed or removed;
    // false when the document must not be written now (Cancel sets stop).
    bool ConfirmWriteOverDisk(TFileItem *item, bool &stop);
    // Tells of a file removed from the disk (once) or offers to reload one
    // another program changed; unsaved edits are never replaced silently.
    void CheckChangedOnDisk(TFileItem *item);
    // Reads a document's file again (in the code page it was read in).
    bool Reload(TFileItem *item);
    // Reads the current (shown) document's file again in a code page ("" for
    // UTF-8); unsaved changes are given up only after the user agrees.
    bool ReopenWithEncoding(const QByteArray &codePage);
    // Marks an item saved (the document's save point) or changed.
    void SetItemModified(TFileItem *item, bool modified);

    // Recovery copies: the store the documents are copied to (none until set).
    void SetRecovery(std::unique_ptr<TRecoveryStore> store);
    TRecoveryStore *Recovery() const { return m_recovery.get(); }
    void ResetRecovery();
    // The start-up offer of the copies left by sessions that ended abnormally
    // (the store must be set): this session's copies start, then, when there
    // are such copies, the user is asked. Yes restores each into its document
    // (modified, the file untouched until a save; binary documents are
    // skipped) and copies them for this session; No discards them; Cancel
    // keeps them for the next start.
    enum class TRecoveryOffer { Nothing, Restored, Discarded, Kept };
    TRecoveryOffer OfferRecovery();
    // Copies every modified text document that changed since its last copy;
    // removes the copies of saved ones.
    void StoreRecoveryCopies();

    // The names of the documents closed since the last ClearOpenAtClose, in order.
    const QStringList &OpenAtClose() const { return m_openAtClose; }
    void ClearOpenAtClose() { m_openAtClose.clear(); }
    // Where the last save-as went (the save dialog starts there); "" before one.
    const QString &LastSaveFolder() const { return m_lastSaveFolder; }

private:
    TDocumentView &m_view;
    TFileHistory &m_history;
    std::vector<std::unique_ptr<TFileItem>> m_items;
    int m_shown = -1;
    bool m_reloadPromptBusy = false;
    std::unique_ptr<TRecoveryStore> m_recovery;
    int m_nextRecoveryId = 0;
    QStringList m_openAtClose;
    QString m_lastSaveFolder;
};

} // namespace quillpad
