#pragma once

#include "peers/BoundedLruTable.h"
#include "peers/PeerKey.h"

#include <QHash>
#include <QHashFunctions>
#include <QString>
#include <QtGlobal>

#include <climits>

namespace login_throttle_impl {

// A peer (PeerKey: IPv4 whole, IPv6 by its /64 network) and, for entries of a user name, a
// keyed hash of the name written in lower case (0 for the peer alone). Fixed size, so a peer's
// long names cost no memory here.
struct LoginThrottleKey
{
    PeerKey peer;
    quint64 nameHash = 0;

    bool operator==(const LoginThrottleKey &other) const = default;
};

inline size_t qHash(const LoginThrottleKey &key, size_t seed = 0)
{
    return qHashMulti(seed, key.peer, key.nameHash);
}

template<typename Value> using LruTable = BoundedLruTable<LoginThrottleKey, Value>;

// Failures within a window, and the time until which attempts are refused unchecked.
struct FailureCount
{
    int failures = 0;
    qint64 windowStartMillis = 0;
    qint64 delayedUntilMillis = 0;
    // For the count of a name on an address: how many of its failures the address's count
    // holds, and the start of the address's window they were counted in. A correct password
    // takes them out again.
    int failuresInAddressCount = 0;
    qint64 addressWindowStartMillis = 0;
};

struct LoginThrottleTables
{
    LoginThrottleTables(qsizetype maxUserNameAndAddressEntries, qsizetype maxAddressEntries,
        qsizetype maxRecentSuccessEntries)
        : userNameAndAddressFailures(int(qMin<qsizetype>(maxUserNameAndAddressEntries, INT_MAX)))
        , addressFailures(int(qMin<qsizetype>(maxAddressEntries, INT_MAX)))
        , recentSuccesses(int(qMin<qsizetype>(maxRecentSuccessEntries, INT_MAX)))
        , lastWarnings(int(qMin<qsizetype>(maxAddressEntries, INT_MAX)))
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
