#pragma once

#include "support/HttpTestServer.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QWebSocket>
#include <QtGlobal>

#include <memory>

class QSslSocket;

class UserSession;

namespace http_request_processor_impl {
class HttpRequestProcessorImpl;
class WebSocketConnection;
class WebSocketServer;
} // namespace http_request_processor_impl

namespace stream_test {

class SilentStreamClient;

// The test server of the web front end with what the event stream tests need besides: the
// web request processor's WebSocket server, rooms and messages.
class StreamTestServer : public http_test::HttpTestServer
{
public:
    explicit StreamTestServer(const QString &folder, const QString &webRootDir = QString());

    http_request_processor_impl::HttpRequestProcessorImpl *httpRequestProcessor() const;
    http_request_processor_impl::WebSocketServer *webSocketServer() const;

    // A public room with these members.
    void createRoom(qint64 roomId, const QList<qint64> &memberIds);
    // A regular message in the room (a discussion message under a parent); its id.
    qint64 createTextMessage(qint64 userId, qint64 roomId, const QString &text, qint64 parentId = 0);

    // The server's stream of the client connected from that local port; null when none.
    http_request_processor_impl::WebSocketConnection *streamOfClientPort(quint16 clientPort) const;
    // A stream of the session from a client that sends the upgrade and then never reads: what
    // the server sends fills its receive window, then the server's socket buffer, then waits
    // in the server. Returns once the server has the stream.
    std::unique_ptr<QSslSocket> openUnreadStream(UserSession *session) const;
    // The same from a client that takes nothing at all once upgraded, not even what its TLS
    // socket would read when this thread's event loop turns: the client's system acknowledges
    // only what fits its receive window.
    std::unique_ptr<SilentStreamClient> openSilentStream(UserSession *session) const;
};

// A browser's event stream as a QWebSocket client over TLS (certificate not verified): it
// keeps every event it receives and how the stream was closed.
class StreamTestClient
{
public:
    // The cookie's value is sent as "SorbelUserSessionId" unless empty; the origin as "Origin"
    // unless empty.
    StreamTestClient(quint16 port, const QString &cookieValue, const QString &origin = QString());

    bool waitConnected(int timeoutMillis = 60000);
    bool waitClosed(int timeoutMillis = 60000);
    // Waits until at least count events have arrived.
    bool waitForEvents(int count, int timeoutMillis = 60000);
    bool isConnected() const;

    const QList<QJsonObject> &events() const { return m_events; }
    // The frames' texts as they came, one per event.
    const QList<QString> &frames() const { return m_frames; }
    QList<QString> eventTypes() const;
    void clearEvents()
    {
        m_events.clear();
        m_frames.clear();
    }
    QWebSocket *socket() { return &m_socket; }
    QWebSocketProtocol::CloseCode closeCode() const { return m_socket.closeCode(); }
    QString closeReason() const { return m_socket.closeReason(); }

private:
    QWebSocket m_socket;
    QList<QJsonObject> m_events;
    QList<QString> m_frames;
    bool m_isClosed = false;
};

// The session's cookie value: its id in lower-case hexadecimal digits.
QString streamCookieValue(UserSession *session);

} // namespace stream_test
