#pragma once

#include <QtGlobal>

#include <limits>
#include <map>
#include <memory>
#include <unordered_map>

namespace storage_cache_impl {

// A map from 64-bit ids to values that keeps at most a fixed number of entries, and at most a
// budget of bytes as the weigher reckons them, and forgets the least recently used entries when
// either is passed. A value that alone weighs more than the budget is not kept at all. An insert
// and a successful value() count as a use; contains(), remove() and a failed lookup do not.
//
// Every use takes a stamp from one counter per value type, so the entry with the smallest stamp
// is always the one inserted or read longest ago. Each entry is one node owned by the key index;
// the stamp index points at the same node, so the value is stored once.
//
// Value is a value type whose default-constructed object is its null state (TextMessage,
// Attachment). Used on one thread only.
template<typename Value> class LruCache
{
public:
    static constexpr qint64 DefaultCapacity = 1024;
    static constexpr qint64 UnlimitedBytes = std::numeric_limits<qint64>::max();
    // The bytes that a cached value holds, its own object included.
    using Weigher = qint64 (*)(const Value &);

    explicit LruCache(qint64 capacity = DefaultCapacity, qint64 byteBudget = UnlimitedBytes,
        Weigher weigher = &LruCache::sizeOfObject)
        : m_capacity(capacity)
        , m_byteBudget(byteBudget)
        , m_weigher(weigher)
    { }
    LruCache(const LruCache &) = delete;
    LruCache &operator=(const LruCache &) = delete;

    // Stores a copy as the most recently used entry, replacing an entry with the same key; when
    // the capacity is passed the least recently used entry goes, never the one just inserted.
    void insert(qint64 key, const Value &value)
    {
        remove(key);
        const qint64 bytes = m_weigher(value);
        if (bytes > m_byteBudget)
            return;
        auto node = std::make_unique<Node>(Node {key, value, takeStamp(), bytes});
        m_nodesByStamp.emplace(node->stamp, node.get());
        m_nodesByKey.emplace(key, std::move(node));
        m_bytes += bytes;
        evictAboveCapacity();
    }

    // A copy of the cached value, which becomes the most recently used; the null value when the
    // key is absent (no stamp is taken then).
    Value value(qint64 key)
    {
        const auto it = m_nodesByKey.find(key);
        if (it == m_nodesByKey.end())
            return Value();
        Node *node = it->second.get();
        m_nodesByStamp.erase(node->stamp);
        node->stamp = takeStamp();
        m_nodesByStamp.emplace(node->stamp, node);
        return node->value;
    }

    // Whether the key is cached; the entry's age does not change.
    bool contains(qint64 key) const { return m_nodesByKey.find(key) != m_nodesByKey.end(); }

    void remove(qint64 key)
    {
        const auto it = m_nodesByKey.find(key);
        if (it == m_nodesByKey.end())
            return;
        m_nodesByStamp.erase(it->second->stamp);
        m_bytes -= it->second->bytes;
        m_nodesByKey.erase(it);
    }

    // Forgets every entry; the stamp counter keeps counting.
    void clear()
    {
        m_nodesByStamp.clear();
        m_nodesByKey.clear();
        m_bytes = 0;
    }

    qsizetype size() const { return qsizetype(m_nodesByKey.size()); }
    qint64 capacity() const { return m_capacity; }
    // What the cached values weigh together, and the most they may.
    qint64 bytes() const { return m_bytes; }
    qint64 byteBudget() const { return m_byteBudget; }
    // The stamp that the next use of any cache of this value type will take.
    static qint64 nextStamp() { return s_nextStamp; }

    // For the owner's construction; a smaller capacity evicts the oldest entries at once.
    void setCapacity(qint64 capacity)
    {
        m_capacity = capacity;
        evictAboveCapacity();
    }

private:
    struct Node
    {
        qint64 key;
        Value value;
        qint64 stamp;
        qint64 bytes;
    };

    static qint64 takeStamp() { return s_nextStamp++; }
    static qint64 sizeOfObject(const Value &) { return qint64(sizeof(Value)); }

    void evictAboveCapacity()
    {
        while ((qint64(m_nodesByKey.size()) > m_capacity || m_bytes > m_byteBudget) && !m_nodesByStamp.empty()) {
            const auto oldest = m_nodesByStamp.begin();
            const qint64 key = oldest->second->key;
            m_bytes -= oldest->second->bytes;
            m_nodesByStamp.erase(oldest);
            m_nodesByKey.erase(key);
        }
    }

    // One counter per value type, shared by every cache of that type, never reset.
    inline static qint64 s_nextStamp = 0;

    std::unordered_map<qint64, std::unique_ptr<Node>> m_nodesByKey;
    std::map<qint64, Node *> m_nodesByStamp;
    qint64 m_capacity = DefaultCapacity;
    qint64 m_byteBudget = UnlimitedBytes;
    Weigher m_weigher;
    qint64 m_bytes = 0;
};

} // namespace storage_cache_impl
