#pragma once

#include "ClientType.h"

#include <QList>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>

class Engine;
class NetworkMessageProcessor;
class SorbelServer;
class SorbelServerConfig;
class SQLiteDatabase;
class StorageImpl;
class UserSession;
class UserSessionPool;

namespace engine_impl {
class EngineImpl;
}

namespace processor_test {

// A server as the application builds it for request processing: the real engine over SQLite
// storage in the given folder, the server core listening on 127.0.0.1 (port chosen by the
// system) and the message processor connected to its messages. Users, rooms and messages are
// made through the engine.
class ProcessorTestServer
{
public:
    // configure, when given, changes the server's settings before the server is made.
    explicit ProcessorTestServer(
        const QString &folder, const std::function<void(SorbelServerConfig &)> &configure = {});
    ~ProcessorTestServer();

    SorbelServer *server() const { return m_server.get(); }
    Engine *engine() const;
    NetworkMessageProcessor *processor() const { return m_processor; }
    UserSessionPool *pool() const;
    quint16 port() const;
    // The storage's connection to the database file.
    SQLiteDatabase *database() const;

    // A user named "user<id>".
    void createUser(qint64 userId, bool isAdmin = false);
    // A public room with these members.
    void createRoom(qint64 roomId, const QList<qint64> &memberIds);
    // A regular top-level message by the user in the room; its id.
    qint64 createTextMessage(qint64 userId, qint64 roomId, const QString &text);
    // A session as the login makes it.
    UserSession *createSession(qint64 userId, const ClientType &clientType = ClientType::LinuxDesktop);
    // Runs the event loop until the turn's writes are committed (and answers held for the
    // commit are released).
    void finishTurn();

private:
    StorageImpl *m_storageImpl = nullptr;
    std::unique_ptr<engine_impl::EngineImpl> m_engine;
    std::unique_ptr<SorbelServer> m_server;
    NetworkMessageProcessor *m_processor = nullptr;
};

} // namespace processor_test
