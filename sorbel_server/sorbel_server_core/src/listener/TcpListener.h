#pragma once

#include "diagnostics/PeerLogLines.h"
#include "listener/IntervalLogGate.h"
#include "listener/TcpListenerSettings.h"
#include "listener/TcpSocketProtocol.h"
#include "listener/UndecidedSocketCounter.h"
#include "peers/PeerShareTable.h"
#include "prime/HostPort.h"

#include <QMutex>
#include <QSslCertificate>
#include <QSslKey>
#include <QTcpServer>
#include <QTimer>
#include <QWaitCondition>

#include <atomic>

#include <list>
#include <memory>
#include <unordered_map>
#include <vector>

class HandshakeThreadLoad;
class QTcpSocket;
class SilentConnectionWatch;
class TcpAcceptThread;
class TcpHandshakeThread;
class TlsServerContext;

// The server's one TCP listen address. Connections are accepted on the listener's accept
// threads, never on the listener's thread (the main thread), so that a flood of them costs that
// thread nothing; there the block list and the limits of sockets in detection apply, and a new
// socket over a limit, or one whose first bytes have come and show no protocol, is closed at
// once. An admitted connection that has sent nothing yet waits there for its first bytes (see
// SilentConnectionWatch): junk, a peer that leaves and one silent past the time limit are
// closed there. The others go in turn to the listener's handshake threads, each shared by every
// peer, which classify each by its first bytes: a TLS ClientHello starts server-side TLS with
// the certificate (one TLS context shared by every connection), in its peer's turn among the
// thread's handshakes (see HandshakeQueue), and the decrypted stream is
// classified again; the frame magic (only over TLS), an HTTP request or a WebSocket upgrade
// bring the socket back to the listener's thread, which hands it over through one of the three
// signals, with its ownership and with its first bytes still unread. Anything else, and any
// connection that does not show its protocol in time, is closed on the handshake thread.
// Deleting the listener ends its accept thread, then its handshake threads and every
// connection still in detection.
//
// Every queue between accepting and handing over is bounded: the sockets in detection (see
// TcpListenerSettings), the classified sockets waiting for the listener's thread (shared fairly
// among peers, one holds at most an eighth, see reserveClassifiedPlace), and the descriptors:
// accepting stops while the process is within its descriptor reserve below the open-file
// limit, or out of descriptors, and looks again after a back-off (see TcpAcceptThread).
class TcpListener : public QTcpServer
{
    Q_OBJECT

public:
    // Starts listening at once; a failure is logged at Critical (see isListening). Given a
    // listening descriptor (see duplicateListeningDescriptor), the listener takes it over
    // instead of binding hostPort, and owns it from then on.
    TcpListener(const HostPort &hostPort, const QSslCertificate &certificate, const QSslKey &privateKey,
        QObject *parent = nullptr, const TcpListenerSettings &settings = TcpListenerSettings(),
        qintptr listeningDescriptor = -1);
    ~TcpListener() override;
    // A second descriptor of the listening socket, for a listener that takes over from this
    // one: the socket outlives this listener, so connections waiting to be accepted stay, and
    // the port is never free for another socket of the host to take. -1 when not listening or
    // the system refused; the caller owns the descriptor.
    qintptr duplicateListeningDescriptor() const;

    // What the listener accepts TLS with.
    const QSslCertificate &certificate() const { return m_certificate; }
    const QSslKey &privateKey() const { return m_privateKey; }

    // Sockets whose protocol is not known yet, TLS handshakes included, and the most there may
    // be (the settings' bound, or the machine's, see UndecidedSocketBound).
    int undecidedSocketCount() const;
    int maxUndecidedSockets() const { return m_settings.maxUndecidedSockets; }
    // Those that have come this far (see UndecidedSocketCounter::Progress).
    int undecidedSocketCountAt(UndecidedSocketCounter::Progress progress) const;
    // TLS handshakes let begin that wait in their threads' queues for their first step (see
    // HandshakeQueue), those whose socket has gone included until their turn.
    int handshakesWaiting() const;
    // Whether the peer has its standing in detection (see UndecidedSocketCounter).
    bool hasStanding(const QHostAddress &peer) const;
    // Blocks the calling thread until undecidedSocketCount() is count, at most timeoutMillis;
    // whether it is. For tests that hold the listener's thread while the handshake threads
    // decide.
    bool waitForUndecidedSocketCount(int count, int timeoutMillis) const;
    // Likewise until count classified sockets have arrived in the queue (a place is reserved
    // before its socket arrives).
    bool waitForOfferedClassifiedSocketCount(int count, int timeoutMillis) const;
    // Classified sockets on their way to the listener's thread or waiting there.
    int classifiedSocketCount() const;
    // Stops accepting for good (a new listener has taken over the listening socket); the
    // connections in detection and handshake go on with this listener's certificate until they
    // are handed over or time out, and then drained() follows.
    void retire();
    bool isRetiring() const { return m_isRetiring; }
    // Nothing in detection, in a handshake or waiting to be handed over.
    bool isIdle() const;
    // From any thread: calls of accept on the listening socket, failed ones included; turns of
    // the accept thread (each takes what the system has queued, within its bounds); connections
    // accepted and looked at; back-offs of accepting (out of descriptors or within the reserve).
    qint64 acceptAttempts() const;
    qint64 acceptTurns() const;
    qint64 acceptedConnections() const;
    int acceptBackOffs() const;
    bool isAcceptingPaused() const;
    // Blocks the calling thread until at least count connections have been accepted and looked
    // at (closed, or on their way to detection), at most timeoutMillis; whether they have. For
    // tests that hold the listener's thread while the accept thread works.
    bool waitForAcceptedConnections(qint64 count, int timeoutMillis) const;
    // From any thread: accepted connections that went on to a handshake thread's detection
    // (each gets a socket object there). One that had sent nothing when it was accepted waits
    // for its first bytes on the accept thread, and goes on only when they may begin a
    // protocol: junk, a peer that leaves, and one that sends nothing in time never get there.
    qint64 connectionsHandedToDetection() const { return m_connectionsHandedToDetection.load(); }
    // Classified sockets closed for a full queue.
    qint64 classifiedSocketsRefused() const { return m_classifiedSocketsRefused.load(); }
    // Classified sockets closed while waiting, to make room for another peer's.
    qint64 classifiedSocketsEvicted() const { return m_classifiedSocketsEvicted.load(); }
    // The TLS context of the listener's certificate; null without a usable certificate.
    const std::shared_ptr<TlsServerContext> &tlsContext() const { return m_tlsContext; }

    // The time the listener's thread spends taking classified sockets before its event loop
    // gets a turn: a storm of connections must not hold up everything else on the thread.
    static constexpr qint64 TakeSliceMillis = 10;

    // Called by a handshake thread's detector, on its own thread, before it lets a classified
    // socket go: a place in the queue of classified sockets, 0 (logged, at most once per
    // warning interval) when the socket must be closed. The queue is shared fairly among peers
    // (PeerKey, see PeerShareTable): a peer holds at most an eighth of it, beyond it its newest
    // is closed (0 here), and when it is full a peer that holds less than the one that holds the
    // most takes the place of that one's oldest socket, which is closed. So a flood from a few addresses,
    // which the listener's thread cannot take as fast as it comes, does not close the connections of everyone
    // else after their TLS handshakes.
    quint64 reserveClassifiedPlace(const QHostAddress &peer);
    // A place reserved for a socket that is closed instead (its place among the undecided
    // sockets had given way).
    void withdrawClassifiedPlace(quint64 place);
    // Then, with its place, the socket moved to the listener's thread. The sockets are taken
    // there a slice of time at a time, the peers in turn (each peer's in the order they came),
    // so that one peer's queued sockets do not delay another's; a socket whose place has given
    // way meanwhile is closed.
    void offerClassifiedSocket(quint64 place, QTcpSocket *socket, TcpSocketProtocol protocol);
    // Takes one socket on the listener's thread.
    void takeClassifiedSocket(QTcpSocket *socket, TcpSocketProtocol protocol);

    // True when a line about a peer's connection (unknown bytes, a refused handshake, a
    // connection gone before it was taken) may be logged now: the first per peer, kind of line
    // and warning interval; the rest are told in one summary per interval. kind is the line's
    // fixed text. Any thread.
    bool admitPeerFaultLine(const QHostAddress &peer, const QString &kind);
    // Logs "Unknown protocol on" and the peer's address for a connection whose first bytes show
    // no protocol, within the bound of admitPeerFaultLine. Any thread.
    void logUnknownProtocol(const QHostAddress &peer);

signals:
    // A socket handed over; a socket whose signal nobody receives is closed and deleted.
    void newDataFrameConnection(QTcpSocket *socket);
    void newHttpConnection(QTcpSocket *socket);
    void newWebSocketConnection(QTcpSocket *socket);
    // A retired listener has nothing left in flight; it may be deleted.
    void drained();

protected:
    // For each accepted connection: see admitAccepted (the accept threads call that one).
    void incomingConnection(qintptr socketDescriptor) override;

private:
    struct ClassifiedSocket
    {
        // Null while the socket is on its way from its handshake thread.
        QTcpSocket *socket = nullptr;
        TcpSocketProtocol protocol = TcpSocketProtocol::Undefined;
        PeerKey peer;
        // Its place among its peer's offered sockets, once offered.
        std::list<quint64>::iterator inOrder;
    };
    using ClassifiedTable = PeerShareTable<ClassifiedSocket>;
    // A peer's offered sockets, oldest first, and its place in the turns.
    struct PeerOffers
    {
        std::list<quint64> places;
        std::list<PeerKey>::iterator inTurns;
    };

    // Accepting on the listener's accept thread, so that failures are seen and paced off the
    // listener's thread. Stopping returns once the thread no longer uses the listening socket.
    void startAccepting();
    void stopAccepting();
    // On an accept thread, for each connection it has accepted: the block list, the first
    // look and the admission; one that has sent nothing yet waits in that thread's watch (none:
    // it goes to detection at once). The peer is the address accept gave (null: asked of the
    // descriptor).
    void admitAccepted(
        qintptr socketDescriptor, const QHostAddress &acceptedPeer, SilentConnectionWatch *silentConnections);
    // Closes an accepted connection whose peer has gone before it was taken, and says so.
    void closePeerGone(qintptr socketDescriptor);
    // On an accept thread: an admitted connection goes to a handshake thread's detection.
    void startDetection(
        qintptr descriptor, const QHostAddress &peer, std::shared_ptr<UndecidedSocketCounter::Place> place);
    void checkDrained();
    bool isBlocked(quint32 ipv4Address) const;
    // Takes the offered sockets for one slice; the rest wait for the next turn.
    void takeOfferedSockets();
    // Closes the sockets still offered (the listener ends).
    void dropOfferedSockets();
    // A waiting socket gives way to another peer's (under m_offeredMutex, any thread).
    void onClassifiedSocketEvicted(ClassifiedSocket &entry);
    // Closes a socket of the listener's thread from any thread.
    static void closeOnItsThread(QTcpSocket *socket);
    // Emits the signal when someone receives it, else closes and deletes the socket.
    void handOver(void (TcpListener::*signal)(QTcpSocket *), QTcpSocket *socket);

    QSslCertificate m_certificate;
    QSslKey m_privateKey;
    TcpListenerSettings m_settings;
    std::shared_ptr<TlsServerContext> m_tlsContext;
    // How busy the handshake threads are (handshakes waiting in their queues): the standing's
    // handshake limit bites only while every one is (or the pool is full).
    std::shared_ptr<HandshakeThreadLoad> m_handshakeLoad;
    std::shared_ptr<UndecidedSocketCounter> m_undecidedSockets;
    // In the process's table of lines about peers (or the settings' own): one Warning per
    // peer, limit and interval; one line per peer, fault and interval, the rest summarised.
    PeerLogLines m_limitWarnings;
    PeerLogLines m_peerFaultLines;
    // Shared by every peer, taken in turn by the accept threads.
    std::vector<std::unique_ptr<TcpHandshakeThread>> m_handshakeThreads;
    std::atomic<size_t> m_nextHandshakeThread {0};
    // Places reserved by the detectors: the offered sockets and those on their way; and the
    // offered ones not taken yet, per peer, with the peers in the order of their turns.
    mutable QMutex m_offeredMutex;
    // Sockets that have arrived in the queue, and its change (under m_offeredMutex).
    int m_offeredCount = 0;
    mutable QWaitCondition m_offeredChanged;
    ClassifiedTable m_classified;
    std::unordered_map<PeerKey, PeerOffers> m_offeredByPeer;
    std::list<PeerKey> m_offerTurns;
    std::atomic<qint64> m_classifiedSocketsRefused {0};
    std::atomic<qint64> m_classifiedSocketsEvicted {0};
    IntervalLogGate m_queueLines;
    bool m_isTakeScheduled = false;
    QTimer *m_takeTimer = nullptr;

    // Each accept thread's own (see SilentConnectionWatch), at the same index; made with them.
    std::vector<std::unique_ptr<SilentConnectionWatch>> m_silentConnections;
    std::atomic<qint64> m_connectionsHandedToDetection {0};
    // None until the listener listens; stopped, but kept for their counts, once it retires.
    std::vector<std::unique_ptr<TcpAcceptThread>> m_acceptThreads;
    bool m_isRetiring = false;
    QTimer *m_drainTimer = nullptr;
};
