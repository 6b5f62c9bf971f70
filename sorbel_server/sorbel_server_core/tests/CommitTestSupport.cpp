/*
 * Drives a storage engine over a real database file and checks it from two sides: by separate
 * sqlite3 processes that read the same file, and by TLS clients that exchange frames with a pool
 * or server. Writes go through the engine or straight to its database, and finishTurn runs the
 * event loop until their transaction has ended; only then can a shell see them. The listener
 * passes its sockets to a pool, while each client gathers bytes into frames, decodes them and
 * keeps the messages. The waits on sockets and transactions run the event loop, whereas the waits
 * on a shell block the thread.
 */
#include "CommitTestSupport.h"

#include "EngineImpl.h"
#include "SQLiteDatabase.h"
#include "ServerCoreTestSupport.h"
#include "StorageCache.h"
#include "StorageImpl.h"
#include "TcpConnectionPool.h"
#include "User.h"
#include "UserEngine.h"
#include "serialization/DataFrame.h"
#include "test_support/EventLoopWaiter.h"
#include "test_support/TlsTestListener.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QSslConfiguration>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace commit_test {

CommitTestStorage::CommitTestStorage(const QString &databasePath, int busyTimeoutMillis)
    : m_databasePath(databasePath)
    , m_storage(new StorageImpl(databasePath, nullptr, busyTimeoutMillis))
{
    // Commits no longer wait for the disk, which makes the tests faster; other processes still see
    // them, as only a system crash or power loss could lose them.
    m_storage->database()->exec("PRAGMA synchronous = OFF");
    m_engine = std::make_unique<engine_impl::EngineImpl>(StorageCache::create(m_storage, nullptr), nullptr);
}

// Defined here because deleting the unique_ptr's Engine needs its complete type, which the header
// only declares.
CommitTestStorage::~CommitTestStorage() = default;

Engine *CommitTestStorage::engine() const
{
    return m_engine.get();
}

SQLiteDatabase *CommitTestStorage::database() const
{
    return m_storage->database();
}

QString commitTestUserName(int number)
{
    return QStringLiteral("commit%1").arg(number);
}

void CommitTestStorage::createUser(int number)
{
    UserEngine *users = m_engine->userEngine();
    users->createUser(User(users->nextUserId(), commitTestUserName(number), QStringLiteral("hash"),
        UserStatus::Active, false, UserProperties(), 1000, 1000));
}

void CommitTestStorage::prepareDeferredViolation()
{
    database()->exec("PRAGMA foreign_keys = ON");
    database()->exec("CREATE TABLE COMMIT_TEST_CHILD (ID INTEGER PRIMARY KEY, USER_ID INTEGER REFERENCES "
                     "USER (USER_ID) DEFERRABLE INITIALLY DEFERRED)");
}

void CommitTestStorage::writeDeferredViolation()
{
    database()->exec("INSERT INTO COMMIT_TEST_CHILD (USER_ID) VALUES (987654321)");
}

bool CommitTestStorage::finishTurn(int timeoutMillis)
{
    // True tells only that the transaction ended: a rollback satisfies it as well as a commit.
    return test_support::runEventLoopUntil([this] { return !database()->isInTransaction(); }, timeoutMillis);
}

namespace {

QString commitTestShellProgram()
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    // EXPECT rather than ASSERT, since ASSERT needs a function that returns void.
    EXPECT_FALSE(program.isEmpty()) << "the sqlite3 shell is not installed";
    return program;
}

} // namespace

CommitTestShell::CommitTestShell(const QString &databasePath)
{
    m_process.start(commitTestShellProgram(), {databasePath});
    EXPECT_TRUE(m_process.waitForStarted(5000));
}

CommitTestShell::~CommitTestShell()
{
    // End of input lets the shell exit by itself; it is killed only if that takes over five
    // seconds.
    m_process.closeWriteChannel();
    if (!m_process.waitForFinished(5000))
        m_process.kill();
}

QString CommitTestShell::run(const QByteArray &statements, const QByteArray &marker)
{
    // The marker's row follows the statements' output, so "3\nDONE\n" with marker DONE gives "3".
    // The statements must end with a semicolon, and their output must not contain the marker.
    m_process.write(statements + "\nSELECT '" + marker + "';\n");
    QByteArray output;
    QElapsedTimer timer;
    timer.start();
    while (!output.contains(marker) && timer.elapsed() < 60000) {
        m_process.waitForReadyRead(100);
        output += m_process.readAllStandardOutput();
    }
    const QByteArray errors = m_process.readAllStandardError();
    EXPECT_TRUE(output.contains(marker)) << "no answer from the shell: " << errors.toStdString();
    EXPECT_TRUE(errors.isEmpty()) << errors.toStdString();
    return QString::fromUtf8(output.left(output.indexOf(marker)).trimmed());
}

QString commitTestShellQuery(const QString &databasePath, const QString &sql)
{
    QProcess process;
    process.start(commitTestShellProgram(), {databasePath, sql});
    EXPECT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return QString::fromUtf8(process.readAllStandardOutput().trimmed());
}

CommitTestListener::CommitTestListener(TcpConnectionPool *pool)
{
    const SslCertificate pair = server_core_test::fixtureCertificate(QStringLiteral("server"));
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(pair.certificate());
    configuration.setPrivateKey(pair.privateKey());
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    m_server.setSslConfiguration(configuration);
    test_support::keepSlowHandshakes(&m_server);
    QObject::connect(&m_server, &QSslServer::pendingConnectionAvailable, &m_server, [this, pool] {
        // One signal can stand for several waiting sockets, so all are taken.
        while (m_server.hasPendingConnections()) {
            QTcpSocket *socket = m_server.nextPendingConnection();
            // The socket comes as a child of the server and would be deleted with it; without a
            // parent it can outlive the listener.
            socket->setParent(nullptr);
            pool->createConnection(socket);
        }
    });
    EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost, 0));
}

CommitTestClient::CommitTestClient(quint16 port)
    : m_socket(server_core_test::connectTls(port))
{
    // The lambda keeps this pointer, so the client must not be moved after construction.
    QObject::connect(m_socket.get(), &QSslSocket::readyRead, m_socket.get(), [this] { collect(); });
}

bool CommitTestClient::waitConnected(int timeoutMillis)
{
    return server_core_test::waitEncrypted(m_socket.get(), timeoutMillis);
}

bool CommitTestClient::isConnected() const
{
    return m_socket->state() == QAbstractSocket::ConnectedState;
}

void CommitTestClient::send(const client_server_protocol::NetworkMessage &message)
{
    m_socket->write(DataFrame(message.toByteArray(false)).toByteArray());
    m_socket->flush();
}

bool CommitTestClient::waitForReceived(int count, int timeoutMillis)
{
    // Counts all messages since construction: after three, waiting for two more takes a count of
    // 5.
    return test_support::runEventLoopUntil(
        [this, count] { return m_received.size() >= count; }, timeoutMillis);
}

bool CommitTestClient::waitDisconnected(int timeoutMillis)
{
    // Also true of a socket still connecting, so call waitConnected first.
    return test_support::runEventLoopUntil([this] { return !isConnected(); }, timeoutMillis);
}

void CommitTestClient::collect()
{
    // Reads need not match frames: after two and a half frames, two messages are delivered and the
    // rest stays buffered for the next readyRead.
    m_buffer += m_socket->readAll();
    for (;;) {
        const DataFrame frame = DataFrame::readFrom(&m_buffer, DataFrame::DefaultMaxDataLength);
        if (frame.isNull())
            return;
        QSharedPointer<client_server_protocol::NetworkMessage> message(
            client_server_protocol::NetworkMessage::createFromByteArray(frame.data()));
        ASSERT_FALSE(message.isNull());
        // Stored before the callback, so received() already includes the message there.
        m_received.append(message);
        if (onReceived)
            onReceived(*message);
    }
}

QList<int> commitTestTypes(const QList<QSharedPointer<client_server_protocol::NetworkMessage>> &messages)
{
    QList<int> types;
    for (const auto &message : messages)
        types.append(message->type().value());
    return types;
}

} // namespace commit_test
