/*
 * Drives handshake, login, connection initialisation and logout against a test server, and checks
 * each reply together with the state it leaves behind. Most tests open a client, send a request
 * and run the event loop until a reply of the wanted type has come in. Server and test share one
 * thread, so the server's side moves on only while that loop runs. What is compared afterwards is
 * mainly the session id held by the connection and the number of sessions in the server's pool.
 * Accounts have to be created before the login that names them, and a client that logs in twice
 * has to drop its earlier replies first.
 */
#include "ClientType.h"
#include "Engine.h"
#include "NetworkMessageProcessor.h"
#include "SQLiteDatabase.h"
#include "ServerPropertyEngine.h"
#include "SorbelServer.h"
#include "TcpConnection.h"
#include "User.h"
#include "UserEngine.h"
#include "UserStatus.h"
#include "core/NetworkMessageType.h"
#include "diagnostics/ClearStorageCacheRequest.h"
#include "handlers/handshake_login/LoginRequestHandler.h"
#include "handshake_login_logout/HandshakeRequest.h"
#include "handshake_login_logout/HandshakeResponse.h"
#include "handshake_login_logout/InitConnectionRequest.h"
#include "handshake_login_logout/InitConnectionResponse.h"
#include "handshake_login_logout/LoginRequest.h"
#include "handshake_login_logout/LoginResponse.h"
#include "handshake_login_logout/LogoutRequest.h"
#include "handshake_login_logout/LogoutResponse.h"
#include "impl/RequestHandlerFactories.h"
#include "session/UserSession.h"
#include "session/UserSessionPool.h"
#include "support/FrameTestClient.h"
#include "support/HandlerRunner.h"
#include "support/ProcessorTestServer.h"
#include "support/UserTableReads.h"
#include "test_support/EventLoopWaiter.h"
#include "test_support/LogCapture.h"
#include "test_support/TemporaryFolder.h"
#include "user_session/UdpCryptKeyChangedEvent.h"

#include <QDateTime>

#include <gtest/gtest.h>

namespace {

using client_server_protocol::NetworkMessageType;

// GoogleTest builds a new fixture for each test, so every test starts with its own folder and
// server. That is why the tests can reuse user ids such as 10 and compare the pool's session count
// with fixed numbers.
class HandshakeLoginTest : public ::testing::Test
{
protected:
    // Stores the hash exactly as given, so callers hash the password themselves; an empty string
    // makes an account without a hash. The server's turn is finished before returning, so a login
    // sent next comes after the creation.
    void addUser(qint64 userId, const QString &name, const QString &passwordHash, UserStatus status)
    {
        // One reading of the clock serves both time arguments, so the two can't differ by a
        // millisecond.
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        m_server.engine()->userEngine()->createUser(
            User(userId, name, passwordHash, status, false, UserProperties(), now, now));
        m_server.finishTurn();
    }

    // The first message of the type that the client received, waited for.
    static QSharedPointer<client_server_protocol::NetworkMessage> awaitMessage(
        processor_test::FrameTestClient &client, NetworkMessageType type)
    {
        // The server's answer is work of a sanitizer build that this thread shares: only a
        // failing wait lasts the ceiling.
        test_support::runEventLoopUntil([&] { return !client.receivedOf(type).isEmpty(); }, 300000);
        // The result of the wait is not used; the list is read again instead. After a timeout it
        // is empty and the caller gets null, which it must check before using the message.
        const auto messages = client.receivedOf(type);
        return messages.isEmpty() ? nullptr : messages.first();
    }

    // Sends the request and waits for the answer on the same client. The first LoginResponse the
    // client holds is returned, so a second login on one client needs clearReceived() before it,
    // or the old answer comes back.
    client_server_protocol::LoginResponse login(processor_test::FrameTestClient &client, const QString &name,
        const QString &password, ClientType clientType = ClientType::LinuxDesktop,
        const QString &deviceToken = QString())
    {
        client.send(client_server_protocol::LoginRequest(7, name, password, clientType, deviceToken, true));
        const auto response = awaitMessage(client, NetworkMessageType::LoginResponse);
        // A fatal ASSERT can only be used in a function returning void. The failure is therefore
        // recorded here, and a default response is returned so that the caller can go on.
        EXPECT_NE(response, nullptr) << "no login response";
        if (response == nullptr)
            return client_server_protocol::LoginResponse();
        return *response.staticCast<client_server_protocol::LoginResponse>();
    }

    // Declared before the server, whose initialiser reads the path. Members are destroyed in
    // reverse order, so the server is gone before the folder is.
    test_support::TemporaryFolder m_folder;
    processor_test::ProcessorTestServer m_server {m_folder.path()};
};

TEST_F(HandshakeLoginTest, HandshakeAcceptsOnlyVersion21AndRecordsTheClientsVersion)
{
    // Taken from the engine, so that the id in each response is compared with the server's own
    // value and not just with its expected length.
    const QByteArray serverId = m_server.engine()->serverPropertyEngine()->serverId();
    ASSERT_EQ(serverId.size(), 16);
    struct Case
    {
        qint32 version;
        // Empty means that the version is accepted. The expected error flag is derived from it:
        // for 21 the text is empty and isError() must be false, for 20 it is set and isError()
        // must be true.
        QString errorText;
    };
    // The one supported version and its direct neighbours, so that a limit that is off by one on
    // either side would show.
    const Case cases[] = {
        {21, QString()},
        {20,
            QStringLiteral(
                "Unsupported protocol version provided by client: 20; while server expects protocol "
                "version from 21 to 21")},
        {22,
            QStringLiteral(
                "Unsupported protocol version provided by client: 22; while server expects protocol "
                "version from 21 to 21")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.version);
        // Each case gets a connection of its own, so the version recorded at the end can only come
        // from this case's handshake.
        processor_test::FrameTestClient client(&m_server);
        client.send(client_server_protocol::HandshakeRequest(3, c.version, HostPort(), {}));
        const auto message = awaitMessage(client, NetworkMessageType::HandshakeResponse);
        ASSERT_NE(message, nullptr);
        // The cast is unchecked; it holds because awaitMessage() picked the message by its type.
        const auto &response = static_cast<const client_server_protocol::HandshakeResponse &>(*message);
        EXPECT_EQ(response.requestId(), 3);
        EXPECT_EQ(response.error().isError(), !c.errorText.isEmpty());
        EXPECT_EQ(response.error().errorText(), c.errorText);
        // The range, the server id and the supported types are expected in a refusal too: a client
        // turned away with version 20 still learns that it needs 21.
        EXPECT_EQ(response.minProtocolVersionSupportedByServer(), 21);
        EXPECT_EQ(response.maxProtocolVersionSupportedByServer(), 21);
        EXPECT_TRUE(response.redirectHostPort().isNull());
        EXPECT_EQ(response.serverId(), serverId);
        EXPECT_TRUE(
            response.networkMessageTypesSupportedByServer().contains(NetworkMessageType::LoginRequest));
        EXPECT_TRUE(response.networkMessageTypesSupportedByServer().contains(
            NetworkMessageType::ResetServerIdResponse));
        ASSERT_NE(client.connection(), nullptr) << "a refused handshake keeps the connection";
        // The version is recorded even when it is refused: after the second case the connection
        // reports 20, not 21 or an unset value.
        EXPECT_EQ(client.connection()->clientProtocolVersion(), c.version);
    }
}

TEST_F(HandshakeLoginTest, LoginStatusesAgainstTheDatabase)
{
    // Kept in a variable because it serves twice: as alice's stored hash and, in the second case
    // below, as the password the client sends.
    const QString storedHash = User::hashPassword(QStringLiteral("Pw-right-77"));
    addUser(10, QStringLiteral("alice"), storedHash, UserStatus::Active);
    addUser(
        11, QStringLiteral("bob"), User::hashPassword(QStringLiteral("Pw-right-77")), UserStatus::Suspended);
    // No hash at all, as opposed to the hash of an empty password.
    addUser(12, QStringLiteral("nohash"), QString(), UserStatus::Active);
    using Status = client_server_protocol::LoginResponseStatus;
    struct Case
    {
        QString name;
        QString password;
        Status status;
    };
    // Both ways of logging in are case-sensitive: the upper-cased hash and the password with its
    // letter case swapped are each refused as a wrong password. An unknown name has a status of
    // its own.
    const Case cases[] = {
        {QStringLiteral("alice"), QStringLiteral("Pw-right-77"), Status::Success},
        // Clients may send the hash they keep instead of the password.
        {QStringLiteral("alice"), storedHash, Status::Success},
        {QStringLiteral("alice"), storedHash.toUpper(), Status::InvalidPasswordError},
        {QStringLiteral("alice"), QStringLiteral("pw-RIGHT-77"), Status::InvalidPasswordError},
        {QStringLiteral("nobody"), QStringLiteral("Pw-right-77"), Status::NoSuchUserError},
        // An inactive account is refused before the password is looked at.
        {QStringLiteral("bob"), QStringLiteral("Pw-right-77"), Status::AccountIsNotActiveError},
        {QStringLiteral("bob"), QStringLiteral("Pw-wrong-77"), Status::AccountIsNotActiveError},
        // An account without a stored hash does not open with an empty password.
        {QStringLiteral("nohash"), QString(), Status::InvalidPasswordError},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.name + QLatin1Char('/') + c.password).toStdString());
        // The desktop session of the previous case ends with its connection.
        ASSERT_TRUE(
            test_support::runEventLoopUntil([&] { return m_server.pool()->userSessionCount() == 0; }));
        // Zero because of the wait above. Without that wait, the session of an earlier successful
        // case could still be counted.
        const qsizetype sessionsBefore = 0;
        processor_test::FrameTestClient client(&m_server);
        // Starts before the login, so that the lines logged while it is handled are captured.
        test_support::LogCapture logs;
        const auto response = login(client, c.name, c.password);
        EXPECT_EQ(response.status(), c.status);
        // A refused login is told by its status alone: the general error of the response stays
        // unset even for a wrong password or an unknown user.
        EXPECT_EQ(response.error().isError(), false);
        EXPECT_FALSE(response.isCloudModeEnabled());
        ASSERT_NE(client.connection(), nullptr);
        if (c.status == Status::Success) {
            EXPECT_EQ(response.userSessionId().size(), UserSession::UserSessionIdSize);
            // Only alice's cases succeed, so the expected id can be the fixed 10.
            EXPECT_EQ(response.userId(), 10);
            EXPECT_EQ(client.connection()->userSessionId(), response.userSessionId());
            EXPECT_EQ(m_server.pool()->userSessionCount(), sessionsBefore + 1);
        } else {
            // A refusal must leave nothing behind: no session id in the reply, -1 as the user id,
            // no session bound to the connection and none added to the pool.
            EXPECT_TRUE(response.userSessionId().isEmpty());
            EXPECT_EQ(response.userId(), -1);
            EXPECT_TRUE(client.connection()->userSessionId().isEmpty());
            EXPECT_EQ(m_server.pool()->userSessionCount(), sessionsBefore);
        }
        // Every line contains the empty string, so the case with the empty password would fail on
        // any log output. In the second case the check covers the stored hash, which was sent as
        // the password.
        if (!c.password.isEmpty()) {
            EXPECT_TRUE(logs.linesContaining(c.password).isEmpty()) << "the password reached a log line";
        }
    }
}

// A login reads its own account alone, not every account, whether nothing is in memory yet (as
// after a start) or an administrator's cache clear has just dropped every account; after the
// clear the accounts come back a slice per turn, and no read of the user table takes them all.
TEST_F(HandshakeLoginTest, ALoginReadsItsAccountAloneAndACacheClearReadsTheAccountsBackInSlices)
{
    using processor_test::UserTableReads;
    // Three full slices of 1000. With alice, who is added below, there are 3001 accounts, which
    // leaves one over for a fourth slice.
    constexpr int AccountCount = 3000;
    // Goes straight to the database handle and not through the user engine, unlike alice's account
    // below.
    ASSERT_TRUE(UserTableReads::insertAccounts(m_server.database()->handle(), 100, AccountCount, 100));
    addUser(
        10, QStringLiteral("alice"), User::hashPassword(QStringLiteral("Pw-right-77")), UserStatus::Active);
    // Slices are left out of the check because the reload may already be running while the login
    // is handled. Any other read of the user table may return one account at most.
    const auto expectSingleRowReads = [](const UserTableReads &reads, qsizetype readCount) {
        for (qsizetype i = 0; i < readCount; ++i) {
            const UserTableReads::Read &read = reads.reads().at(i);
            if (read.sql != UserTableReads::SliceSql)
                EXPECT_LE(read.rows, 1) << read.sql.constData();
        }
    };
    {
        SCOPED_TRACE("nothing in memory");
        // As after a start: no account is held, and none is read back.
        m_server.engine()->clearStorageCache();
        // Recording starts after the clear, so what was read earlier doesn't count. The login
        // itself needs at least alice's row, hence a limit of one and not zero.
        const UserTableReads reads(m_server.database()->handle());
        processor_test::FrameTestClient client(&m_server);
        const auto response = login(client, QStringLiteral("alice"), QStringLiteral("Pw-right-77"));
        EXPECT_EQ(response.status(), client_server_protocol::LoginResponseStatus::Success);
        EXPECT_LE(reads.mostRows(), 1) << "a read of the user table took more than one account";
    }

    SCOPED_TRACE("after a cache clear");
    // Every account in memory, as on a server that has answered a listing.
    ASSERT_EQ(m_server.engine()->userEngine()->allUsers().size(), AccountCount + 1);
    // Created after the listing above, which may read every account at once and would break the
    // limits checked below.
    const UserTableReads reads(m_server.database()->handle());
    processor_test::HandlerRunner runner(m_server.processor());
    // Run through the handler runner, without a client connection. The login follows directly,
    // with no wait for the reload in between.
    ASSERT_NE(runner.run(client_server_protocol::ClearStorageCacheRequest(1), 100, {}), nullptr);
    processor_test::FrameTestClient client(&m_server);
    const auto response = login(client, QStringLiteral("alice"), QStringLiteral("Pw-right-77"));
    EXPECT_EQ(response.status(), client_server_protocol::LoginResponseStatus::Success);
    // Checked before the reload is waited for, over the reads recorded up to the login's answer.
    expectSingleRowReads(reads, reads.reads().size());
    // Slices of 1000 accounts: the last one finds fewer than it asks for, and ends the reload.
    const auto hasReloadEnded = [&] {
        for (const UserTableReads::Read &read : reads.reads()) {
            // With 3001 accounts the slices return 1000, 1000, 1000 and 1 rows; only the last
            // differs from 1000 and ends the wait.
            if (read.sql == UserTableReads::SliceSql && read.rows != 1000)
                return true;
        }
        return false;
    };
    ASSERT_TRUE(test_support::runEventLoopUntil(hasReloadEnded, 300000))
        << "slices read: " << reads.countOf(UserTableReads::SliceSql);
    EXPECT_LE(reads.mostRows(), 1000) << "a read of the user table took more than a slice";
    // 3001 accounts in slices of 1000 make three full reads and one of a single row.
    EXPECT_EQ(reads.countOf(UserTableReads::SliceSql), 4);
    // Every account is back in memory: nothing more is read.
    const qsizetype readsAfterReload = reads.reads().size();
    EXPECT_EQ(m_server.engine()->userEngine()->allUsers().size(), AccountCount + 1);
    // Looks up one of the bulk accounts by name as well, since a lookup by name could go to the
    // database even when the listing doesn't. The read count below covers both.
    EXPECT_FALSE(m_server.engine()->userEngine()->userByUserName(QStringLiteral("member2999")).isNull());
    EXPECT_EQ(reads.reads().size(), readsAfterReload);
}

TEST_F(HandshakeLoginTest, MobileDeviceGetsItsSessionBackWithTheKeyAfterTheResponseDesktopsGetNewOnes)
{
    addUser(10, QStringLiteral("alice"), User::hashPassword(QStringLiteral("pw")), UserStatus::Active);

    processor_test::FrameTestClient firstPhone(&m_server);
    const auto first = login(firstPhone, QStringLiteral("alice"), QStringLiteral("pw"), ClientType::Android,
        QStringLiteral("device-1"));
    ASSERT_EQ(first.status(), client_server_protocol::LoginResponseStatus::Success);
    // The pointer is used again further down to compare keys. It stays valid as long as the pool
    // keeps this session, which the second login relies on too.
    UserSession *session = m_server.pool()->userSessionByUserSessionId(first.userSessionId());
    ASSERT_NE(session, nullptr);
    // The key is not there yet when the login is answered. Waiting for it makes the second login
    // meet a session that already has one, which is the case under test.
    ASSERT_TRUE(test_support::runEventLoopUntil([&] { return !session->udpCryptKey().isEmpty(); }));

    // The first phone is still connected here, so the session is handed to a second connection
    // while the first one exists.
    processor_test::FrameTestClient secondPhone(&m_server);
    const auto second = login(secondPhone, QStringLiteral("alice"), QStringLiteral("pw"), ClientType::Android,
        QStringLiteral("device-1"));
    EXPECT_EQ(second.userSessionId(), first.userSessionId());
    // Still one: the same user with the same device token reuses the session and adds none.
    EXPECT_EQ(m_server.pool()->userSessionCount(), 1);
    EXPECT_EQ(secondPhone.connection()->userSessionId(), first.userSessionId());
    // Once this event has come in, the client holds both messages, so their order can be checked
    // by position.
    ASSERT_NE(awaitMessage(secondPhone, NetworkMessageType::UdpCryptKeyChangedEvent), nullptr);
    const auto &received = secondPhone.received();
    // Fatal, because the lines below read positions 0 and 1.
    ASSERT_GE(received.size(), 2);
    EXPECT_EQ(received.at(0)->type(), NetworkMessageType::LoginResponse);
    EXPECT_EQ(received.at(1)->type(), NetworkMessageType::UdpCryptKeyChangedEvent);
    // The event must carry the key that the session holds, so that both phones end up with the
    // same one.
    EXPECT_EQ(
        static_cast<const client_server_protocol::UdpCryptKeyChangedEvent &>(*received.at(1)).udpCryptKey(),
        session->udpCryptKey());

    // Another device token, or a desktop client, gets a session of its own.
    processor_test::FrameTestClient otherPhone(&m_server);
    const auto other = login(otherPhone, QStringLiteral("alice"), QStringLiteral("pw"), ClientType::Android,
        QStringLiteral("device-2"));
    EXPECT_NE(other.userSessionId(), first.userSessionId());
    processor_test::FrameTestClient desktop1(&m_server);
    processor_test::FrameTestClient desktop2(&m_server);
    const auto d1 = login(desktop1, QStringLiteral("alice"), QStringLiteral("pw"));
    const auto d2 = login(desktop2, QStringLiteral("alice"), QStringLiteral("pw"));
    EXPECT_NE(d1.userSessionId(), d2.userSessionId());
    // One session shared by the two phones of device-1, one for device-2 and one for each desktop
    // login: 1 + 1 + 2 = 4.
    EXPECT_EQ(m_server.pool()->userSessionCount(), 4);
    // A brand-new session has no key yet at the response: the key follows from the session itself.
    ASSERT_NE(awaitMessage(desktop1, NetworkMessageType::UdpCryptKeyChangedEvent), nullptr);
    EXPECT_EQ(desktop1.received().first()->type(), NetworkMessageType::LoginResponse);
}

TEST_F(HandshakeLoginTest, LoginWhoseConnectionClosedBeforeItsTurnBindsNothing)
{
    addUser(10, QStringLiteral("alice"), User::hashPassword(QStringLiteral("pw")), UserStatus::Active);
    struct Case
    {
        ClientType clientType;
        QString deviceToken;
        // Counts the whole pool, so the order of the cases matters: the desktop case leaves 0, and
        // the 1 after the Android case is then its own session. The other way round, the Android
        // session would still be counted in the desktop case.
        qsizetype sessionsLeft;
    };
    // A desktop session would never end without a connection, so it goes at once; a mobile one
    // waits for its device as usual.
    const Case cases[] = {
        {ClientType::LinuxDesktop, QString(), 0},
        {ClientType::Android, QStringLiteral("device-1"), 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.clientType.name().toStdString());
        // Declared outside the block because it has to outlive the client.
        QString connectionId;
        {
            processor_test::FrameTestClient client(&m_server);
            // Must be read before disconnecting, as connection() becomes null afterwards.
            connectionId = client.connection()->connectionIdText();
            client.disconnectFromServer();
            ASSERT_TRUE(
                test_support::runEventLoopUntil([&] { return client.connection() == nullptr; }, 30000));
        }
        // A closed connection can't deliver a request, so the handler is created by hand with the
        // id of the connection that is gone. This is the state of a login whose client left before
        // its turn came.
        RequestHandler *handler = network_message_processor_impl::createPreLoginHandler(
            client_server_protocol::LoginRequest(
                5, QStringLiteral("alice"), QStringLiteral("pw"), c.clientType, c.deviceToken, true),
            m_server.server(), connectionId);
        ASSERT_NE(handler, nullptr);
        const auto response = processor_test::HandlerRunner::start(handler);
        ASSERT_NE(response, nullptr) << "the response is still emitted";
        // The login itself still succeeds; only the binding has nothing to attach to.
        EXPECT_EQ(static_cast<const client_server_protocol::LoginResponse &>(*response).status(),
            client_server_protocol::LoginResponseStatus::Success);
        // A fixed span and not a condition: the Android session is expected to stay, so there is
        // no change to wait for. The desktop session has to be gone within the same span.
        test_support::runEventLoopFor(50);
        EXPECT_EQ(m_server.pool()->userSessionCount(), c.sessionsLeft);
    }
}

TEST_F(HandshakeLoginTest, InitConnectionBindsOnlyAKnownSession)
{
    UserSession *session = m_server.createSession(10);
    struct Case
    {
        QByteArray userSessionId;
        client_server_protocol::InitConnectionResponse::Status status;
    };
    // An empty id, a newly generated id that no session was created with, and the id of the
    // session above. Only the last may bind.
    const Case cases[] = {
        {QByteArray(), client_server_protocol::InitConnectionResponse::Status::NoSuchUserSessionError},
        {UserSession::newUserSessionId(),
            client_server_protocol::InitConnectionResponse::Status::NoSuchUserSessionError},
        {session->userSessionId(), client_server_protocol::InitConnectionResponse::Status::Success},
    };
    for (const Case &c : cases) {
        // A new connection for each case, since one that is already bound refuses a further
        // initialisation.
        processor_test::FrameTestClient client(&m_server);
        client.send(client_server_protocol::InitConnectionRequest(4, c.userSessionId));
        const auto message = awaitMessage(client, NetworkMessageType::InitConnectionResponse);
        ASSERT_NE(message, nullptr);
        EXPECT_EQ(
            static_cast<const client_server_protocol::InitConnectionResponse &>(*message).status(), c.status);
        EXPECT_FALSE(message.staticCast<client_server_protocol::Response>()->error().isError());
        const bool bound = c.status == client_server_protocol::InitConnectionResponse::Status::Success;
        // A refused connection must not keep the id it asked for, so the expected value is empty
        // and not the requested id.
        EXPECT_EQ(client.connection()->userSessionId(), bound ? c.userSessionId : QByteArray());
    }
}

// A connection acts for one session: a further login (for another user or the same one) or a
// connection initialisation on it is refused, creates no session and leaves it bound as it was.
TEST_F(HandshakeLoginTest, LoginOrInitConnectionOnABoundConnectionIsRefused)
{
    addUser(10, QStringLiteral("bob"), User::hashPassword(QStringLiteral("Pw-bob-1")), UserStatus::Active);
    addUser(
        11, QStringLiteral("alice"), User::hashPassword(QStringLiteral("Pw-alice-1")), UserStatus::Active);
    // Gives the InitConnection request at the end a session that exists, so its refusal can only
    // come from the connection being bound already.
    UserSession *otherSession = m_server.createSession(11);
    processor_test::FrameTestClient client(&m_server);
    const auto bobLogin = login(client, QStringLiteral("bob"), QStringLiteral("Pw-bob-1"));
    ASSERT_EQ(bobLogin.status(), client_server_protocol::LoginResponseStatus::Success);
    const QByteArray bobSessionId = bobLogin.userSessionId();
    // Alice's prepared session and the one bob's login has just created. The number must stay the
    // same through all the refusals below.
    ASSERT_EQ(m_server.pool()->userSessionCount(), 2);

    for (const auto &[name, password] : {std::pair {QStringLiteral("alice"), QStringLiteral("Pw-alice-1")},
             std::pair {QStringLiteral("bob"), QStringLiteral("Pw-bob-1")}}) {
        SCOPED_TRACE(name.toStdString());
        // login() returns the first LoginResponse held by the client; without this it would be
        // bob's earlier success.
        client.clearReceived();
        test_support::LogCapture logs;
        const auto second = login(client, name, password);
        // Both passwords are right, so this status sets the refusal apart from a wrong password,
        // which would give InvalidPasswordError.
        EXPECT_EQ(second.status(), client_server_protocol::LoginResponseStatus::UnknownError);
        EXPECT_TRUE(second.userSessionId().isEmpty());
        EXPECT_EQ(second.userId(), -1);
        EXPECT_EQ(logs.linesContaining(
                          QStringLiteral("Login refused on a connection that already has a user session"))
                      .size(),
            1);
        EXPECT_TRUE(logs.linesContaining(password).isEmpty());
        client.sync();
        EXPECT_EQ(client.connection()->userSessionId(), bobSessionId);
        EXPECT_EQ(m_server.pool()->userSessionCount(), 2);
    }

    client.clearReceived();
    client.send(client_server_protocol::InitConnectionRequest(4, otherSession->userSessionId()));
    const auto init = awaitMessage(client, NetworkMessageType::InitConnectionResponse);
    ASSERT_NE(init, nullptr);
    EXPECT_EQ(static_cast<const client_server_protocol::InitConnectionResponse &>(*init).status(),
        client_server_protocol::InitConnectionResponse::Status::UnknownError);
    // Neither alice's login nor her session id has replaced the binding made by the first login.
    EXPECT_EQ(client.connection()->userSessionId(), bobSessionId);
    EXPECT_EQ(m_server.pool()->userSessionByUserSessionId(bobSessionId)->userId(), 10);
    EXPECT_EQ(m_server.pool()->userSessionCount(), 2);
}

// Two logins sent at once on a new connection: the first binds it, the second is refused and
// leaves no session behind. The refusal may come first: a login that arrives while another is
// under way on its connection is answered at once.
TEST_F(HandshakeLoginTest, OfTwoLoginsSentAtOnceOnlyTheFirstBinds)
{
    addUser(10, QStringLiteral("bob"), User::hashPassword(QStringLiteral("Pw-bob-1")), UserStatus::Active);
    addUser(
        11, QStringLiteral("alice"), User::hashPassword(QStringLiteral("Pw-alice-1")), UserStatus::Active);
    processor_test::FrameTestClient client(&m_server);
    client.send(client_server_protocol::LoginRequest(
        1, QStringLiteral("bob"), QStringLiteral("Pw-bob-1"), ClientType::LinuxDesktop, QString(), true));
    // Sent without waiting for the first answer, so both logins can be under way on the
    // connection.
    client.send(client_server_protocol::LoginRequest(
        2, QStringLiteral("alice"), QStringLiteral("Pw-alice-1"), ClientType::LinuxDesktop, QString(), true));
    ASSERT_TRUE(test_support::runEventLoopUntil(
        [&] { return client.receivedOf(NetworkMessageType::LoginResponse).size() == 2; }, 30000));
    // A copy and not a reference, because it may be reordered below.
    auto answers = client.receivedOf(NetworkMessageType::LoginResponse);
    // Puts the answers in request order: if they came as 2, 1, they are swapped, and index 0 holds
    // bob's answer in either case.
    if (answers.at(0).staticCast<client_server_protocol::Response>()->requestId() == 2)
        answers.swapItemsAt(0, 1);
    const auto &first = static_cast<const client_server_protocol::LoginResponse &>(*answers.at(0));
    const auto &second = static_cast<const client_server_protocol::LoginResponse &>(*answers.at(1));
    EXPECT_EQ(first.requestId(), 1);
    EXPECT_EQ(first.status(), client_server_protocol::LoginResponseStatus::Success);
    EXPECT_EQ(second.requestId(), 2);
    EXPECT_EQ(second.status(), client_server_protocol::LoginResponseStatus::UnknownError);
    client.sync();
    EXPECT_EQ(client.connection()->userSessionId(), first.userSessionId());
    // Only bob's session: the refused login must not leave one for alice in the pool.
    EXPECT_EQ(m_server.pool()->userSessionCount(), 1);
}

TEST_F(HandshakeLoginTest, LogoutIsAnsweredThenEndsTheSession)
{
    processor_test::FrameTestClient client(&m_server);
    UserSession *session = m_server.createSession(10);
    // Copied up front because the logout ends the session; the pointer must not be used after
    // that, while the id can still be looked up.
    const QByteArray sessionId = session->userSessionId();
    // Binds the session directly, so this test needs neither an account nor a login.
    client.bindTo(session);

    client.send(client_server_protocol::LogoutRequest(8));
    const auto response = awaitMessage(client, NetworkMessageType::LogoutResponse);
    ASSERT_NE(response, nullptr);
    EXPECT_EQ(response.staticCast<client_server_protocol::Response>()->requestId(), 8);
    EXPECT_FALSE(response.staticCast<client_server_protocol::Response>()->error().isError());
    // The answer comes first and the session ends on a later pass of the loop, so its removal is
    // waited for.
    EXPECT_TRUE(test_support::runEventLoopUntil(
        [&] { return m_server.pool()->userSessionByUserSessionId(sessionId) == nullptr; }));
    // The session's end closes its connections.
    EXPECT_TRUE(test_support::runEventLoopUntil([&] { return client.connection() == nullptr; }));
}

} // namespace
