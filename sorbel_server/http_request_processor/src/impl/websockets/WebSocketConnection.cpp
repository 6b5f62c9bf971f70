#include "impl/websockets/WebSocketConnection.h"

#include "Engine.h"
#include "EngineEvent.h"
#include "SorbelServer.h"
#include "impl/websockets/JsonEventCache.h"
#include "impl/websockets/WebSocketServer.h"
#include "release/CommitReleaseGate.h"
#include "session/UserSession.h"
#include "session/UserSessionExpirer.h"

#include <QDebug>
#include "ssl/SocketEncryption.h"

#include <QWebSocket>

#include <utility>

namespace http_request_processor_impl {

namespace {

Engine *engineOfWebSocketSession(UserSession *session)
{
    return session != nullptr && session->server() != nullptr ? session->server()->engine() : nullptr;
}

} // namespace

WebSocketConnection::WebSocketConnection(QWebSocket *socket, UserSession *session, QObject *parent)
    : WebSocketConnection(socket, session, WebSocketServerSettings(), parent)
{ }

WebSocketConnection::WebSocketConnection(
    QWebSocket *socket, UserSession *session, const WebSocketServerSettings &settings, QObject *parent)
    : QObject(parent)
    , m_webSocket(socket)
    , m_userSession(session)
    , m_userSessionPointer(session)
    , m_settings(settings)
    , m_engine(engineOfWebSocketSession(session))
    , m_eventBuilder(m_engine, session != nullptr ? session->userId() : -1)
    , m_frameReader(settings.maxIncomingFrameSize, settings.maxIncomingMessageSize)
{
    if (session != nullptr && session->server() != nullptr) {
        m_commitReleaseGate = session->server()->commitReleaseGate();
    }
    m_webSocket->setParent(this);
    connect(m_webSocket, &QWebSocket::disconnected, this, &WebSocketConnection::disconnected);
    if (m_engine != nullptr) {
        // Direct: an engine event lives only while it is emitted.
        connect(
            m_engine, &Engine::engineEvent, this, &WebSocketConnection::onEngineEvent, Qt::DirectConnection);
    }
    // Opening the stream is an activity of the session, like a request.
    touchUserSession();
    const UserSessionExpirer *expirer = session != nullptr ? session->userSessionExpirer() : nullptr;
    const qint64 expireTimeout = expirer != nullptr ? expirer->expireTimeoutInMillis() : -1;
    if (expireTimeout > 0 && settings.keepAliveIntervalMillis > 0) {
        m_keepAliveTimer.setInterval(
            int(qMax<qint64>(1, qMin<qint64>(settings.keepAliveIntervalMillis, expireTimeout / 3))));
        connect(&m_keepAliveTimer, &QTimer::timeout, this, &WebSocketConnection::onKeepAliveTimeout);
        m_keepAliveTimer.start();
    }
}

void WebSocketConnection::setTcpSocket(QTcpSocket *socket)
{
    if (m_tcpSocket != nullptr) {
        m_tcpSocket->disconnect(this);
    }
    m_tcpSocket = socket;
    if (socket != nullptr) {
        // The library would act on every frame it reads, unmasked ones included: it reads
        // nothing from here on, and each frame is checked before it counts.
        QObject::disconnect(socket, &QIODevice::readyRead, nullptr, nullptr);
        connect(socket, &QIODevice::readyRead, this, &WebSocketConnection::readPeerData);
        // What came right after the upgrade request is read as well.
        QMetaObject::invokeMethod(this, &WebSocketConnection::readPeerData, Qt::QueuedConnection);
    }
}

void WebSocketConnection::readPeerData()
{
    QTcpSocket *socket = m_tcpSocket.data();
    // Answering a frame may make the socket announce more data at once: the outer call reads
    // it, in order.
    if (socket == nullptr || m_isReadingPeerData) {
        return;
    }
    m_isReadingPeerData = true;
    char buffer[16384];
    while (socket->isReadable()) {
        const qint64 size = socket->read(buffer, qint64(sizeof(buffer)));
        if (size <= 0) {
            break;
        }
        // After a close or a broken frame, what follows is dropped.
        QByteArrayView data(buffer, qsizetype(size));
        while (!data.isEmpty() && !m_isPeerDone) {
            qsizetype consumed = 0;
            const WebSocketFrameReader::Result frame = m_frameReader.read(data, &consumed);
            data = data.sliced(consumed);
            handlePeerFrame(frame);
        }
    }
    m_isReadingPeerData = false;
    onPeerDataProcessed();
}

void WebSocketConnection::handlePeerFrame(const WebSocketFrameReader::Result &frame)
{
    switch (frame.kind) {
    case WebSocketFrameReader::Kind::NeedMore:
        return;
    case WebSocketFrameReader::Kind::Ping:
        touchUserSession();
        sendPong(frame.payload);
        return;
    case WebSocketFrameReader::Kind::Pong:
        touchUserSession();
        return;
    case WebSocketFrameReader::Kind::Close:
        m_isPeerDone = true;
        // Answered with the peer's code (a normal closure when it gave none), unless the
        // server's own close frame has gone already; the server ends the connection.
        close(frame.closeCode, QString());
        break;
    case WebSocketFrameReader::Kind::Failed:
        m_isPeerDone = true;
        qWarning().noquote() << "WebSocket peer" << m_webSocket->peerAddress().toString()
                             << "broke the protocol (" + frame.reason + "); closing the stream with"
                             << int(frame.closeCode);
        close(frame.closeCode, frame.reason);
        break;
    }
    if (m_tcpSocket != nullptr && m_tcpSocket->state() == QAbstractSocket::ConnectedState) {
        m_tcpSocket->disconnectFromHost();
    }
}

void WebSocketConnection::sendPong(const QByteArray &payload)
{
    if (m_isClosing || m_tcpSocket.isNull()) {
        return;
    }
    // A server's frame is not masked; a control payload has at most 125 bytes. The library
    // writes each of its frames whole, so this one does not split any of them.
    QByteArray frame;
    frame.reserve(2 + payload.size());
    frame.append(char(0x8A));
    frame.append(char(payload.size()));
    frame.append(payload);
    m_tcpSocket->write(frame);
}

void WebSocketConnection::onKeepAliveTimeout()
{
    if (m_isClosing || m_userSession.isNull()) {
        m_keepAliveTimer.stop();
        return;
    }
    m_webSocket->ping();
}

void WebSocketConnection::touchUserSession()
{
    UserSession *session = m_userSession.data();
    if (session != nullptr && session->userSessionExpirer() != nullptr) {
        session->userSessionExpirer()->touch();
    }
}

void WebSocketConnection::onPeerDataProcessed()
{
    const qint64 bytes = unwrittenBytes();
    if (bytes <= m_settings.maxPendingOutputSize) {
        return;
    }
    if (m_isClosing) {
        // The close frame cannot get through either: a peer that goes on sending is cut off.
        if (bytes > 2 * m_settings.maxPendingOutputSize) {
            m_webSocket->abort();
        }
        return;
    }
    qWarning() << "WebSocket output limit reached with" << bytes
               << "bytes of answers to the browser not written; closing the stream";
    close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("Output limit reached"));
}

void WebSocketConnection::onEngineEvent(const EngineEvent &event)
{
    if (m_userSession.isNull() || m_isClosing) {
        return;
    }
    const JsonEventList events = m_eventBuilder.build(event);
    for (const JsonEvent &jsonEvent : events) {
        send(m_eventCache != nullptr ? m_eventCache->frameText(jsonEvent) : jsonEvent.toJson());
    }
}

void WebSocketConnection::onTransactionOutcome(TransactionOutcome outcome)
{
    m_isReleaseScheduled = false;
    if (m_heldFrames.isEmpty()) {
        return;
    }
    const QList<QString> frames = std::exchange(m_heldFrames, {});
    m_heldBytes = 0;
    if (outcome == TransactionOutcome::RolledBack) {
        qWarning() << "Dropped" << frames.size()
                   << "WebSocket events of changes that were not stored; closing the stream";
        close(QWebSocketProtocol::CloseCodeBadOperation, QStringLiteral("Changes were not stored"));
        return;
    }
    for (const QString &frame : frames) {
        if (m_isClosing) {
            return;
        }
        write(frame);
    }
}

void WebSocketConnection::send(const QString &frameText)
{
    if (m_isClosing) {
        return;
    }
    if (m_heldFrames.isEmpty() && (m_engine == nullptr || !m_engine->hasOpenTransaction())) {
        write(frameText);
        return;
    }
    // The size in UTF-16 code units stands for the UTF-8 bytes: the frames are JSON, nearly
    // all ASCII.
    if (m_heldBytes + unwrittenBytes() + frameText.size() > m_settings.maxPendingOutputSize) {
        qWarning() << "WebSocket output limit reached with" << m_heldBytes
                   << "bytes held; closing the stream";
        m_heldFrames.clear();
        m_heldBytes = 0;
        close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("Output limit reached"));
        return;
    }
    m_heldFrames.append(frameText);
    m_heldBytes += frameText.size();
    if (!m_isReleaseScheduled) {
        CommitReleaseGate *gate = m_commitReleaseGate.data();
        if (gate == nullptr) {
            onTransactionOutcome(TransactionOutcome::Committed);
            return;
        }
        m_isReleaseScheduled = true;
        gate->releaseAfterCommit(this, [this](TransactionOutcome outcome) { onTransactionOutcome(outcome); });
    }
}

void WebSocketConnection::write(const QString &frameText)
{
    if (unwrittenBytes() + frameText.size() > m_settings.maxPendingOutputSize) {
        qWarning() << "WebSocket output limit reached with" << unwrittenBytes()
                   << "bytes not written; closing the stream";
        close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("Output limit reached"));
        return;
    }
    m_webSocket->sendTextMessage(frameText);
}

qint64 WebSocketConnection::unwrittenBytes() const
{
    // A TLS socket keeps what it has encrypted but not written apart from what waits for
    // encryption.
    qint64 bytes = m_webSocket->bytesToWrite();
    bytes += SocketEncryption::encryptedBytesToWrite(m_tcpSocket.data());
    return bytes;
}

qint64 WebSocketConnection::pendingOutputBytes() const
{
    return m_heldBytes + unwrittenBytes();
}

void WebSocketConnection::close(QWebSocketProtocol::CloseCode code, const QString &reason)
{
    if (m_isClosing) {
        return;
    }
    m_isClosing = true;
    m_keepAliveTimer.stop();
    m_heldFrames.clear();
    m_heldBytes = 0;
    WebSocketServer::closeSocket(m_webSocket, code, reason, m_settings.closeTimeoutMillis);
}

} // namespace http_request_processor_impl
