/*
 * Stores names in a chained hash table keyed by a case-folded copy, so a lookup in any letter case
 * returns the spelling that was first added. Add and Find hash the name with ElfHash, take it
 * modulo the bucket count, and walk that bucket's singly linked list with KeyEquals. Buckets are
 * created on the first Add and own their items through unique_ptr links. Clear and SetBucketCount
 * drop every item and zero the count.
 */
#include "cHashTable.h"

namespace quillpad {

namespace {
// Folds only ASCII capitals, by adding 32; bytes of multi-byte UTF-8 characters pass through
// unchanged.
inline unsigned char Lower(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? c + 32 : c;
}
} // namespace

THashBucket::~THashBucket() {
    // Unlink iteratively so a long chain cannot exhaust the stack.
    std::unique_ptr<THashItem> p = std::move(m_head);
    while (p)
        p = std::move(p->Next);
}

// The raw pointer is taken before the move, because item is empty afterwards and m_tail must still
// point at the new last node.
void THashBucket::Append(std::unique_ptr<THashItem> item) {
    THashItem *raw = item.get();
    if (m_tail)
        m_tail->Next = std::move(item);
    else
        m_head = std::move(item);
    m_tail = raw;
    ++m_count;
}

THashTable::THashTable(int buckets, bool caseSensitive) : m_caseSensitive(caseSensitive) {
    SetBucketCount(buckets);
}

// Example, case-insensitive "AB": 'a' gives h=97, then 97<<4=1552 plus 98 gives 1650; with 769
// buckets, Add and Find both use bucket 1650 % 769 = 112.
std::uint32_t THashTable::ElfHash(std::string_view text, bool lower) {
    std::uint32_t h = 0;
    for (unsigned char c : text) {
        h = (h << 4) + (lower ? Lower(c) : c);
        // The top four bits are folded back into bits 4..7 and then cleared, so h always stays
        // below 2^28.
        const std::uint32_t g = h & 0xF0000000u;
        if (g != 0)
            h ^= g >> 24;
        h &= ~g;
    }
    return h;
}

// Only the probe name is folded, since stored keys were already folded in Add; a size mismatch
// rejects before any byte is compared.
bool THashTable::KeyEquals(std::string_view key, std::string_view name) const {
    if (key.size() != name.size())
        return false;
    for (std::size_t i = 0; i < key.size(); ++i) {
        const unsigned char a = static_cast<unsigned char>(name[i]);
        if (static_cast<unsigned char>(key[i]) != (m_caseSensitive ? a : Lower(a)))
            return false;
    }
    return true;
}

bool THashTable::Add(std::string_view name) {
    const std::size_t b = ElfHash(name, !m_caseSensitive) % m_buckets.size();
    if (!m_buckets[b])
        m_buckets[b] = std::make_unique<THashBucket>();
    // If the key is already present, Add returns false and the first spelling stays stored.
    for (const THashItem *it = m_buckets[b]->Head(); it; it = it->Next.get())
        if (KeyEquals(it->Key, name))
            return false;
    auto item = std::make_unique<THashItem>();
    item->Key.assign(name);
    if (!m_caseSensitive)
        for (char &c : item->Key)
            c = char(Lower(static_cast<unsigned char>(c)));
    item->Data.Name.assign(name);
    m_buckets[b]->Append(std::move(item));
    ++m_count;
    return true;
}

bool THashTable::Add(const QString &name) {
    const QByteArray u = name.toUtf8();
    return Add(std::string_view(u.constData(), std::size_t(u.size())));
}

const std::string *THashTable::Find(std::string_view name) const {
    const std::size_t b = ElfHash(name, !m_caseSensitive) % m_buckets.size();
    if (!m_buckets[b])
        return nullptr;
    for (const THashItem *it = m_buckets[b]->Head(); it; it = it->Next.get())
        if (KeyEquals(it->Key, name))
            return &it->Data.Name;
    return nullptr;
}

QString THashTable::FindText(const QString &name) const {
    const QByteArray u = name.toUtf8();
    const std::string *s = Find(std::string_view(u.constData(), std::size_t(u.size())));
    return s ? QString::fromUtf8(s->data(), qsizetype(s->size())) : QString();
}

void THashTable::Clear() {
    for (auto &b : m_buckets)
        b.reset();
    m_count = 0;
}

void THashTable::SetBucketCount(int n) {
    m_buckets.clear();
    m_buckets.resize(std::size_t(n > 0 ? n : 1));
    m_count = 0;
}

} // namespace quillpad
