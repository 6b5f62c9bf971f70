#pragma once

#include "UserSessionTestSupport.h"

#include "ClientType.h"
#include "core/NetworkMessage.h"

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QSharedPointer>
#include <QSslSocket>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class Engine;
class SQLiteDatabase;
class SorbelServer;
class TcpConnection;
class UserSession;
class UserSessionPool;

namespace server_core_test {
class TestEngine;
}

namespace presence_test {

// A server core on 127.0.0.1 (port chosen by the system) over a real engine in a folder, whose
// push origins are loopback addresses where nothing listens. It can be restarted over the same
// database, as the program is.
class PresenceTestServer
{
public:
    struct Settings
    {
        int webApiSessionTimeoutInSec = 1800;
        int mobileSessionTimeoutInSec = 604800;
    };

    // Called with the new server before its first event-loop turn (where the session preserver
    // restores), e.g. to give the preserver a clock.
    using BeforeFirstTurn = std::function<void(SorbelServer *)>;

    explicit PresenceTestServer(const QString &folder);
    PresenceTestServer(
        const QString &folder, const Settings &settings, const BeforeFirstTurn &beforeFirstTurn = {});
    ~PresenceTestServer();

    // Ends the server and commits and closes the storage, then starts both again on the same
    // folder.
    void restart(const BeforeFirstTurn &beforeFirstTurn = {});
    // Ends the server and commits and closes the storage, as the server program's stop does.
    void stop();

    SorbelServer *server() const { return m_server.get(); }
    Engine *engine() const;
    UserSessionPool *pool() const;
    quint16 port() const;
    QString databasePath() const;
    // The storage's connection to the database file.
    SQLiteDatabase *database() const;
    // Runs the event loop until the turn's writes are committed.
    void finishTurn();

    // A user named "user<id>".
    void createUser(qint64 userId, bool isAdmin = false);
    // A public room with these members.
    void createRoom(qint64 roomId, const QList<qint64> &memberIds);
    // A session as the login makes it.
    UserSession *createSession(
        qint64 userId, const ClientType &clientType, const QString &clientDeviceToken = {});

private:
    void start(const BeforeFirstTurn &beforeFirstTurn);

    QString m_folder;
    Settings m_settings;
    std::unique_ptr<server_core_test::TestEngine> m_engine;
    std::unique_ptr<SorbelServer> m_server;
};

// A frame-protocol client of the presence test server.
class PresenceTestClient : public user_session_test::SessionTestClient
{
public:
    explicit PresenceTestClient(PresenceTestServer *server)
        : SessionTestClient(server->server())
    { }
};

// Makes sure that whatever the server was going to send has arrived: runs the event loop a
// little, then sends each client's connection a marker (a data-sync event, which nothing here
// sends otherwise) and waits until every client has received it. A connection delivers in
// order, so what the server sent before has arrived.
bool settle(const std::vector<PresenceTestClient *> &clients, int quietMillis = 100);

} // namespace presence_test
