#include "impl/websockets/WebSocketServer.h"

#include "Engine.h"
#include "HttpCookie.h"
#include "HttpHeaders.h"
#include "SorbelServer.h"
#include "diagnostics/PeerLogLimiter.h"
#include "impl/websockets/WebSocketConnection.h"
#include "prime/ByteArrayUtil.h"
#include "session/UserSession.h"
#include "session/UserSessionPool.h"

#include "ssl/SocketEncryption.h"
#include <QDebug>
#include <QNetworkRequest>
#include <QPointer>

#include <QTcpSocket>
#include <QTimer>
#include <QWebSocket>

namespace http_request_processor_impl {

namespace {

const QString &webSocketSessionCookieName()
{
    static const QString name = QStringLiteral("SorbelUserSessionId");
    return name;
}

} // namespace

WebSocketServer::WebSocketServer(SorbelServer *server, QObject *parent)
    : QWebSocketServer(QStringLiteral("Sorbel WebSocket Server"), QWebSocketServer::SecureMode, parent)
    , m_server(server)
    , m_peerLogLimiter(PeerLogLimiter::processWide())
{
    setHandshakeTimeout(m_settings.handshakeTimeoutMillis);
    m_stallCheckTimer.setInterval(m_settings.stallCheckIntervalMillis);
    connect(&m_stallCheckTimer, &QTimer::timeout, this, &WebSocketServer::closeStalledStreams);
    connect(this, &QWebSocketServer::newConnection, this, &WebSocketServer::onNewConnection);
    if (m_server != nullptr && m_server->engine() != nullptr) {
        // Connected before any stream: each engine event starts with an empty cache.
        connect(
            m_server->engine(), &Engine::engineEvent, this, [this] { m_eventCache.clear(); },
            Qt::DirectConnection);
    }
}

void WebSocketServer::setPeerLogLimiter(std::shared_ptr<PeerLogLimiter> limiter)
{
    m_peerLogLimiter = limiter ? std::move(limiter) : PeerLogLimiter::processWide();
}

WebSocketServer::~WebSocketServer()
{
    // The connections and the refused sockets still closing are children; they go before the
    // base class does, and the server core's sockets under them right after (no event loop
    // turn is left for their queued deletion).
    qDeleteAll(m_connections);
    m_connections.clear();
    qDeleteAll(findChildren<QWebSocket *>(QString(), Qt::FindDirectChildrenOnly));
    for (const QPointer<QTcpSocket> &socket : std::as_const(m_sockets)) {
        delete socket.data();
    }
}

void WebSocketServer::setSettings(const WebSocketServerSettings &settings)
{
    m_settings = settings;
    setHandshakeTimeout(m_settings.handshakeTimeoutMillis);
    m_stallCheckTimer.setInterval(m_settings.stallCheckIntervalMillis);
}

void WebSocketServer::closeStalledStreams()
{
    if (m_connections.isEmpty()) {
        m_stallCheckTimer.stop();
        return;
    }
    // A stream cut off leaves the set at once.
    const QList<WebSocketConnection *> connections = m_connections.values();
    for (WebSocketConnection *connection : connections) {
        if (m_connections.contains(connection)) {
            connection->closeIfOutputStalled(connection->now());
        }
    }
}

void WebSocketServer::makeRoomForStreamOf(qint64 userId)
{
    auto found = m_streamsByUser.find(userId);
    if (found == m_streamsByUser.end()) {
        return;
    }
    QList<WebSocketConnection *> &streams = found.value();
    // Streams that close for another reason make room already.
    streams.removeIf([](WebSocketConnection *connection) { return connection->isClosing(); });
    while (!streams.isEmpty() && streams.size() >= qMax(1, m_settings.maxStreamsPerAccount)) {
        WebSocketConnection *oldest = streams.takeFirst();
        oldest->close(
            QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("Too many streams of the user"));
    }
}

void WebSocketServer::forgetStream(WebSocketConnection *connection, const PeerKey &peer, qint64 userId)
{
    if (!m_connections.remove(connection)) {
        return;
    }
    auto streams = m_streamsByUser.find(userId);
    if (streams != m_streamsByUser.end()) {
        streams.value().removeOne(connection);
        if (streams.value().isEmpty()) {
            m_streamsByUser.erase(streams);
        }
    }
    auto count = m_streamCountByPeer.find(peer);
    if (count != m_streamCountByPeer.end() && --count.value() <= 0) {
        m_streamCountByPeer.erase(count);
    }
    if (m_connections.isEmpty()) {
        m_stallCheckTimer.stop();
    }
}

void WebSocketServer::acceptSocket(QTcpSocket *socket)
{
    if (socket == nullptr) {
        return;
    }
    if (!isEncrypted(socket)) {
        static const QString line = QStringLiteral("Refused a WebSocket upgrade without encryption from");
        if (m_peerLogLimiter->admit(socket->peerAddress(), line)) {
            qWarning().noquote() << line << socket->peerAddress().toString();
        }
        socket->abort();
        socket->deleteLater();
        return;
    }
    // The WebSocket library neither owns nor deletes the socket it upgrades, and it cuts every
    // connection to the socket's signals when it lets go of it: the socket is deleted here,
    // when its handshake fails (the library closes it) or after its QWebSocket.
    m_sockets.removeAll(nullptr);
    m_handshakingSockets.removeAll(nullptr);
    m_sockets.append(QPointer<QTcpSocket>(socket));
    m_handshakingSockets.append(QPointer<QTcpSocket>(socket));
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
        if (m_handshakingSockets.removeAll(socket) > 0) {
            deleteSocketLater(socket);
        }
    });
    // The library keeps its handshake time-out for sockets of its own listener only.
    QTimer::singleShot(m_settings.handshakeTimeoutMillis, socket, [this, socket] {
        if (m_handshakingSockets.contains(socket)) {
            static const QString line
                = QStringLiteral("WebSocket handshake not complete in time; closing the connection of");
            if (m_peerLogLimiter->admit(socket->peerAddress(), line)) {
                qDebug().noquote() << line << socket->peerAddress().toString();
            }
            socket->abort();
        }
    });
    handleConnection(socket);
}

bool WebSocketServer::isEncrypted(const QTcpSocket *socket)
{
    return SocketEncryption::isEncrypted(socket);
}

int WebSocketServer::socketCount()
{
    m_sockets.removeAll(nullptr);
    return int(m_sockets.size());
}

void WebSocketServer::deleteSocketLater(QTcpSocket *socket)
{
    // A queued call, not deleteLater: the QWebSocket goes in a deferred deletion itself, and
    // what that posts would wait for an event loop below the current one.
    QPointer<QTcpSocket> guarded(socket);
    QMetaObject::invokeMethod(
        this, [guarded] { delete guarded.data(); }, Qt::QueuedConnection);
}

QTcpSocket *WebSocketServer::takeUpgradedSocket(QWebSocket *webSocket)
{
    // A peer's address and port name one connection at a time.
    m_handshakingSockets.removeAll(nullptr);
    for (const QPointer<QTcpSocket> &guarded : std::as_const(m_handshakingSockets)) {
        QTcpSocket *socket = guarded.data();
        if (socket->peerPort() == webSocket->peerPort()
            && socket->peerAddress() == webSocket->peerAddress()) {
            m_handshakingSockets.removeAll(socket);
            connect(webSocket, &QObject::destroyed, this, [this, socket] { deleteSocketLater(socket); });
            return socket;
        }
    }
    if (webSocket->state() != QAbstractSocket::ConnectedState || webSocket->peerPort() == 0) {
        // The peer went away right after its upgrade, and its socket with it.
        static const QString line = QStringLiteral("The peer of an upgraded WebSocket has gone already");
        if (m_peerLogLimiter->admit(webSocket->peerAddress(), line)) {
            qDebug().noquote() << line;
        }
        return nullptr;
    }
    qCritical() << "The socket of an upgraded WebSocket is unknown:" << webSocket->peerAddress()
                << webSocket->peerPort();
    return nullptr;
}

void WebSocketServer::onNewConnection()
{
    QWebSocket *socket = nextPendingConnection();
    if (socket == nullptr) {
        return;
    }
    socket->setParent(this);
    QTcpSocket *tcpSocket = takeUpgradedSocket(socket);
    socket->setMaxAllowedIncomingFrameSize(m_settings.maxIncomingFrameSize);
    socket->setMaxAllowedIncomingMessageSize(m_settings.maxIncomingMessageSize);
    if (tcpSocket == nullptr) {
        // The stream reads and checks the browser's frames on that socket: without it, none.
        refuse(socket, QStringLiteral("Internal error"));
        return;
    }
    if (!isOriginAllowed(socket)) {
        static const QString line = QStringLiteral("Refused a WebSocket from the foreign origin");
        if (m_peerLogLimiter->admit(socket->peerAddress(), line)) {
            qWarning().noquote() << line << socket->origin().left(256);
        }
        refuse(socket, QStringLiteral("Origin not allowed"));
        return;
    }
    UserSession *session = authenticate(socket);
    if (session == nullptr) {
        refuse(socket, QStringLiteral("Authentication failed"));
        return;
    }
    // One address cannot hold the server's memory with streams; a user's newest stream is the
    // one that counts, so that a reloaded page is served.
    const PeerKey peer(socket->peerAddress());
    if (m_streamCountByPeer.value(peer) >= m_settings.maxStreamsPerPeer) {
        static const QString line
            = QStringLiteral("Refused a WebSocket stream beyond the streams of one address from");
        if (m_peerLogLimiter->admit(socket->peerAddress(), line)) {
            qWarning().noquote() << line << socket->peerAddress().toString();
        }
        refuse(socket, QStringLiteral("Too many streams"));
        return;
    }
    const qint64 userId = session->userId();
    makeRoomForStreamOf(userId);
    auto *connection = new WebSocketConnection(socket, session, m_settings, this);
    connection->setTcpSocket(tcpSocket);
    if (m_outputLedger) {
        connection->setOutputLedger(m_outputLedger, PeerKey(tcpSocket->peerAddress()),
            QStringLiteral("user:") + QString::number(session->userId()));
    }
    connection->setEventCache(&m_eventCache);
    connection->setPeerLogLimiter(m_peerLogLimiter.get());
    connect(connection, &WebSocketConnection::disconnected, this, [this, connection, peer, userId] {
        forgetStream(connection, peer, userId);
        connection->deleteLater();
    });
    // A logout or an expired session ends the stream.
    connect(session, &QObject::destroyed, connection,
        [connection] { connection->close(QWebSocketProtocol::CloseCodeNormal, QString()); });
    m_connections.insert(connection);
    m_streamsByUser[userId].append(connection);
    ++m_streamCountByPeer[peer];
    if (!m_stallCheckTimer.isActive()) {
        m_stallCheckTimer.start();
    }
}

bool WebSocketServer::isOriginAllowed(QWebSocket *socket) const
{
    // Programs other than browsers send no Origin; a browser always does, and a page of
    // another site must not open the stream with this site's cookie.
    const QString origin = socket->origin();
    if (origin.isEmpty()) {
        return true;
    }
    const QString host = QString::fromLatin1(socket->request().rawHeader("Host"));
    return !host.isEmpty() && origin.compare(QStringLiteral("https://") + host, Qt::CaseInsensitive) == 0;
}

UserSession *WebSocketServer::authenticate(QWebSocket *socket)
{
    HttpHeaders headers;
    headers.addHeader(QStringLiteral("Cookie"), QString::fromLatin1(socket->request().rawHeader("Cookie")));
    const QList<HttpCookie> cookies = HttpCookie::parseCookieHeader(headers);
    UserSessionPool *pool = m_server != nullptr ? m_server->userSessionPool() : nullptr;
    for (const HttpCookie &cookie : cookies) {
        if (cookie.name() != webSocketSessionCookieName()) {
            continue;
        }
        QByteArray userSessionId;
        if (!ByteArrayUtil::fromHex(cookie.value().toUtf8(), &userSessionId)) {
            // The value may be a session id (a quoted one, say): only its length is written.
            static const QString line = QStringLiteral("Cannot parse userSessionIdHex:");
            if (m_peerLogLimiter->admit(socket->peerAddress(), line)) {
                qCritical().noquote() << line << cookie.value().size() << "characters";
            }
            return nullptr;
        }
        UserSession *session = pool != nullptr ? pool->userSessionByUserSessionId(userSessionId) : nullptr;
        if (session != nullptr) {
            return session;
        }
    }
    return nullptr;
}

void WebSocketServer::refuse(QWebSocket *socket, const QString &reason)
{
    connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
    closeSocket(socket, QWebSocketProtocol::CloseCodePolicyViolated, reason, m_settings.closeTimeoutMillis);
    if (socket->state() == QAbstractSocket::UnconnectedState) {
        socket->deleteLater();
    }
}

void WebSocketServer::closeSocket(
    QWebSocket *socket, QWebSocketProtocol::CloseCode code, const QString &reason, int timeoutMillis)
{
    socket->close(code, reason);
    if (socket->state() != QAbstractSocket::UnconnectedState) {
        QTimer::singleShot(timeoutMillis, socket, [socket] { socket->abort(); });
    }
}

} // namespace http_request_processor_impl
