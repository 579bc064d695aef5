/*
 * Recent-file bookkeeping and its storage in the registry. Load reads the toolbar values, five
 * history slots and the UVX flag; Save writes them back and removes the slots the list no longer
 * fills.
 */
#include "cMainSettings.h"

#include "cLoaderEngine.h"
#include "cSettings.h"

#include "cPlatform.h"

#include <QFileInfo>

using namespace velmar;

namespace vxloader {

// Adding a path already listed moves it to the front. Adding a new one to a full list of five
// drops the oldest.
void TRecentFiles::Add(const QString &path) {
    Remove(path);
    m_items.prepend(path);
    while (m_items.size() > kMax)
        m_items.removeLast();
}

// Walking backwards keeps removeAt from skipping the entry after each one removed.
void TRecentFiles::Remove(const QString &path) {
    for (int i = m_items.size() - 1; i >= 0; --i)
        if (velmar::SamePathName(m_items[i], path))
            m_items.removeAt(i);
}

QStringList TRecentFiles::Prune() {
    QStringList kept;
    for (const QString &p : m_items)
        if (!p.isEmpty() && QFileInfo(p).isFile())
            kept << p;
    m_items = kept;
    return kept;
}

void TMainSettings::Load() {
    const QString root = TLoaderEngine::kRegistryKey;
    TRegistry reg;
    // Opened without creating, so a missing key leaves every default as it is.
    if (reg.OpenKey(root + QStringLiteral("\\Toolbar"), false)) {
        // A missing value ends the group: it and the later ones keep their defaults.
        bool v = false;
        // If LargeIcons is missing, GrayIcons and ViewTitle are not read even if they are stored.
        if (reg.ReadBool(QStringLiteral("LargeIcons"), v) == TReadResult::Ok) {
            LargeIcons = v;
            if (reg.ReadBool(QStringLiteral("GrayIcons"), v) == TReadResult::Ok) {
                GrayIcons = v;
                if (reg.ReadBool(QStringLiteral("ViewTitle"), v) == TReadResult::Ok)
                    ViewTitle = v;
            }
        }
        reg.CloseKey();
    }
    QStringList items;
    if (reg.OpenKey(root + QStringLiteral("\\FileHistory"), false)) {
        // Always five slots, with unreadable ones kept as empty strings, so each path keeps its
        // slot number.
        for (int i = 1; i <= TRecentFiles::kMax; ++i) {
            QString s;
            if (reg.ReadString(QString::number(i), s) != TReadResult::Ok)
                s.clear();
            items << s; // an empty entry is dropped when the File menu opens
        }
        reg.CloseKey();
    }
    // Runs even without the key, so the list becomes empty.
    Recent.SetItems(items);
    if (reg.OpenKey(root, false)) {
        bool v = false;
        if (reg.ReadBool(QStringLiteral("UVX"), v) == TReadResult::Ok)
            UVX = v;
    }
}

void TMainSettings::Save() const {
    const QString root = TLoaderEngine::kRegistryKey;
    TRegistry reg;
    if (reg.OpenKey(root + QStringLiteral("\\Toolbar"), true)) {
        reg.WriteBool(QStringLiteral("LargeIcons"), LargeIcons);
        reg.WriteBool(QStringLiteral("GrayIcons"), GrayIcons);
        reg.WriteBool(QStringLiteral("ViewTitle"), ViewTitle);
        reg.CloseKey();
    }
    if (reg.OpenKey(root + QStringLiteral("\\FileHistory"), true)) {
        const QStringList &items = Recent.Items();
        for (int i = 1; i <= TRecentFiles::kMax; ++i) {
            // Slots past the list's end or holding an empty path are deleted, so a longer old list
            // cannot come back at the next Load.
            if (i <= items.size() && !items[i - 1].isEmpty())
                reg.WriteString(QString::number(i), items[i - 1]);
            else
                reg.DeleteValue(QString::number(i));
        }
        reg.CloseKey();
    }
    if (reg.OpenKey(root, true))
        reg.WriteBool(QStringLiteral("UVX"), UVX);
    // Flushes the writes of all three groups at once.
    reg.Sync();
}

} // namespace vxloader
