#pragma once

#include <QList>
#include <QtGlobal>

#include <functional>
#include <memory>

class PeerLogLimiter;
class PlainHttpRedirect;
class QHostAddress;

// The limits of a listener's protocol detection and of frame connections before login.
// Loopback and test hosts get no exemption: tests that open more set higher limits.
class TcpListenerSettings
{
public:
    // The bound of sockets in detection that follows the machine (see UndecidedSocketBound).
    static constexpr int AutomaticMaxUndecidedSockets = 0;
    static constexpr int DefaultMaxUndecidedSocketsPerAddress = 50;
    static constexpr int DefaultMaxClassifiedSocketsWaiting = 1000;
    static constexpr int DefaultMaxFrameConnectionsWithoutSessionPerAddress = 20;
    static constexpr qint64 DefaultFrameLoginTimeLimitMillis = 60000;
    static constexpr qint64 DefaultLimitWarningIntervalMillis = 60000;

    // The defaults of the running server.
    TcpListenerSettings();

    // Threads that detect protocols and make TLS handshakes for every peer; 0 means one per
    // logical processor (the framework's ideal thread count).
    int handshakeThreadCount = 0;
    // Threads that accept connections on the listening socket; 0 means
    // DefaultMaxAcceptThreads, or one per logical processor when there are fewer. On a busy
    // machine each thread gets only its share of a core: one alone fell behind a flood of a few
    // thousand connections a second, and the system's queue stayed full, dropping the
    // connections of honest clients, while the process had cores to spare.
    int acceptThreadCount = 0;
    static constexpr int DefaultMaxAcceptThreads = 4;
    // The first accept thread alone waits for the listening socket; the others look this often
    // while it is away from it, and take turns while connections wait and it is behind (see
    // AcceptStandby): a thread that takes each connection the moment it comes, before its
    // bytes, costs junk a second wake.
    qint64 acceptStandbyLookMillis = 10;
    // How long a connection may take from accept to show its protocol, its TLS handshake
    // included, before it is dropped. Nothing starts it again.
    qint64 detectionTimeoutMillis = 10000;
    // For tests: the monotonic milliseconds by which the detection time limit and the time a
    // peer has owed its next move are measured; null: the system's clock.
    std::function<qint64()> detectionClock;
    // Peers that are closed right after accept: IPv4 addresses as numbers, sorted, no
    // duplicates (setBlockedAddresses keeps them so).
    QList<quint32> blockedIpv4Addresses;
    // Connections the system queues before they are accepted. The default of 50 drops clients
    // when many reconnect at once (after a restart); the kernel caps it at net.core.somaxconn.
    int listenBacklogSize = 4096;
    // How long one turn of the listener's accept thread takes queued connections at most (at
    // least one is taken); the rest wait for the next turn.
    qint64 acceptSliceMillis = 10;
    // For tests: runs on an accept thread before each of its turns, so that a test can hold
    // accepting there while connections wait in the system's queue, as they do for a busy
    // listener.
    std::function<void()> beforeAcceptTurn;
    // For tests: runs on the handshake thread that takes an accepted connection into detection,
    // with its peer, before anything of it is read, so that a test can hold that thread.
    std::function<void(const QHostAddress &peer)> beforeAdoption;
    // For tests: while it returns true for the peer whose handshake's turn has come in a
    // thread's queue, that queue starts nothing, as behind a long one, and the thread goes on
    // with everything else (see HandshakeQueue::Holds). Every start is asked once it is let go,
    // in the order of the starts.
    std::function<bool(const QHostAddress &peer)> holdsHandshakeStart;
    // For tests: runs on the listener's thread as the listener retires or is deleted, once its
    // accept threads have been told to end and before the listener waits for them (and then
    // closes the listening socket), so that a test can hold a turn of an accept thread until
    // the end has begun.
    std::function<void()> onAcceptingEnds;
    // Sockets whose protocol is not known yet (TLS handshake included), in all and from one
    // peer (an IPv4 address, an IPv6 /64). AutomaticMaxUndecidedSockets: as many as the machine
    // holds, by its open-file limit and its memory (see UndecidedSocketBound). One peer holds
    // at most an eighth of it as well; when it is full, a new socket takes the place of the
    // socket whose peer has owed its next move longest, whoever holds it (its first record, the
    // rest of its handshake once the server has answered, or its first frame or request after
    // the handshake), which is closed; without one the newcomer is refused. While silent sockets
    // hold more than half of it, the one silent longest gives way first. A peer whose
    // connections closed before their first record or handshake was done outnumber its
    // completed handshakes loses its standing: while the pool is full its sockets give way
    // first, and while the pool is full or every handshake thread is busy its TLS handshakes
    // are limited (see UndecidedSocketCounter). A socket over its peer's limit, or refused by a
    // full pool, is closed at once.
    int maxUndecidedSockets = AutomaticMaxUndecidedSockets;
    int maxUndecidedSocketsPerAddress = DefaultMaxUndecidedSocketsPerAddress;
    // Frame connections of one peer address without a session; a new one over the limit is
    // closed at once.
    int maxFrameConnectionsWithoutSessionPerAddress = DefaultMaxFrameConnectionsWithoutSessionPerAddress;
    // A frame connection without a session this long after it was handed over is closed;
    // its pings do not extend it.
    qint64 frameLoginTimeLimitMillis = DefaultFrameLoginTimeLimitMillis;
    // The listener's lines that are about no one peer (a full queue, a failing accept) are
    // logged at most once in this time.
    qint64 limitWarningIntervalMillis = DefaultLimitWarningIntervalMillis;
    // The table of lines about peers (limits that act, faults in a peer's bytes): one
    // Warning per peer, kind and minute, the rest summarised or dropped. Null: the process's
    // table (PeerLogLimiter::processWide), which every part of the server shares, so that a
    // minute logs at most its size, plus one summary per kind, plus one.
    std::shared_ptr<PeerLogLimiter> peerLogLimiter;

    // Parses the dotted texts; an unparsable text is skipped.
    void setBlockedAddresses(const QList<QString> &dottedAddresses);

    // Between accepting and handing over. Classified sockets wait on the listener's thread to
    // be handed over: at most this many, of which one peer holds at most an eighth (beyond it
    // its newest is closed); when they are all taken, a newcomer of a peer that holds fewer
    // than the peer that holds the most takes the place of that one's oldest, which is closed.
    int maxClassifiedSocketsWaiting = DefaultMaxClassifiedSocketsWaiting;
    // Descriptors below the process's open-file limit that accepting leaves to the rest of the
    // server (database, logs, outgoing connections): while the lowest free descriptor is within
    // them, the listener accepts nothing. AutomaticDescriptorReserve: 256, or a quarter of the
    // limit when that is less (a limit below 1,024); a reserve that is not below the limit is a
    // quarter of it as well (see TcpAcceptThread::descriptorReserveFor).
    static constexpr int AutomaticDescriptorReserve = -1;
    int descriptorReserve = AutomaticDescriptorReserve;
    // How long accepting pauses when no descriptor is left (or only the reserve) before it
    // looks again.
    int acceptBackOffMillis = 200;
    // How often the accept threads read the open-file limit again between pauses (a pause reads
    // it each time it looks again): the limit changes rarely, and a call per turn costs junk
    // connections dear.
    qint64 openFileLimitLookMillis = 1000;
    // Plain-HTTP requests whose answer is only the redirect to TLS are answered on the
    // handshake threads with these answers (see PlainHttpRedirect); null: every HTTP request is
    // handed over. The server sets it when its web server redirects plain requests (see
    // SorbelServer::setPlainHttpRedirectedToTls) and redirectsPlainHttpWhereDetected. Such a
    // connection gets one answer and is closed once it is sent, or at the detection time
    // limit.
    std::shared_ptr<const PlainHttpRedirect> plainHttpRedirect;
    bool redirectsPlainHttpWhereDetected = true;
};
