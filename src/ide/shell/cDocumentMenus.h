#pragma once
// The File menu's lists: "&Reopen" (the history's files that still exist) and
// the code pages a document can be read in again.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

class QMenu;

namespace quillpad {

class TFileItem;

// One entry per existing file, most recent first; the menu greys when empty.
void FillReopenMenu(QMenu *menu, const QStringList &history,
                    const std::function<void(const QString &fileName)> &reopen);
// UTF-8 and the offered code pages, the document's own checked; enabled only
// for a document read from the disk. reopen gets "" for UTF-8.
void FillEncodingMenu(QMenu *menu, const TFileItem *item,
                      const std::function<void(const QByteArray &codePage)> &reopen);

} // namespace quillpad
