/*
 * Turns the shell's document commands into calls on the tabs, the document list, the file history,
 * the explorer schedule and the editor pane, all reached through the TParts references in m. New,
 * Reopen, Close and CloseAll first ask IsBlocked, which does nothing when no Blocked callback is
 * set. Open and Reopen store the shown document through the host and let TDocumentTabs show or
 * open the file. They then record it in the history and ask the schedule for a device scan.
 * Closing the last document opens a new untitled one in its place.
 */
#include "cDocumentCommands.h"

#include "cDocumentTabs.h"
#include "cDocuments.h"
#include "cEditorPane.h"
#include "cEditorSettings.h"
#include "cEventHook.h"
#include "cExplorerSchedule.h"
#include "cFileHistory.h"
#include "cFileNames.h"
#include "cMcuToolbar.h"

#include <QApplication>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QTabBar>
#include <QUrl>

namespace quillpad {

namespace {
// Runs a command under the wait cursor.
template <class F> void Busy(F &&command) {
    // Override cursors stack in Qt, so each set here is paired with the restore after the command.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    command();
    QApplication::restoreOverrideCursor();
}
} // namespace

void TDocumentCommands::New() {
    if (IsBlocked())
        return;
    // Open rather than Show: a second untitled document gets its own tab even though one of the
    // same name is already open.
    m.Tabs.Open(UntitledDocumentName(), TDocumentTabs::THow::AsNew);
    if (m.Options.HeaderAuto)
        InsertHeader();
    m.Mcu.SelectDevice(QString());
}

void TDocumentCommands::Open(const QString &fileName) {
    // The list and the history compare full paths with SameFile, so the name is made absolute
    // before either sees it.
    const QString full = QFileInfo(fileName).absoluteFilePath();
    Busy([&] {
        m.Host.StoreShown();
        // Activated means an already open tab was only selected; any other result records the name
        // and requests a device scan.
        if (m.Tabs.Show(full, TDocumentTabs::THow::FromDisk) != TDocumentTabs::TShown::Activated) {
            m.History.Add(full);
            m.Schedule.RequestDeviceScan();
        }
    });
}

void TDocumentCommands::Reopen(const QString &fileName) {
    // A history entry whose file has gone is ignored, as is the command while blocked.
    if (!QFileInfo(fileName).isFile() || IsBlocked())
        return;
    Busy([&] {
        m.Tabs.Show(fileName, TDocumentTabs::THow::FromDisk);
        m.History.Add(fileName);
        m.Schedule.RequestDeviceScan();
    });
}

void TDocumentCommands::OpenDropped(const QStringList &files) {
    for (const QString &f : files) {
        const QString full = QFileInfo(f).absoluteFilePath();
        // Names that are not files, such as folders, and documents already open are skipped
        // without being selected.
        if (!QFileInfo(full).isFile() || m.Docs.IsOpen(full))
            continue;
        // Append and SelectQuietly bypass the tab bar's currentChanged handler, so the shown
        // document is stored here before and the new one shown after; with several files each is
        // shown in turn and the last stays selected.
        m.Host.StoreShown();
        m.Tabs.Append(full);
        m.History.Add(full);
        // The appended tab is the last one, at Count() - 1.
        m.Tabs.SelectQuietly(m.Docs.Count() - 1);
        m.Host.ShowSelected();
    }
}

void TDocumentCommands::TakeFileDrops(QWidget *target) {
    target->setAcceptDrops(true);
    HookEvents(target, [this](QObject *, QEvent *event) {
        const QEvent::Type type = event->type();
        // Drag enter and drag move must be accepted as well, or the drop itself is not delivered.
        if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop)
            return false;
        auto *drop = static_cast<QDropEvent *>(event);
        QStringList files;
        if (drop->mimeData()->hasUrls())
            for (const QUrl &url : drop->mimeData()->urls())
                if (url.isLocalFile())
                    files << url.toLocalFile();
        // Returning false passes the event on, so drags without local files reach the widget's own
        // handling.
        if (files.isEmpty())
            return false;
        drop->acceptProposedAction();
        if (type == QEvent::Drop)
            OpenDropped(files);
        return true;
    });
}

void TDocumentCommands::OpenInclude(const QString &name, const QString &compilerFolder) {
    // Nothing opens while the explorer is parsing.
    if (m.Schedule.Parsing())
        return;
    const TFileItem *cur = m.Docs.Current();
    // A name that already is an existing file is used as given; otherwise it is searched beside
    // the current document and in the compiler folder.
    const QString found = QFileInfo(name).isFile()
                              ? QFileInfo(name).absoluteFilePath()
                              : FindNearFile(name, cur ? cur->Folder : QString(), compilerFolder);
    if (!found.isEmpty()) {
        if (m.Tabs.Show(found, TDocumentTabs::THow::FromDisk) != TDocumentTabs::TShown::Activated)
            m.History.Add(found);
        return;
    }
    // Not found: a relative name is put in the current document's folder, which SetName keeps with
    // a trailing separator, so "defs.inc" beside "/work/" becomes "/work/defs.inc"; without a
    // folder the bare name is used.
    const QString target = QFileInfo(name).isRelative() && cur && !cur->Folder.isEmpty()
                               ? QFileInfo(cur->Folder + name).absoluteFilePath()
                               : name;
    // The header goes only into a document created by this call, not into one merely activated or
    // one that failed to open.
    if (m.Tabs.Show(target, TDocumentTabs::THow::AsNew) == TDocumentTabs::TShown::Opened &&
        m.Options.HeaderAuto)
        InsertHeader();
}

void TDocumentCommands::Close() {
    if (IsBlocked())
        return;
    m.Host.StoreShown();
    // Painting of the tab bar is held off while the tab is removed and another shown, so the
    // intermediate selection does not flash.
    m.Bar->setUpdatesEnabled(false);
    // CloseCurrent keeps the document when the user cancels its question; the selected document is
    // shown again in that case too.
    m.Tabs.CloseCurrent(true);
    if (m.Docs.Count() == 0)
        New();
    else
        m.Host.ShowSelected();
    m.Bar->setUpdatesEnabled(true);
}

void TDocumentCommands::CloseAll() {
    if (IsBlocked())
        return;
    // TDocumentTabs::CloseAll shows what stays selected after a cancel, so only the empty case is
    // handled here.
    m.Tabs.CloseAll(true);
    if (m.Docs.Count() == 0)
        New();
}

bool TDocumentCommands::Activate(const QString &fileName) {
    const int i = m.Docs.Find(fileName);
    // Select does nothing for the tab that is already current; true is still returned for it.
    if (i >= 0)
        m.Tabs.Select(i);
    return i >= 0;
}

void TDocumentCommands::InsertHeader() {
    if (const TFileItem *it = m.Docs.Current())
        m.Pane.AppendUnmodified(BuildFileHeader(it->Name, m.Options.Author, m.Options.Copyright));
}

} // namespace quillpad
