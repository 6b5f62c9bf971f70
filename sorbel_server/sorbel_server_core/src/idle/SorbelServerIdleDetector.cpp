/*
 * Runs a single-shot timer while the pool reports no connections and calls the quit function when
 * it fires. Both pool signals lead to the same check, which compares the current count with the
 * timer's state, so repeated calls do no harm.
 */
#include "idle/SorbelServerIdleDetector.h"

#include "TcpConnection.h"
#include "TcpConnectionPool.h"
#include "timers/GreenTimer.h"

#include <QCoreApplication>
#include <QDebug>

// Widening to qint64 before multiplying keeps large values from overflowing int: 3000000 seconds
// become 3000000000 milliseconds.
SorbelServerIdleDetector::SorbelServerIdleDetector(
    int idleTimeoutInSec, TcpConnectionPool *pool, QObject *parent)
    : SorbelServerIdleDetector(
        qint64(idleTimeoutInSec) * 1000, pool, [] { QCoreApplication::exit(0); }, parent)
{ }

SorbelServerIdleDetector::SorbelServerIdleDetector(
    qint64 idleTimeoutMilliseconds, TcpConnectionPool *pool, std::function<void()> quit, QObject *parent)
    : QObject(parent)
    , m_pool(pool)
    , m_idleTimer(new GreenTimer(this))
    , m_quit(std::move(quit))
{
    if (pool != nullptr) {
        connect(
            pool, &TcpConnectionPool::connectionCreated, this, &SorbelServerIdleDetector::checkConnections);
        connect(
            pool, &TcpConnectionPool::connectionDestroyed, this, &SorbelServerIdleDetector::checkConnections);
    }
    m_idleTimer->setSingleShot(true);
    m_idleTimer->setInterval(idleTimeoutMilliseconds);
    connect(m_idleTimer, &GreenTimer::timeout, this, &SorbelServerIdleDetector::onIdleTimeout);
    // Starts the count for a server that no client ever reaches, since no pool signal would come
    // to do it.
    checkConnections();
}

bool SorbelServerIdleDetector::isCounting() const
{
    return m_idleTimer->isActive();
}

void SorbelServerIdleDetector::checkConnections()
{
    // A pool that was null or has been destroyed counts as zero connections.
    const int connectionCount = m_pool != nullptr ? m_pool->connectionCount() : 0;
    if (connectionCount > 0) {
        if (m_idleTimer->isActive()) {
            m_idleTimer->stop();
            qDebug() << "Idle timeout canceled by incoming connection.";
        }
        return;
    }
    // A running count is left alone, as starting it again would push the deadline back.
    if (m_idleTimer->isActive())
        return;
    m_idleTimer->start();
    qDebug() << "Idle timeout is set to" << m_idleTimer->interval() / 1000 << "seconds.";
}

void SorbelServerIdleDetector::onIdleTimeout()
{
    qInfo() << "Quit by idle timeout";
    m_quit();
}
