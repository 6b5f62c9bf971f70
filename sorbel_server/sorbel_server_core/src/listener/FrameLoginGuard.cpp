#include "listener/FrameLoginGuard.h"

#include "TcpConnection.h"
#include "TcpConnectionPool.h"

#include <QDebug>
#include <QTimer>

FrameLoginGuard::FrameLoginGuard(
    TcpConnectionPool *pool, const TcpListenerSettings &settings, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_countWarnings(settings.limitWarningIntervalMillis)
    , m_timeWarnings(settings.limitWarningIntervalMillis)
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
    const QHostAddress peer = connection->peerAddress();
    if (m_withoutSessionPerAddress.value(peer) >= m_settings.maxFrameConnectionsWithoutSessionPerAddress) {
        if (m_countWarnings.admit(peer)) {
            qWarning().noquote() << "Too many frame connections without a session; closing new connections of"
                                 << peer.toString();
        }
        connection->closeAfterPendingOutput();
        return;
    }
    ++m_withoutSessionPerAddress[peer];
    m_withoutSession.insert(connection, peer);
    m_pending.push_back({connection, m_clock.elapsed() + m_settings.frameLoginTimeLimitMillis});
    if (!m_timer->isActive())
        scheduleNextCheck();
}

void FrameLoginGuard::forget(TcpConnection *connection)
{
    const auto found = m_withoutSession.find(connection);
    if (found == m_withoutSession.end())
        return;
    const auto count = m_withoutSessionPerAddress.find(found.value());
    if (count != m_withoutSessionPerAddress.end() && --count.value() <= 0)
        m_withoutSessionPerAddress.erase(count);
    m_withoutSession.erase(found);
}

void FrameLoginGuard::closeOverdue()
{
    const qint64 now = m_clock.elapsed();
    while (!m_pending.empty() && m_pending.front().deadlineMillis <= now) {
        TcpConnection *connection = m_pending.front().connection.data();
        m_pending.pop_front();
        if (connection == nullptr || !m_withoutSession.contains(connection))
            continue;
        const QHostAddress peer = m_withoutSession.value(connection);
        if (m_timeWarnings.admit(peer)) {
            qWarning().noquote() << "No login within" << m_settings.frameLoginTimeLimitMillis
                                 << "ms; closing the frame connections of" << peer.toString();
        }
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
    m_timer->start(int(qBound(qint64(0), wait, qint64(24 * 3600 * 1000))));
}
