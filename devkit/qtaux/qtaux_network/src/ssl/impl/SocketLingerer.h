#pragma once

#include "peers/PeerKey.h"

#include <QtGlobal>

#include <memory>

namespace qtaux_network_impl {

// Ends connections whose last bytes are sent without letting the peer lose them. Closing a
// socket that still has unread bytes, or that receives bytes afterwards (a late request, a
// key update, the peer's close_notify), makes the system answer with a reset, and a reset can
// destroy what the peer has not read yet. So the descriptor's writing is shut down (the peer
// sees the end of the stream after the last byte) and what the peer still sends is read and
// dropped until it closes too, for at most the linger time and MaxDiscardedBytes; then the
// descriptor is closed. One thread of its own serves every lingering descriptor of a lingerer.
//
// The table of lingering descriptors is shared fairly among peers (PeerKey of the descriptor's
// peer address): one peer holds at most an eighth of it. A new descriptor of a peer that holds
// its share takes the place of that peer's oldest one; when the table is full, a new descriptor
// of a peer that holds less than the peer that holds the most takes the place of that peer's
// oldest one. A descriptor that gives way is closed at once (with a reset), so a peer that
// never closes its connections cannot keep the table full and have other peers' answers cut.
class SocketLingerer
{
public:
    static constexpr int LingerMillis = 2000;
    static constexpr int MaxLingering = 4096;
    static constexpr long long MaxDiscardedBytes = 1024 * 1024;

    // The process's lingerer: made on first use and never destroyed, so that sockets are
    // closed until the very end of the process, by static destructors too.
    // Takes over a connected, non-blocking descriptor whose output is complete.
    static void closeLingering(int descriptor);
    // Descriptors lingering now.
    static int lingeringCount();

    // A lingerer of its own (the process has one, see closeLingering). Its destructor ends its
    // thread and closes the descriptors still lingering.
    SocketLingerer(int maxLingering, int lingerMillis);
    ~SocketLingerer();
    SocketLingerer(const SocketLingerer &) = delete;
    SocketLingerer &operator=(const SocketLingerer &) = delete;

    // Takes over a connected, non-blocking descriptor whose output is complete.
    void linger(int descriptor);
    int count() const;
    int countOf(const PeerKey &peer) const;
    // Blocks until the peer holds count lingering descriptors, at most timeoutMillis; whether
    // it does. For tests, which cannot see the lingering thread close a descriptor.
    bool waitForCountOf(const PeerKey &peer, int count, int timeoutMillis) const;
    // Descriptors that gave way to another one.
    qint64 evictions() const;
    // Entries and keys the table's calls have visited (see PeerShareTable::visits).
    qint64 visits() const;

private:
    class Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace qtaux_network_impl
