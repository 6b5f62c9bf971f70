/*
 * Runs a table of membership requests, each as its own parameterised test on a fresh world. A case
 * passes through optional setup, the request, the comparison of answer and announcements, and a
 * final look at the stored membership. Setup effects are settled and forgotten before the request
 * runs, so the expected lists in a case name only what the request caused. Small factory functions
 * build the setup and check callbacks that many cases share.
 */
#include "Engine.h"
#include "RoomHandlerTestWorld.h"
#include "UserToRoomRelationEngine.h"
#include "core/Response.h"
#include "permissions/SetPersonalRoomPermissionsRequest.h"
#include "serialization/ArgList.h"
#include "test_support/QtPrinters.h"
#include "test_support/TemporaryFolder.h"
#include "user_to_room_relation/AddUserToPublicRoomRequest.h"
#include "user_to_room_relation/AddUserToPublicRoomsRequest.h"
#include "user_to_room_relation/AddUserToPublicRoomsResponse.h"
#include "user_to_room_relation/RemoveUserFromPublicRoomRequest.h"
#include "user_to_room_relation/SetPublicRoomModeratorRequest.h"
#include "user_to_room_relation/SetRoomArchivedRequest.h"
#include "user_to_room_relation/SetRoomNotificationsMutedRequest.h"
#include "user_to_room_relation/SetRoomPinnedRequest.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace room_membership_handler_cases {

using room_handler_test::RoomHandlerTestWorld;

// One request of a membership handler on a fresh organisation (see RoomHandlerTestWorld): the
// answer, the engine's announcements, which users' clients are told (each by one data-sync
// event, nobody else by anything), and the memberships afterwards.
struct RoomMembershipHandlerCase
{
    // Becomes the suffix of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char *name;
    qint64 requesterUserId = 1;
    // May be null; the case then starts from the world as its constructor left it.
    std::function<void(RoomHandlerTestWorld &)> setup;
    // Shared because GoogleTest copies the cases; the copies point at one request object.
    std::shared_ptr<client_server_protocol::Request> request;
    // An empty text means that the request must succeed; any other text must match exactly and the
    // answer must be an error.
    QString expectedErrorText;
    // Compared as a list, so order and repetition count.
    QStringList expectedEngineEvents;
    QList<qint64> usersTold;
    // Runs after the changes have settled; null when the answer and events say enough.
    std::function<void(RoomHandlerTestWorld &, const client_server_protocol::Response &)> check;
};

// The stored settings of the user in room 10 differ from the given ones only by the change.
std::function<void(RoomHandlerTestWorld &, const client_server_protocol::Response &)>
expectMembershipOfRoom10(qint64 userId, const UserToRoomRelationProperties &before,
    const std::function<void(UserToRoomRelationProperties &)> &change)
{
    // Captures by value, since the callback runs long after the table function's locals are gone.
    return [userId, before, change](RoomHandlerTestWorld &world, const client_server_protocol::Response &) {
        UserToRoomRelationProperties expected = before;
        change(expected);
        // Comparing the text forms covers the settings that toString writes out and shows both
        // sides when they differ.
        EXPECT_EQ(world.membership(userId, RoomHandlerTestWorld::RoomId).properties().toString(),
            expected.toString());
    };
}

UserToRoomRelationProperties membershipFlags(bool archived, bool pinned, bool muted, bool moderator)
{
    UserToRoomRelationProperties properties;
    properties.m_isArchived = archived;
    properties.m_isPinned = pinned;
    properties.m_isNotificationsMuted = muted;
    properties.m_isModerator = moderator;
    return properties;
}

// Sets the stored settings of the user in room 10.
std::function<void(RoomHandlerTestWorld &)> storeMembershipOfRoom10(
    qint64 userId, const UserToRoomRelationProperties &properties)
{
    return [userId, properties](RoomHandlerTestWorld &world) {
        // The whole record is replaced, so settings that the given properties leave at their
        // defaults are reset as well.
        world.changeMembership(userId, RoomHandlerTestWorld::RoomId,
            [properties](UserToRoomRelationProperties &stored) { stored = properties; });
    };
}

// GoogleTest calls this before the tests run, when no world exists yet. Anything that needs a
// server therefore has to sit inside a setup or check callback.
QList<RoomMembershipHandlerCase> roomMembershipHandlerCases()
{
    namespace csp = client_server_protocol;
    constexpr qint64 room = RoomHandlerTestWorld::RoomId;
    const QString userToRoomRelationUpdated = QStringLiteral("UserToRoomRelationUpdatedEngineEvent");
    const UserToRoomRelationProperties archived = membershipFlags(true, false, false, false);
    const UserToRoomRelationProperties pinned = membershipFlags(false, true, false, false);
    UserToRoomRelationProperties pinnedModeratorWithPermissions = membershipFlags(false, true, false, true);
    // Moderator flag and mixed permissions are stored along with the pin, so a handler that
    // rewrote the record from defaults would be noticed.
    pinnedModeratorWithPermissions.m_personalRoomPermissions = RoomHandlerTestWorld::mixedPermissions(0);
    UserToRoomRelationProperties allGranted;
    allGranted.m_personalRoomPermissions = RoomPermissions::allGranted();
    // Starts at 1, giving Denied, Inherited, Granted and so on. Against a stored record with
    // everything granted, the second item must turn from Granted to Inherited; a handler that
    // skipped inherited items would leave it granted.
    const RoomPermissions mixed = RoomHandlerTestWorld::mixedPermissions(1);
    QList<RoomMembershipHandlerCase> cases;

    // The requester's own view of the room: archived and pinned exclude each other.
    cases.append({"PinningUnarchives", 1, storeMembershipOfRoom10(1, archived),
        std::make_shared<csp::SetRoomPinnedRequest>(41, room, true), QString(), {userToRoomRelationUpdated},
        {1, 2}, expectMembershipOfRoom10(1, archived, [](UserToRoomRelationProperties &member) {
            // From archived true and pinned false to archived false and pinned true: one request
            // changes both flags.
            member.m_isPinned = true;
            member.m_isArchived = false;
        })});
    cases.append({"ArchivingUnpins", 1, storeMembershipOfRoom10(1, pinned),
        std::make_shared<csp::SetRoomArchivedRequest>(42, room, true), QString(), {userToRoomRelationUpdated},
        {1, 2}, expectMembershipOfRoom10(1, pinned, [](UserToRoomRelationProperties &member) {
            member.m_isArchived = true;
            member.m_isPinned = false;
        })});
    // The request only says archived = false, and the room was not archived, yet the pin is
    // cleared. Setting the archived state resets the pin whichever value is sent.
    cases.append({"UnarchivingUnpinsToo", 1, storeMembershipOfRoom10(1, pinned),
        std::make_shared<csp::SetRoomArchivedRequest>(43, room, false), QString(),
        {userToRoomRelationUpdated}, {1, 2},
        expectMembershipOfRoom10(
            1, pinned, [](UserToRoomRelationProperties &member) { member.m_isPinned = false; })});
    // Nothing differs afterwards, but the write still happens: the update is announced and both
    // members are told.
    cases.append({"UnpinningPlainRoomLeavesBothFalseAndStillWrites", 1, nullptr,
        std::make_shared<csp::SetRoomPinnedRequest>(44, room, false), QString(), {userToRoomRelationUpdated},
        {1, 2},
        expectMembershipOfRoom10(1, UserToRoomRelationProperties(), [](UserToRoomRelationProperties &) {})});
    // Muting is the requester's own setting, yet user 2 is told too, as a member of the same room.
    cases.append({"MutingTouchesNothingElse", 1, storeMembershipOfRoom10(1, pinnedModeratorWithPermissions),
        std::make_shared<csp::SetRoomNotificationsMutedRequest>(45, room, true), QString(),
        {userToRoomRelationUpdated}, {1, 2},
        expectMembershipOfRoom10(1, pinnedModeratorWithPermissions,
            [](UserToRoomRelationProperties &member) { member.m_isNotificationsMuted = true; })});
    // The error names user 3, the requester, since this request carries no user id. Being an
    // administrator does not replace the membership.
    cases.append({"OwnViewOfRoomWithoutMembershipIsRefused", 3, nullptr,
        std::make_shared<csp::SetRoomPinnedRequest>(46, room, true),
        QStringLiteral("UserToRoomRelation not found by userId=3 and roomId=10."), {}, {}, nullptr});

    // Moderators and personal permissions of another member.
    cases.append({"ModeratorOfMemberKeepsHisOtherSettings", 1, storeMembershipOfRoom10(2, pinned),
        std::make_shared<csp::SetPublicRoomModeratorRequest>(47, room, 2, true), QString(),
        {userToRoomRelationUpdated}, {1, 2},
        expectMembershipOfRoom10(
            2, pinned, [](UserToRoomRelationProperties &member) { member.m_isModerator = true; })});
    cases.append({"ModeratorOfNonMemberIsRefused", 1, nullptr,
        std::make_shared<csp::SetPublicRoomModeratorRequest>(48, room, 3, true),
        QStringLiteral("UserToRoomRelation not found by userId=3 and roomId=10."), {}, {}, nullptr});
    cases.append({"PersonalPermissionsReplaceAllItemsInheritedIncluded", 1,
        storeMembershipOfRoom10(2, allGranted),
        std::make_shared<csp::SetPersonalRoomPermissionsRequest>(49, 2, room, mixed), QString(),
        {userToRoomRelationUpdated}, {1, 2},
        expectMembershipOfRoom10(2, allGranted,
            [mixed](UserToRoomRelationProperties &member) { member.m_personalRoomPermissions = mixed; })});
    cases.append({"PersonalPermissionsOfNonMemberAreRefused", 1, nullptr,
        std::make_shared<csp::SetPersonalRoomPermissionsRequest>(50, 3, room, mixed),
        QStringLiteral("UserToRoomRelation not found by userId=3 and roomId=10."), {}, {}, nullptr});

    // Adding and removing.
    cases.append({"AddingMakesADefaultMember", 1, nullptr,
        std::make_shared<csp::AddUserToPublicRoomRequest>(51, 3, room), QString(),
        {"UserToRoomRelationCreatedEngineEvent"}, {1, 2, 3},
        expectMembershipOfRoom10(3, UserToRoomRelationProperties(), [](UserToRoomRelationProperties &) {})});
    // The stored pin tells the two outcomes apart: a membership created anew would have default
    // settings and lose it. No event follows, only one log line.
    cases.append({"AddingAMemberAgainAnswersSuccessAndKeepsHim", 1, storeMembershipOfRoom10(2, pinned),
        std::make_shared<csp::AddUserToPublicRoomRequest>(52, 2, room), QString(), {}, {},
        [](RoomHandlerTestWorld &world, const csp::Response &) {
            EXPECT_TRUE(world.membership(2, RoomHandlerTestWorld::RoomId).properties().m_isPinned);
            EXPECT_EQ(
                world.log().linesContaining(QStringLiteral("UserToRoomRelation already exists")).size(), 1);
        }});
    // The room list as a client sends it, [5, 3, 5], user 3 being a member of room 5 already:
    // the request holds each room once, in ascending order, and the answer repeats it whatever
    // the engine did.
    cases.append({"AddingToRoomsAnswersTheRequestedRooms", 1,
        [](RoomHandlerTestWorld &world) {
            // Room 3 starts with user 1 alone and room 5 with user 3 alone. Only room 3 gains a
            // member, which gives one created event and tells users 1 and 3; user 2 is in neither
            // room.
            world.server()->createRoom(3, {1});
            world.server()->createRoom(5, {3});
        },
        [] {
            // Building the request from raw arguments sends the list through fromArgs, where [5,
            // 3, 5] becomes [3, 5]. The values must be appended in the order fromArgs reads them:
            // request id, user, rooms.
            ArgList args;
            args.appendInt32(53);
            args.appendInt64(3);
            args.appendInt64List({5, 3, 5});
            return std::make_shared<csp::AddUserToPublicRoomsRequest>(
                csp::AddUserToPublicRoomsRequest::fromArgs(args));
        }(),
        QString(), {"UserToRoomRelationCreatedEngineEvent"}, {1, 3},
        [](RoomHandlerTestWorld &world, const csp::Response &response) {
            // The cast relies on the answer's type, which the test body has compared with the
            // request's before this runs.
            EXPECT_EQ(static_cast<const csp::AddUserToPublicRoomsResponse &>(response).userAddedToRoomIds(),
                QList<qint64>({3, 5}));
            EXPECT_EQ(world.engine()->userToRoomRelationEngine()->roomIdsByUserId(3).values(),
                QList<qint64>({3, 5}));
            // One line, for room 5; the repeated 5 in the sent list does not cause a second.
            EXPECT_EQ(
                world.log().linesContaining(QStringLiteral("UserToRoomRelation already exists")).size(), 1);
        }});
    // User 2 is still told of the change, although he is no longer a member when it reaches the
    // clients.
    cases.append(
        {"RemovingAMember", 1, nullptr, std::make_shared<csp::RemoveUserFromPublicRoomRequest>(54, 2, room),
            QString(), {"UserToRoomRelationDeletedEngineEvent"}, {1, 2},
            [](RoomHandlerTestWorld &world, const csp::Response &) {
                EXPECT_TRUE(world.membership(2, RoomHandlerTestWorld::RoomId).isNull());
            }});
    cases.append({"RemovingTwiceIsRefusedTheSecondTime", 1,
        [](RoomHandlerTestWorld &world) {
            // The first removal is part of the setup, so its deleted event and client messages are
            // forgotten and the lists for the second request stay empty.
            const auto first
                = world.run(csp::RemoveUserFromPublicRoomRequest(55, 2, RoomHandlerTestWorld::RoomId), 1);
            // ASSERT_NE leaves only this callback, and the test body then carries on with the
            // request.
            ASSERT_NE(first, nullptr);
            EXPECT_FALSE(first->error().isError());
        },
        std::make_shared<csp::RemoveUserFromPublicRoomRequest>(56, 2, room),
        QStringLiteral("User already removed from room"), {}, {}, nullptr});
    return cases;
}

class RoomMembershipHandlerTest : public ::testing::TestWithParam<RoomMembershipHandlerCase>
{
protected:
    // The fixture outlives the world, a local of the test body, so the folder is still there while
    // the server shuts down.
    test_support::TemporaryFolder m_folder;
};

TEST_P(RoomMembershipHandlerTest, AnswersStoresAndTellsTheCoMembers)
{
    const RoomMembershipHandlerCase &membershipCase = GetParam();
    RoomHandlerTestWorld world(m_folder.path());
    if (membershipCase.setup) {
        membershipCase.setup(world);
        world.settle();
        world.forget();
    }
    const std::unique_ptr<client_server_protocol::Response> response
        = world.run(*membershipCase.request, membershipCase.requesterUserId);
    // The lines below dereference the answer, so a missing one has to end the test here.
    ASSERT_NE(response, nullptr);
    EXPECT_EQ(response->requestId(), membershipCase.request->requestId());
    // Relies on the protocol's numbering: a response's type value is its request's plus one.
    EXPECT_EQ(int(response->type().value()), int(membershipCase.request->type().value()) + 1);
    EXPECT_EQ(response->error().errorText(), membershipCase.expectedErrorText);
    EXPECT_EQ(response->error().isError(), !membershipCase.expectedErrorText.isEmpty());
    // Taken before settle, so the list holds what was announced while the handler ran and nothing
    // that finishing the turn might add.
    const QStringList engineEvents = world.engineEventTypeNames();
    world.settle();

    EXPECT_EQ(engineEvents, membershipCase.expectedEngineEvents);
    // Every user needs an entry, as receivedTypeNames lists the silent ones too. With usersTold
    // {1, 3}, users 1 and 3 expect exactly one DataSyncRequiredEvent and user 2 an empty list, so
    // a second message to anyone fails the comparison.
    QMap<qint64, QStringList> expectedReceived;
    for (const qint64 userId : RoomHandlerTestWorld::userIds()) {
        expectedReceived[userId] = membershipCase.usersTold.contains(userId)
            ? QStringList {QStringLiteral("DataSyncRequiredEvent")}
            : QStringList();
    }
    EXPECT_EQ(world.receivedTypeNames(), expectedReceived);
    if (membershipCase.check)
        membershipCase.check(world, *response);
}

INSTANTIATE_TEST_SUITE_P(RoomMembershipHandlerCases, RoomMembershipHandlerTest,
    ::testing::ValuesIn(roomMembershipHandlerCases()),
    [](const ::testing::TestParamInfo<RoomMembershipHandlerCase> &info) {
        // Replaces GoogleTest's default numbering, so a failing case shows up by its name.
        return std::string(info.param.name);
    });

} // namespace room_membership_handler_cases
