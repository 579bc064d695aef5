#include "cHashTable.h"

namespace {
inline unsigned char Lower(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? c + 32 : c;
}
} // namespace

THashBucket::~THashBucket() {
    // Unlink iteratively so a long chain cannot exhaust the stack.
    std::unique_ptr<THashItem> p = std::move(fHead);
    while (p)
        p = std::move(p->Next);
}

void THashBucket::Append(std::unique_ptr<THashItem> item) {
    THashItem *raw = item.get();
    if (fTail)
        fTail->Next = std::move(item);
    else
        fHead = std::move(item);
    fTail = raw;
    ++fCount;
}

THashTable::THashTable(int buckets, bool caseSensitive) : fCaseSensitive(caseSensitive) {
    SetBucketCount(buckets);
}

std::uint32_t THashTable::ElfHash(std::string_view text, bool lower) {
    std::uint32_t h = 0;
    for (unsigned char c : text) {
        h = (h << 4) + (lower ? Lower(c) : c);
        const std::uint32_t g = h & 0xF0000000u;
        if (g != 0)
            h ^= g >> 24;
        h &= ~g;
    }
    return h;
}

bool THashTable::KeyEquals(std::string_view key, std::string_view name) const {
    if (key.size() != name.size())
        return false;
    for (std::size_t i = 0; i < key.size(); ++i) {
        const unsigned char a = static_cast<unsigned char>(name[i]);
        if (static_cast<unsigned char>(key[i]) != (fCaseSensitive ? a : Lower(a)))
            return false;
    }
    return true;
}

bool THashTable::Add(std::string_view name) {
    const std::size_t b = ElfHash(name, !fCaseSensitive) % fBuckets.size();
    if (!fBuckets[b])
        fBuckets[b] = std::make_unique<THashBucket>();
    for (const THashItem *it = fBuckets[b]->Head(); it; it = it->Next.get())
        if (KeyEquals(it->Key, name))
            return false;
    auto item = std::make_unique<THashItem>();
    item->Key.assign(name);
    if (!fCaseSensitive)
        for (char &c : item->Key)
            c = char(Lower(static_cast<unsigned char>(c)));
    item->Data.Name.assign(name);
    fBuckets[b]->Append(std::move(item));
    ++fCount;
    return true;
}

bool THashTable::Add(const QString &name) {
    const QByteArray u = name.toUtf8();
    return Add(std::string_view(u.constData(), std::size_t(u.size())));
}

const std::string *THashTable::Find(std::string_view name) const {
    const std::size_t b = ElfHash(name, !fCaseSensitive) % fBuckets.size();
    if (!fBuckets[b])
        return nullptr;
    for (const THashItem *it = fBuckets[b]->Head(); it; it = it->Next.get())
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
    for (auto &b : fBuckets)
        b.reset();
    fCount = 0;
}

void THashTable::SetBucketCount(int n) {
    fBuckets.clear();
    fBuckets.resize(std::size_t(n > 0 ? n : 1));
    fCount = 0;
}
