#pragma once

#include "core/NetworkMessage.h"

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QSharedPointer>
#include <QSslServer>
#include <QSslSocket>
#include <QString>

#include <functional>
#include <memory>

class Engine;
class SQLiteDatabase;
class StorageImpl;
class TcpConnectionPool;

namespace commit_test {

// The engine over a real SQLite storage in a file, as the server runs it, with the database
// at hand for what the tests do beside the engine.
class CommitTestStorage
{
public:
    CommitTestStorage(const QString &databasePath, int busyTimeoutMillis);
    ~CommitTestStorage();

    Engine *engine() const;
    SQLiteDatabase *database() const;
    const QString &databasePath() const { return m_databasePath; }
    // Creates a user named after the number through the engine; the write opens the turn's
    // transaction when none is open.
    void createUser(int number);
    // A row that the database refuses at COMMIT: a deferred foreign key to a missing user, in
    // the table that prepareDeferredViolation made. Written in the turn's open transaction.
    void prepareDeferredViolation();
    void writeDeferredViolation();
    // Runs the event loop until no transaction is open.
    bool finishTurn(int timeoutMillis = 30000);

private:
    QString m_databasePath;
    StorageImpl *m_storage = nullptr;
    std::unique_ptr<Engine> m_engine;
};

// The user name createUser gives the number.
QString commitTestUserName(int number);

// The sqlite3 shell on the database file, kept open as an operator would: statements are
// written to its input and each answer awaited. A missing shell fails the test.
class CommitTestShell
{
public:
    explicit CommitTestShell(const QString &databasePath);
    ~CommitTestShell();

    // Runs the statements and returns what they printed before the marker.
    QString run(const QByteArray &statements, const QByteArray &marker);

private:
    QProcess m_process;
};

// One statement through a new sqlite3 shell, which sees only what is on disk; its output.
QString commitTestShellQuery(const QString &databasePath, const QString &sql);

// Hands every encrypted socket on 127.0.0.1 to the pool, as the server's listener does once it
// has seen the frame signature.
class CommitTestListener
{
public:
    explicit CommitTestListener(TcpConnectionPool *pool);
    quint16 port() const { return m_server.serverPort(); }

private:
    QSslServer m_server;
};

// A frame-protocol client over TLS on the test's thread; it decodes every frame it receives.
class CommitTestClient
{
public:
    explicit CommitTestClient(quint16 port);

    bool waitConnected(int timeoutMillis = 30000);
    bool isConnected() const;
    void send(const client_server_protocol::NetworkMessage &message);
    const QList<QSharedPointer<client_server_protocol::NetworkMessage>> &received() const
    {
        return m_received;
    }
    bool waitForReceived(int count, int timeoutMillis = 30000);
    bool waitDisconnected(int timeoutMillis = 30000);
    // Called for each message as it arrives, before the test's event loop goes on.
    std::function<void(const client_server_protocol::NetworkMessage &)> onReceived;

private:
    void collect();

    std::unique_ptr<QSslSocket> m_socket;
    QByteArray m_buffer;
    QList<QSharedPointer<client_server_protocol::NetworkMessage>> m_received;
};

// The type codes of the messages, in order.
QList<int> commitTestTypes(const QList<QSharedPointer<client_server_protocol::NetworkMessage>> &messages);

} // namespace commit_test
