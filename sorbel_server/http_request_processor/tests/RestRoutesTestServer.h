#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <memory>

class Engine;
class SorbelServer;
class StorageImpl;

namespace engine_impl {
class EngineImpl;
}

namespace rest_routes_test {

// One answer that curl received: the status and the body as JSON (empty when it is not).
struct RestAnswer
{
    int status = 0;
    QByteArray body;
    QJsonObject json;
    // The whole exchange as curl printed it with -v, for failure messages.
    QByteArray trace;
};

// The server as the application builds it for the web front end, on 127.0.0.1 over TLS: the
// real engine over SQLite in a file of the test's folder, the server core, request processing
// and the HTTP request processor on the server's HTTP connections. Users, rooms and messages
// are made through the engine; requests are made with curl, run as a separate process while
// this thread's event loop serves them.
class RestRoutesTestServer
{
public:
    explicit RestRoutesTestServer(const QString &folder);
    ~RestRoutesTestServer();

    Engine *engine() const;
    SorbelServer *server() const { return m_server.get(); }
    StorageImpl *storage() const { return m_storage; }
    const QString &databasePath() const { return m_databasePath; }
    quint16 port() const;
    QString url(const QString &path) const;

    // A user with that name and password; returns its id.
    qint64 createUser(const QString &userName, const QString &password, bool isAdmin = false);
    // A public room with these members.
    void createPublicRoom(qint64 roomId, const QList<qint64> &memberIds);
    // The private room of the two users; its id.
    qint64 createPrivateRoom(qint64 firstUserId, qint64 secondUserId);
    // A regular message (a comment when the parent is above 0); its id.
    qint64 createTextMessage(qint64 userId, qint64 roomId, const QString &text, qint64 parentId = 0);
    // A web API access token of the user, in hexadecimal as a caller sends it.
    QByteArray createWebApiAccessToken(qint64 userId);
    // Runs the event loop until the turn's writes are committed.
    void finishTurn();

    // curl with the arguments (plus -sS -k --http1.1 and what reads the status); the event
    // loop turns until it ends.
    RestAnswer curl(const QStringList &arguments, int timeoutMs = 20000);

private:
    QString m_databasePath;
    StorageImpl *m_storage = nullptr;
    std::unique_ptr<engine_impl::EngineImpl> m_engine;
    std::unique_ptr<SorbelServer> m_server;
};

// How a scripted session authenticates: the browser's cookie from the login route, or a web
// API access token as the bearer.
enum class RestCredentials { LoginCookie, WebApiToken };

// A caller of the REST routes with its credentials, which every request carries.
class RestCaller
{
public:
    // Logs in through POST /api/v1/login (the cookie kept in a jar in the folder) or makes a
    // token for the user.
    RestCaller(RestRoutesTestServer *server, RestCredentials credentials, qint64 userId,
        const QString &userName, const QString &password, const QString &folder);

    bool isReady() const { return m_isReady; }

    RestAnswer get(const QString &path);
    // The body as given (not necessarily JSON); sent as application/json.
    RestAnswer post(const QString &path, const QByteArray &body);
    RestAnswer put(const QString &path, const QByteArray &body);
    RestAnswer deleteResource(const QString &path);

private:
    RestAnswer send(const QString &method, const QString &path, const QByteArray *body);

    RestRoutesTestServer *m_server = nullptr;
    QStringList m_credentialArguments;
    QString m_bodyFile;
    bool m_isReady = false;
};

} // namespace rest_routes_test
