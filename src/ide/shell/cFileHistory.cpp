/*
 * Keeps the reopen list. Add moves a name to the front and drops its older copy and any names past
 * kMax. SetItems keeps only first occurrences, up to kMax.
 */
#include "cFileHistory.h"

namespace quillpad {

void TFileHistory::Add(const QString &fileName) {
    m_items.removeAll(fileName);
    m_items.prepend(fileName);
    while (m_items.size() > kMax)
        m_items.removeLast();
}

void TFileHistory::SetItems(const QStringList &items) {
    m_items.clear();
    for (const QString &s : items)
        if (!m_items.contains(s) && m_items.size() < kMax)
            m_items << s;
}

} // namespace quillpad
