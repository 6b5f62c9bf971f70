/*
 * Sends lists of users through the import request and checks what ends up in the engine, the log,
 * the SQLite user table and the connected clients. The fixture builds a fresh world for each test;
 * the smaller tests push their rows through import(), which runs the request as user 1 and lets
 * the clients catch up, and then read memberships back with roomsOf(). The large test starts the
 * handler itself, because it must watch the commits that happen between request and answer.
 * Received messages and engine events pile up, so whatever the set-up caused has to be delivered
 * and cleared before a test counts them.
 */
#include "Engine.h"
#include "NetworkMessageProcessor.h"
#include "RequestHandler.h"
#include "Room.h"
#include "RoomEngine.h"
#include "RoomHandlerTestWorld.h"
#include "SQLiteDatabase.h"
#include "TransactionOutcome.h"
#include "User.h"
#include "UserEngine.h"
#include "UserToRoomRelationEngine.h"
#include "UserToRoomRelationSet.h"
#include "handlers/user/ImportUsersRequestHandler.h"
#include "presence/PresenceStatusManager.h"
#include "session/UserSession.h"
#include "session/UserSessionPool.h"
#include "support/HandlerRunner.h"
#include "support/UserTableReads.h"
#include "test_support/EventLoopWaiter.h"
#include "test_support/QtPrinters.h"
#include "test_support/TemporaryFolder.h"
#include "user/create/ImportUsersRequest.h"

#include <QDateTime>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>

namespace user_import_tests {

using network_message_processor_impl::ImportUsersRequestHandler;
using room_handler_test::RoomHandlerTestWorld;
namespace csp = client_server_protocol;

constexpr qint64 PublicRoomId = 9;
constexpr qint64 PrivateRoomId = 4;
// The fixture creates no room with this id, so a row that names it takes the unknown-room path.
constexpr qint64 MissingRoomId = 99;
// Well above the ids that the small imports draw. The large import would run into it, and
// therefore moves the counter past it first.
constexpr qint64 AliceUserId = 50;

// RoomHandlerTestWorld's users 1 to 3 (each with a connected session) and room 10, public room 9
// of user 1, private room 4 of users 1 and 3, and the account "alice" with a connected session
// of her own; user 1 has a second connected session.
class UserImportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_world = std::make_unique<RoomHandlerTestWorld>(m_folder.path());
        // Each nextUserId() call takes an id from the counter, and the loop draws until it gets 3
        // or more, so that imported accounts do not collide with users 1 to 3. A counter that
        // starts at 1 gives 1, 2 and 3, and the first import then draws 4. The bound of 10 ends
        // the loop even if the counter stands still.
        for (int i = 0; i < 10 && users()->nextUserId() < 3; ++i) { }
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        // The account is created with a real password hash, so that a test can tell whether an
        // import row with the same name has overwritten it.
        users()->createUser(
            User(AliceUserId, QStringLiteral("alice"), User::hashPassword(QStringLiteral("alice-secret")),
                UserStatus::Active, false, UserProperties(), now, now));
        m_world->server()->createRoom(PublicRoomId, {1});
        UserToRoomRelationSet privateMembers;
        privateMembers.insert(UserToRoomRelation(1, PrivateRoomId, {}));
        privateMembers.insert(UserToRoomRelation(3, PrivateRoomId, {}));
        // Created on the room engine directly, where the type can be given as Private; the two
        // memberships carry default properties, so neither user moderates the room.
        m_world->engine()->roomEngine()->createRoom(
            Room(PrivateRoomId, RoomType::Private, QString(), RoomProperties(), now, now), privateMembers);
        // The list order is fixed: first alice's client, then the one on user 1's second session.
        m_extraClients.append(std::make_shared<processor_test::FrameTestClient>(m_world->server()));
        m_extraClients.last()->bindTo(m_world->server()->createSession(AliceUserId));
        m_extraClients.append(std::make_shared<processor_test::FrameTestClient>(m_world->server()));
        m_extraClients.last()->bindTo(m_world->server()->createSession(1));
        // The events caused by the set-up must arrive before they are cleared. If they were still
        // on their way, they would be counted later as if the import had sent them.
        m_world->settle();
        for (const auto &client : m_extraClients)
            client->sync();
        m_world->forget();
        for (const auto &client : m_extraClients)
            client->clearReceived();
    }

    void TearDown() override
    {
        // The clients were built on the world's server, so they are dropped while that server
        // still exists.
        m_extraClients.clear();
        m_world.reset();
    }

    UserEngine *users() { return m_world->engine()->userEngine(); }
    UserToRoomRelationEngine *memberships() { return m_world->engine()->userToRoomRelationEngine(); }

    // Builds an active account without administrator rights and with an empty profile, so a test
    // spells out only the name, the rooms and, where it matters, the password.
    static csp::UserToImport row(const QString &userName, const QList<qint64> &memberRoomIds,
        const QList<qint64> &moderatedRoomIds, const QString &password = QStringLiteral("pw"))
    {
        return csp::UserToImport(userName, password, UserStatus::Active, false, UserProperties(),
            FlatSet<qint64>(memberRoomIds), FlatSet<qint64>(moderatedRoomIds));
    }

    void import(const QList<csp::UserToImport> &rows)
    {
        // The final 1 is the id of the requesting user. An ASSERT that fails in here leaves only
        // import(); the calling test goes on.
        const std::unique_ptr<csp::Response> response
            = m_world->run(csp::ImportUsersRequest(csp::Request::nextRequestId(), rows), 1);
        ASSERT_NE(response, nullptr);
        EXPECT_EQ(response->type(), csp::NetworkMessageType::ImportUsersResponse);
        // Rows that are skipped do not turn the answer into an error. They show up in the log
        // instead, which is where the tests look for them.
        EXPECT_FALSE(response->error().isError());
        // The answer can be there before the events have reached the other clients, so the world
        // and the extra clients are brought up to date before the caller counts anything.
        m_world->settle();
        for (const auto &client : m_extraClients)
            client->sync();
    }

    // The rooms the user is in, each with whether he moderates it.
    QMap<qint64, bool> roomsOf(const QString &userName)
    {
        const User user = users()->userByUserName(userName);
        // EXPECT rather than ASSERT, since ASSERT can only be used in a function that returns
        // void.
        EXPECT_FALSE(user.isNull()) << userName.toStdString();
        // Keyed by room id, so comparisons do not depend on the order in which the engine returns
        // the memberships.
        QMap<qint64, bool> rooms;
        for (const UserToRoomRelation &membership : memberships()->userToRoomRelationsByUserId(user.userId()))
            rooms.insert(membership.roomId(), membership.properties().m_isModerator);
        return rooms;
    }

    // Declared before the world, which works inside its path, so the folder is created first and
    // removed last.
    test_support::TemporaryFolder m_folder;
    std::unique_ptr<RoomHandlerTestWorld> m_world;
    QList<std::shared_ptr<processor_test::FrameTestClient>> m_extraClients;
};

// Seven rows go out in one request. Five become accounts (bob, carol, dave, erin and Alice); the
// row for the existing alice and the row without a name are refused, and neither stops the others.
TEST_F(UserImportTest, RowsBecomeAccountsWithTheirMembershipsAndBadRowsAndRoomsAreSkipped)
{
    UserProperties profile;
    profile.m_firstName = QStringLiteral("Bob");
    // Status, administrator flag and profile all differ from what row() fills in, so a field lost
    // on the way to the account is noticed.
    const csp::UserToImport bob(QStringLiteral("bob"), QStringLiteral("bob-secret"), UserStatus::Suspended,
        true, profile, FlatSet<qint64>({PublicRoomId}), FlatSet<qint64>({PublicRoomId}));
    import({
        bob,
        row(QStringLiteral("carol"), {PrivateRoomId}, {PrivateRoomId}),
        row(QStringLiteral("dave"), {PrivateRoomId, MissingRoomId}, {}),
        row(QStringLiteral("erin"), {}, {MissingRoomId, PrivateRoomId}),
        row(QStringLiteral("Alice"), {}, {}, QString()),
        row(QStringLiteral("alice"), {PublicRoomId}, {}),
        row(QString(), {PublicRoomId}, {}),
    });

    // A room in both lists is joined once, as moderator.
    EXPECT_EQ(roomsOf(QStringLiteral("bob")), (QMap<qint64, bool> {{PublicRoomId, true}}));
    const User storedBob = users()->userByUserName(QStringLiteral("bob"));
    EXPECT_EQ(storedBob.passwordHash(), User::hashPassword(QStringLiteral("bob-secret")));
    EXPECT_EQ(storedBob.status(), UserStatus::Suspended);
    EXPECT_TRUE(storedBob.isAdmin());
    EXPECT_EQ(storedBob.properties(), profile);
    // Both times are equal, so joining the room during the import did not count as a later change
    // of the account.
    EXPECT_EQ(storedBob.createdUtcMillis(), storedBob.lastModifiedUtcMillis());
    // A private room cannot be moderated, and is then not joined at all; as a member it is.
    EXPECT_TRUE(roomsOf(QStringLiteral("carol")).isEmpty());
    // The unknown room 99 is dropped from dave's list while room 4 is kept: one bad room costs the
    // row neither its account nor its other rooms.
    EXPECT_EQ(roomsOf(QStringLiteral("dave")), (QMap<qint64, bool> {{PrivateRoomId, false}}));
    // Both of erin's rooms fail, 99 because it is unknown and 4 because it is private, yet the
    // account itself exists.
    EXPECT_TRUE(roomsOf(QStringLiteral("erin")).isEmpty());

    // "Alice" is another account than "alice", who keeps her password and stays out of room 9.
    const User newAlice = users()->userByUserName(QStringLiteral("Alice"));
    ASSERT_FALSE(newAlice.isNull());
    EXPECT_NE(newAlice.userId(), AliceUserId);
    // This row came without a password. The stored hash is neither empty nor the hash of an empty
    // password.
    EXPECT_FALSE(newAlice.passwordHash().isEmpty());
    EXPECT_NE(newAlice.passwordHash(), User::hashPassword(QString()));
    const User oldAlice = users()->userByUserId(AliceUserId);
    EXPECT_EQ(oldAlice.userName(), QStringLiteral("alice"));
    EXPECT_EQ(oldAlice.passwordHash(), User::hashPassword(QStringLiteral("alice-secret")));
    EXPECT_TRUE(memberships()->roomIdsByUserId(AliceUserId).isEmpty());
    // Four accounts were there before (users 1 to 3 and alice), and five rows were accepted.
    EXPECT_EQ(users()->allUsers().size(), 4 + 5);

    test_support::LogCapture &log = m_world->log();
    EXPECT_TRUE(log.contains(QtCriticalMsg, QStringLiteral("The user alice already exists. Ignored.")));
    EXPECT_TRUE(log.contains(QtCriticalMsg, QStringLiteral("The userName required")));
    // Room 99 is named by dave as a member and by erin as a moderator, which makes two lines.
    EXPECT_EQ(log.linesContaining(QStringLiteral("No such Room: 99")).size(), 2);
    // Carol and erin each ask to moderate private room 4. Dave only joins it, so he adds no third
    // line.
    EXPECT_EQ(log.linesContaining(QStringLiteral("Public room expected")).size(), 2);
    EXPECT_FALSE(log.contains(QStringLiteral("bob-secret")));
}

// The row creates an account, joins two rooms and sets a moderator, all of which could be
// announced separately. Clients are told once to synchronise instead.
TEST_F(UserImportTest, ClientsOfEarlierUsersGetOneDataSyncEventAndNoEngineEventLeaves)
{
    import({row(QStringLiteral("bob"), {PublicRoomId, RoomHandlerTestWorld::RoomId}, {PublicRoomId})});

    EXPECT_TRUE(m_world->engineEventTypeNames().isEmpty())
        << m_world->engineEventTypeNames().join(' ').toStdString();
    // The whole list of received types is compared, so a second sync event or a stray message of
    // another type fails the test too.
    const QStringList once {QStringLiteral("DataSyncRequiredEvent")};
    const QMap<qint64, QStringList> received = m_world->receivedTypeNames();
    for (const qint64 userId : RoomHandlerTestWorld::userIds())
        EXPECT_EQ(received.value(userId), once) << userId;
    // Alice is in none of the rooms bob joins and still gets the event, and user 1's second
    // session gets its own: it goes to each connected client, not just to room mates or one
    // session per user.
    for (const auto &client : m_extraClients) {
        ASSERT_EQ(client->received().size(), 1);
        EXPECT_EQ(client->received().first()->type(), csp::NetworkMessageType::DataSyncRequiredEvent);
    }

    // The engine speaks again once the import is over.
    m_world->forget();
    m_world->server()->createUser(77);
    EXPECT_EQ(m_world->engineEventTypeNames(), QStringList {QStringLiteral("UserCreatedEngineEvent")});
}

TEST_F(UserImportTest, ARowWhoseAccountTheEngineRefusesGetsNoMemberships)
{
    // The id the counter hands out next belongs to an account already.
    const qint64 takenUserId = users()->nextUserId() + 1;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    users()->createUser(User(takenUserId, QStringLiteral("holder"), QStringLiteral("hash"),
        UserStatus::Active, false, UserProperties(), now, now));
    import({row(QStringLiteral("frank"), {PublicRoomId}, {})});
    EXPECT_TRUE(users()->userByUserName(QStringLiteral("frank")).isNull());
    // Looked up by id and not by name: a membership stored despite the refusal would land on
    // "holder", who owns that id.
    EXPECT_TRUE(memberships()->roomIdsByUserId(takenUserId).isEmpty());
    EXPECT_TRUE(
        m_world->log().contains(QtCriticalMsg, QStringLiteral("The user frank could not be created")));
}

// The rows that the storage's connection has committed to the user table.
qint64 storedUserCount(sqlite3 *database)
{
    sqlite3_stmt *count = nullptr;
    sqlite3_prepare_v2(database, "SELECT COUNT(*) FROM USER", -1, &count, nullptr);
    // If the statement cannot be prepared, the pointer stays null, stepping it does not return
    // SQLITE_ROW and the result is -1, which no real count can be. Finalizing a null statement
    // does nothing.
    const qint64 result = sqlite3_step(count) == SQLITE_ROW ? sqlite3_column_int64(count, 0) : -1;
    sqlite3_finalize(count);
    return result;
}

// An import into an organisation of a few thousand accounts, each with a stored session of a
// device: the rows are committed a slice at a time, each slice in a turn of its own; the data-sync
// event reaches the connected clients of the earlier users once, found without visiting the
// sessions of the organisation; and the answer comes once the last slice is committed, with every
// row's account and membership stored.
TEST_F(UserImportTest, AnImportIntoALargeOrganisationIsCommittedASliceAtATime)
{
    constexpr int AccountCount = 3000;
    constexpr int RowCount = 250;
    processor_test::ProcessorTestServer *server = m_world->server();
    sqlite3 *database = server->database()->handle();
    // Takes ids 1000 to 3999, far above the range the import draws from. With the counter moved
    // just past 50, its 250 rows end near 300.
    ASSERT_TRUE(processor_test::UserTableReads::insertAccounts(database, 1000, AccountCount, -1));
    PresenceStatusManager *presence = server->server()->presenceStatusManager();
    // The slice counter keeps running from earlier work, so only its growth from here on is
    // compared.
    const qint64 refreshSlicesBefore = presence->refreshSliceCount();
    for (qint64 userId = 1000; userId < 1000 + AccountCount; ++userId) {
        // No client is bound to any of these sessions. They are the mass that the import should
        // not have to walk through.
        server->pool()->createUserSession(userId, UserSession::newUserSessionId(), ClientType::Android,
            QStringLiteral("device-%1").arg(userId), QString(), QByteArray(), false);
    }
    // Their users' presence, refreshed a slice at a time, settles first.
    ASSERT_TRUE(test_support::runEventLoopUntil([&] {
        // Rounds up, so that a last partly filled slice is waited for as well: with slices of 64,
        // 3000 accounts would need 47.
        return presence->refreshSliceCount() - refreshSlicesBefore
            >= (AccountCount + PresenceStatusManager::RefreshSliceSize - 1)
            / PresenceStatusManager::RefreshSliceSize;
    }));
    m_world->settle();
    for (const auto &client : m_extraClients)
        client->sync();
    m_world->forget();
    for (const auto &client : m_extraClients)
        client->clearReceived();
    // Past alice's id, which the counter has not handed out.
    while (users()->nextUserId() <= AliceUserId) { }
    // Ends the turn of the set-up before the baseline count is read, so that its work is not
    // mistaken for a slice of the import.
    server->finishTurn();
    QList<csp::UserToImport> rows;
    for (int i = 0; i < RowCount; ++i)
        rows.append(row(QStringLiteral("imported%1").arg(i), {PublicRoomId}, {}));

    const qint64 countBefore = storedUserCount(database);
    qint64 committedCount = countBefore;
    QList<qint64> slices;
    // At each transaction outcome the table is counted again and any growth is noted as one slice.
    // Transactions that add no account leave no entry. The lambda refers to local variables, so
    // the connection is cut once the answer is in.
    const QMetaObject::Connection commits = QObject::connect(
        m_world->engine(), &Engine::transactionOutcome, m_world->engine(), [&](TransactionOutcome) {
            const qint64 count = storedUserCount(database);
            if (count != committedCount)
                slices.append(count - committedCount);
            committedCount = count;
        });
    const qint64 visitsBefore = server->pool()->sessionVisits();
    // Created by hand instead of through the world's run(), so that responseCreated can be
    // connected before the handler starts.
    RequestHandler *handler = server->processor()->createRequestHandler(
        csp::ImportUsersRequest(csp::Request::nextRequestId(), rows), 1, {});
    ASSERT_NE(handler, nullptr);
    qint64 committedAtAnswer = -1;
    // Takes the committed total at the moment of the answer. An answer sent ahead of the last
    // slice would leave a number below 250 here, and no signal at all would leave -1.
    QObject::connect(handler, &RequestHandler::responseCreated, handler,
        [&](csp::Response *) { committedAtAnswer = committedCount - countBefore; });
    const std::unique_ptr<csp::Response> response = processor_test::HandlerRunner::start(handler);
    QObject::disconnect(commits);
    ASSERT_NE(response, nullptr);
    EXPECT_FALSE(response->error().isError());

    EXPECT_EQ(committedAtAnswer, RowCount)
        << "answered before the last slice was committed " << ::testing::PrintToString(slices);
    // The fewest slices that can hold all rows, rounded up: with 100 rows a slice, 250 rows would
    // need 3. More are allowed, as long as none is larger than the limit checked below.
    EXPECT_GE(slices.size(),
        (RowCount + ImportUsersRequestHandler::SliceRows - 1) / ImportUsersRequestHandler::SliceRows);
    for (const qint64 slice : slices)
        EXPECT_LE(slice, ImportUsersRequestHandler::SliceRows) << "accounts committed in one turn";
    // The connected users' few sessions, not the organisation's.
    EXPECT_LT(server->pool()->sessionVisits() - visitsBefore, 100) << "sessions visited";

    m_world->settle();
    const QStringList once {QStringLiteral("DataSyncRequiredEvent")};
    const QMap<qint64, QStringList> received = m_world->receivedTypeNames();
    for (const qint64 userId : RoomHandlerTestWorld::userIds())
        EXPECT_EQ(received.value(userId), once) << userId;
    for (const auto &client : m_extraClients) {
        client->sync();
        ASSERT_EQ(client->received().size(), 1);
        EXPECT_EQ(client->received().first()->type(), csp::NetworkMessageType::DataSyncRequiredEvent);
    }
    EXPECT_TRUE(m_world->engineEventTypeNames().isEmpty())
        << m_world->engineEventTypeNames().join(' ').toStdString();
    EXPECT_EQ(storedUserCount(database), countBefore + RowCount);
    // Samples the first, a middle and the last row (0, 125 and 249), so rows from different parts
    // of the list are checked. False means a plain member.
    for (const int i : {0, RowCount / 2, RowCount - 1})
        EXPECT_EQ(roomsOf(QStringLiteral("imported%1").arg(i)), (QMap<qint64, bool> {{PublicRoomId, false}}));
}

} // namespace user_import_tests
