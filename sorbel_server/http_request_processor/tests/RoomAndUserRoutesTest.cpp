#include "RestRoutesTestServer.h"

#include "Engine.h"
#include "Room.h"
#include "RoomEngine.h"
#include "TextMessage.h"
#include "TextMessageEngine.h"
#include "User.h"
#include "UserEngine.h"
#include "test_support/TemporaryFolder.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

namespace {

using rest_routes_test::RestAnswer;
using rest_routes_test::RestCaller;
using rest_routes_test::RestCredentials;
using rest_routes_test::RestRoutesTestServer;

constexpr qint64 RoomUserRoutesRoomId = 10;

std::string roomUserDescribe(const RestAnswer &answer)
{
    return answer.body.toStdString() + answer.trace.toStdString();
}

QString roomUserErrorText(const RestAnswer &answer)
{
    return answer.json.value(QStringLiteral("errorText")).toString();
}

// Every value of a JSON object of flags; fails when one is not a flag.
QList<bool> roomUserFlags(const QJsonObject &object)
{
    QList<bool> flags;
    for (auto it = object.begin(); it != object.end(); ++it) {
        EXPECT_TRUE(it.value().isBool()) << it.key().toStdString();
        flags.append(it.value().toBool());
    }
    return flags;
}

// Root is an administrator; Root and Bob share a public room with one message of Bob's and a
// private room without messages; Carol is in no room.
class RoomAndUserRoutesTest : public ::testing::TestWithParam<RestCredentials>
{
protected:
    void SetUp() override
    {
        m_server = std::make_unique<RestRoutesTestServer>(m_folder.path());
        m_root = m_server->createUser(QStringLiteral("root"), QStringLiteral("root-secret"), true);
        m_bob = m_server->createUser(QStringLiteral("bob"), QStringLiteral("bob-secret"));
        m_carol = m_server->createUser(QStringLiteral("carol"), QStringLiteral("carol-secret"));
        m_server->createPublicRoom(RoomUserRoutesRoomId, {m_root, m_bob});
        m_privateRoomId = m_server->createPrivateRoom(m_root, m_bob);
        m_bobsMessage = m_server->createTextMessage(m_bob, RoomUserRoutesRoomId, QStringLiteral("hi all"));
        m_server->finishTurn();
    }

    std::unique_ptr<RestCaller> callerOf(qint64 userId, const QString &name, const QString &password)
    {
        auto caller = std::make_unique<RestCaller>(
            m_server.get(), GetParam(), userId, name, password, m_folder.path());
        EXPECT_TRUE(caller->isReady());
        return caller;
    }

    User user(qint64 userId) const { return m_server->engine()->userEngine()->userByUserId(userId); }

    test_support::TemporaryFolder m_folder;
    std::unique_ptr<RestRoutesTestServer> m_server;
    qint64 m_root = 0;
    qint64 m_bob = 0;
    qint64 m_carol = 0;
    qint64 m_privateRoomId = 0;
    qint64 m_bobsMessage = 0;
};

// The lists, the permission route and the opening of private chats.
TEST_P(RoomAndUserRoutesTest, ListsPermissionsAndPrivateRooms)
{
    auto root = callerOf(m_root, QStringLiteral("root"), QStringLiteral("root-secret"));
    auto carol = callerOf(m_carol, QStringLiteral("carol"), QStringLiteral("carol-secret"));

    RestAnswer answer = root->get(QStringLiteral("/api/v1/rooms"));
    ASSERT_EQ(answer.status, 200) << roomUserDescribe(answer);
    const QJsonArray rooms = answer.json.value(QStringLiteral("rooms")).toArray();
    ASSERT_EQ(rooms.size(), 2) << roomUserDescribe(answer);
    QJsonObject publicRoom;
    QJsonObject privateRoom;
    for (const QJsonValue &room : rooms) {
        const qint64 roomId = room.toObject().value(QStringLiteral("roomId")).toInteger();
        (roomId == RoomUserRoutesRoomId ? publicRoom : privateRoom) = room.toObject();
    }
    const TextMessage lastMessage
        = m_server->engine()->textMessageEngine()->textMessageByTextMessageId(m_bobsMessage);
    EXPECT_EQ(publicRoom.value(QStringLiteral("roomType")).toString(), QStringLiteral("Public"));
    EXPECT_EQ(publicRoom.value(QStringLiteral("displayName")).toString(), QStringLiteral("room10"));
    EXPECT_EQ(publicRoom.value(QStringLiteral("unreadMessageCount")).toInt(), 1);
    EXPECT_EQ(publicRoom.value(QStringLiteral("isArchived")), QJsonValue(false));
    EXPECT_EQ(publicRoom.value(QStringLiteral("isPinned")), QJsonValue(false));
    EXPECT_EQ(publicRoom.value(QStringLiteral("isModerator")), QJsonValue(false));
    EXPECT_EQ(publicRoom.value(QStringLiteral("lastMessage")).toObject(),
        QJsonObject({{QStringLiteral("messageId"), m_bobsMessage},
            {QStringLiteral("createdUtc"), lastMessage.createdUtcMillis()}}));
    EXPECT_EQ(privateRoom.value(QStringLiteral("roomId")).toInteger(), m_privateRoomId);
    EXPECT_EQ(privateRoom.value(QStringLiteral("roomType")).toString(), QStringLiteral("Private"));
    EXPECT_EQ(privateRoom.value(QStringLiteral("displayName")).toString(), QStringLiteral("bob"));
    EXPECT_EQ(privateRoom.value(QStringLiteral("unreadMessageCount")).toInt(), 0);
    EXPECT_FALSE(privateRoom.contains(QStringLiteral("lastMessage")));

    // An administrator knows every user; no form carries a password hash or a profile.
    answer = root->get(QStringLiteral("/api/v1/users"));
    ASSERT_EQ(answer.status, 200) << roomUserDescribe(answer);
    const QJsonArray users = answer.json.value(QStringLiteral("users")).toArray();
    QSet<qint64> userIds;
    for (const QJsonValue &form : users) {
        userIds.insert(form.toObject().value(QStringLiteral("userId")).toInteger());
        EXPECT_EQ(form.toObject().keys(),
            QStringList(
                {"createdUtc", "displayName", "isAdmin", "lastModifiedUtc", "status", "userId", "userName"}));
    }
    EXPECT_EQ(userIds, QSet<qint64>({m_root, m_bob, m_carol}));

    // A user in no room: no rooms, and only itself among the users.
    answer = carol->get(QStringLiteral("/api/v1/rooms"));
    ASSERT_EQ(answer.status, 200) << roomUserDescribe(answer);
    EXPECT_EQ(answer.json,
        QJsonObject({{QStringLiteral("rooms"), QJsonArray()}, {QStringLiteral("httpStatusCode"), 200}}));
    answer = carol->get(QStringLiteral("/api/v1/users"));
    ASSERT_EQ(answer.json.value(QStringLiteral("users")).toArray().size(), 1) << roomUserDescribe(answer);
    EXPECT_EQ(
        answer.json.value(QStringLiteral("users")).toArray()[0].toObject().value(QStringLiteral("userName")),
        QJsonValue(QStringLiteral("carol")));

    // Permissions: all granted to an administrator who is a member; all false in a room that
    // does not exist and for a caller who is no member.
    struct PermissionCase
    {
        RestCaller *caller;
        qint64 roomId;
        bool expected;
    };
    for (const PermissionCase &probe :
        {PermissionCase {root.get(), RoomUserRoutesRoomId, true}, PermissionCase {root.get(), 999, false},
            PermissionCase {carol.get(), RoomUserRoutesRoomId, false}}) {
        answer = probe.caller->get(QStringLiteral("/api/v1/room-permissions/%1").arg(probe.roomId));
        ASSERT_EQ(answer.status, 200) << roomUserDescribe(answer);
        const QJsonObject roomPermissions = answer.json.value(QStringLiteral("roomPermissions")).toObject();
        EXPECT_EQ(roomPermissions.value(QStringLiteral("roomId")).toInteger(), probe.roomId);
        EXPECT_EQ(roomUserFlags(roomPermissions.value(QStringLiteral("permissions")).toObject()),
            QList<bool>(24, probe.expected))
            << probe.roomId;
    }
    answer = root->get(QStringLiteral("/api/v1/room-permissions/99999999999999999999"));
    EXPECT_EQ(answer.status, 400) << roomUserDescribe(answer);
    EXPECT_EQ(roomUserErrorText(answer), QStringLiteral("Cannot parse roomId"));

    // Private rooms: the type must be the integer 0.
    struct RoomTypeCase
    {
        QByteArray body;
        int status;
        QString errorText;
    };
    const QList<RoomTypeCase> refusals = {
        {R"({"roomType": 1, "userId": 3})", 400,
            QStringLiteral("Creation of Public Rooms are not yet supported")},
        {R"({"roomType": "0", "userId": 3})", 400, QStringLiteral("Invalid or missing 'roomType' parameter")},
        {R"({"roomType": 2, "userId": 3})", 400, QStringLiteral("Invalid or missing 'roomType' parameter")},
        {R"({"userId": 3})", 400, QStringLiteral("Invalid or missing 'roomType' parameter")},
        // Without "userId" the request names user -1, whom the room handler does not find.
        {R"({"roomType": 0})", 400, QStringLiteral("Request Error: User not found by userId=-1.")},
    };
    for (const RoomTypeCase &refusal : refusals) {
        answer = root->post(QStringLiteral("/api/v1/rooms"), refusal.body);
        EXPECT_EQ(answer.status, refusal.status) << refusal.body.toStdString() << roomUserDescribe(answer);
        EXPECT_EQ(roomUserErrorText(answer), refusal.errorText) << refusal.body.toStdString();
    }
    EXPECT_TRUE(m_server->engine()->roomEngine()->findPrivateRoomByUserIds(m_root, m_carol).isNull());

    answer = root->post(QStringLiteral("/api/v1/rooms"),
        QStringLiteral(R"({"roomType": 0, "userId": %1})").arg(m_carol).toUtf8());
    ASSERT_EQ(answer.status, 200) << roomUserDescribe(answer);
    const Room created = m_server->engine()->roomEngine()->findPrivateRoomByUserIds(m_root, m_carol);
    ASSERT_FALSE(created.isNull());
    EXPECT_EQ(answer.json,
        QJsonObject({{QStringLiteral("roomId"), created.roomId()}, {QStringLiteral("httpStatusCode"), 200}}));
}

// An administrator creates an account and changes its profile, role, status and password; the
// account's owner changes its password only with the current one.
TEST_P(RoomAndUserRoutesTest, UserAdministration)
{
    auto root = callerOf(m_root, QStringLiteral("root"), QStringLiteral("root-secret"));

    RestAnswer answer
        = root->post(QStringLiteral("/api/v1/users"), R"({"userName": "dave", "password": "dave-secret"})");
    ASSERT_EQ(answer.status, 200) << roomUserDescribe(answer);
    const QJsonObject createdUser = answer.json.value(QStringLiteral("createdUser")).toObject();
    EXPECT_EQ(createdUser.value(QStringLiteral("userName")).toString(), QStringLiteral("dave"));
    EXPECT_EQ(createdUser.value(QStringLiteral("status")).toString(), QStringLiteral("Active"));
    EXPECT_EQ(createdUser.value(QStringLiteral("isAdmin")), QJsonValue(false));
    const qint64 dave = createdUser.value(QStringLiteral("userId")).toInteger();
    ASSERT_EQ(user(dave).userName(), QStringLiteral("dave"));
    EXPECT_EQ(user(dave).passwordHash(), User::hashPassword(QStringLiteral("dave-secret")));
    const QString daveUrl = QStringLiteral("/api/v1/users/%1").arg(dave);

    // The profile is replaced as a whole: a body with only "firstName" clears the rest.
    answer = root->put(daveUrl + QStringLiteral("/profile-fields"),
        R"({"firstName": "Dave", "lastName": "Jones", "jobTitle": "Pilot", "phoneNumbers": ["1", 2, "3"]})");
    ASSERT_EQ(answer.status, 200) << roomUserDescribe(answer);
    EXPECT_EQ(user(dave).properties().m_lastName, QStringLiteral("Jones"));
    EXPECT_EQ(user(dave).properties().m_phoneNumbers, QStringList({"1", "3"}));
    answer = root->put(daveUrl + QStringLiteral("/profile-fields"), R"({"firstName": "David"})");
    ASSERT_EQ(answer.status, 200) << roomUserDescribe(answer);
    EXPECT_EQ(user(dave).properties().m_firstName, QStringLiteral("David"));
    EXPECT_EQ(user(dave).properties().m_lastName, QString());
    EXPECT_EQ(user(dave).properties().m_jobTitle, QString());
    EXPECT_TRUE(user(dave).properties().m_phoneNumbers.isEmpty());

    // Status: 3 is refused here and nothing reaches the user handler; "statusx" is "status".
    const qint64 lastModified = user(dave).lastModifiedUtcMillis();
    answer = root->put(daveUrl + QStringLiteral("/status"), R"({"status": 3})");
    EXPECT_EQ(answer.status, 400) << roomUserDescribe(answer);
    EXPECT_EQ(roomUserErrorText(answer), QStringLiteral("Invalid 'userStatus' parameter"));
    EXPECT_EQ(user(dave).status(), UserStatus::Active);
    EXPECT_EQ(user(dave).lastModifiedUtcMillis(), lastModified);
    answer = root->put(daveUrl + QStringLiteral("/statusx"), R"({"status": 1})");
    ASSERT_EQ(answer.status, 200) << roomUserDescribe(answer);
    EXPECT_EQ(user(dave).status(), UserStatus::Suspended);
    answer = root->put(daveUrl + QStringLiteral("/status"), R"({"status": 0})");
    ASSERT_EQ(answer.status, 200) << roomUserDescribe(answer);
    EXPECT_EQ(user(dave).status(), UserStatus::Active);

    // Dave's own password: only with the current one.
    auto dave1 = callerOf(dave, QStringLiteral("dave"), QStringLiteral("dave-secret"));
    answer = dave1->put(
        daveUrl + QStringLiteral("/password"), R"({"currentPassword": "wrong", "newPassword": "dave-new"})");
    EXPECT_EQ(answer.status, 400) << roomUserDescribe(answer);
    EXPECT_EQ(roomUserErrorText(answer),
        QStringLiteral("Request Error: Provided current password and real current password do not match."));
    answer = dave1->put(daveUrl + QStringLiteral("/password"), R"({"newPassword": "dave-new"})");
    EXPECT_EQ(answer.status, 400) << roomUserDescribe(answer);
    answer = dave1->put(daveUrl + QStringLiteral("/password"),
        R"({"currentPassword": "dave-secret", "newPassword": "dave-new"})");
    ASSERT_EQ(answer.status, 200) << roomUserDescribe(answer);
    EXPECT_EQ(user(dave).passwordHash(), User::hashPassword(QStringLiteral("dave-new")));
    // An administrator needs none.
    answer = root->put(daveUrl + QStringLiteral("/password"), R"({"newPassword": "dave-third"})");
    ASSERT_EQ(answer.status, 200) << roomUserDescribe(answer);
    EXPECT_EQ(user(dave).passwordHash(), User::hashPassword(QStringLiteral("dave-third")));

    // The administrator role; a flag that is not a JSON boolean reads as false.
    answer = root->put(daveUrl + QStringLiteral("/admin-role"), R"({"isAdmin": true})");
    ASSERT_EQ(answer.status, 200) << roomUserDescribe(answer);
    EXPECT_TRUE(user(dave).isAdmin());
    answer = root->put(daveUrl + QStringLiteral("/admin-role"), R"({"isAdmin": "true"})");
    ASSERT_EQ(answer.status, 200) << roomUserDescribe(answer);
    EXPECT_FALSE(user(dave).isAdmin());

    // Bodies and ids of the putting routes.
    answer = root->put(daveUrl + QStringLiteral("/admin-role"), QByteArray());
    EXPECT_EQ(answer.status, 400) << roomUserDescribe(answer);
    EXPECT_TRUE(roomUserErrorText(answer).startsWith(QStringLiteral("JSON Parse Error: ")));
    const QString longId = QStringLiteral("/api/v1/users/99999999999999999999/status");
    answer = root->put(longId, R"({"status": 0})");
    EXPECT_EQ(answer.status, 500) << roomUserDescribe(answer);
    EXPECT_EQ(roomUserErrorText(answer), QStringLiteral("Cannot create Request for ") + longId);
    // A user that does not exist is the permission check's refusal.
    answer = root->put(QStringLiteral("/api/v1/users/987654/status"), R"({"status": 1})");
    EXPECT_EQ(answer.status, 500) << roomUserDescribe(answer);
    EXPECT_EQ(
        roomUserErrorText(answer), QStringLiteral("Cannot create RequestHandler for SetUserStatusRequest"));
}

INSTANTIATE_TEST_SUITE_P(Credentials, RoomAndUserRoutesTest,
    ::testing::Values(RestCredentials::LoginCookie, RestCredentials::WebApiToken),
    [](const ::testing::TestParamInfo<RestCredentials> &info) {
        return info.param == RestCredentials::LoginCookie ? std::string("LoginCookie")
                                                          : std::string("WebApiToken");
    });

} // namespace
