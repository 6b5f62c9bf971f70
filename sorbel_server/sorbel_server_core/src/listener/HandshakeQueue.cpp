/*
 * Enqueuing puts a socket in its peer's queue within the lane of its standing and posts one call
 * to the event loop. That call starts at most one handshake and posts the next, so other events of
 * the thread run in between. A peer is in a lane's turns exactly while it has an entry in that
 * lane's map, and both are changed together.
 */
#include "listener/HandshakeQueue.h"

#include <QTimer>

#include <utility>

HandshakeQueue::HandshakeQueue(Start start, QObject *parent, Holds holds, WaitingChanged waitingChanged)
    : QObject(parent)
    , m_start(std::move(start))
    , m_holds(std::move(holds))
    , m_waitingChanged(std::move(waitingChanged))
{ }

void HandshakeQueue::enqueue(QObject *socket, const PeerKey &peer, Standing standing)
{
    Lane &lane = m_lanes[size_t(standing)];
    std::deque<QPointer<QObject>> &sockets = lane.byPeer[peer];
    // Only a peer with nothing queued joins the turns; joining again for each socket would give it
    // several turns a round.
    if (sockets.empty())
        lane.turns.push_back(peer);
    sockets.emplace_back(socket);
    setWaiting(m_waiting + 1);
    scheduleNext();
}

int HandshakeQueue::peersWaiting() const
{
    return int(m_lanes[0].turns.size() + m_lanes[1].turns.size());
}

void HandshakeQueue::setWaiting(int waiting)
{
    // Counted from the lanes, so callers change these before they call; a change in peers alone is
    // reported too.
    const int peers = peersWaiting();
    if (waiting == m_waiting && peers == m_peersWaiting)
        return;
    m_waiting = waiting;
    m_peersWaiting = peers;
    if (m_waitingChanged)
        m_waitingChanged(m_waiting, m_peersWaiting);
}

void HandshakeQueue::scheduleNext()
{
    if (m_isScheduled || m_waiting == 0)
        return;
    // The next turn: what the thread reads meanwhile may go ahead.
    m_isScheduled = true;
    QMetaObject::invokeMethod(this, &HandshakeQueue::startNext, Qt::QueuedConnection);
}

void HandshakeQueue::startNext()
{
    m_isScheduled = false;
    int waiting = m_waiting;
    // The lane of peers with standing comes first, and the other is reached only once its turns
    // are empty.
    for (Lane &lane : m_lanes) {
        while (!lane.turns.empty()) {
            const auto peer = lane.byPeer.find(lane.turns.front());
            std::deque<QPointer<QObject>> &sockets = peer->second;
            while (!sockets.empty() && sockets.front().isNull()) {
                sockets.pop_front();
                --waiting;
            }
            if (sockets.empty()) {
                lane.byPeer.erase(peer);
                lane.turns.pop_front();
                continue;
            }
            QObject *socket = sockets.front().data();
            if (m_holds && m_holds(socket)) {
                setWaiting(waiting);
                // Stays set while the timer runs, so that an enqueue meanwhile does not post a
                // second call.
                m_isScheduled = true;
                QTimer::singleShot(HeldLookMillis, this, &HandshakeQueue::startNext);
                return;
            }
            sockets.pop_front();
            --waiting;
            // The peer's next handshake waits for its next turn, behind one of each other peer's.
            if (sockets.empty()) {
                lane.byPeer.erase(peer);
                lane.turns.pop_front();
            } else {
                // With three sockets of peer A and then one of B queued, the starts go A, B, A, A.
                lane.turns.push_back(lane.turns.front());
                lane.turns.pop_front();
            }
            // Lanes and counts are settled before the callback runs, so it may enqueue again.
            setWaiting(waiting);
            // Its first step is queued behind what this turn has queued already; the next
            // start comes after it.
            m_start(socket);
            scheduleNext();
            return;
        }
    }
    // Reached when only sockets already gone were left: nothing starts, and the count falls to 0.
    setWaiting(waiting);
}
