#pragma once

#include "peers/PeerKey.h"
#include "peers/PeerShareTable.h"

#include <QHostAddress>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

// The sockets whose protocol is not known yet, in all and per peer (PeerKey). The pool is
// shared fairly: a peer holds at most its share of it (see PeerShareTable) and at most
// maxPerAddress sockets; when the pool is full, a newcomer whose peer holds less than the peer
// that holds the most takes the place of that peer's oldest socket, which is closed on its
// handshake thread. Admitted on the listener's thread, released on whichever thread the
// detection ends.
class UndecidedSocketCounter
{
public:
    // An admitted socket's place, shared by the counter and the socket's slot.
    class Place
    {
    private:
        friend class UndecidedSocketCounter;
        quint64 m_id = 0;
        // Both guarded by the counter's lock. A place holds until it is released or gives way.
        bool m_holds = true;
        std::function<void()> m_onEvicted;
    };

    UndecidedSocketCounter(int maxInAll, int maxPerAddress);

    enum class Admission { Admitted, OverAllLimit, OverAddressLimit };
    // On admission *place is the new socket's place.
    Admission tryAdmit(const QHostAddress &peer, std::shared_ptr<Place> *place);
    // Once the socket is there: onEvicted runs when its place gives way to another peer's
    // socket, on the thread that admits that one, under the counter's lock (so it only posts
    // work to the socket's thread). False, and nothing kept, when the place has given way already.
    bool watchEviction(Place &place, std::function<void()> onEvicted);
    // The socket has gone or its protocol is known: its place is free (unless it gave way).
    void release(Place &place);

    int count() const;
    // Blocks until count() is count, at most timeoutMillis; whether it is.
    bool waitForCount(int count, int timeoutMillis) const;
    int countOf(const PeerKey &key) const;
    // The most sockets one peer may hold: the share, or the limit per address when lower.
    int maxPerKey() const;
    qint64 evictions() const;
    // Entries and keys the pool's calls have visited (see PeerShareTable::visits).
    qint64 visits() const;

private:
    using Table = PeerShareTable<std::shared_ptr<Place>>;

    const int m_maxPerAddress;
    mutable std::mutex m_mutex;
    // Notified whenever the count changes (see waitForCount).
    mutable std::condition_variable m_countChanged;
    Table m_table;
};
