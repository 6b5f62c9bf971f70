/*
 * Extends the HTTP test server with helpers for its event streams and supplies clients that read
 * in different ways. The server side finds a stream by the client's local port, which ties a
 * client socket to the connection object the server made for it. The two unread-stream helpers
 * send a handwritten upgrade request and return after that lookup succeeds, whereas
 * StreamTestClient uses QWebSocket and collects what arrives. The waits turn the calling thread's
 * event loop, because server and clients make progress there.
 */
#include "support/StreamTestServer.h"

#include "support/SilentStreamClient.h"

#include "Engine.h"
#include "RoomEngine.h"
#include "TextMessageEngine.h"
#include "UserToRoomRelationSet.h"
#include "impl/HttpRequestProcessorImpl.h"
#include "impl/websockets/WebSocketConnection.h"
#include "impl/websockets/WebSocketServer.h"
#include "session/UserSession.h"
#include "test_support/EventLoopWaiter.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QSslSocket>

#include <gtest/gtest.h>

namespace stream_test {

StreamTestServer::StreamTestServer(const QString &folder, const QString &webRootDir)
    : HttpTestServer(folder, webRootDir)
{ }

http_request_processor_impl::HttpRequestProcessorImpl *StreamTestServer::httpRequestProcessor() const
{
    return static_cast<http_request_processor_impl::HttpRequestProcessorImpl *>(
        HttpTestServer::httpRequestProcessor());
}

http_request_processor_impl::WebSocketServer *StreamTestServer::webSocketServer() const
{
    return httpRequestProcessor()->webSocketServer();
}

http_request_processor_impl::WebSocketConnection *StreamTestServer::streamOfClientPort(
    quint16 clientPort) const
{
    for (auto *connection : webSocketServer()->connections()) {
        if (connection->webSocket()->peerPort() == clientPort) {
            return connection;
        }
    }
    return nullptr;
}

namespace {

// Builds the raw handshake by hand because the unread clients are plain TLS sockets. The blank
// line at the end completes the request; without it the server would go on waiting for more header
// fields.
QByteArray upgradeRequestOf(UserSession *session)
{
    return "GET /api/v1/events HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: "
           "Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n"
           "Cookie: SorbelUserSessionId="
        + streamCookieValue(session).toLatin1() + "\r\n\r\n";
}

} // namespace

std::unique_ptr<QSslSocket> StreamTestServer::openUnreadStream(UserSession *session) const
{
    auto socket = std::make_unique<QSslSocket>();
    socket->setPeerVerifyMode(QSslSocket::VerifyNone);
    // With a limited buffer Qt stops taking data from the connection once it is full. Without the
    // limit, each turn of the event loop would drain the stream into client memory even though
    // nobody calls read.
    socket->setReadBufferSize(4096);
    socket->connectToHostEncrypted(QStringLiteral("127.0.0.1"), port());
    QSslSocket *raw = socket.get();
    EXPECT_TRUE(test_support::runEventLoopUntil([raw] { return raw->isEncrypted(); }));
    raw->write(upgradeRequestOf(session));
    // An encrypted socket only proves the TLS handshake; the stream exists for the test once the
    // server lists a connection with this port.
    EXPECT_TRUE(test_support::runEventLoopUntil(
        [this, raw] { return streamOfClientPort(raw->localPort()) != nullptr; }));
    return socket;
}

std::unique_ptr<SilentStreamClient> StreamTestServer::openSilentStream(UserSession *session) const
{
    auto client = std::make_unique<SilentStreamClient>(port(), upgradeRequestOf(session));
    const bool isSent = client->waitUpgradeSent();
    EXPECT_TRUE(isSent);
    // The lookup is skipped when sending failed, since the local port is then 0 and waiting for it
    // would only use up the timeout.
    EXPECT_TRUE(isSent && test_support::runEventLoopUntil([this, &client] {
        return streamOfClientPort(client->localPort()) != nullptr;
    }));
    return client;
}

void StreamTestServer::createRoom(qint64 roomId, const QList<qint64> &memberIds)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    UserToRoomRelationSet members;
    for (const qint64 userId : memberIds) {
        members.insert(UserToRoomRelation(userId, roomId, {}));
    }
    // The same instant is passed for both of the room's times, and the members go in together with
    // the room.
    engine()->roomEngine()->createRoom(
        Room(roomId, RoomType::Public, QStringLiteral("room%1").arg(roomId), RoomProperties(), now, now),
        members);
    // Turns the event loop until the writes are committed, so a test can rely on the stored room
    // right after the call.
    finishTurn();
}

qint64 StreamTestServer::createTextMessage(qint64 userId, qint64 roomId, const QString &text, qint64 parentId)
{
    const qint64 id = engine()->textMessageEngine()->createTextMessage(userId, roomId, parentId,
        TextMessageType::Regular, TextMarkupType::TextPlain, text, TextMessageProperties());
    finishTurn();
    return id;
}

StreamTestClient::StreamTestClient(quint16 port, const QString &cookieValue, const QString &origin)
    : m_socket(origin)
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    m_socket.setSslConfiguration(configuration);
    // Each text frame adds one entry to both lists, so equal indexes refer to the same frame. Text
    // that is not a JSON object still adds an empty object, which keeps the lists in step.
    QObject::connect(&m_socket, &QWebSocket::textMessageReceived, &m_socket, [this](const QString &text) {
        m_events.append(QJsonDocument::fromJson(text.toUtf8()).object());
        m_frames.append(text);
    });
    QObject::connect(&m_socket, &QWebSocket::disconnected, &m_socket, [this] { m_isClosed = true; });
    QNetworkRequest request(QUrl(QStringLiteral("wss://127.0.0.1:%1/api/v1/events").arg(port)));
    if (!cookieValue.isEmpty()) {
        request.setRawHeader("Cookie", "SorbelUserSessionId=" + cookieValue.toUtf8());
    }
    m_socket.open(request);
}

bool StreamTestClient::waitConnected(int timeoutMillis)
{
    // A close also ends the wait, so the state is checked again afterwards: only a socket that is
    // connected at that moment gives true.
    return test_support::runEventLoopUntil(
               [this] { return m_socket.state() == QAbstractSocket::ConnectedState || m_isClosed; },
               timeoutMillis)
        && m_socket.state() == QAbstractSocket::ConnectedState;
}

bool StreamTestClient::waitClosed(int timeoutMillis)
{
    return test_support::runEventLoopUntil([this] { return m_isClosed; }, timeoutMillis);
}

bool StreamTestClient::waitForEvents(int count, int timeoutMillis)
{
    // Counts what the list holds now, so after clearEvents() the count starts from 0 again; with 3
    // events kept, waiting for 2 succeeds at once.
    return test_support::runEventLoopUntil([this, count] { return m_events.size() >= count; }, timeoutMillis);
}

bool StreamTestClient::isConnected() const
{
    return m_socket.state() == QAbstractSocket::ConnectedState;
}

QList<QString> StreamTestClient::eventTypes() const
{
    QList<QString> types;
    for (const QJsonObject &event : m_events) {
        // An event without a text "type" gives an empty string, so the result has one entry per
        // event.
        types.append(event.value(QStringLiteral("type")).toString());
    }
    return types;
}

QString streamCookieValue(UserSession *session)
{
    return QString::fromLatin1(session->userSessionId().toHex());
}

} // namespace stream_test
