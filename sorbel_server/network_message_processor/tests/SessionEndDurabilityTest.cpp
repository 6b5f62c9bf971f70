#include "ClientType.h"
#include "CommittedSessionRows.h"
#include "Engine.h"
#include "SQLiteDatabase.h"
#include "SorbelServer.h"
#include "TcpConnection.h"
#include "TcpConnectionPool.h"
#include "TcpOutputGate.h"
#include "TransactionOutcome.h"
#include "core/NetworkMessageType.h"
#include "handshake_login_logout/InitConnectionRequest.h"
#include "handshake_login_logout/InitConnectionResponse.h"
#include "handshake_login_logout/LoginRequest.h"
#include "handshake_login_logout/LoginResponse.h"
#include "handshake_login_logout/LogoutRequest.h"
#include "release/CommitReleaseGate.h"
#include "session/UserSession.h"
#include "session/UserSessionPool.h"
#include "session_info/UserSessionPreserver.h"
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
#include <memory>
#include <utility>

namespace {

using client_server_protocol::NetworkMessageType;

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
        ASSERT_EQ(storage_test::committedSessionRowCount(m_server.database(), endingSessionId), 1)
            << "stored before the request";
        int rowsAtAnswer = -1;
        const AnswerReleaseProbe probe(m_server.server(), answerType, [&] {
            rowsAtAnswer = storage_test::committedSessionRowCount(m_server.database(), endingSessionId);
        });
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

// How a stored row holds its session id: as written (lower-case hex in a blob), or in a form
// that a file written by other means may hold and that a restore still reads as that session.
struct StoredIdForm
{
    const char *name;
    // The SQL that turns the stored blob USER_SESSION_ID into the form; empty: as written.
    const char *idExpression;
};

// A random session id whose hex digits begin and end with a letter, so that a form with only the
// first two digits in upper case holds both cases.
QByteArray sessionIdWithLettersAtBothEnds()
{
    QByteArray id = UserSession::newUserSessionId();
    id[0] = char(0xab);
    id[id.size() - 1] = char(0xcd);
    return id;
}

// After a restart, with the restore of the stored sessions held between two of its slices:
// bob's desktop ends bob's stored Web session by its hash (DeleteUserSession), and carol's
// phone, coming back with its stored session, logs it out, while neither session has been
// restored (a user's stored sessions come back together, so the two are of two users).
// Both rows hold their ids in the form under test. Each answer leaves only once the session's
// row is gone from the file, and once the restore has run to its end neither session is there:
// both are refused.
void endSessionsStillWaitingInTheRestore(const StoredIdForm &form)
{
    constexpr qint64 bob = 1;
    constexpr qint64 carol = 2;
    constexpr qint64 otherUserCount = 5;
    test_support::TemporaryFolder folder;
    ASSERT_TRUE(folder.isValid());
    QByteArray browserId;
    QByteArray phoneId;
    {
        processor_test::ProcessorTestServer before(folder.path());
        for (qint64 userId = bob; userId <= carol + otherUserCount; ++userId)
            before.createUser(userId);
        // Other users' rows first: the restore's first slices read those, not bob's or carol's.
        for (qint64 userId = carol + 1; userId <= carol + otherUserCount; ++userId) {
            for (int i = 0; i < 2; ++i)
                before.createSession(userId, ClientType::Web);
        }
        browserId = before.pool()
                        ->createUserSession(bob, sessionIdWithLettersAtBothEnds(), ClientType::Web, QString(),
                            QString(), QByteArray(), false)
                        ->userSessionId();
        phoneId = before.pool()
                      ->createUserSession(carol, sessionIdWithLettersAtBothEnds(), ClientType::Android,
                          QStringLiteral("phone-token"), QString(), QByteArray(), false)
                      ->userSessionId();
        before.finishTurn();
    }
    if (*form.idExpression != '\0') {
        sqlite3 *database = nullptr;
        ASSERT_EQ(sqlite3_open(qPrintable(folder.path() + QStringLiteral("/storage/database.db")), &database),
            SQLITE_OK);
        for (const QByteArray &id : {browserId, phoneId}) {
            const QByteArray update = QByteArray("UPDATE USER_SESSION_SNAPSHOT SET USER_SESSION_ID = ")
                + form.idExpression + " WHERE USER_SESSION_ID = x'" + id.toHex().toHex() + "'";
            EXPECT_EQ(sqlite3_exec(database, update.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
            EXPECT_EQ(sqlite3_changes(database), 1);
        }
        sqlite3_close(database);
    }

    processor_test::ProcessorTestServer server(folder.path());
    auto *preserver
        = server.server()->findChild<UserSessionPreserver *>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_NE(preserver, nullptr);
    preserver->setRestoreSliceSnapshotCount(2);
    std::function<void()> heldSlice;
    preserver->setRestoreSliceScheduler(
        [&heldSlice](std::function<void()> nextSlice) { heldSlice = std::move(nextSlice); });
    ASSERT_TRUE(test_support::runEventLoopUntil([&] { return bool(heldSlice); }));

    struct Case
    {
        const char *name;
        QByteArray endedId;
        NetworkMessageType answerType;
    };
    processor_test::FrameTestClient desktop(&server);
    desktop.bindTo(server.createSession(bob, ClientType::LinuxDesktop));
    processor_test::FrameTestClient phone(&server);
    for (const Case &c :
        {Case {"DeleteUserSession", browserId, NetworkMessageType::DeleteUserSessionResponse},
            Case {"logout", phoneId, NetworkMessageType::LogoutResponse}}) {
        SCOPED_TRACE(c.name);
        server.finishTurn();
        ASSERT_TRUE(preserver->isRestoring());
        ASSERT_FALSE(server.pool()->hasUserSession(c.endedId)) << "restored before the request";
        ASSERT_EQ(storage_test::committedSessionRowCount(server.database(), c.endedId), 1)
            << "stored before the request";
        int rowsAtAnswer = -1;
        const AnswerReleaseProbe probe(server.server(), c.answerType,
            [&] { rowsAtAnswer = storage_test::committedSessionRowCount(server.database(), c.endedId); });
        processor_test::FrameTestClient &client
            = c.answerType == NetworkMessageType::LogoutResponse ? phone : desktop;
        if (&client == &phone) {
            // As the phone comes back: its stored session, then the logout, in one burst. The
            // session is found first (a phone told otherwise would log in again).
            phone.send(client_server_protocol::InitConnectionRequest(20, phoneId));
            phone.send(client_server_protocol::LogoutRequest(21));
            ASSERT_TRUE(test_support::runEventLoopUntil(
                [&] { return !phone.receivedOf(NetworkMessageType::InitConnectionResponse).isEmpty(); }));
            ASSERT_EQ(phone.receivedOf(NetworkMessageType::InitConnectionResponse)
                          .first()
                          .staticCast<client_server_protocol::InitConnectionResponse>()
                          ->status(),
                client_server_protocol::InitConnectionResponse::Status::Success)
                << "a session still waiting in the restore was not found by its id";
        } else {
            desktop.send(client_server_protocol::DeleteUserSessionRequest(
                22, UserSession::hashOfUserSessionId(browserId)));
        }
        ASSERT_TRUE(
            test_support::runEventLoopUntil([&] { return !client.receivedOf(c.answerType).isEmpty(); }));
        EXPECT_FALSE(client.receivedOf(c.answerType)
                         .first()
                         .staticCast<client_server_protocol::Response>()
                         ->error()
                         .isError());
        EXPECT_EQ(probe.checkCount(), 1);
        EXPECT_EQ(rowsAtAnswer, 0) << "rows of the ended session in the file when its answer left";
    }
    EXPECT_EQ(phone.receivedOf(NetworkMessageType::InitConnectionResponse).size(), 1);

    // The rest of the restore, as it runs unheld.
    preserver->setRestoreSliceScheduler({});
    std::exchange(heldSlice, {})();
    ASSERT_TRUE(test_support::runEventLoopUntil([&] { return preserver->isRestoreFinished(); }));
    server.finishTurn();
    EXPECT_EQ(server.pool()->userSessionCount(), 2 * otherUserCount + 1) << "the others' and the desktop's";
    for (const QByteArray &endedId : {browserId, phoneId}) {
        EXPECT_EQ(storage_test::committedSessionRowCount(server.database(), endedId), 0);
        processor_test::FrameTestClient comingBack(&server);
        comingBack.send(client_server_protocol::InitConnectionRequest(30, endedId));
        ASSERT_TRUE(test_support::runEventLoopUntil(
            [&] { return !comingBack.receivedOf(NetworkMessageType::InitConnectionResponse).isEmpty(); }));
        EXPECT_EQ(comingBack.receivedOf(NetworkMessageType::InitConnectionResponse)
                      .first()
                      .staticCast<client_server_protocol::InitConnectionResponse>()
                      ->status(),
            client_server_protocol::InitConnectionResponse::Status::NoSuchUserSessionError)
            << "a session ended during the restore came back";
    }
}

TEST(SessionEndDuringRestoreTest, ADeleteAndALogoutEndSessionsStillWaitingInTheRestore)
{
    for (const StoredIdForm &form :
        {StoredIdForm {"as written", ""},
            StoredIdForm {"upper case", "CAST(upper(CAST(USER_SESSION_ID AS TEXT)) AS BLOB)"},
            StoredIdForm {"as text", "CAST(USER_SESSION_ID AS TEXT)"},
            StoredIdForm {"upper-case text", "upper(CAST(USER_SESSION_ID AS TEXT))"},
            StoredIdForm {"mixed case",
                "CAST(upper(substr(CAST(USER_SESSION_ID AS TEXT), 1, 2)) || substr(CAST(USER_SESSION_ID AS "
                "TEXT), 3) AS BLOB)"},
            StoredIdForm {"mixed-case text",
                "upper(substr(CAST(USER_SESSION_ID AS TEXT), 1, 2)) || substr(CAST(USER_SESSION_ID AS TEXT), "
                "3)"}}) {
        SCOPED_TRACE(form.name);
        endSessionsStillWaitingInTheRestore(form);
    }
}

} // namespace
