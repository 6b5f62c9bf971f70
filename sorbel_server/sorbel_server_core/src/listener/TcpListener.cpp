#include "listener/TcpListener.h"

#include "listener/TcpSocketProtocolResolver.h"
#include "ssl/Ipv4Util.h"
#include "ssl/SslSocketLogger.h"

#include <QDebug>
#include <QHostAddress>
#include <QMetaMethod>
#include <QSslSocket>

#include <algorithm>

TcpListener::TcpListener(const HostPort &hostPort, const QSslCertificate &certificate,
    const QSslKey &privateKey, QObject *parent, const TcpListenerSettings &settings)
    : QTcpServer(parent)
    , m_certificate(certificate)
    , m_privateKey(privateKey)
    , m_settings(settings)
    , m_warnings(settings.limitWarningIntervalMillis)
{
    qDebug().nospace().noquote() << "Preparing TcpListener, address: " << hostPort.toAddressString() << "...";
    setListenBacklogSize(m_settings.listenBacklogSize);
    if (listen(QHostAddress(hostPort.host()), hostPort.port())) {
        qDebug().nospace().noquote() << "TcpListener is waiting for incoming connections, address: "
                                     << serverAddress().toString() << ":" << serverPort() << "...";
    } else {
        qCritical().nospace().noquote() << "Error in TcpListener, address: " << hostPort.toAddressString()
                                        << ", error: " << errorString();
    }
}

TcpListener::~TcpListener()
{
    // The resolvers (children) delete their sockets after this body: nothing is counted then.
    for (const UndecidedSocket &undecided : std::as_const(m_undecidedSockets))
        QObject::disconnect(undecided.destroyedConnection);
    m_undecidedSockets.clear();
}

void TcpListener::incomingConnection(qintptr socketDescriptor)
{
    auto *socket = new QSslSocket();
    new SslSocketLogger(socket);
    if (!socket->setSocketDescriptor(
            socketDescriptor, QAbstractSocket::ConnectedState, QIODevice::ReadWrite)) {
        qCritical() << "Failed to call QSslSocket::setSocketDescriptor(), socket descriptor:"
                    << socketDescriptor;
        socket->deleteLater();
        return;
    }

    bool isIpv4 = false;
    quint32 address = socket->peerAddress().toIPv4Address(&isIpv4);
    if (!isIpv4)
        address = 0;
    if (isBlocked(address)) {
        qDebug().noquote() << "Blocked:" << Ipv4Util::toString(address);
        socket->abort();
        socket->deleteLater();
        return;
    }
    if (!admitUndecided(socket))
        return;
    onIncomingConnection(socket);
}

bool TcpListener::admitUndecided(QSslSocket *socket)
{
    const QHostAddress peer = socket->peerAddress();
    const bool overAll = m_undecidedSockets.size() >= m_settings.maxUndecidedSockets;
    if (overAll || m_undecidedPerAddress.value(peer) >= m_settings.maxUndecidedSocketsPerAddress) {
        if (m_warnings.admit(peer)) {
            qWarning().noquote().nospace()
                << (overAll ? QStringLiteral("Too many connections in protocol detection")
                            : QStringLiteral("Too many connections of one address in protocol detection"))
                << "; closing new connections of " << peer.toString();
        }
        socket->abort();
        socket->deleteLater();
        return false;
    }
    ++m_undecidedPerAddress[peer];
    UndecidedSocket undecided;
    undecided.peer = peer;
    undecided.destroyedConnection
        = connect(socket, &QObject::destroyed, this, [this, socket] { forgetUndecided(socket); });
    m_undecidedSockets.insert(socket, undecided);
    return true;
}

void TcpListener::forgetUndecided(QTcpSocket *socket)
{
    const auto found = m_undecidedSockets.find(socket);
    if (found == m_undecidedSockets.end())
        return;
    QObject::disconnect(found->destroyedConnection);
    const auto count = m_undecidedPerAddress.find(found->peer);
    if (count != m_undecidedPerAddress.end() && --count.value() <= 0)
        m_undecidedPerAddress.erase(count);
    m_undecidedSockets.erase(found);
}

bool TcpListener::isBlocked(quint32 ipv4Address) const
{
    return std::binary_search(
        m_settings.blockedIpv4Addresses.cbegin(), m_settings.blockedIpv4Addresses.cend(), ipv4Address);
}

void TcpListener::onIncomingConnection(QSslSocket *qSslSocket)
{
    // What a peer may make the server hold before its protocol is known.
    qSslSocket->setReadBufferSize(TcpSocketProtocolResolver::DetectionReadBufferSize);
    auto *resolver = new TcpSocketProtocolResolver(qSslSocket, this, m_settings.detectionTimeoutMillis);
    connect(resolver, &TcpSocketProtocolResolver::resolved, this,
        &TcpListener::onIncomingConnectionProtocolResolved);
}

void TcpListener::onIncomingConnectionProtocolResolved()
{
    auto *resolver = qobject_cast<TcpSocketProtocolResolver *>(sender());
    if (resolver == nullptr)
        return;
    QTcpSocket *socket = resolver->takeSocket();
    resolver->deleteLater();
    auto *sslSocket = qobject_cast<QSslSocket *>(socket);
    if (sslSocket == nullptr)
        return;

    switch (resolver->protocol()) {
    case TcpSocketProtocol::DataFrame:
        if (sslSocket->isEncrypted()) {
            handOver(&TcpListener::newDataFrameConnection, sslSocket);
        } else {
            qCritical().noquote() << "DataFrame protocol on non-encrypted socket is not supported "
                    + sslSocket->peerAddress().toString();
            sslSocket->abort();
            sslSocket->deleteLater();
        }
        return;
    case TcpSocketProtocol::Http:
        handOver(&TcpListener::newHttpConnection, sslSocket);
        return;
    case TcpSocketProtocol::WebSocket:
        handOver(&TcpListener::newWebSocketConnection, sslSocket);
        return;
    case TcpSocketProtocol::SslClientHello:
        if (sslSocket->isEncrypted()) {
            qCritical()
                << "Trying to initiate SSL-Handshake on already encrypted socket, aborting connection...";
            sslSocket->abort();
            sslSocket->deleteLater();
        } else if (!m_certificate.isNull() && !m_privateKey.isNull()) {
            sslSocket->setPrivateKey(m_privateKey);
            sslSocket->setLocalCertificate(m_certificate);
            sslSocket->startServerEncryption();
            onIncomingConnection(sslSocket);
        } else {
            qCritical() << "Failed to initiate SSL-Handshake, m_certificate or/and m_privateKey are NULLs";
            sslSocket->abort();
            sslSocket->deleteLater();
        }
        return;
    case TcpSocketProtocol::Undefined:
    case TcpSocketProtocol::Unknown:
        break;
    }
    qCritical().noquote() << "Unknown protocol on " + sslSocket->peerAddress().toString();
    sslSocket->abort();
    sslSocket->deleteLater();
}

void TcpListener::handOver(void (TcpListener::*signal)(QTcpSocket *), QTcpSocket *socket)
{
    forgetUndecided(socket);
    // The receiver reads at its own pace from here on.
    socket->setReadBufferSize(0);
    if (!isSignalConnected(QMetaMethod::fromSignal(signal))) {
        qDebug().noquote() << "No receiver for the connection of" << socket->peerAddress().toString()
                           << "; closing it";
        socket->abort();
        socket->deleteLater();
        return;
    }
    emit(this->*signal)(socket);
}
