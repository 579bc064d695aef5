#pragma once
// The main window's persisted settings: toolbar values, the recent-file list
// and the external-loader mode, under the loader's key.
#include <QString>
#include <QStringList>

namespace vxloader {

// At most five paths, most recent first.
class TRecentFiles {
public:
    static constexpr int kMax = 5;
    // Removes an equal entry, inserts at the front, drops a sixth.
    void Add(const QString &path);
    // Drops entries whose file is gone (and empty ones); the ones that remain.
    QStringList Prune();
    void Remove(const QString &path);
    const QStringList &Items() const { return m_items; }
    void SetItems(const QStringList &items) { m_items = items; }

private:
    QStringList m_items;
};

struct TMainSettings {
    bool LargeIcons = true;
    bool GrayIcons = false;
    bool ViewTitle = true;
    bool UVX = false;
    TRecentFiles Recent;

    void Load();
    void Save() const;
};

} // namespace vxloader
