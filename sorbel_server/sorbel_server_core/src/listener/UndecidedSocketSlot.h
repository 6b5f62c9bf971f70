#pragma once

#include "listener/UndecidedSocketCounter.h"

#include <QObject>

#include <memory>

class QAbstractSocket;

// Holds one admitted socket's place while it is a child of the socket: deleting it (or the
// socket) gives the place back. When the place gives way to another peer's socket, the slot
// closes its socket on the socket's own thread; a socket whose place has given way is never
// handed over (see settle).
class UndecidedSocketSlot : public QObject
{
    Q_OBJECT

public:
    UndecidedSocketSlot(std::shared_ptr<UndecidedSocketCounter> counter,
        std::shared_ptr<UndecidedSocketCounter::Place> place, QAbstractSocket *socket);
    ~UndecidedSocketSlot() override;

    // The slot of a socket in detection; null when it has none.
    static UndecidedSocketSlot *of(QObject *socket);

    // The place gave way before the socket was there: the caller closes the socket at once.
    bool hasGivenWay() const { return m_hasGivenWay; }
    // See UndecidedSocketCounter::advance.
    void advance(UndecidedSocketCounter::Progress progress);
    // See UndecidedSocketCounter::beginHandshake, handshakeStarted, handshakeDone and peerLeft.
    bool beginHandshake();
    void handshakeStarted();
    void handshakeDone();
    void peerLeft();
    // The peer has ended its stream or broken the connection (whether or not it counted): a
    // ClientHello of it is never answered, since it cannot finish the handshake.
    void notePeerGone() { m_isPeerGone = true; }
    bool isPeerGone() const { return m_isPeerGone; }
    // Its handshake was let begin and waits in its thread's queue for its first step: nothing
    // reads it meanwhile but the socket itself, and a peer that leaves then gives its place
    // back at once (see TcpProtocolDetector::onPeerLeft).
    void setWaitsForHandshake(bool waits) { m_waitsForHandshake = waits; }
    bool waitsForHandshake() const { return m_waitsForHandshake; }
    // The time since its socket was accepted.
    qint64 millisSinceAdmission() const;
    // The socket leaves detection classified: true when its place held until now, and from here
    // on the socket is the caller's to hand over. False when the place has given way: the socket
    // is being closed (or is closed by the caller) and must not go anywhere.
    bool settle();

private:
    void closeSocket();

    std::shared_ptr<UndecidedSocketCounter> m_counter;
    std::shared_ptr<UndecidedSocketCounter::Place> m_place;
    QAbstractSocket *m_socket = nullptr;
    bool m_hasGivenWay = false;
    bool m_isPeerGone = false;
    bool m_waitsForHandshake = false;
};
