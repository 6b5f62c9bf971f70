#pragma once

#include "listener/PlainHttpRedirect.h"
#include "listener/TcpSocketProtocol.h"
#include "listener/UndecidedSocketCounter.h"

#include <QHostAddress>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class HandshakeQueue;
class TcpListener;
class TlsServerContext;
class QTcpSocket;
class TcpSocketProtocolResolver;
class TlsServerSocket;

// The protocol detection and TLS handshakes of a listener's connections, on one of its
// handshake threads. Each connection is classified by its first bytes; a TLS ClientHello
// starts the handshake with the listener's context, in its peer's turn among the thread's
// handshakes (those of peers with standing first, see HandshakeQueue), and the decrypted stream is
// classified again. A classified connection is moved to the listener's thread and handed to it;
// anything else is closed here. The sockets in detection are the detector's children: they go
// with it.
//
// The detector is a socket's one owner from adoption to hand-over, and every step of it (time
// limit, classification, hand-over, close) runs on the detector's thread. The time limit runs
// from accept, through the TLS handshake and the decrypted stream's first bytes, and nothing
// starts it again. A plain request answered here gets that one answer, and its connection is
// closed once the answer is sent, or at the time limit when the peer does not read it. A socket whose place
// among the undecided sockets gives way to another peer's is closed here, through its slot; its
// hand-over settles the place under the counter's lock first, so a socket whose place has gone
// is closed instead of handed over, and each socket is deleted once, on its thread.
class TcpProtocolDetector : public QObject
{
    Q_OBJECT

public:
    struct Setup
    {
        // Outlives the handshake threads.
        TcpListener *listener = nullptr;
        QThread *listenerThread = nullptr;
        // Null when the listener has no usable certificate.
        std::shared_ptr<TlsServerContext> context;
        std::shared_ptr<UndecidedSocketCounter> undecidedSockets;
        qint64 detectionTimeoutMillis = 10000;
        // For tests: runs on the handshake thread when a socket is classified, before its
        // hand-over, so that a test can make its place give way there.
        std::function<void(QTcpSocket *)> beforeHandOver;
        // For tests: runs on the handshake thread as it adopts a descriptor (see
        // TcpListenerSettings::beforeAdoption).
        std::function<void(const QHostAddress &peer)> beforeAdoption;
        // Told the handshakes waiting in the thread's queue, and their peers, whenever they
        // change (see
        // HandshakeThreadLoad); null: nobody is.
        std::function<void(int handshakes, int peers)> handshakesWaiting;
        // For tests: see TcpListenerSettings::holdsHandshakeStart.
        std::function<bool(const QHostAddress &peer)> holdsHandshakeStart;
        // Answers the plain requests whose answer is only the redirect to TLS; null: every
        // HTTP request is handed over.
        std::shared_ptr<const PlainHttpRedirect> plainHttpRedirect;
    };

    explicit TcpProtocolDetector(const Setup &setup, QObject *parent = nullptr);

    // Takes over an accepted descriptor whose place among the undecided sockets is taken;
    // on failure, or when the place has given way to another peer's socket meanwhile, the
    // descriptor is closed and the place given back.
    void adopt(
        qintptr descriptor, const QHostAddress &peer, std::shared_ptr<UndecidedSocketCounter::Place> place);

private:
    TcpSocketProtocolResolver *startResolver(TlsServerSocket *socket);
    // The peer ended its stream or broke the connection while the socket held its place: an
    // abandoned handshake of the peer (see UndecidedSocketCounter::peerLeft), unless its first
    // record is whole. A socket whose handshake waits in the queue is closed at once: it could
    // never finish, and its place is another's to take.
    static void onPeerLeft(TlsServerSocket *socket);
    // What is left of the socket's time limit, which runs from accept.
    qint64 detectionMillisLeft(TlsServerSocket *socket) const;
    void onResolved(TcpSocketProtocolResolver *resolver);
    // A socket whose ClientHello has come may begin its TLS handshake; false (logged within
    // the bound of lines about peers) when its peer, without standing, began one too recently.
    bool beginHandshake(TlsServerSocket *socket);
    // Its turn in the queue of handshakes has come: the handshake starts, and a new resolver
    // classifies the decrypted stream.
    void startHandshake(TlsServerSocket *socket);
    // Answers a plain request here and closes its connection after the answer; false when the
    // request is the web server's to answer.
    bool answerPlainRequest(TlsServerSocket *socket);
    void handOver(TlsServerSocket *socket, TcpSocketProtocol protocol);
    static void closeSocket(TlsServerSocket *socket);

    const Setup m_setup;
    // The handshakes let begin, by peer, those of peers with standing first; a child.
    HandshakeQueue *m_handshakes;
};
