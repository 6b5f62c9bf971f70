#include "Engine.h"
#include "Room.h"
#include "RoomEngine.h"
#include "RoomHandlerTestWorld.h"
#include "User.h"
#include "UserEngine.h"
#include "UserToRoomRelationEngine.h"
#include "UserToRoomRelationSet.h"
#include "test_support/QtPrinters.h"
#include "test_support/TemporaryFolder.h"
#include "user/create/ImportUsersRequest.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <memory>

namespace user_import_tests {

using room_handler_test::RoomHandlerTestWorld;
namespace csp = client_server_protocol;

constexpr qint64 PublicRoomId = 9;
constexpr qint64 PrivateRoomId = 4;
constexpr qint64 MissingRoomId = 99;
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
        for (int i = 0; i < 10 && users()->nextUserId() < 3; ++i) { }
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        users()->createUser(
            User(AliceUserId, QStringLiteral("alice"), User::hashPassword(QStringLiteral("alice-secret")),
                UserStatus::Active, false, UserProperties(), now, now));
        m_world->server()->createRoom(PublicRoomId, {1});
        UserToRoomRelationSet privateMembers;
        privateMembers.insert(UserToRoomRelation(1, PrivateRoomId, {}));
        privateMembers.insert(UserToRoomRelation(3, PrivateRoomId, {}));
        m_world->engine()->roomEngine()->createRoom(
            Room(PrivateRoomId, RoomType::Private, QString(), RoomProperties(), now, now), privateMembers);
        m_extraClients.append(std::make_shared<processor_test::FrameTestClient>(m_world->server()));
        m_extraClients.last()->bindTo(m_world->server()->createSession(AliceUserId));
        m_extraClients.append(std::make_shared<processor_test::FrameTestClient>(m_world->server()));
        m_extraClients.last()->bindTo(m_world->server()->createSession(1));
        m_world->settle();
        for (const auto &client : m_extraClients)
            client->sync();
        m_world->forget();
        for (const auto &client : m_extraClients)
            client->clearReceived();
    }

    void TearDown() override
    {
        m_extraClients.clear();
        m_world.reset();
    }

    UserEngine *users() { return m_world->engine()->userEngine(); }
    UserToRoomRelationEngine *memberships() { return m_world->engine()->userToRoomRelationEngine(); }

    static csp::UserToImport row(const QString &userName, const QList<qint64> &memberRoomIds,
        const QList<qint64> &moderatedRoomIds, const QString &password = QStringLiteral("pw"))
    {
        return csp::UserToImport(userName, password, UserStatus::Active, false, UserProperties(),
            FlatSet<qint64>(memberRoomIds), FlatSet<qint64>(moderatedRoomIds));
    }

    void import(const QList<csp::UserToImport> &rows)
    {
        const std::unique_ptr<csp::Response> response
            = m_world->run(csp::ImportUsersRequest(csp::Request::nextRequestId(), rows), 1);
        ASSERT_NE(response, nullptr);
        EXPECT_EQ(response->type(), csp::NetworkMessageType::ImportUsersResponse);
        EXPECT_FALSE(response->error().isError());
        m_world->settle();
        for (const auto &client : m_extraClients)
            client->sync();
    }

    // The rooms the user is in, each with whether he moderates it.
    QMap<qint64, bool> roomsOf(const QString &userName)
    {
        const User user = users()->userByUserName(userName);
        EXPECT_FALSE(user.isNull()) << userName.toStdString();
        QMap<qint64, bool> rooms;
        for (const UserToRoomRelation &membership : memberships()->userToRoomRelationsByUserId(user.userId()))
            rooms.insert(membership.roomId(), membership.properties().m_isModerator);
        return rooms;
    }

    test_support::TemporaryFolder m_folder;
    std::unique_ptr<RoomHandlerTestWorld> m_world;
    QList<std::shared_ptr<processor_test::FrameTestClient>> m_extraClients;
};

TEST_F(UserImportTest, RowsBecomeAccountsWithTheirMembershipsAndBadRowsAndRoomsAreSkipped)
{
    UserProperties profile;
    profile.m_firstName = QStringLiteral("Bob");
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
    EXPECT_EQ(storedBob.createdUtcMillis(), storedBob.lastModifiedUtcMillis());
    // A private room cannot be moderated, and is then not joined at all; as a member it is.
    EXPECT_TRUE(roomsOf(QStringLiteral("carol")).isEmpty());
    EXPECT_EQ(roomsOf(QStringLiteral("dave")), (QMap<qint64, bool> {{PrivateRoomId, false}}));
    EXPECT_TRUE(roomsOf(QStringLiteral("erin")).isEmpty());

    // "Alice" is another account than "alice", who keeps her password and stays out of room 9.
    const User newAlice = users()->userByUserName(QStringLiteral("Alice"));
    ASSERT_FALSE(newAlice.isNull());
    EXPECT_NE(newAlice.userId(), AliceUserId);
    EXPECT_FALSE(newAlice.passwordHash().isEmpty());
    EXPECT_NE(newAlice.passwordHash(), User::hashPassword(QString()));
    const User oldAlice = users()->userByUserId(AliceUserId);
    EXPECT_EQ(oldAlice.userName(), QStringLiteral("alice"));
    EXPECT_EQ(oldAlice.passwordHash(), User::hashPassword(QStringLiteral("alice-secret")));
    EXPECT_TRUE(memberships()->roomIdsByUserId(AliceUserId).isEmpty());
    EXPECT_EQ(users()->allUsers().size(), 4 + 5);

    test_support::LogCapture &log = m_world->log();
    EXPECT_TRUE(log.contains(QtCriticalMsg, QStringLiteral("The user alice already exists. Ignored.")));
    EXPECT_TRUE(log.contains(QtCriticalMsg, QStringLiteral("The userName required")));
    EXPECT_EQ(log.linesContaining(QStringLiteral("No such Room: 99")).size(), 2);
    EXPECT_EQ(log.linesContaining(QStringLiteral("Public room expected")).size(), 2);
    EXPECT_FALSE(log.contains(QStringLiteral("bob-secret")));
}

TEST_F(UserImportTest, ClientsOfEarlierUsersGetOneDataSyncEventAndNoEngineEventLeaves)
{
    import({row(QStringLiteral("bob"), {PublicRoomId, RoomHandlerTestWorld::RoomId}, {PublicRoomId})});

    EXPECT_TRUE(m_world->engineEventTypeNames().isEmpty())
        << m_world->engineEventTypeNames().join(' ').toStdString();
    const QStringList once {QStringLiteral("DataSyncRequiredEvent")};
    const QMap<qint64, QStringList> received = m_world->receivedTypeNames();
    for (const qint64 userId : RoomHandlerTestWorld::userIds())
        EXPECT_EQ(received.value(userId), once) << userId;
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
    EXPECT_TRUE(memberships()->roomIdsByUserId(takenUserId).isEmpty());
    EXPECT_TRUE(
        m_world->log().contains(QtCriticalMsg, QStringLiteral("The user frank could not be created")));
}

} // namespace user_import_tests
