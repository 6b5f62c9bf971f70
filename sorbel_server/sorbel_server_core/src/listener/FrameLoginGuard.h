#pragma once

#include "diagnostics/PeerLogLines.h"
#include "listener/TcpListenerSettings.h"
#include "peers/PeerKey.h"

#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QPointer>

#include <deque>

class QTimer;
class TcpConnection;
class TcpConnectionPool;

// Bounds the frame connections that have no session yet: from one peer (PeerKey) at most
// maxFrameConnectionsWithoutSessionPerAddress (a new one over it is closed at once), and
// each is closed once frameLoginTimeLimitMillis have passed since it was made without a
// session being set; what the peer sends (pings too) does not extend the time. Main thread.
class FrameLoginGuard : public QObject
{
    Q_OBJECT

public:
    FrameLoginGuard(TcpConnectionPool *pool, const TcpListenerSettings &settings, QObject *parent = nullptr);

    // Frame connections without a session, in all.
    int connectionsWithoutSessionCount() const { return int(m_withoutSession.size()); }

private:
    void onConnectionCreated(TcpConnection *connection);
    void forget(TcpConnection *connection);
    void closeOverdue();
    void scheduleNextCheck();

    struct Pending
    {
        QPointer<TcpConnection> connection;
        qint64 deadlineMillis = 0;
    };

    const TcpListenerSettings m_settings;
    QHash<TcpConnection *, PeerKey> m_withoutSession;
    // Only peers with connections without a session have an entry: it is bounded by them.
    QHash<PeerKey, int> m_withoutSessionPerPeer;
    // In the order they were made, which is the order of their deadlines.
    std::deque<Pending> m_pending;
    QElapsedTimer m_clock;
    QTimer *m_timer = nullptr;
    // One Warning per peer, limit and interval, in the process's table of lines about peers
    // (or the settings' own).
    PeerLogLines m_limitWarnings;
};
