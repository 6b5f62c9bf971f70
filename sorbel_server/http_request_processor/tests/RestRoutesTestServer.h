#pragma once

#include "support/HttpTestServer.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

class Engine;
class HttpRequestProcessor;
class NetworkMessageProcessor;
class SQLiteDatabase;
class SorbelServer;

namespace rest_routes_test {

// One answer that curl received: the status and the body as JSON (empty when it is not).
struct RestAnswer
{
    int status = 0;
    QByteArray body;
    QJsonObject json;
    // The head and what curl said, for failure messages.
    QByteArray trace;
};

// The web front end's test server (the application's wiring on 127.0.0.1 over TLS, real
// storage in the test's folder) with what the route tests make through the engine: named
// users, rooms and messages. Requests are made with curl, run as a separate process while
// this thread's event loop serves them; answers are read as JSON.
class RestRoutesTestServer
{
public:
    explicit RestRoutesTestServer(const QString &folder);
    ~RestRoutesTestServer();

    Engine *engine() const { return m_http.engine(); }
    SorbelServer *server() const { return m_http.server(); }
    NetworkMessageProcessor *processor() const { return m_http.processor(); }
    HttpRequestProcessor *httpRequestProcessor() const { return m_http.httpRequestProcessor(); }
    SQLiteDatabase *database() const { return m_http.database(); }
    const QString &databasePath() const { return m_databasePath; }
    quint16 port() const { return m_http.port(); }
    QString url(const QString &path) const { return m_http.url(path); }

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
    void finishTurn() { m_http.finishTurn(); }

    // curl with the arguments; the event loop turns until it ends.
    RestAnswer curl(const QStringList &arguments, int timeoutMs = 60000) const;

private:
    http_test::HttpTestServer m_http;
    QString m_databasePath;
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
