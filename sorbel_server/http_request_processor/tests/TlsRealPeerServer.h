#pragma once

#include "SorbelServerConfig.h"

#include <QByteArray>
#include <QString>

#include <memory>

class Engine;
class NetworkMessageProcessor;
class SorbelServer;
class StorageImpl;

namespace engine_impl {
class EngineImpl;
}

namespace tls_real_peer {

// The server as the application wires it (frame requests and the web front end on one
// listen address on 127.0.0.1, a port of the system's choice) over real SQLite storage in the
// given folder, with listener settings and certificate files of the test's choice. Without
// certificate files it shows the fixture certificate (CN=localhost) as its own.
class TlsRealPeerServer
{
public:
    TlsRealPeerServer(const QString &folder, const SslArgs &certificateFiles = SslArgs(),
        const TcpListenerSettings &listenerSettings = TcpListenerSettings());
    ~TlsRealPeerServer();

    SorbelServer *server() const { return m_server.get(); }
    Engine *engine() const;
    quint16 port() const;

    // The users firstId to lastId, named "user<id>" with the password "password<id>".
    void createUsers(qint64 firstId, qint64 lastId);
    static QString userName(qint64 userId);
    static QString password(qint64 userId);
    // Runs the event loop until the turn's writes are committed.
    void finishTurn();

private:
    StorageImpl *m_storageImpl = nullptr;
    std::unique_ptr<engine_impl::EngineImpl> m_engine;
    std::unique_ptr<SorbelServer> m_server;
};

// A file of this folder's fixtures.
QString tlsRealPeerFixturePath(const QString &name);
QByteArray tlsRealPeerFixtureBytes(const QString &name);

} // namespace tls_real_peer
