#pragma once

#include <QHash>
#include <QtGlobal>

#include <iterator>
#include <list>
#include <utility>

// A table of at most maxEntries entries in which every call costs the same whatever the
// table holds: lookup, insertion, use and removal visit one entry, and an insertion into a
// full table visits one more, the least recently used entry, which gives way. Nothing walks
// the table but forEach. Used for every per-peer table that a peer can fill (Key: PeerKey,
// or a peer key with the kind of a line).
//
// visits() counts the entries the calls have visited, so a test can show that no call
// scans; evictions() counts the entries that had to give way to a newcomer.
//
// A table of a few entries finds them in its order list and builds no index: a hash costs
// several hundred bytes even for one entry, and many small tables (one per user) are common.
//
// Not thread-safe: its owner guards it.
template<typename Key, typename Value> class BoundedLruTable
{
public:
    // Up to this many entries a table keeps no index.
    static constexpr int EntriesWithoutIndex = 4;

    explicit BoundedLruTable(int maxEntries)
        : m_maxEntries(qMax(1, maxEntries))
    { }

    int maxEntries() const { return m_maxEntries; }
    int size() const { return int(m_order.size()); }
    bool isEmpty() const { return m_order.empty(); }
    bool isFull() const { return size() >= m_maxEntries; }
    qint64 visits() const { return m_visits; }
    qint64 evictions() const { return m_evictions; }

    // The entry of key, made the most recently used; null when the table has none.
    Value *use(const Key &key)
    {
        ++m_visits;
        const auto found = locate(key);
        if (found == m_order.end()) {
            return nullptr;
        }
        m_order.splice(m_order.end(), m_order, found);
        return &found->second;
    }

    // The entry of key, its place in the order unchanged; null when the table has none.
    Value *peek(const Key &key)
    {
        ++m_visits;
        const auto found = locate(key);
        return found == m_order.end() ? nullptr : &found->second;
    }

    // The entry of key, made the most recently used; a new entry (value) when there was none.
    // When the table is full, the least recently used entry gives way first: evicted(key,
    // value) sees it before it goes. *inserted tells whether the entry is new.
    template<typename Evicted>
    Value &obtain(const Key &key, Value value, Evicted &&evicted, bool *inserted = nullptr)
    {
        if (Value *existing = use(key)) {
            if (inserted) {
                *inserted = false;
            }
            return *existing;
        }
        if (isFull()) {
            ++m_visits;
            ++m_evictions;
            auto &oldest = m_order.front();
            evicted(std::as_const(oldest.first), oldest.second);
            unindex(oldest.first);
            m_order.pop_front();
        }
        m_order.emplace_back(key, std::move(value));
        if (!m_index.isEmpty()) {
            m_index.insert(key, std::prev(m_order.end()));
        } else if (m_order.size() > size_t(EntriesWithoutIndex)) {
            for (auto it = m_order.begin(); it != m_order.end(); ++it) {
                m_index.insert(it->first, it);
            }
        }
        if (inserted) {
            *inserted = true;
        }
        return m_order.back().second;
    }

    Value &obtain(const Key &key, Value value = Value(), bool *inserted = nullptr)
    {
        return obtain(
            key, std::move(value), [](const Key &, Value &) {}, inserted);
    }

    // A new entry of key placed as the least recently used, for an entry that comes back
    // with a use older than every entry there. False, and nothing changes, when the table
    // already holds key or is full: in a full table the newcomer is the one to give way.
    bool insertAsOldest(const Key &key, Value value = Value())
    {
        ++m_visits;
        if (isFull() || locate(key) != m_order.end()) {
            return false;
        }
        m_order.emplace_front(key, std::move(value));
        if (!m_index.isEmpty()) {
            m_index.insert(key, m_order.begin());
        } else if (m_order.size() > size_t(EntriesWithoutIndex)) {
            for (auto it = m_order.begin(); it != m_order.end(); ++it) {
                m_index.insert(it->first, it);
            }
        }
        return true;
    }

    bool remove(const Key &key)
    {
        ++m_visits;
        const auto found = locate(key);
        if (found == m_order.end()) {
            return false;
        }
        unindex(key);
        m_order.erase(found);
        return true;
    }

    // The least recently used entry; null when the table is empty.
    const Key *oldestKey() const { return m_order.empty() ? nullptr : &m_order.front().first; }
    Value *oldestValue() { return m_order.empty() ? nullptr : &m_order.front().second; }
    void removeOldest()
    {
        if (m_order.empty()) {
            return;
        }
        ++m_visits;
        unindex(m_order.front().first);
        m_order.pop_front();
    }

    // Every entry, from the least to the most recently used: for periodic work and shutdown,
    // never per call. f(const Key &, Value &).
    template<typename F> void forEach(F &&f)
    {
        for (auto &entry : m_order) {
            f(std::as_const(entry.first), entry.second);
        }
    }

    void clear()
    {
        m_index.clear();
        m_order.clear();
    }

private:
    using Order = std::list<std::pair<Key, Value>>;

    typename Order::iterator locate(const Key &key)
    {
        if (!m_index.isEmpty()) {
            return m_index.value(key, m_order.end());
        }
        for (auto it = m_order.begin(); it != m_order.end(); ++it) {
            if (it->first == key) {
                return it;
            }
        }
        return m_order.end();
    }

    // Takes the key out of the index, which goes once the table is small again (with some
    // room, so that a table at the threshold does not build and drop it by turns).
    void unindex(const Key &key)
    {
        if (m_index.isEmpty()) {
            return;
        }
        m_index.remove(key);
        if (m_order.size() <= size_t(EntriesWithoutIndex / 2) + 1) {
            m_index = QHash<Key, typename Order::iterator>();
        }
    }

    const int m_maxEntries;
    Order m_order;
    QHash<Key, typename Order::iterator> m_index;
    qint64 m_visits = 0;
    qint64 m_evictions = 0;
};
