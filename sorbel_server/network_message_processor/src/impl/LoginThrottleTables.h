#pragma once

#include <QHash>
#include <QHashFunctions>
#include <QHostAddress>
#include <QString>
#include <QtGlobal>

#include <list>

namespace login_throttle_impl {

// A peer address (IPv4 whole, IPv6 by its /64 network) and, for entries of a user name, a
// keyed hash of the name written in lower case (0 for the address alone). Fixed size, so a
// peer's long names cost no memory here.
struct LoginThrottleKey
{
    quint64 addressHigh = 0;
    quint64 addressLow = 0;
    quint64 nameHash = 0;

    bool operator==(const LoginThrottleKey &other) const = default;
};

inline size_t qHash(const LoginThrottleKey &key, size_t seed = 0)
{
    return qHashMulti(seed, key.addressHigh, key.addressLow, key.nameHash);
}

// A table of at most `capacity` values; using a key (touch) makes it the most recent, and a
// new key beyond the capacity pushes out the least recently used one.
template<typename Value> class LruTable
{
public:
    explicit LruTable(qsizetype capacity)
        : m_capacity(qMax<qsizetype>(1, capacity))
    { }

    const Value *find(const LoginThrottleKey &key) const
    {
        const auto found = m_nodes.constFind(key);
        return found == m_nodes.cend() ? nullptr : &found->value;
    }

    // The key's value, made default when new, now the most recent.
    Value &touch(const LoginThrottleKey &key)
    {
        auto found = m_nodes.find(key);
        if (found != m_nodes.end()) {
            m_recency.splice(m_recency.begin(), m_recency, found->recency);
            return found->value;
        }
        if (m_nodes.size() >= m_capacity) {
            m_nodes.remove(m_recency.back());
            m_recency.pop_back();
        }
        m_recency.push_front(key);
        found = m_nodes.insert(key, Node {Value(), m_recency.begin()});
        return found->value;
    }

    void remove(const LoginThrottleKey &key)
    {
        const auto found = m_nodes.find(key);
        if (found == m_nodes.end())
            return;
        m_recency.erase(found->recency);
        m_nodes.erase(found);
    }

    qsizetype size() const { return m_nodes.size(); }

private:
    struct Node
    {
        Value value;
        typename std::list<LoginThrottleKey>::iterator recency;
    };

    const qsizetype m_capacity;
    QHash<LoginThrottleKey, Node> m_nodes;
    // The most recently used first.
    std::list<LoginThrottleKey> m_recency;
};

// Failures within a window, and the time until which attempts are refused unchecked.
struct FailureCount
{
    int failures = 0;
    qint64 windowStartMillis = 0;
    qint64 delayedUntilMillis = 0;
};

struct LoginThrottleTables
{
    LoginThrottleTables(qsizetype maxUserNameAndAddressEntries, qsizetype maxAddressEntries,
        qsizetype maxRecentSuccessEntries)
        : userNameAndAddressFailures(maxUserNameAndAddressEntries)
        , addressFailures(maxAddressEntries)
        , recentSuccesses(maxRecentSuccessEntries)
        , lastWarnings(maxAddressEntries)
    { }

    LruTable<FailureCount> userNameAndAddressFailures;
    LruTable<FailureCount> addressFailures;
    // When a name last logged in from an address.
    LruTable<qint64> recentSuccesses;
    // When the delay of an address was last logged.
    LruTable<qint64> lastWarnings;
    // Logins under way per address; an entry exists only while its count is above 0, and
    // each is bounded by the per-address limit.
    QHash<LoginThrottleKey, int> pendingLogins;
    // Keys names with a secret of this process, so that nobody can make names collide.
    quint64 nameHashSeed = 0;
};

} // namespace login_throttle_impl
