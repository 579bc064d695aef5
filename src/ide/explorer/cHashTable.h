#pragma once
// THashTable: the declared-name table the editor asks for an identifier's
// declared spelling. Keys are lower-cased names (ASCII letters); the value is
// the name as first added. 769 buckets by default, ELF hash, buckets created
// on first use, items appended at the tail. Find() does not allocate, so the
// highlighter can call it for every painted identifier.
#include <QString>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quillpad {

struct THashData {
    std::string Name; // the declared spelling
};

struct THashItem {
    std::string Key; // lower-cased (unless the table is case-sensitive)
    THashData Data;
    std::unique_ptr<THashItem> Next;
};

class THashBucket {
public:
    THashBucket() = default;
    ~THashBucket();
    THashBucket(const THashBucket &) = delete;
    THashBucket &operator=(const THashBucket &) = delete;

    THashItem *Head() const { return m_head.get(); }
    void Append(std::unique_ptr<THashItem> item);
    int Count() const { return m_count; }

private:
    std::unique_ptr<THashItem> m_head;
    THashItem *m_tail = nullptr;
    int m_count = 0;
};

class THashTable {
public:
    static constexpr int kDefaultBuckets = 769;

    explicit THashTable(int buckets = kDefaultBuckets, bool caseSensitive = false);

    // Adds the name unless its key is present already (the first spelling stays).
    bool Add(std::string_view name);
    bool Add(const QString &name);
    // The stored spelling, or nullptr.
    const std::string *Find(std::string_view name) const;
    QString FindText(const QString &name) const;

    void Clear();
    void SetBucketCount(int n);
    int BucketCount() const { return int(m_buckets.size()); }
    bool CaseSensitive() const { return m_caseSensitive; }
    int Count() const { return m_count; }
    // Items of one bucket (nullptr while the bucket was never used).
    const THashBucket *Bucket(int index) const { return m_buckets[std::size_t(index)].get(); }

    // The classic ELF hash over the key's bytes (lower-cased unless case-sensitive).
    static std::uint32_t ElfHash(std::string_view text, bool lower);

private:
    bool KeyEquals(std::string_view key, std::string_view name) const;

    bool m_caseSensitive;
    int m_count = 0;
    std::vector<std::unique_ptr<THashBucket>> m_buckets;
};

} // namespace quillpad
