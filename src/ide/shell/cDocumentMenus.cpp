/*
 * Rebuilds two File menus from scratch each time they are filled. Each action captures its own
 * file name or code page by value and hands it to the caller's reopen callback when triggered.
 */
#include "cDocumentMenus.h"

#include "cDocumentText.h"
#include "cDocuments.h"

#include <QAction>
#include <QFileInfo>
#include <QMenu>

namespace quillpad {

void FillReopenMenu(QMenu *menu, const QStringList &history,
                    const std::function<void(const QString &fileName)> &reopen) {
    menu->clear();
    // History entries whose files no longer exist get no action.
    for (const QString &h : history)
        if (QFileInfo(h).isFile())
            menu->addAction(h, menu, [reopen, h] { reopen(h); });
    menu->setEnabled(!menu->isEmpty());
}

void FillEncodingMenu(QMenu *menu, const TFileItem *item,
                      const std::function<void(const QByteArray &codePage)> &reopen) {
    menu->clear();
    const bool onDisk = item && QFileInfo(item->FileName).isFile();
    // The empty name stands for UTF-8 and comes first, ahead of the offered code pages.
    QList<QByteArray> pages{QByteArray()};
    pages += OfferedCodePages();
    for (const QByteArray &p : pages) {
        const TTextEncoding e = p.isEmpty() ? TTextEncoding::Utf8() : TTextEncoding::Page(p);
        QAction *a = menu->addAction(e.DisplayName(), menu, [reopen, p] { reopen(p); });
        a->setEnabled(onDisk);
        a->setCheckable(true);
        // The UTF-8 entry is checked for either UTF-8 kind, with or without the byte order mark; a
        // binary document has no entry checked.
        a->setChecked(item && !item->Binary &&
                      (p.isEmpty() ? item->Encoding.Kind != TTextEncoding::TKind::CodePage
                                   : item->Encoding == e));
    }
}

} // namespace quillpad
