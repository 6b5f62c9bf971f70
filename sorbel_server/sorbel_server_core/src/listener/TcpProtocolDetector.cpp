#include "listener/TcpProtocolDetector.h"

#include "listener/HandshakeQueue.h"
#include "listener/TcpListener.h"
#include "listener/TcpSocketProtocolResolver.h"
#include "listener/UndecidedSocketSlot.h"
#include "ssl/TlsServerContext.h"
#include "ssl/TlsServerSocket.h"

#include "timers/GreenTimer.h"

#include <QDebug>

#include <unistd.h>

using FirstLook = TcpSocketProtocolResolver::FirstLook;

TcpProtocolDetector::TcpProtocolDetector(const Setup &setup, QObject *parent)
    : QObject(parent)
    , m_setup(setup)
    , m_handshakes(new HandshakeQueue(
          [this](QObject *socket) { startHandshake(static_cast<TlsServerSocket *>(socket)); }, this,
          setup.holdsHandshakeStart
              ? HandshakeQueue::Holds([holds = setup.holdsHandshakeStart](QObject *socket) {
                    return holds(static_cast<TlsServerSocket *>(socket)->peerAddress());
                })
              : HandshakeQueue::Holds(),
          setup.handshakesWaiting))
{ }

void TcpProtocolDetector::adopt(
    qintptr descriptor, const QHostAddress &peer, std::shared_ptr<UndecidedSocketCounter::Place> place)
{
    if (m_setup.beforeAdoption)
        m_setup.beforeAdoption(peer);
    // Junk that has come meanwhile, or a peer that has gone, is closed before a socket is made
    // of it.
    // An error the socket tells again.
    const FirstLook look = TcpSocketProtocolResolver::lookAtFirstBytes(descriptor);
    if (look == FirstLook::Junk || look == FirstLook::Gone) {
        if (look == FirstLook::Junk)
            m_setup.listener->logUnknownProtocol(peer);
        m_setup.undecidedSockets->release(*place);
        ::close(int(descriptor));
        return;
    }
    auto *socket = new TlsServerSocket(this);
    // From here on the place is the socket's: it is given back when the socket goes.
    auto *slot = new UndecidedSocketSlot(m_setup.undecidedSockets, std::move(place), socket);
    if (slot->hasGivenWay()) {
        ::close(int(descriptor));
        delete socket;
        return;
    }
    if (!socket->adoptDescriptor(descriptor)) {
        static const QString line
            = QStringLiteral("Cannot take over an accepted TCP connection whose peer has gone");
        if (m_setup.listener->admitPeerFaultLine(peer, line)) {
            qCritical()
                << "Cannot take over an accepted TCP connection whose peer has gone, socket descriptor:"
                << descriptor;
        }
        ::close(int(descriptor));
        delete socket;
        return;
    }
    // What a peer may make the server hold before its protocol is known.
    socket->setReadBufferSize(TcpSocketProtocolResolver::DetectionReadBufferSize);
    // The peer's end, or its break, while its place holds: an abandoned handshake unless its
    // first record is whole or its handshake done (see onPeerLeft). The slot is the context:
    // the watch lasts as long as the place, through every pass of detection. A handshake
    // this side refused (a protocol version, ciphers or a hello it does not take) is no
    // close of the peer's.
    connect(socket, &QIODevice::readChannelFinished, slot, [socket] { onPeerLeft(socket); });
    connect(socket, &QAbstractSocket::errorOccurred, slot, [socket](QAbstractSocket::SocketError error) {
        if (error == QAbstractSocket::RemoteHostClosedError
            || (error == QAbstractSocket::SslHandshakeFailedError && !socket->hasRefusedHandshake())) {
            onPeerLeft(socket);
        }
    });
    const TcpSocketProtocolResolver *resolver = startResolver(socket);
    // The bytes looked at above count, though the socket has not read them yet, and so do those
    // its resolver found at once: a socket whose first bytes have come is no silent one.
    if (look == FirstLook::BytesShown || resolver->hasPartlyShown())
        slot->advance(UndecidedSocketCounter::Progress::PartlyShown);
}

TcpSocketProtocolResolver *TcpProtocolDetector::startResolver(TlsServerSocket *socket)
{
    auto *resolver = new TcpSocketProtocolResolver(socket, this, detectionMillisLeft(socket));
    // The resolver is captured, not found by sender(): that walks every resolver connected.
    connect(resolver, &TcpSocketProtocolResolver::resolved, this, [this, resolver] { onResolved(resolver); });
    connect(resolver, &TcpSocketProtocolResolver::partlyShown, this, [socket] {
        if (UndecidedSocketSlot *slot = UndecidedSocketSlot::of(socket))
            slot->advance(UndecidedSocketCounter::Progress::PartlyShown);
    });
    return resolver;
}

void TcpProtocolDetector::onPeerLeft(TlsServerSocket *socket)
{
    UndecidedSocketSlot *slot = UndecidedSocketSlot::of(socket);
    if (slot == nullptr)
        return;
    slot->notePeerGone();
    // A whole first record that is no ClientHello (a request head, the frame magic) is done,
    // though the detector may not have taken it yet: its resolver knew it in the read that
    // found the peer's end. The bytes stay in the socket until it leaves detection.
    if (!socket->isEncrypted()) {
        switch (TcpSocketProtocolResolver::resolveProtocol(socket)) {
        case TcpSocketProtocol::DataFrame:
        case TcpSocketProtocol::Http:
        case TcpSocketProtocol::WebSocket:
            return;
        case TcpSocketProtocol::SslClientHello:
        case TcpSocketProtocol::Undefined:
        case TcpSocketProtocol::Unknown:
            break;
        }
    }
    slot->peerLeft();
    // A flood whose peers leave while their handshakes wait would otherwise hold their places
    // until each one's turn, and take a turn each to be closed.
    if (slot->waitsForHandshake()) {
        slot->setWaitsForHandshake(false);
        closeSocket(socket);
    }
}

qint64 TcpProtocolDetector::detectionMillisLeft(TlsServerSocket *socket) const
{
    const UndecidedSocketSlot *slot = UndecidedSocketSlot::of(socket);
    if (slot == nullptr)
        return m_setup.detectionTimeoutMillis;
    return qMax<qint64>(0, m_setup.detectionTimeoutMillis - slot->millisSinceAdmission());
}

void TcpProtocolDetector::onResolved(TcpSocketProtocolResolver *resolver)
{
    auto *socket = qobject_cast<TlsServerSocket *>(resolver->takeSocket());
    const TcpSocketProtocol protocol = resolver->protocol();
    resolver->deleteLater();
    if (socket == nullptr) {
        return;
    }

    switch (protocol) {
    case TcpSocketProtocol::DataFrame:
        if (socket->isEncrypted()) {
            handOver(socket, protocol);
        } else {
            static const QString line
                = QStringLiteral("DataFrame protocol on non-encrypted socket is not supported");
            if (m_setup.listener->admitPeerFaultLine(socket->peerAddress(), line)) {
                qCritical().noquote() << line + QLatin1Char(' ') + socket->peerAddress().toString();
            }
            closeSocket(socket);
        }
        return;
    case TcpSocketProtocol::Http:
    case TcpSocketProtocol::WebSocket:
        // A plain request whose answer is only the redirect to TLS is answered here: a flood
        // of them costs the listener's thread nothing.
        if (!socket->isEncrypted() && answerPlainRequest(socket))
            return;
        handOver(socket, protocol);
        return;
    case TcpSocketProtocol::SslClientHello:
        if (socket->isEncrypted()) {
            static const QString line = QStringLiteral(
                "Trying to initiate SSL-Handshake on already encrypted socket, aborting connection...");
            if (m_setup.listener->admitPeerFaultLine(socket->peerAddress(), line)) {
                qCritical().noquote() << line;
            }
            closeSocket(socket);
        } else if (!m_setup.context || m_setup.context->isNull()) {
            qCritical() << "Failed to initiate SSL-Handshake, m_certificate or/and m_privateKey are NULLs";
            closeSocket(socket);
        } else if (const UndecidedSocketSlot *slot = UndecidedSocketSlot::of(socket);
                   slot != nullptr && slot->isPeerGone()) {
            // It cannot finish a handshake: nothing is signed for it.
            closeSocket(socket);
        } else if (!beginHandshake(socket)) {
            closeSocket(socket);
        } else {
            // Its signing waits behind those of peers with standing.
            if (UndecidedSocketSlot *waiting = UndecidedSocketSlot::of(socket))
                waiting->setWaitsForHandshake(true);
            m_handshakes->enqueue(socket, PeerKey(socket->peerAddress()),
                m_setup.undecidedSockets->hasStanding(socket->peerAddress())
                    ? HandshakeQueue::Standing::With
                    : HandshakeQueue::Standing::Without);
        }
        return;
    case TcpSocketProtocol::Undefined:
    case TcpSocketProtocol::Unknown:
        break;
    }
    m_setup.listener->logUnknownProtocol(socket->peerAddress());
    closeSocket(socket);
}

void TcpProtocolDetector::startHandshake(TlsServerSocket *socket)
{
    UndecidedSocketSlot *slot = UndecidedSocketSlot::of(socket);
    if (slot != nullptr)
        slot->setWaitsForHandshake(false);
    if ((slot != nullptr && slot->isPeerGone()) || socket->state() != QAbstractSocket::ConnectedState) {
        // Its peer went while it waited: nothing is signed for it.
        closeSocket(socket);
    } else if (!socket->startServerEncryption(m_setup.context)) {
        qCritical().noquote() << "Failed to start the TLS handshake of " + socket->peerAddress().toString();
        closeSocket(socket);
    } else if (socket->state() == QAbstractSocket::ConnectedState) {
        // The server has answered: the next move is the peer's from now on.
        if (slot != nullptr)
            slot->handshakeStarted();
        // A handshake done counts for its peer's standing.
        connect(socket, &TlsServerSocket::encrypted, socket, [socket] {
            if (UndecidedSocketSlot *slot = UndecidedSocketSlot::of(socket))
                slot->handshakeDone();
        });
        // A new resolver classifies the decrypted stream, within what is left of the time
        // limit.
        startResolver(socket);
    } else {
        // The handshake failed at once (its socket logged why).
        closeSocket(socket);
    }
}

bool TcpProtocolDetector::beginHandshake(TlsServerSocket *socket)
{
    UndecidedSocketSlot *slot = UndecidedSocketSlot::of(socket);
    // Its place gives way after every socket that has shown less.
    if (slot == nullptr || slot->beginHandshake())
        return true;
    static const QString line
        = QStringLiteral("Too many abandoned TLS handshakes; closing a new handshake of");
    if (m_setup.listener->admitPeerFaultLine(socket->peerAddress(), line))
        qWarning().noquote() << line + QLatin1Char(' ') + socket->peerAddress().toString();
    return false;
}

bool TcpProtocolDetector::answerPlainRequest(TlsServerSocket *socket)
{
    if (!m_setup.plainHttpRedirect)
        return false;
    const QByteArray answer = m_setup.plainHttpRedirect->answerFor(socket);
    if (answer.isEmpty())
        return false;
    // The one answer of this connection: nothing it sends afterwards is read, and it closes
    // once the answer is sent (what is still unread is drained as it closes, so that the
    // answer arrives whole). It keeps its place in detection until then.
    connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
    socket->write(answer);
    socket->disconnectFromHost();
    if (socket->state() == QAbstractSocket::UnconnectedState) {
        socket->deleteLater();
        return true;
    }
    // A peer that does not read it is closed at the time limit, which runs on from accept.
    auto *deadline = new GreenTimer(socket);
    deadline->setSingleShot(true);
    deadline->setInterval(detectionMillisLeft(socket));
    connect(deadline, &GreenTimer::timeout, socket, [socket] { closeSocket(socket); });
    deadline->start();
    return true;
}

void TcpProtocolDetector::handOver(TlsServerSocket *socket, TcpSocketProtocol protocol)
{
    if (m_setup.beforeHandOver)
        m_setup.beforeHandOver(socket);
    // The queue of classified sockets is bounded and shared among peers. Its place is taken
    // before the place among the undecided sockets is given back, so that the listener is never
    // idle while a socket is on its way.
    const quint64 place = m_setup.listener->reserveClassifiedPlace(socket->peerAddress());
    if (place == 0) {
        closeSocket(socket);
        return;
    }
    UndecidedSocketSlot *slot = UndecidedSocketSlot::of(socket);
    if (slot == nullptr || !slot->settle()) {
        // Its place gave way to another peer's socket: it is closed here, never handed over.
        m_setup.listener->withdrawClassifiedPlace(place);
        closeSocket(socket);
        return;
    }
    // Settled: no close is on its way, and the slot goes with nothing left to give back.
    delete slot;
    socket->setParent(nullptr);
    socket->moveToThread(m_setup.listenerThread);
    // The listener outlives its handshake threads: it ends them before anything of its own.
    m_setup.listener->offerClassifiedSocket(place, socket, protocol);
}

void TcpProtocolDetector::closeSocket(TlsServerSocket *socket)
{
    socket->abort();
    socket->deleteLater();
}
