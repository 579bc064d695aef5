#pragma once
// The file history behind the "&Reopen" menu.
#include <QString>
#include <QStringList>

namespace quillpad {

// Up to six full file names, most recent first, no duplicates (exact strings).
class TFileHistory {
public:
    static constexpr int kMax = 6;
    void Add(const QString &fileName);
    void Clear() { m_items.clear(); }
    const QStringList &Items() const { return m_items; }
    void SetItems(const QStringList &items);

private:
    QStringList m_items;
};

} // namespace quillpad
