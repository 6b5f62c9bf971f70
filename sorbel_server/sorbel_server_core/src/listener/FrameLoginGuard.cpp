/*
 * Follows the pool's signals: a connection made without a session is counted for its peer and
 * queued with a deadline, and it is forgotten once a session is set or it is about to be
 * destroyed. Forgetting leaves the queue entry behind, to be skipped when it comes due. One
 * single-shot timer serves the whole queue, set for the front entry, since the time limit is the
 * same for each connection.
 */
#include "listener/FrameLoginGuard.h"

#include "TcpConnection.h"
#include "TcpConnectionPool.h"

#include <QDebug>
#include <QTimer>

FrameLoginGuard::FrameLoginGuard(
    TcpConnectionPool *pool, const TcpListenerSettings &settings, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_limitWarnings(settings.peerLogLimiter, PeerLogLimiter::Lines {1, PeerLogLimiter::LeftOut::Dropped})
{
    m_clock.start();
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &FrameLoginGuard::closeOverdue);
    connect(pool, &TcpConnectionPool::connectionCreated, this, &FrameLoginGuard::onConnectionCreated);
    connect(pool, &TcpConnectionPool::userSessionIdSet, this, &FrameLoginGuard::forget);
    connect(pool, &TcpConnectionPool::connectionIsAboutToBeDestroyed, this, &FrameLoginGuard::forget);
}

void FrameLoginGuard::onConnectionCreated(TcpConnection *connection)
{
    if (!connection->userSessionId().isEmpty())
        return;
    const QHostAddress address = connection->peerAddress();
    const PeerKey peer(address);
    // A peer without an entry reads as 0. The check comes before the count, so with a limit of 3
    // the fourth connection is turned away; it is never recorded, and a later forget finds nothing
    // to take off.
    if (m_withoutSessionPerPeer.value(peer) >= m_settings.maxFrameConnectionsWithoutSessionPerAddress) {
        static const QString line = QStringLiteral("Too many frame connections without a session");
        if (m_limitWarnings.admit(peer, line)) {
            qWarning().noquote() << line + QStringLiteral("; closing new connections of")
                                 << address.toString();
        }
        connection->closeAfterPendingOutput();
        return;
    }
    ++m_withoutSessionPerPeer[peer];
    m_withoutSession.insert(connection, peer);
    m_pending.push_back({connection, m_clock.elapsed() + m_settings.frameLoginTimeLimitMillis});
    // A running timer is already set for an entry at the front, whose deadline is no later than
    // this one.
    if (!m_timer->isActive())
        scheduleNextCheck();
}

void FrameLoginGuard::forget(TcpConnection *connection)
{
    const auto found = m_withoutSession.find(connection);
    if (found == m_withoutSession.end())
        return;
    const auto count = m_withoutSessionPerPeer.find(found.value());
    // The peer's entry goes with its last connection, which keeps the hash from growing with every
    // peer ever seen.
    if (count != m_withoutSessionPerPeer.end() && --count.value() <= 0)
        m_withoutSessionPerPeer.erase(count);
    // Erased last, as the lookup above reads the peer through this iterator.
    m_withoutSession.erase(found);
}

void FrameLoginGuard::closeOverdue()
{
    const qint64 now = m_clock.elapsed();
    while (!m_pending.empty() && m_pending.front().deadlineMillis <= now) {
        TcpConnection *connection = m_pending.front().connection.data();
        m_pending.pop_front();
        // The pointer is null once the connection is destroyed; one that is alive but no longer in
        // the hash was forgotten earlier, for instance because its session was set.
        if (connection == nullptr || !m_withoutSession.contains(connection))
            continue;
        const PeerKey peer = m_withoutSession.value(connection);
        static const QString line = QStringLiteral("No login within the time limit");
        if (m_limitWarnings.admit(peer, line)) {
            qWarning().noquote() << "No login within" << m_settings.frameLoginTimeLimitMillis
                                 << "ms; closing the frame connections of"
                                 << connection->peerAddress().toString();
        }
        // Frees the peer's place now rather than when the connection is destroyed; the pool's
        // later signal then finds no entry and does not count down twice.
        forget(connection);
        connection->closeAfterPendingOutput();
    }
    scheduleNextCheck();
}

void FrameLoginGuard::scheduleNextCheck()
{
    // Entries of connections that logged in or went away are dropped when they come due.
    if (m_pending.empty())
        return;
    const qint64 wait = m_pending.front().deadlineMillis - m_clock.elapsed();
    // A deadline already past gives 0, and a wait beyond a day is cut to 86400000 ms, which fits
    // an int; that early check finds nothing due and sets the timer again.
    m_timer->start(int(qBound(qint64(0), wait, qint64(24 * 3600 * 1000))));
}
