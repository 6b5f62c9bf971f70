#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class GreenTimer;
class TcpConnectionPool;

// Ends a managed server that nobody uses: once the pool has had no frame-protocol connection
// for an uninterrupted stretch of the idle time-out, it logs "Quit by idle timeout" and quits
// the application with exit code 0. A connection stops the count; it starts again from zero
// when the last connection has gone. HTTP and WebSocket clients do not count. Main thread
// only.
class SorbelServerIdleDetector : public QObject
{
    Q_OBJECT

public:
    SorbelServerIdleDetector(int idleTimeoutInSec, TcpConnectionPool *pool, QObject *parent);
    // The time-out in milliseconds and what quitting does instead of ending the event loop.
    SorbelServerIdleDetector(
        qint64 idleTimeoutMilliseconds, TcpConnectionPool *pool, std::function<void()> quit, QObject *parent);

    // Whether the count runs.
    bool isCounting() const;

private slots:
    void checkConnections();
    void onIdleTimeout();

private:
    QPointer<TcpConnectionPool> m_pool;
    GreenTimer *m_idleTimer;
    std::function<void()> m_quit;
};
