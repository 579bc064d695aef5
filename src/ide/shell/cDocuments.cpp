/*
 * Holds the open documents as TFileItem objects owned by TDocumentList, in tab order. It names,
 * reads, saves, reloads and keeps recovery copies of them through a TDocumentView that supplies
 * the editor documents, the dialogs and the notifications. The current item comes from the view's
 * index; the item the editor holds is m_shown, and only that one's modified flag is read from the
 * editor. Each item keeps its file's write time and disk state from ReadTimes. Saves compare these
 * with the disk and ask before writing over a file another program changed or removed.
 */
#include "cDocuments.h"

#include "cFileHistory.h"
#include "cFileIO.h"
#include "cFileNames.h"
#include "cPaths.h"
#include "cPlatform.h"
#include "cRecovery.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <algorithm>

using namespace velmar;

namespace quillpad {

namespace {
// Qt's own separator: the names the shell builds use it on every platform.
QString Sep() {
    // Joins folder and file name for the exported copies in SaveAs.
    return QStringLiteral("/");
}
} // namespace

// --- Names ----------------------------------------------------------------------------

QString UntitledDocumentName() {
    // Compared by exact string in SaveDialogStart, Save and SaveItem; it has no "/", so SetName
    // leaves its Folder empty.
    return QStringLiteral("Untitled.bas");
}

bool SameFile(const QString &a, const QString &b) {
    // Case is ignored on every platform, so "A.bas" and "a.BAS" are one document for Find.
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

int DefaultLineEnding() {
    // Scintilla's numbers, as in DetectLineEnding: 0 is CR LF and 2 is LF.
    return velmar::kWindows ? 0 : 2; // CR LF : LF
}

QString FilterExtension(int filter, bool pbpFirst) {
    // Index f - 1 for filters 1 to 6 in SaveFilters' order; the sixth, "Any File", still gives
    // "bas".
    static const char *const exts[6] = {"bas", "pbp", "htm", "rtf", "inc", "bas"};
    // Filters outside 1..6 count as 1.
    const int f = filter < 1 || filter > 6 ? 1 : filter;
    // With pbpFirst the first two filters swap, as in SaveFilters: filter 1 gives exts[1], "pbp",
    // and filter 2 gives exts[0], "bas".
    if (pbpFirst && f <= 2)
        return QString::fromLatin1(exts[2 - f]);
    return QString::fromLatin1(exts[f - 1]);
}

QStringList SaveFilters(bool pbpFirst) {
    QStringList f{
        QStringLiteral("BASIC File (*.bas)"),    QStringLiteral("PICBASIC PRO File (*.pbp)"),
        QStringLiteral("HTML Document (*.htm)"), QStringLiteral("Rich Text Format (*.rtf)"),
        QStringLiteral("Include File (*.inc)"),  QStringLiteral("Any File (*)")};
    // Kept in step with FilterExtension's swap, so the filter number picked in the dialog still
    // maps to the right extension.
    if (pbpFirst)
        f.swapItemsAt(0, 1);
    return f;
}

TSaveDialogStart SaveDialogStart(const TFileItem &item, bool pbpFirst, const QString &lastFolder,
                                 const QString &defaultFolder) {
    TSaveDialogStart s;
    // A document with a real path starts in its own folder, under its full name, with the filter
    // matching its extension.
    if (item.FileName != UntitledDocumentName() && QFileInfo(item.FileName).isAbsolute()) {
        s.Folder = QFileInfo(item.FileName).absolutePath();
        s.Name = item.Name;
        const QString ext = item.Ext.mid(1).toLower();
        s.Filter = 6; // any file
        // Filters 3 and 4 are exports and never match a document's own type; an unknown extension
        // keeps 6. With pbpFirst, "main.pbp" gets filter 1.
        for (int f = 1; f <= 5; ++f)
            if (f != 3 && f != 4 && FilterExtension(f, pbpFirst) == ext)
                s.Filter = f;
        return s;
    }
    // Untitled or relative names start in the last save folder, or in the default one when nothing
    // was saved yet.
    s.Folder = lastFolder.isEmpty() ? defaultFolder : lastFolder;
    s.Name = NameUpToFirstDot(item.Name);
    return s;
}

// --- TFileItem ------------------------------------------------------------------------

void TFileItem::SetName(const QString &fullName) {
    FileName = fullName;
    const QFileInfo fi(fullName);
    Name = fi.fileName();
    // Only a name with "/" gets a folder, so the bare untitled name has an empty Folder.
    Folder = fullName.contains(QLatin1Char('/')) ? IncludeTrailingSeparator(fi.absolutePath())
                                                 : QString();
    Ext = ExtractFileExt(fullName);
}

void TFileItem::ReadTimes() {
    const QFileInfo fi(FileName);
    if (!fi.exists()) {
        // A zero WriteTime marks a document without a file on disk; ConfirmWriteOverDisk, Save and
        // CheckChangedOnDisk rely on it.
        CreationTime = AccessTime = WriteTime = 0;
        Disk = TDiskState();
        return;
    }
    // Not every file system records a birth time; it is then 0.
    CreationTime = fi.birthTime().isValid() ? fi.birthTime().toMSecsSinceEpoch() : 0;
    AccessTime = fi.lastRead().toMSecsSinceEpoch();
    WriteTime = fi.lastModified().toMSecsSinceEpoch();
    // Every call hashes the whole file again.
    Disk = TDiskState::Of(FileName);
}

// --- TDocumentList --------------------------------------------------------------------

TDocumentList::TDocumentList(TDocumentView &view, TFileHistory &history)
    : m_view(view), m_history(history) {}

TDocumentList::~TDocumentList() = default;

int TDocumentList::IndexOf(const TFileItem *item) const {
    // Linear search by pointer identity; -1 when the item is not in the list.
    for (int i = 0; i < Count(); ++i)
        if (m_items[std::size_t(i)].get() == item)
            return i;
    return -1;
}

TFileItem *TDocumentList::Current() const {
    const int i = m_view.CurrentIndex();
    // Null when the view's index is out of range, as with -1.
    return i >= 0 && i < Count() ? m_items[std::size_t(i)].get() : nullptr;
}

int TDocumentList::Find(const QString &fileName) const {
    for (int i = 0; i < Count(); ++i)
        if (SameFile(m_items[std::size_t(i)]->FileName, fileName))
            return i;
    return -1;
}

bool TDocumentList::IsShown(const TFileItem *item) const {
    // m_shown is -1 after Remove, so no item counts as shown until SetShown runs again.
    return m_shown >= 0 && m_shown < Count() && m_items[std::size_t(m_shown)].get() == item;
}

bool TDocumentList::ItemModified(const TFileItem *item) const {
    // The editor's flag is asked of the shown document only: the others keep
    // what was taken from the editor when they were last shown.
    return IsShown(item) ? item->Doc->Modified() : item->Modified;
}

TFileItem *TDocumentList::Add(const QString &fileName, bool readFile) {
    auto item = std::make_unique<TFileItem>();
    // Folding state starts as one zero byte per category.
    item->SetName(fileName);
    item->Folding = QByteArray(TFileItem::kFoldingCategories, 0);
    QByteArray content;
    // A name that is not an existing file opens empty, like a new document, even when reading was
    // asked for.
    if (readFile && QFileInfo(fileName).isFile()) {
        QString error;
        TDecodedText decoded;
        // A read error shows a message and returns null; nothing is added, so the tab code adds no
        // tab.
        if (!ReadTextBytes(fileName, content, decoded, error)) {
            m_view.Ask(QString(), QStringLiteral("Unable to read '%1': %2").arg(fileName, error),
                       TMsgKind::Error, mbOK);
            return nullptr;
        }
        item->Encoding = decoded.Encoding;
        item->Binary = decoded.Binary;
        // The times and disk state taken here are the base that later saves and checks compare
        // with.
        item->ReadTimes();
        // A binary file is still added, read-only; the message only informs.
        if (item->Binary)
            m_view.Ask(QStringLiteral("Read-only document"),
                       fileName +
                           QStringLiteral(
                               " is not a text file (it holds NUL or control bytes, or bytes no "
                               "encoding gives back unchanged). It is opened read-only and is "
                               "never saved."),
                       TMsgKind::Information, mbOK);
    }
    item->Doc = m_view.CreateDocument();
    item->Doc->Load(content, DefaultLineEnding(), item->Binary);
    // The loaded text starts with no undo history and at the save point, so it reads as
    // unmodified.
    item->Doc->EmptyUndoBuffer();
    item->Doc->SetSavePoint();
    m_items.push_back(std::move(item));
    // The list owns the item; the pointer stays valid until Remove erases it.
    return m_items.back().get();
}

void TDocumentList::Remove(int index) {
    TFileItem *it = m_items[std::size_t(index)].get();
    // The name joins the names of documents open at close.
    m_openAtClose << it->FileName;
    if (m_recovery && it->RecoveryHash)
        m_recovery->Remove(it->RecoveryId);
    // Indexes after the removed one shift down, so the shown index is cleared rather than left
    // pointing at another item.
    m_shown = -1;
    m_items.erase(m_items.begin() + index);
}

bool TDocumentList::QueryClose(bool prompt) {
    TFileItem *it = Current();
    // No current item, prompting off, or no changes: the close goes ahead.
    if (!it || !prompt || !ItemModified(it))
        return true;
    const TMsgResult r = m_view.Ask(QStringLiteral("File has been changed..."),
                                    QStringLiteral("Do you want to save the changes made to ") +
                                        it->FileName + QStringLiteral("?"),
                                    TMsgKind::Information, mbYes | mbNo | mbCancel);
    if (r == TMsgResult::Cancel)
        return false;
    // A save that did not happen (cancelled dialog, write error) keeps the
    // document open, so nothing typed is lost.
    return !(r == TMsgResult::Yes && !Save());
}

// Writes the item's editor text to fileName in its encoding; the encoding is updated and the view
// told only after a successful write.
bool TDocumentList::Write(TFileItem *item, const QString &fileName) {
    if (item->Binary) {
        m_view.Ask(QStringLiteral("Read-only document"),
                   item->FileName +
                       QStringLiteral(" is not a text file: it is read-only and is never saved."),
                   TMsgKind::Information, mbOK);
        return false;
    }
    // The editor's bytes are UTF-8; they are decoded here and encoded again in the document's own
    // encoding.
    const QString text = QString::fromUtf8(item->Doc->Bytes());
    TTextEncoding enc = item->Encoding;
    QByteArray bytes;
    QString bad;
    if (!EncodeDocument(text, enc, bytes, &bad)) {
        // Never replaced silently: the user picks UTF-8 or keeps the file as it is.
        const QString what = bad.isEmpty()
                                 ? QString()
                                 : QStringLiteral(" such as '%1' (U+%2)")
                                       .arg(bad, QString::number(bad.toUcs4().value(0), 16)
                                                     .toUpper()
                                                     .rightJustified(4, QLatin1Char('0')));
        // The character is named with its code point padded to four hex digits, so "Ж" appears as
        // U+0416.
        if (m_view.Ask(QStringLiteral("Save in UTF-8?"),
                       fileName + QStringLiteral(" holds characters") + what +
                           QStringLiteral(" that ") + enc.DisplayName() +
                           QStringLiteral(" cannot hold. Save it in UTF-8 instead? (Cancel leaves "
                                          "the file as it is.)"),
                       TMsgKind::Warning, mbYes | mbCancel) != TMsgResult::Yes)
            return false;
        // Switching to UTF-8 applies to this write; item->Encoding takes it only once the write
        // has succeeded.
        enc = TTextEncoding::Utf8();
        bytes = text.toUtf8();
    }
    QString error;
    if (!WriteBytesAtomic(fileName, bytes, error)) {
        m_view.Ask(QString(), QStringLiteral("Unable to write '%1': %2").arg(fileName, error),
                   TMsgKind::Error, mbOK);
        return false;
    }
    item->Encoding = enc;
    m_view.EncodingChanged(*item);
    return true;
}

bool TDocumentList::ConfirmWriteOverDisk(TFileItem *item, bool &stop) {
    // stop tells the caller the user cancelled the whole save; it stays false for Yes, No and
    // every case without a question.
    stop = false;
    if (item->WriteTime == 0)
        return true; // never read from the disk: nothing there to protect
    const bool exists = QFileInfo(item->FileName).isFile();
    // The file still has the write time read with the document, so nobody else wrote it.
    if (exists && FileWriteTime(item->FileName) == item->WriteTime)
        return true;
    if (exists && !ItemModified(item)) {
        // Nothing typed here: the other program's version is kept (reloaded
        // by the usual rule), not overwritten with the old text.
        CheckChangedOnDisk(item);
        return false;
    }
    const QString text =
        exists ? item->FileName + QStringLiteral(" has been changed by another program. Replace it "
                                                 "with the text in the editor?")
               : item->FileName + QStringLiteral(" has been deleted or moved by another program. "
                                                 "Save the text in the editor there again?");
    // Yes writes over or recreates the file, No skips the write, and Cancel also sets stop.
    const TMsgResult r = m_view.Ask(QStringLiteral("File has been changed..."), text,
                                    TMsgKind::Warning, mbYes | mbNo | mbCancel);
    stop = r == TMsgResult::Cancel;
    return r == TMsgResult::Yes;
}

bool TDocumentList::Save() {
    TFileItem *it = Current();
    if (!it)
        return false;
    if (it->Binary)
        return Write(it, it->FileName); // tells the user, writes nothing
    const bool onDisk = QFileInfo(it->FileName).isFile();
    // Read from the disk once and gone since: its own path is where it goes back to.
    const bool gone = !onDisk && it->WriteTime != 0 && it->FileName != UntitledDocumentName() &&
                      QFileInfo(it->FileName).isAbsolute();
    // Documents never on disk, the untitled one and read-only files are saved under a new name
    // instead.
    if ((!onDisk && !gone) || it->FileName == UntitledDocumentName() ||
        IsReadOnlyFile(it->FileName))
        return SaveAs(m_view.CurrentIndex());
    bool stop = false;
    if (!ConfirmWriteOverDisk(it, stop))
        return gone && !stop ? SaveAs(m_view.CurrentIndex()) : false;
    if (gone)
        QDir().mkpath(QFileInfo(it->FileName).absolutePath()); // its folder may have gone too
    m_view.BeginBusy();
    const bool ok = Write(it, it->FileName);
    if (ok) {
        // Fresh times make the next comparison with the disk match the file just written.
        it->ReadTimes();
        it->DeletedNoticed = false;
        m_history.Add(it->FileName);
        // Also sets the editor's save point, so the document reads as unmodified.
        SetItemModified(it, false);
    }
    m_view.EndBusy();
    return ok;
}

bool TDocumentList::SaveAll() {
    // The shown document's state is stored first; the loop stops at the first item that fails or
    // is cancelled, leaving the rest unsaved.
    m_view.StoreShown();
    for (int i = 0; i < Count(); ++i)
        if (!SaveItem(i))
            return false;
    return true;
}

bool TDocumentList::SaveItem(int i) {
    if (i < 0 || i >= Count())
        return false;
    TFileItem *it = m_items[std::size_t(i)].get();
    if (it->Binary)
        return true; // never written
    // A name without a folder has no place on the disk yet: it goes
    // through save-as like "Untitled.bas".
    const bool untitled =
        it->FileName == UntitledDocumentName() || QFileInfo(it->FileName).isRelative();
    bool stop = false;
    // An absolute name with no file behind it: a file read before and removed since is confirmed
    // first (No skips it and counts as success); one never read is written without a question.
    if (!QFileInfo(it->FileName).isFile() && !untitled) {
        // A file removed behind our back is written again only when the user says so.
        if (it->WriteTime != 0 && !ConfirmWriteOverDisk(it, stop))
            return !stop;
        QDir().mkpath(QFileInfo(it->FileName).absolutePath());
        QString error;
        if (WriteTextFileAtomic(it->FileName, QString::fromUtf8(it->Doc->Bytes()), it->Encoding,
                                error)) // errors ignored: offered below
            it->ReadTimes();
    }
    // Read-only files go to save-as; for a file changed by another program, No skips it and Cancel
    // returns false, which stops SaveAll.
    if (QFileInfo(it->FileName).isFile() && !untitled) {
        if (IsReadOnlyFile(it->FileName))
            return SaveAs(i);
        if (!ConfirmWriteOverDisk(it, stop))
            return !stop;
        if (!Write(it, it->FileName))
            return false;
        it->ReadTimes();
        it->DeletedNoticed = false;
        m_history.Add(it->FileName);
        SetItemModified(it, false);
        return true;
    }
    // Untitled or still missing: only a modified document asks for a name; an unchanged one is
    // left alone.
    if (it->Modified)
        return SaveAs(i);
    return true;
}

bool TDocumentList::SaveAs(int index) {
    if (index < 0 || index >= Count())
        return false;
    // The shown document's state is stored before the dialog opens.
    m_view.StoreShown();
    TFileItem *it = m_items[std::size_t(index)].get();
    QString name;
    int filter = 1;
    const bool pbpFirst = m_view.PbpFirst();
    if (!m_view.AskSaveName(*it, SaveFilters(pbpFirst), name, filter))
        return false;
    if (name.isEmpty())
        return false;
    // A name typed without an extension takes the selected filter's.
    const int f = filter < 1 || filter > 6 ? 1 : filter;
    if (QFileInfo(name).suffix().isEmpty())
        name += QLatin1Char('.') + FilterExtension(f, pbpFirst);
    name = QFileInfo(name).absoluteFilePath();
    m_view.BeginBusy();
    bool ok = true;
    if (f == 3 || f == 4) {
        // The exports write a copy beside the name; the document keeps its own.
        const QFileInfo fi(name);
        const QString target = fi.absolutePath() + Sep() + NameUpToFirstDot(fi.fileName()) +
                               (f == 3 ? QStringLiteral(".htm") : QStringLiteral(".rtf"));
        const QByteArray bytes = m_view.Export(*it, f == 3, fi.fileName());
        QString error;
        ok = WriteBytesAtomic(target, bytes, error);
        if (!ok)
            m_view.Ask(QString(), QStringLiteral("Unable to write '%1': %2").arg(target, error),
                       TMsgKind::Error, mbOK);
    } else {
        // The document is renamed only after a successful write, so a failed save-as leaves it
        // under its old name.
        ok = Write(it, name);
        if (ok) {
            it->SetName(name);
            it->ReadTimes();
            SetItemModified(it, false);
            m_history.Add(name);
            m_view.Renamed(index);
        }
    }
    // The folder is remembered even when the write failed.
    m_lastSaveFolder = QFileInfo(name).absolutePath();
    m_view.EndBusy();
    return ok;
}

void TDocumentList::SetItemModified(TFileItem *item, bool modified) {
    item->Modified = modified;
    // Clearing sets the editor's save point so its own flag agrees; setting modified leaves the
    // editor untouched.
    if (!modified)
        item->Doc->SetSavePoint();
    m_view.SavedStateChanged(*item);
}

bool TDocumentList::Reload(TFileItem *item) {
    // A file read in a code page is read in the same one again.
    const QByteArray page = item->Encoding.Kind == TTextEncoding::TKind::CodePage
                                ? item->Encoding.CodePage
                                : kDefaultCodePage;
    QByteArray utf8;
    TDecodedText decoded;
    QString error;
    // Not forced, so bytes that are valid UTF-8 are still read as UTF-8. A read error returns
    // false without a message, and the undo buffer is not emptied, unlike in ReopenWithEncoding.
    if (!ReadTextBytes(item->FileName, utf8, decoded, error, page))
        return false;
    item->Encoding = decoded.Encoding;
    item->Binary = decoded.Binary;
    item->Doc->Load(utf8, DefaultLineEnding(), item->Binary);
    item->ReadTimes();
    SetItemModified(item, false);
    m_view.Reloaded(*item);
    return true;
}

bool TDocumentList::ReopenWithEncoding(const QByteArray &codePage) {
    TFileItem *it = Current();
    // Only for the current document, when the editor holds it and its file exists.
    if (!it || m_shown != m_view.CurrentIndex() || !QFileInfo(it->FileName).isFile())
        return false;
    if (ItemModified(it) &&
        m_view.Ask(QStringLiteral("Reopen with Encoding"),
                   QStringLiteral("Reopening ") + it->FileName +
                       QStringLiteral(" gives up the changes made to it. Go on?"),
                   TMsgKind::Confirmation, mbYes | mbNo) != TMsgResult::Yes)
        return false;
    QByteArray utf8;
    TDecodedText decoded;
    QString error;
    // Forced: the chosen page is used even for valid UTF-8, and an empty name reads the file as
    // UTF-8.
    if (!ReadTextBytes(it->FileName, utf8, decoded, error, codePage, true)) {
        m_view.Ask(QString(), QStringLiteral("Unable to read '%1': %2").arg(it->FileName, error),
                   TMsgKind::Error, mbOK);
        return false;
    }
    it->Encoding = decoded.Encoding;
    it->Binary = decoded.Binary;
    it->Doc->Load(utf8, DefaultLineEnding(), it->Binary);
    // Undo history is cleared, so the old decoding cannot come back by undo.
    it->Doc->EmptyUndoBuffer();
    it->ReadTimes();
    SetItemModified(it, false);
    return true;
}

void TDocumentList::CheckChangedOnDisk(TFileItem *item) {
    if (!item)
        return;
    if (!QFileInfo(item->FileName).isFile()) {
        // Told once; the text stays open and a save asks before writing it again.
        if (item->WriteTime != 0 && !item->DeletedNoticed && !m_reloadPromptBusy) {
            item->DeletedNoticed = true;
            // m_reloadPromptBusy keeps a second question from being asked while this one is open.
            m_reloadPromptBusy = true;
            m_view.Ask(
                QStringLiteral("File has been changed..."),
                item->FileName +
                    QStringLiteral(" has been deleted or moved by another program. Its text stays "
                                   "open here; save it to keep it."),
                TMsgKind::Warning, mbOK);
            m_reloadPromptBusy = false;
        }
        return;
    }
    item->DeletedNoticed = false;
    // Same write time as when it was read: nothing changed.
    if (FileWriteTime(item->FileName) == item->WriteTime)
        return;
    // Unsaved edits are never replaced silently: the question is asked then
    // even without FileChangePrompt, and the reload stays undoable.
    if (!m_view.FileChangePrompt() && !ItemModified(item)) {
        Reload(item);
        return;
    }
    if (m_reloadPromptBusy)
        return;
    m_reloadPromptBusy = true;
    const TMsgResult r = m_view.Ask(QStringLiteral("File has been changed..."),
                                    QStringLiteral("The date or time stamp for ") + item->FileName +
                                        QStringLiteral(" has changed. Reload?"),
                                    TMsgKind::Information, mbYes | mbNo);
    m_reloadPromptBusy = false;
    // No keeps the editor's text and leaves WriteTime old, so later checks and saves find the
    // difference again.
    if (r == TMsgResult::Yes)
        Reload(item);
}

// --- Recovery copies ------------------------------------------------------------------

void TDocumentList::SetRecovery(std::unique_ptr<TRecoveryStore> store) {
    m_recovery = std::move(store);
}

void TDocumentList::ResetRecovery() {
    m_recovery.reset();
}

namespace {
// A recovered text is based on the file as it was when the copy was made. When
// the file changed since (another program wrote or removed it, or an older
// copy does not say), the document keeps a write time the disk does not have,
// so that a save asks "changed by another program" (or "deleted or moved")
// and the reload question comes as for any edited document.
void KeepRecoveredBase(TFileItem *it, const TRecoveredDocument &d) {
    // A relative name has no file to compare with and counts as missing.
    const TDiskState now =
        QFileInfo(d.FileName).isAbsolute() ? TDiskState::Of(d.FileName) : TDiskState();
    if (d.BaseKnown && d.Base == now)
        return; // as it was: the times just read are right
    // The copy's base differs from the disk, so the document takes that base.
    if (d.BaseKnown) {
        it->Disk = d.Base;
    } else {
        if (!now.Exists)
            return; // nothing on the disk to protect
        it->Disk = TDiskState();
        // Its WriteTime of 0 keeps baseTimeUsable false below.
        it->Disk.Exists = true; // based on an unknown version of the file
    }
    if (!now.Exists) {
        // The file is missing now: a nonzero WriteTime makes Save treat the document as gone and
        // ask before writing it back; max keeps a zero base time from reading as "never on disk".
        it->WriteTime = it->Disk.Exists ? std::max<qint64>(it->Disk.WriteTime, 1) : 0;
        return;
    }
    const bool baseTimeUsable =
        it->Disk.Exists && it->Disk.WriteTime != 0 && it->Disk.WriteTime != now.WriteTime;
    // The base write time is used when it differs from the disk's; otherwise the disk time plus
    // one, so the two never match. Base 1000 with disk 2000 gives 1000; base and disk both 2000,
    // with other contents, give 2001.
    it->WriteTime = baseTimeUsable ? it->Disk.WriteTime : now.WriteTime + 1;
}
} // namespace

TDocumentList::TRecoveryOffer TDocumentList::OfferRecovery() {
    // Requires a store set through SetRecovery.
    TRecoveryStore &recovery = *m_recovery;
    const QList<TRecoveredDocument> docs = recovery.ClaimAbandoned();
    // The store is started whatever the answer, so StoreRecoveryCopies keeps copies from now on.
    recovery.Start();
    if (docs.isEmpty()) {
        recovery.ReleaseAbandoned();
        return TRecoveryOffer::Nothing;
    }
    QStringList names;
    for (const TRecoveredDocument &d : docs)
        names << d.FileName;
    const TMsgResult r = m_view.Ask(
        QStringLiteral("Recover Documents"),
        QStringLiteral("Quillpad did not close normally. Unsaved changes were kept for:\n\n") +
            names.join(QLatin1Char('\n')) +
            QStringLiteral(
                "\n\nRestore them now? (No discards them, Cancel asks again at the next start.)"),
        TMsgKind::Confirmation, mbYes | mbNo | mbCancel);
    if (r == TMsgResult::Cancel)
        return TRecoveryOffer::Kept; // the claimed copies stay where they are
    if (r == TMsgResult::Yes) {
        for (const TRecoveredDocument &d : docs) {
            const QFileInfo fi(d.FileName);
            const bool onDisk = fi.isAbsolute() && fi.isFile();
            // A file that is not on disk is shown as a new document of that name.
            TFileItem *it = m_view.ShowFile(d.FileName, !onDisk);
            // Skipped when nothing opened, when another file ended up shown, or when the file is
            // binary.
            if (!it || !SameFile(it->FileName, d.FileName) || it->Binary)
                continue;
            // The recovered text replaces the file's as one undoable change:
            // the document is modified and the file is untouched until a save.
            it->Encoding = d.Encoding;
            it->Doc->Load(d.Text, DefaultLineEnding(), it->Binary);
            KeepRecoveredBase(it, d);
            m_view.Recovered(*it);
        }
        // Copies of the restored texts are stored at once.
        StoreRecoveryCopies();
    }
    recovery.ReleaseAbandoned();
    // No also releases the claimed copies, without restoring them.
    return r == TMsgResult::Yes ? TRecoveryOffer::Restored : TRecoveryOffer::Discarded;
}

void TDocumentList::StoreRecoveryCopies() {
    // Nothing is stored until a store is set and started.
    if (!m_recovery || !m_recovery->Started())
        return;
    for (int i = 0; i < Count(); ++i) {
        TFileItem *it = m_items[std::size_t(i)].get();
        // An unchanged or binary document needs no copy, and any copy it had is removed.
        if (!ItemModified(it) || it->Binary) {
            if (it->RecoveryHash) {
                m_recovery->Remove(it->RecoveryId);
                it->RecoveryHash = 0;
            }
            continue;
        }
        if (!it->RecoveryId)
            it->RecoveryId = ++m_nextRecoveryId;
        const QByteArray bytes = it->Doc->Bytes();
        const size_t hash = qHash(bytes) | 1; // 0 means "no copy"
        // A copy is written only when the text changed since the last one; a failed Store leaves
        // the hash as it was, so the next call tries again.
        if (hash != it->RecoveryHash &&
            m_recovery->Store(it->RecoveryId, it->FileName, bytes, it->Encoding, it->Disk))
            it->RecoveryHash = hash;
    }
}

} // namespace quillpad
