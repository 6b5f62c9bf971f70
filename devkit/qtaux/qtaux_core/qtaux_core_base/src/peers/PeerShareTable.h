#pragma once

#include "peers/PeerKey.h"

#include <QtGlobal>

#include <iterator>
#include <list>
#include <unordered_map>
#include <utility>
#include <vector>

// A pool that peers share fairly: it holds at most maxEntries entries, and one peer key at most
// its share of them (an eighth unless the owner chooses otherwise, at least one), so no peer
// can hold all of it.
//
// A newcomer takes a free place, or else the place of another key's entry: when the pool is
// full and the newcomer's key holds less than the key that holds the most, the oldest entry of
// that key gives way. When no other key has to give way (the newcomer's key holds its share, or
// the pool is full and no key holds more), the newcomer is refused or takes the place of its own
// key's oldest entry, as the caller chooses.
//
// Every call costs the same whatever the pool holds: the keys are kept in buckets by the number
// of entries they hold, each key keeps its entries oldest first, and nothing walks the pool but
// forEach. visits() counts the entries and keys the calls have visited, so a test can show that
// no call scans; evictions() counts the entries that gave way.
//
// Not thread-safe: its owner guards it.
template<typename Value> class PeerShareTable
{
public:
    // An entry's handle; never 0 and never used twice.
    using Id = quint64;

    static constexpr int ShareDivisor = 8;

    enum class WhenNoOtherGivesWay {
        Refuse,
        ReplaceOwnOldest,
    };
    enum class Outcome {
        Inserted,
        // The key holds its share.
        RefusedAtShare,
        // The pool is full and no other key holds more than the newcomer's.
        RefusedFull,
    };

    // shareDivisor 1 gives a key no share of its own: it may take every free place, and only a
    // full pool makes the key that holds the most give way to a newcomer that holds less.
    explicit PeerShareTable(int maxEntries, int shareDivisor = ShareDivisor)
        : m_maxEntries(qMax(1, maxEntries))
        , m_share(qMax(1, m_maxEntries / qMax(1, shareDivisor)))
        , m_buckets(size_t(m_share) + 1)
    { }

    PeerShareTable(const PeerShareTable &) = delete;
    PeerShareTable &operator=(const PeerShareTable &) = delete;

    int maxEntries() const { return m_maxEntries; }
    // The most entries one key may hold.
    int share() const { return m_share; }
    int size() const { return int(m_entries.size()); }
    // The most entries any key holds.
    int mostHeld() const { return m_maxCount; }
    bool isFull() const { return size() >= m_maxEntries; }
    qint64 visits() const { return m_visits; }
    qint64 evictions() const { return m_evictions; }

    int countOf(const PeerKey &key) const
    {
        ++m_visits;
        const auto found = m_keys.find(key);
        return found == m_keys.end() ? 0 : int(found->second.entries.size());
    }

    // Adds value under key (see the class). An entry that gives way is shown to
    // evicted(const PeerKey &, Value &) before it goes. *id is the new entry's handle, 0 when
    // the newcomer is refused.
    template<typename Evicted>
    Outcome insert(
        const PeerKey &key, Value value, WhenNoOtherGivesWay whenNoOther, Evicted &&evicted, Id *id)
    {
        ++m_visits;
        *id = 0;
        auto [found, isNewKey] = m_keys.try_emplace(key);
        KeyNode *node = &*found;
        const int held = int(node->second.entries.size());
        if (held >= m_share || (isFull() && m_maxCount <= held)) {
            // Nobody else has to give way: the key holds at least one entry here.
            if (whenNoOther == WhenNoOtherGivesWay::Refuse) {
                return held >= m_share ? Outcome::RefusedAtShare : Outcome::RefusedFull;
            }
            evictOldest(node, evicted);
            if (m_keys.find(key) == m_keys.end()) {
                // It held one entry, which gave way.
                node = &*m_keys.try_emplace(key).first;
            }
        } else if (isFull()) {
            evictOldest(m_buckets[size_t(m_maxCount)].front(), evicted);
        }
        const Id newId = ++m_lastId;
        node->second.entries.push_back(Entry {newId, std::move(value)});
        m_entries.emplace(newId, Locator {node, std::prev(node->second.entries.end())});
        raise(node);
        *id = newId;
        return Outcome::Inserted;
    }

    // The value of an entry; null when it has gone (removed or given way).
    Value *find(Id id)
    {
        ++m_visits;
        const auto found = m_entries.find(id);
        return found == m_entries.end() ? nullptr : &found->second.entry->value;
    }

    // Removes an entry, its value moved to *value when given; false when it has gone already.
    bool remove(Id id, Value *value = nullptr)
    {
        ++m_visits;
        const auto found = m_entries.find(id);
        if (found == m_entries.end()) {
            return false;
        }
        const Locator locator = found->second;
        m_entries.erase(found);
        if (value != nullptr) {
            *value = std::move(locator.entry->value);
        }
        locator.key->second.entries.erase(locator.entry);
        lower(locator.key);
        return true;
    }

    // Every entry, key by key, each key's oldest first: for shutdown, never per call.
    // f(const PeerKey &, Value &).
    template<typename F> void forEach(F &&f)
    {
        for (auto &[key, state] : m_keys) {
            for (Entry &entry : state.entries) {
                f(key, entry.value);
            }
        }
    }

    void clear()
    {
        m_entries.clear();
        m_keys.clear();
        for (auto &bucket : m_buckets) {
            bucket.clear();
        }
        m_maxCount = 0;
    }

private:
    struct Entry
    {
        Id id = 0;
        Value value;
    };
    struct KeyState;
    // A key with its state; nodes of m_keys keep their address while they exist.
    using KeyNode = std::pair<const PeerKey, KeyState>;
    using Bucket = std::list<KeyNode *>;
    struct KeyState
    {
        // Oldest first.
        std::list<Entry> entries;
        // Its place in the bucket of its count; valid while it holds entries.
        typename Bucket::iterator inBucket;
    };
    struct Locator
    {
        KeyNode *key = nullptr;
        typename std::list<Entry>::iterator entry;
    };

    template<typename Evicted> void evictOldest(KeyNode *node, Evicted &evicted)
    {
        ++m_visits;
        ++m_evictions;
        Entry &oldest = node->second.entries.front();
        evicted(std::as_const(node->first), oldest.value);
        m_entries.erase(oldest.id);
        node->second.entries.pop_front();
        lower(node);
    }

    // The key has just gained one entry.
    void raise(KeyNode *node)
    {
        const int count = int(node->second.entries.size());
        Bucket &to = m_buckets[size_t(count)];
        if (count == 1) {
            to.push_back(node);
            node->second.inBucket = std::prev(to.end());
        } else {
            to.splice(to.end(), m_buckets[size_t(count - 1)], node->second.inBucket);
        }
        m_maxCount = qMax(m_maxCount, count);
    }

    // The key has just lost one entry; a key without entries goes.
    void lower(KeyNode *node)
    {
        const int count = int(node->second.entries.size());
        Bucket &from = m_buckets[size_t(count + 1)];
        if (count == 0) {
            from.erase(node->second.inBucket);
        } else {
            Bucket &to = m_buckets[size_t(count)];
            to.splice(to.end(), from, node->second.inBucket);
        }
        if (m_maxCount == count + 1 && from.empty()) {
            m_maxCount = count;
        }
        if (count == 0) {
            m_keys.erase(node->first);
        }
    }

    const int m_maxEntries;
    const int m_share;
    std::unordered_map<PeerKey, KeyState> m_keys;
    std::unordered_map<Id, Locator> m_entries;
    // Index: the number of entries a key holds (1 to the share); in each, the keys in the order
    // in which they reached that number.
    std::vector<Bucket> m_buckets;
    int m_maxCount = 0;
    Id m_lastId = 0;
    mutable qint64 m_visits = 0;
    qint64 m_evictions = 0;
};
