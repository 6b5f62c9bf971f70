#pragma once

#include "peers/PeerKey.h"

#include <QObject>
#include <QPointer>

#include <array>
#include <deque>
#include <functional>
#include <unordered_map>

// The TLS handshakes a handshake thread has let begin, waiting for their first step, the one
// that signs. Each peer (PeerKey) has its own queue, and the peers take turns: one handshake of
// the peer whose turn it is starts per turn of the thread's event loop, and the peer goes to the
// end of the turns. So one peer's handshake waits behind its own and one of each other peer's
// at most, however many a flood has queued. The peers with standing take their turns first: a
// peer without standing starts one only while no peer with standing has one waiting. A socket
// that goes while it waits is passed over.
//
// Lives on its handshake thread; not thread-safe.
class HandshakeQueue : public QObject
{
    Q_OBJECT

public:
    enum class Standing { With, Without };
    // Starts the handshake of a socket whose turn has come.
    using Start = std::function<void(QObject *socket)>;
    // For tests: while it returns true for the socket whose turn has come, the queue starts
    // nothing, as behind a long queue, and looks again a little later; the thread goes on with
    // everything else.
    using Holds = std::function<bool(QObject *socket)>;
    // The handshakes waiting, and the peers they are of, whenever either changes.
    using WaitingChanged = std::function<void(int handshakes, int peers)>;

    explicit HandshakeQueue(Start start, QObject *parent = nullptr, Holds holds = Holds(),
        WaitingChanged waitingChanged = WaitingChanged());

    void enqueue(QObject *socket, const PeerKey &peer, Standing standing);
    // Sockets waiting, those gone included until their peer's turn.
    int waiting() const { return m_waiting; }
    // Peers with handshakes waiting, likewise.
    int peersWaiting() const;

private:
    // How often a held queue is looked at again.
    static constexpr int HeldLookMillis = 5;

    // The peers of one standing that have handshakes waiting, each with its own, oldest first,
    // and the order of their turns.
    struct Lane
    {
        std::unordered_map<PeerKey, std::deque<QPointer<QObject>>> byPeer;
        std::deque<PeerKey> turns;
    };

    // Once per turn, while any waits.
    void scheduleNext();
    void startNext();
    void setWaiting(int waiting);

    const Start m_start;
    const Holds m_holds;
    const WaitingChanged m_waitingChanged;
    // By Standing.
    std::array<Lane, 2> m_lanes;
    int m_waiting = 0;
    int m_peersWaiting = 0;
    bool m_isScheduled = false;
};
