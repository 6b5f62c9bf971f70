#pragma once

#include "ClientType.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>
#include <memory>

class Engine;
class HttpRequestProcessor;
class NetworkMessageProcessor;
class SQLiteDatabase;
class SorbelServer;
class SorbelServerConfig;
class StorageImpl;
class UserSession;

namespace engine_impl {
class EngineImpl;
}

namespace http_test {

// What curl received: the status and head of the final answer (interim 100 answers
// skipped) and its body.
struct CurlResult
{
    int exitCode = -1;
    int status = 0;
    QByteArray head;
    QByteArray body;
    QByteArray errors;

    // The value of the first header field of that name (any case); empty without one.
    QString header(const QString &name) const;
    QStringList headers(const QString &name) const;
};

// The server as the application builds it for the web front end: the real engine over
// SQLite storage in the given folder, the server core listening on 127.0.0.1 (a port of the
// system's choice) with the request processor and the web request processor wired to it, the
// browser client served from the embedded archive unless a web root folder is given.
// The request processors of a test server, wired to it as the application wires them, and
// children of it.
struct HttpTestProcessors
{
    NetworkMessageProcessor *frames = nullptr;
    HttpRequestProcessor *http = nullptr;
};
HttpTestProcessors wireHttpTestProcessors(SorbelServer *server, const QString &webRootDir);

class HttpTestServer
{
public:
    // configure may change the server's configuration before the server is made.
    explicit HttpTestServer(const QString &folder, const QString &webRootDir = QString(),
        const std::function<void(SorbelServerConfig &)> &configure = {});
    ~HttpTestServer();

    SorbelServer *server() const { return m_server.get(); }
    Engine *engine() const;
    NetworkMessageProcessor *processor() const { return m_processor; }
    HttpRequestProcessor *httpRequestProcessor() const { return m_httpRequestProcessor; }
    quint16 port() const;
    SQLiteDatabase *database() const;

    // A user named "user<id>" with the password "password<id>" unless one is given.
    void createUser(qint64 userId, bool isAdmin = false, const QString &password = QString());
    void suspendUser(qint64 userId);
    static QString userName(qint64 userId);
    static QString password(qint64 userId);
    // A session as the login makes it.
    UserSession *createSession(qint64 userId, const ClientType &clientType = ClientType::Web);
    // Registers a web API access token of the user; returns its bytes.
    QByteArray createAccessToken(qint64 userId);
    void setWebClientOptions(bool isWebApiEnabled, bool isWebClientEnabled);
    // Runs the event loop until the turn's writes are committed.
    void finishTurn();

    // "https://127.0.0.1:<port>" + path.
    QString url(const QString &path, const QString &scheme = QStringLiteral("https")) const;
    // Runs curl (TLS not verified, HTTP/1.1) with the arguments while the event loop turns.
    CurlResult curl(const QStringList &arguments, int timeoutMs = 60000) const;

private:
    StorageImpl *m_storageImpl = nullptr;
    std::unique_ptr<engine_impl::EngineImpl> m_engine;
    std::unique_ptr<SorbelServer> m_server;
    NetworkMessageProcessor *m_processor = nullptr;
    HttpRequestProcessor *m_httpRequestProcessor = nullptr;
};

} // namespace http_test
