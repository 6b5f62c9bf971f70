#include "ClientType.h"
#include "Engine.h"
#include "SQLiteDatabase.h"
#include "SorbelServer.h"
#include "TcpConnection.h"
#include "TcpConnectionPool.h"
#include "TcpOutputGate.h"
#include "TransactionOutcome.h"
#include "core/NetworkMessageType.h"
#include "handshake_login_logout/LoginRequest.h"
#include "handshake_login_logout/LoginResponse.h"
#include "handshake_login_logout/LogoutRequest.h"
#include "release/CommitReleaseGate.h"
#include "session/UserSession.h"
#include "session/UserSessionPool.h"
#include "support/FrameTestClient.h"
#include "support/ProcessorTestServer.h"
#include "test_support/EventLoopWaiter.h"
#include "test_support/QtPrinters.h"
#include "test_support/TemporaryFolder.h"
#include "user_session/DeleteUserSessionRequest.h"

#include <QObject>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>

namespace {

using client_server_protocol::NetworkMessageType;

// The rows stored for a session id, as a second connection to the file sees them: only what
// has been committed.
class SecondConnection
{
public:
    explicit SecondConnection(sqlite3 *serverConnection)
    {
        const char *path = sqlite3_db_filename(serverConnection, "main");
        EXPECT_EQ(sqlite3_open_v2(path, &m_database, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        sqlite3_busy_timeout(m_database, 30000);
    }
    ~SecondConnection() { sqlite3_close(m_database); }

    int storedRowCount(const QByteArray &userSessionId) const
    {
        sqlite3_stmt *select = nullptr;
        sqlite3_prepare_v2(m_database,
            "SELECT COUNT(*) FROM USER_SESSION_SNAPSHOT WHERE CAST(USER_SESSION_ID AS BLOB) = ?", -1, &select,
            nullptr);
        const QByteArray idHex = userSessionId.toHex();
        sqlite3_bind_blob(select, 1, idHex.constData(), int(idHex.size()), SQLITE_TRANSIENT);
        const int count = sqlite3_step(select) == SQLITE_ROW ? sqlite3_column_int(select, 0) : -1;
        sqlite3_finalize(select);
        return count;
    }

private:
    sqlite3 *m_database = nullptr;
};

// Runs a check at the moment the server hands an answer of the watched type to its connection
// (to the socket worker, which writes it): at once when the commit release gate lets it through
// as it comes, or right after the gate has released it at a COMMIT. Installed in front of the
// gate on the connection pool while it lives.
class AnswerReleaseProbe : public TcpOutputGate
{
public:
    AnswerReleaseProbe(SorbelServer *server, NetworkMessageType watchedType, std::function<void()> check)
        : m_pool(server->tcpConnectionPool())
        , m_gate(server->commitReleaseGate())
        , m_watchedType(watchedType)
        , m_check(std::move(check))
    {
        m_pool->setOutputGate(this);
        // Connected after the gate: the gate has released what the COMMIT let go.
        QObject::connect(
            server->engine(), &Engine::transactionOutcome, &m_context, [this](TransactionOutcome) {
                for (; m_pendingChecks > 0; --m_pendingChecks)
                    runCheck();
            });
    }
    ~AnswerReleaseProbe() override { m_pool->setOutputGate(m_gate); }

    void send(TcpConnection *connection, TcpOutgoingMessagePointer message) override
    {
        const bool isWatched = message->message().type() == m_watchedType;
        m_gate->send(connection, std::move(message));
        if (!isWatched)
            return;
        if (m_gate->heldMessageCount(connection) == 0)
            runCheck();
        else
            ++m_pendingChecks;
    }

    int checkCount() const { return m_checkCount; }

private:
    void runCheck()
    {
        ++m_checkCount;
        m_check();
    }

    TcpConnectionPool *m_pool;
    CommitReleaseGate *m_gate;
    NetworkMessageType m_watchedType;
    std::function<void()> m_check;
    int m_pendingChecks = 0;
    int m_checkCount = 0;
    QObject m_context;
};

class SessionEndDurabilityTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        for (const qint64 userId : {1, 2})
            m_server.createUser(userId);
        m_server.finishTurn();
    }

    UserSession *createSession(qint64 userId, const ClientType &clientType, const QString &token = {})
    {
        return m_server.pool()->createUserSession(
            userId, UserSession::newUserSessionId(), clientType, token, QString(), QByteArray(), false);
    }

    // Sends the request and waits for its answer; the stored row of the ending session must be
    // gone from the file when the server hands the answer out, and it is there before.
    void expectRowGoneWhenAnswered(processor_test::FrameTestClient &client,
        const client_server_protocol::NetworkMessage &request, NetworkMessageType answerType,
        const QByteArray endingSessionId)
    {
        m_server.finishTurn();
        const SecondConnection file(m_server.database()->handle());
        ASSERT_EQ(file.storedRowCount(endingSessionId), 1) << "stored before the request";
        int rowsAtAnswer = -1;
        const AnswerReleaseProbe probe(
            m_server.server(), answerType, [&] { rowsAtAnswer = file.storedRowCount(endingSessionId); });
        client.send(request);
        ASSERT_TRUE(
            test_support::runEventLoopUntil([&] { return !client.receivedOf(answerType).isEmpty(); }));
        EXPECT_EQ(probe.checkCount(), 1);
        EXPECT_EQ(rowsAtAnswer, 0) << "rows of the ended session in the file when its answer left";
        // The session itself goes after the answer.
        EXPECT_TRUE(test_support::runEventLoopUntil(
            [&] { return !m_server.pool()->hasUserSession(endingSessionId); }));
    }

    test_support::TemporaryFolder m_folder;
    processor_test::ProcessorTestServer m_server {m_folder.path()};
};

// A logout, a session ended by DeleteUserSession and one ended by the bound (a 65th device
// login) are each answered only once the session's stored row is deleted on disk: a client that
// is told so, and a server killed right after, never see the session come back.
TEST_F(SessionEndDurabilityTest, AnEndedSessionsRowIsGoneFromTheFileWhenTheAnswerLeaves)
{
    {
        SCOPED_TRACE("logout");
        processor_test::FrameTestClient phone(&m_server);
        UserSession *session = createSession(1, ClientType::Android, QStringLiteral("phone-token"));
        const QByteArray sessionId = session->userSessionId();
        phone.bindTo(session);
        expectRowGoneWhenAnswered(
            phone, client_server_protocol::LogoutRequest(8), NetworkMessageType::LogoutResponse, sessionId);
    }
    {
        SCOPED_TRACE("DeleteUserSession");
        processor_test::FrameTestClient desktop(&m_server);
        desktop.bindTo(createSession(1, ClientType::LinuxDesktop));
        UserSession *browser = createSession(1, ClientType::Web);
        expectRowGoneWhenAnswered(desktop,
            client_server_protocol::DeleteUserSessionRequest(9, browser->userSessionIdHash()),
            NetworkMessageType::DeleteUserSessionResponse, browser->userSessionId());
    }
    {
        SCOPED_TRACE("eviction by a login");
        QByteArray oldestId;
        for (int i = 0; i < 64; ++i) {
            UserSession *session = createSession(2, ClientType::iOS, QStringLiteral("device-%1").arg(i));
            if (i == 0)
                oldestId = session->userSessionId();
        }
        processor_test::FrameTestClient newDevice(&m_server);
        expectRowGoneWhenAnswered(newDevice,
            client_server_protocol::LoginRequest(10, QStringLiteral("user2"), QStringLiteral("hash"),
                ClientType::iOS, QStringLiteral("device-64"), true),
            NetworkMessageType::LoginResponse, oldestId);
        EXPECT_EQ(m_server.pool()->userSessionCountOfUser(2), 64);
    }
}

} // namespace
