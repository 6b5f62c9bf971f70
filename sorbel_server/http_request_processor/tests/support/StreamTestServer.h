#pragma once

#include "ClientType.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QWebSocket>
#include <QtGlobal>

#include <memory>

class Engine;
class NetworkMessageProcessor;
class SQLiteDatabase;
class SorbelServer;
class StorageImpl;
class UserSession;

namespace engine_impl {
class EngineImpl;
}

namespace http_request_processor_impl {
class HttpRequestProcessorImpl;
class WebSocketServer;
} // namespace http_request_processor_impl

namespace stream_test {

// The server as the application builds it for browsers: the real engine over SQLite storage
// in the given folder, the server core listening on 127.0.0.1 (a port of the system's choice)
// with the request processor and the web request processor wired to it, the browser client
// served from the embedded archive unless a web root folder is given.
class StreamTestServer
{
public:
    explicit StreamTestServer(const QString &folder, const QString &webRootDir = QString());
    ~StreamTestServer();

    SorbelServer *server() const { return m_server.get(); }
    Engine *engine() const;
    SQLiteDatabase *database() const;
    http_request_processor_impl::HttpRequestProcessorImpl *httpRequestProcessor() const
    {
        return m_httpRequestProcessor;
    }
    http_request_processor_impl::WebSocketServer *webSocketServer() const;
    quint16 port() const;

    // A user named "user<id>" with the password "password<id>".
    void createUser(qint64 userId);
    // A public room with these members.
    void createRoom(qint64 roomId, const QList<qint64> &memberIds);
    // A regular message in the room (a discussion message under a parent); its id.
    qint64 createTextMessage(qint64 userId, qint64 roomId, const QString &text, qint64 parentId = 0);
    // A session as the login makes it.
    UserSession *createSession(qint64 userId);
    // Runs the event loop until the turn's writes are committed.
    void finishTurn();

private:
    StorageImpl *m_storageImpl = nullptr;
    std::unique_ptr<engine_impl::EngineImpl> m_engine;
    std::unique_ptr<SorbelServer> m_server;
    NetworkMessageProcessor *m_processor = nullptr;
    http_request_processor_impl::HttpRequestProcessorImpl *m_httpRequestProcessor = nullptr;
};

// A browser's event stream as a QWebSocket client over TLS (certificate not verified): it
// keeps every event it receives and how the stream was closed.
class StreamTestClient
{
public:
    // The cookie's value is sent as "SorbelUserSessionId" unless empty; the origin as "Origin"
    // unless empty.
    StreamTestClient(quint16 port, const QString &cookieValue, const QString &origin = QString());

    bool waitConnected(int timeoutMillis = 10000);
    bool waitClosed(int timeoutMillis = 10000);
    // Waits until at least count events have arrived.
    bool waitForEvents(int count, int timeoutMillis = 10000);
    bool isConnected() const;

    const QList<QJsonObject> &events() const { return m_events; }
    QList<QString> eventTypes() const;
    void clearEvents() { m_events.clear(); }
    QWebSocket *socket() { return &m_socket; }
    QWebSocketProtocol::CloseCode closeCode() const { return m_socket.closeCode(); }
    QString closeReason() const { return m_socket.closeReason(); }

private:
    QWebSocket m_socket;
    QList<QJsonObject> m_events;
    bool m_isClosed = false;
};

// The session's cookie value: its id in lower-case hexadecimal digits.
QString streamCookieValue(UserSession *session);

} // namespace stream_test
