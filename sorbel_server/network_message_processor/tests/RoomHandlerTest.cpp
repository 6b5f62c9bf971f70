/*
 * Runs a table of room requests against a fresh server world and compares the outcome of each: the
 * answer, the engine events, what the clients receive and what is stored. roomHandlerCases()
 * builds the table, and one parameterised test carries a case through setup, request, run and
 * comparison, then calls the case's own check. Setup and check are separate function objects, so
 * what one has to tell the other travels in namespace-level variables, which setup must fill
 * before check reads them. These hold one value at a time, so cases cannot run side by side in one
 * process.
 */
#include "Engine.h"
#include "Room.h"
#include "RoomEngine.h"
#include "RoomHandlerTestWorld.h"
#include "RoomPicture.h"
#include "RoomPictureEngine.h"
#include "TextMessage.h"
#include "TextMessageEngine.h"
#include "UserToRoomRelationEngine.h"
#include "UserToRoomRelationSet.h"
#include "core/Response.h"
#include "permissions/SetSpecificRoomPermissionsRequest.h"
#include "room/ClearChatHistoryRequest.h"
#include "room/ClonePublicRoomRequest.h"
#include "room/ClonePublicRoomResponse.h"
#include "room/CreatePrivateRoomRequest.h"
#include "room/CreatePrivateRoomResponse.h"
#include "room/CreatePublicRoomRequest.h"
#include "room/CreatePublicRoomResponse.h"
#include "room/DeleteRoomRequest.h"
#include "room/RenamePublicRoomRequest.h"
#include "room/SetAutoAddNewUsersToRoomRequest.h"
#include "room/SetCanUsersSelfAddToRoomRequest.h"
#include "room/SetCanUsersSelfRemoveFromRoomRequest.h"
#include "room_picture/SetRoomPictureRequest.h"
#include "serialization/ArgList.h"
#include "test_support/QtPrinters.h"
#include "test_support/TemporaryFolder.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace room_handler_cases {

using room_handler_test::RoomHandlerTestWorld;

// One request of a room handler, run by a requester on a fresh organisation (see
// RoomHandlerTestWorld), with what it must answer, what the engine must announce, which users'
// clients must be told (each by one event of the given type, nobody else by anything) and what
// must be stored afterwards.
struct RoomHandlerCase
{
    // Becomes part of the test's name, so it must be unique in the table and hold just letters,
    // digits and underscores, as GoogleTest demands.
    const char *name;
    qint64 requesterUserId = 1;
    // May be null. It runs before the request is built, and what it makes the engine announce or
    // the clients receive is dropped before the request runs.
    std::function<void(RoomHandlerTestWorld &)> setup;
    std::function<std::shared_ptr<client_server_protocol::Request>(RoomHandlerTestWorld &)> request;
    QString expectedErrorText;
    // Compared as a list, so order and repetitions count: deleting a room with two members names
    // the relation event twice.
    QStringList expectedEngineEvents;
    QList<qint64> usersTold;
    std::function<void(RoomHandlerTestWorld &, const client_server_protocol::Response &)> check;
    // Last and with a default, so that a case can leave it out. Deleting a room overrides it with
    // two event types for each member.
    QStringList toldWith = {QStringLiteral("DataSyncRequiredEvent")};
};

// The arguments are taken by value. With reference parameters the captureless lambdas of the flag
// table, which pass the local constant room, would no longer compile, because binding a reference
// to it needs a capture.
template<typename T, typename... Args>
std::shared_ptr<client_server_protocol::Request> roomRequest(Args... args)
{
    return std::make_shared<T>(args...);
}

// The closure holds its own copy of the request, so a temporary can be passed in, and each call
// hands out a separate object.
template<typename T>
std::function<std::shared_ptr<client_server_protocol::Request>(RoomHandlerTestWorld &)> fixedRoomRequest(
    const T &request)
{
    return [request](RoomHandlerTestWorld &) { return std::make_shared<T>(request); };
}

Room storedRoom(RoomHandlerTestWorld &world, qint64 roomId)
{
    return world.engine()->roomEngine()->roomByRoomId(roomId);
}

qint64 createdRoomIdOf(const client_server_protocol::Response &response)
{
    // The three responses that carry a created room hold its id as their third argument.
    qint64 createdRoomId = -1;
    // The index counts from 0, so 2 is the third argument. An ASSERT cannot be used in a function
    // that returns a value, so a failed read is recorded and the case goes on with the returned
    // id.
    EXPECT_TRUE(response.toArgs().getInt64(2, &createdRoomId)) << response.toString().toStdString();
    return createdRoomId;
}

// The room as it was before a case, so that a rewrite can be compared member by member.
Room roomBeforeRoomCase;

// Must come after the last change that setup makes to room 10, or that change would be blamed on
// the request. It can also serve as the whole setup of a case.
void rememberRoom(RoomHandlerTestWorld &world)
{
    roomBeforeRoomCase = storedRoom(world, RoomHandlerTestWorld::RoomId);
}

// Only the flags named are different from the room before the case; id, type, name, creation
// time and the other settings stay, and the modification time moves on.
void expectRoomRewrittenWith(RoomHandlerTestWorld &world, const std::function<void(Room &)> &change)
{
    const Room stored = storedRoom(world, RoomHandlerTestWorld::RoomId);
    // The expected room is the remembered one with the change applied. The modification time is
    // copied from the stored room, so that the text comparison leaves it out; it is checked on its
    // own below, with >= because both writes can fall into the same millisecond.
    Room expected = roomBeforeRoomCase;
    change(expected);
    expected.setLastModifiedUtcMillis(stored.lastModifiedUtcMillis());
    EXPECT_EQ(stored.toString(), expected.toString());
    EXPECT_GE(stored.lastModifiedUtcMillis(), roomBeforeRoomCase.lastModifiedUtcMillis());
}

void expectRoomUnchanged(RoomHandlerTestWorld &world)
{
    EXPECT_EQ(storedRoom(world, RoomHandlerTestWorld::RoomId).toString(), roomBeforeRoomCase.toString());
}

// A room whose id the room counter hands out next, so that the next room created gets a taken
// id. It has user 3 as its only member.
qint64 takeNextRoomId(RoomHandlerTestWorld &world)
{
    // Asking the counter moves it on, so the id after the one returned is the next to be given
    // out. If the call returns 11, room 12 is created here and the request under test is then
    // offered 12.
    const qint64 takenRoomId = world.engine()->roomEngine()->nextRoomId() + 1;
    world.server()->createRoom(takenRoomId, {3});
    return takenRoomId;
}

qint64 takenRoomIdOfRoomCase = 0;

// The room that held the id is as it was, and the requester got nothing.
void expectTakenRoomUntouched(RoomHandlerTestWorld &world)
{
    const Room taken = storedRoom(world, takenRoomIdOfRoomCase);
    // The test server names a room after its id, for example room12 for id 12, so another name
    // would show that the refused request had overwritten it.
    EXPECT_EQ(taken.roomName(), QStringLiteral("room%1").arg(takenRoomIdOfRoomCase));
    EXPECT_EQ(world.engine()->userToRoomRelationEngine()->userIdsByRoomId(takenRoomIdOfRoomCase).values(),
        QList<qint64>({3}));
    // User 1 is the requester in these cases; a second id here would be a membership left over
    // from the refused room.
    EXPECT_EQ(world.engine()->userToRoomRelationEngine()->roomIdsByUserId(1).values(),
        QList<qint64>({RoomHandlerTestWorld::RoomId}));
}

// Source room 10 with settings of its own, a picture and a message; user 2 with flags and
// personal permissions of his own in it.
void prepareCloneSource(RoomHandlerTestWorld &world)
{
    Room source = storedRoom(world, RoomHandlerTestWorld::RoomId);
    // Starts from the defaults and changes three members, because the clone is later expected to
    // have plain default properties: without the changes a wrongly copied set would go unnoticed.
    RoomProperties properties;
    properties.m_autoAddNewUsersToThisRoom = true;
    properties.m_canUserSelfAddToThisRoom = true;
    properties.m_specificRoomPermissions = RoomHandlerTestWorld::mixedPermissions(0);
    source.setProperties(properties);
    world.engine()->roomEngine()->updateRoom(source);
    world.engine()->roomPictureEngine()->createOrUpdateRoomPicture(
        RoomHandlerTestWorld::RoomId, QByteArray("picture"), RoomPictureProperties());
    world.server()->createTextMessage(1, RoomHandlerTestWorld::RoomId, QStringLiteral("hello"));
    world.changeMembership(2, RoomHandlerTestWorld::RoomId, [](UserToRoomRelationProperties &member) {
        member.m_isPinned = true;
        member.m_isNotificationsMuted = true;
        member.m_personalRoomPermissions = RoomHandlerTestWorld::mixedPermissions(1);
    });
}

// The clone: a public room of that name with the default settings, no picture and no
// messages, whose members are users 1 and 2 with their settings from the source, user 1 being
// a moderator only when asked for.
void expectClone(
    RoomHandlerTestWorld &world, const client_server_protocol::Response &response, bool requesterIsModerator)
{
    const qint64 cloneId = createdRoomIdOf(response);
    const Room clone = storedRoom(world, cloneId);
    ASSERT_FALSE(clone.isNull());
    EXPECT_NE(cloneId, RoomHandlerTestWorld::RoomId);
    EXPECT_EQ(clone.roomType(), RoomType::Public);
    EXPECT_EQ(clone.roomName(), QStringLiteral("copy"));
    EXPECT_EQ(clone.properties(), RoomProperties());
    EXPECT_TRUE(world.engine()->roomPictureEngine()->roomPictureByRoomId(cloneId).isNull());
    EXPECT_TRUE(
        world.engine()->textMessageEngine()->textMessageIdToLastModifiedMapByRoomId(cloneId).isEmpty());
    UserToRoomRelationEngine *relations = world.engine()->userToRoomRelationEngine();
    // Holds for a requester outside the source too: when user 3 clones room 10, he does not become
    // a member of the clone.
    EXPECT_EQ(relations->userIdsByRoomId(cloneId).values(), QList<qint64>({1, 2}));
    UserToRoomRelationProperties requester;
    requester.m_isModerator = requesterIsModerator;
    EXPECT_EQ(relations->userToRoomRelationByUserIdAndRoomId(1, cloneId).properties(), requester);
    // Compared with the source membership as stored, which setup has pinned, muted and given
    // permissions, so a clone that made a fresh membership would fail.
    EXPECT_EQ(relations->userToRoomRelationByUserIdAndRoomId(2, cloneId).properties(),
        relations->userToRoomRelationByUserIdAndRoomId(2, RoomHandlerTestWorld::RoomId).properties());
}

qint64 privateRoomIdOfRoomCase = 0;

void openPrivateRoomOfUsers1And2(RoomHandlerTestWorld &world)
{
    world.engine()->roomEngine()->createPrivateRoom(1, 2);
    privateRoomIdOfRoomCase = world.engine()->roomEngine()->findPrivateRoomByUserIds(1, 2).roomId();
}

void setRoomPictureOfRoom10(RoomHandlerTestWorld &world)
{
    world.engine()->roomPictureEngine()->createOrUpdateRoomPicture(
        RoomHandlerTestWorld::RoomId, QByteArray("old picture"), RoomPictureProperties());
}

// Has to name the value of MissingRoomId. It stands above roomHandlerCases() in the same source,
// so it is initialised before the table that copies it is built.
const QString roomNotFoundText = QStringLiteral("Room not found by roomId=99.");

// Each entry lists, in the order of the struct's members, name, requester, setup, request, error
// text, engine events, users told and check, with the event types as an optional ninth. The
// initialisers go by position, so a new member in the middle of RoomHandlerCase would shift them.
QList<RoomHandlerCase> roomHandlerCases()
{
    namespace csp = client_server_protocol;
    constexpr qint64 room = RoomHandlerTestWorld::RoomId;
    constexpr qint64 missingRoom = RoomHandlerTestWorld::MissingRoomId;
    QList<RoomHandlerCase> cases;

    // Creating.
    cases.append({"CreateWithEmptyNameIsRefused", 1, nullptr,
        fixedRoomRequest(csp::CreatePublicRoomRequest(11, QString())), QStringLiteral("Room name is empty."),
        {}, {}, nullptr});
    // An empty name is refused, but two spaces are kept untrimmed, and the requester becomes the
    // new room's moderator and sole member.
    cases.append({"CreateWithBlankNameKeepsIt", 1, nullptr,
        fixedRoomRequest(csp::CreatePublicRoomRequest(12, QStringLiteral("  "))), QString(),
        {"RoomCreatedEngineEvent"}, {1}, [](RoomHandlerTestWorld &world, const csp::Response &response) {
            const Room created = storedRoom(world, createdRoomIdOf(response));
            EXPECT_EQ(created.roomName(), QStringLiteral("  "));
            EXPECT_EQ(created.roomType(), RoomType::Public);
            EXPECT_EQ(created.properties(), RoomProperties());
            UserToRoomRelationProperties moderator;
            moderator.m_isModerator = true;
            EXPECT_EQ(world.membership(1, created.roomId()).properties(), moderator);
            EXPECT_EQ(world.engine()->userToRoomRelationEngine()->userIdsByRoomId(created.roomId()).values(),
                QList<qint64>({1}));
        }});

    // The three flags: the stored value writes nothing, the other one rewrites the room once.
    struct FlagCase
    {
        const char *sameName;
        const char *otherName;
        bool RoomProperties::*flag;
        std::function<std::shared_ptr<csp::Request>(bool value)> request;
    };
    const QList<FlagCase> flags {
        {"AutoAddSetToItsValueWritesNothing", "AutoAddSetToTheOtherValueUpdatesTheRoom",
            &RoomProperties::m_autoAddNewUsersToThisRoom,
            [](bool value) { return roomRequest<csp::SetAutoAddNewUsersToRoomRequest>(13, room, value); }},
        {"SelfAddSetToItsValueWritesNothing", "SelfAddSetToTheOtherValueUpdatesTheRoom",
            &RoomProperties::m_canUserSelfAddToThisRoom,
            [](bool value) { return roomRequest<csp::SetCanUsersSelfAddToRoomRequest>(14, room, value); }},
        {"SelfRemoveSetToItsValueWritesNothing", "SelfRemoveSetToTheOtherValueUpdatesTheRoom",
            &RoomProperties::m_canUserSelfRemoveFromThisRoom,
            [](bool value) {
                return roomRequest<csp::SetCanUsersSelfRemoveFromRoomRequest>(15, room, value);
            }},
    };
    for (const FlagCase &flag : flags) {
        // The value in a newly built RoomProperties, taken to be what room 10 starts with. If it
        // is false, the first case sends false and expects no event, while the second sends true
        // and expects one room update, told to users 1 and 2.
        const bool stored = RoomProperties().*flag.flag;
        // The lambdas copy flag and stored, because the loop variable is gone by the time the test
        // calls them.
        cases.append({flag.sameName, 1, rememberRoom,
            [flag, stored](RoomHandlerTestWorld &) { return flag.request(stored); }, QString(), {}, {},
            [](RoomHandlerTestWorld &world, const csp::Response &) { expectRoomUnchanged(world); }});
        cases.append({flag.otherName, 1, rememberRoom,
            [flag, stored](RoomHandlerTestWorld &) { return flag.request(!stored); }, QString(),
            {"RoomUpdatedEngineEvent"}, {1, 2},
            [flag, stored](RoomHandlerTestWorld &world, const csp::Response &) {
                expectRoomRewrittenWith(world, [flag, stored](Room &room) {
                    RoomProperties properties = room.properties();
                    // The dot binds tighter than .*, so the right side of .* is flag.flag, the
                    // pointer to member.
                    properties.*flag.flag = !stored;
                    room.setProperties(properties);
                });
            }});
    }
    cases.append({"FlagOfMissingRoomIsRefusedAndLogged", 1, nullptr,
        fixedRoomRequest(csp::SetAutoAddNewUsersToRoomRequest(16, missingRoom, true)), roomNotFoundText, {},
        {}, [](RoomHandlerTestWorld &world, const csp::Response &) {
            EXPECT_TRUE(world.log().contains(QtCriticalMsg, roomNotFoundText));
        }});

    // Renaming and the specific permissions: no short cut.
    cases.append({"RenameToEmptyName", 1, rememberRoom,
        fixedRoomRequest(csp::RenamePublicRoomRequest(17, room, QString())), QString(),
        {"RoomUpdatedEngineEvent"}, {1, 2}, [](RoomHandlerTestWorld &world, const csp::Response &) {
            // Unlike creating, renaming accepts an empty name and stores it.
            expectRoomRewrittenWith(world, [](Room &room) { room.setRoomName(QString()); });
        }});
    cases.append({"RenameOfMissingRoomIsRefused", 1, nullptr,
        fixedRoomRequest(csp::RenamePublicRoomRequest(18, missingRoom, QStringLiteral("x"))),
        roomNotFoundText, {}, {}, nullptr});
    cases.append({"SpecificPermissionsReplaceAllItemsAndKeepTheFlags", 1,
        [](RoomHandlerTestWorld &world) {
            Room room = storedRoom(world, RoomHandlerTestWorld::RoomId);
            RoomProperties properties = room.properties();
            properties.m_canUserSelfAddToThisRoom = true;
            properties.m_specificRoomPermissions = RoomPermissions::allGranted();
            room.setProperties(properties);
            world.engine()->roomEngine()->updateRoom(room);
            // Remembered after the update, so the self-add flag and the granted permissions belong
            // to the state before the request, and losing the flag would show.
            rememberRoom(world);
        },
        fixedRoomRequest(
            csp::SetSpecificRoomPermissionsRequest(19, room, RoomHandlerTestWorld::mixedPermissions(2))),
        QString(), {"RoomUpdatedEngineEvent"}, {1, 2},
        [](RoomHandlerTestWorld &world, const csp::Response &) {
            expectRoomRewrittenWith(world, [](Room &room) {
                RoomProperties properties = room.properties();
                properties.m_specificRoomPermissions = RoomHandlerTestWorld::mixedPermissions(2);
                room.setProperties(properties);
            });
        }});
    cases.append({"SpecificPermissionsEqualToTheStoredOnesStillUpdateTheRoom", 1, rememberRoom,
        fixedRoomRequest(csp::SetSpecificRoomPermissionsRequest(20, room, RoomPermissions())), QString(),
        {"RoomUpdatedEngineEvent"}, {1, 2}, [](RoomHandlerTestWorld &world, const csp::Response &) {
            // No change is applied, so the stored room may differ from the remembered one in its
            // modification time alone.
            expectRoomRewrittenWith(world, [](Room &) {});
        }});

    // Cloning.
    cases.append({"CloneByNonMemberLeavesHimOut", 3, prepareCloneSource,
        fixedRoomRequest(csp::ClonePublicRoomRequest(21, room, QStringLiteral("copy"))), QString(),
        {"RoomCreatedEngineEvent"}, {1, 2}, [](RoomHandlerTestWorld &world, const csp::Response &response) {
            expectClone(world, response, false);
        }});
    cases.append({"CloneByPlainMemberMakesHimModerator", 1, prepareCloneSource,
        fixedRoomRequest(csp::ClonePublicRoomRequest(22, room, QStringLiteral("copy"))), QString(),
        {"RoomCreatedEngineEvent"}, {1, 2}, [](RoomHandlerTestWorld &world, const csp::Response &response) {
            expectClone(world, response, true);
        }});
    cases.append({"CloneOfMissingRoomIsRefused", 1, nullptr,
        fixedRoomRequest(csp::ClonePublicRoomRequest(23, missingRoom, QStringLiteral("copy"))),
        roomNotFoundText, {}, {}, nullptr});

    // Private rooms.
    cases.append({"PrivateRoomOpenedTheFirstTime", 1, nullptr,
        fixedRoomRequest(csp::CreatePrivateRoomRequest(24, 2)), QString(), {"RoomCreatedEngineEvent"}, {1, 2},
        [](RoomHandlerTestWorld &world, const csp::Response &response) {
            const Room privateRoom = world.engine()->roomEngine()->findPrivateRoomByUserIds(1, 2);
            ASSERT_FALSE(privateRoom.isNull());
            EXPECT_EQ(createdRoomIdOf(response), privateRoom.roomId());
        }});
    // The setup leaves both memberships in use, so the room is not handed out again. No engine
    // event is expected, because the setup's own ones have been dropped.
    cases.append({"PrivateRoomAskedAgainWhileLiveIsRefused", 1, openPrivateRoomOfUsers1And2,
        fixedRoomRequest(csp::CreatePrivateRoomRequest(25, 2)),
        QStringLiteral("UserToRoomRelationState::Abandoned expected"), {}, {}, nullptr});
    // Four settings of the membership are changed, and the check then expects a default-built one,
    // so a reset that left out a changed setting would fail. The room itself is reused: the engine
    // announces an updated membership, not a created room.
    cases.append({"PrivateRoomAskedAgainAfterArchivingIsGivenBackReset", 1,
        [](RoomHandlerTestWorld &world) {
            openPrivateRoomOfUsers1And2(world);
            world.changeMembership(1, privateRoomIdOfRoomCase, [](UserToRoomRelationProperties &member) {
                member.m_isArchived = true;
                member.m_isNotificationsMuted = true;
                member.m_isModerator = true;
                member.m_personalRoomPermissions = RoomPermissions::allDenied();
            });
        },
        fixedRoomRequest(csp::CreatePrivateRoomRequest(26, 2)), QString(),
        {"UserToRoomRelationUpdatedEngineEvent"}, {1, 2},
        [](RoomHandlerTestWorld &world, const csp::Response &response) {
            EXPECT_EQ(createdRoomIdOf(response), privateRoomIdOfRoomCase);
            EXPECT_EQ(
                world.membership(1, privateRoomIdOfRoomCase).properties(), UserToRoomRelationProperties());
        }});

    // Deleting.
    cases.append({"DeleteOfMissingRoomIsRefused", 1, nullptr,
        fixedRoomRequest(csp::DeleteRoomRequest(27, missingRoom)), roomNotFoundText, {}, {}, nullptr});
    // The expected order is picture, then the memberships of the two members, then the room. User
    // 3 is not a member and so hears of nothing, and the picture event is expected even though the
    // case sets no picture.
    cases.append({"DeleteLogsTheRequesterName", 3, nullptr,
        fixedRoomRequest(csp::DeleteRoomRequest(28, room)), QString(),
        {"RoomPictureDeletedEngineEvent", "UserToRoomRelationDeletedEngineEvent",
            "UserToRoomRelationDeletedEngineEvent", "RoomDeletedEngineEvent"},
        {1, 2},
        [](RoomHandlerTestWorld &world, const csp::Response &) {
            EXPECT_TRUE(storedRoom(world, RoomHandlerTestWorld::RoomId).isNull());
            EXPECT_TRUE(world.log().contains(
                QtDebugMsg, QStringLiteral("Room Deleted, room ID: '10', user 'user3'")));
        },
        {QStringLiteral("RoomPictureChangedEvent"), QStringLiteral("DataSyncRequiredEvent")}});

    // Pictures.
    cases.append({"PictureIsStoredAsReceived", 1, nullptr,
        fixedRoomRequest(
            csp::SetRoomPictureRequest(29, room, QByteArray("not even an image"), RoomPictureProperties())),
        QString(), {"RoomPictureUpdatedEngineEvent"}, {1, 2},
        [](RoomHandlerTestWorld &world, const csp::Response &) {
            // The bytes come back as sent; text that is no image shows that they are not decoded
            // on the way in.
            EXPECT_EQ(world.engine()
                          ->roomPictureEngine()
                          ->roomPictureByRoomId(RoomHandlerTestWorld::RoomId)
                          .imageData(),
                QByteArray("not even an image"));
        },
        {QStringLiteral("RoomPictureChangedEvent")}});
    // An empty array stands for removal: a picture is stored first so there is something to
    // delete, and a last-modified value of -1 afterwards means that none is stored.
    cases.append({"EmptyPictureDeletesThePicture", 1, setRoomPictureOfRoom10,
        fixedRoomRequest(csp::SetRoomPictureRequest(30, room, QByteArray(), RoomPictureProperties())),
        QString(), {"RoomPictureDeletedEngineEvent"}, {1, 2},
        [](RoomHandlerTestWorld &world, const csp::Response &) {
            EXPECT_EQ(world.engine()->roomPictureEngine()->roomPictureLastModifiedByRoomId(
                          RoomHandlerTestWorld::RoomId),
                -1);
        },
        {QStringLiteral("RoomPictureChangedEvent")}});
    cases.append({"PictureOfMissingRoomIsRefused", 1, nullptr,
        fixedRoomRequest(
            csp::SetRoomPictureRequest(31, missingRoom, QByteArray("x"), RoomPictureProperties())),
        roomNotFoundText, {}, {}, nullptr});

    // Clearing is answered at once, whether or not the room exists (the rest is in its own test).
    cases.append({"ClearingOfMissingRoomIsAnsweredWithSuccess", 1, nullptr,
        fixedRoomRequest(csp::ClearChatHistoryRequest(32, missingRoom, 0)), QString(), {}, {}, nullptr});

    // A room the engine does not store is never answered as created, and leaves nothing behind.
    cases.append({"CreateOnTakenIdIsRefused", 1,
        [](RoomHandlerTestWorld &world) { takenRoomIdOfRoomCase = takeNextRoomId(world); },
        fixedRoomRequest(csp::CreatePublicRoomRequest(33, QStringLiteral("new"))),
        QStringLiteral("Cannot create room in database."), {}, {},
        [](RoomHandlerTestWorld &world, const csp::Response &) { expectTakenRoomUntouched(world); }});
    cases.append({"CloneOnTakenIdIsRefused", 1,
        [](RoomHandlerTestWorld &world) { takenRoomIdOfRoomCase = takeNextRoomId(world); },
        fixedRoomRequest(csp::ClonePublicRoomRequest(34, room, QStringLiteral("copy"))),
        QStringLiteral("Cannot create room in database."), {}, {},
        [](RoomHandlerTestWorld &world, const csp::Response &) { expectTakenRoomUntouched(world); }});
    cases.append({"PrivateRoomOnTakenIdIsRefused", 1,
        [](RoomHandlerTestWorld &world) { takenRoomIdOfRoomCase = takeNextRoomId(world); },
        fixedRoomRequest(csp::CreatePrivateRoomRequest(35, 2)),
        QStringLiteral("Cannot create room in database."), {}, {},
        [](RoomHandlerTestWorld &world, const csp::Response &) {
            expectTakenRoomUntouched(world);
            // Finding the pair here would mean that a half-made private room had been left behind.
            EXPECT_TRUE(world.engine()->roomEngine()->findPrivateRoomByUserIds(1, 2).isNull());
        }});
    cases.append({"PrivateRoomWithUserMinusOneIsRefusedBeforeTheEngine", 1, nullptr,
        fixedRoomRequest(csp::CreatePrivateRoomRequest(36, -1)),
        QStringLiteral("User not found by userId=-1."), {}, {},
        [](RoomHandlerTestWorld &world, const csp::Response &) {
            // The answer spells it userId=-1, so the text searched for does not match the refusal
            // itself.
            EXPECT_FALSE(world.log().contains(QStringLiteral("user-id=-1"))) << "the engine was asked";
        }});
    return cases;
}

// GoogleTest builds a new fixture for each case, so each gets its own folder. The folder outlives
// the world, which is local to the test body.
class RoomHandlerTest : public ::testing::TestWithParam<RoomHandlerCase>
{
protected:
    test_support::TemporaryFolder m_folder;
};

TEST_P(RoomHandlerTest, AnswersStoresAndTellsTheMembers)
{
    const RoomHandlerCase &roomCase = GetParam();
    RoomHandlerTestWorld world(m_folder.path());
    // settle() comes before forget(), so that events still on their way from the setup are
    // delivered first and then dropped; the other way round they would be counted against the
    // request.
    if (roomCase.setup) {
        roomCase.setup(world);
        world.settle();
        world.forget();
    }
    const auto request = roomCase.request(world);
    const std::unique_ptr<client_server_protocol::Response> response
        = world.run(*request, roomCase.requesterUserId);
    ASSERT_NE(response, nullptr);
    EXPECT_EQ(response->requestId(), request->requestId());
    // Relies on the numbering of the message types, in which a response comes directly after its
    // request: a request of value 40 would have to be answered by 41. A new pair numbered
    // otherwise would fail.
    EXPECT_EQ(int(response->type().value()), int(request->type().value()) + 1);
    EXPECT_EQ(response->error().errorText(), roomCase.expectedErrorText);
    EXPECT_EQ(response->error().isError(), !roomCase.expectedErrorText.isEmpty());
    // Taken as soon as run() returns and before settling, so the list covers what the request
    // caused directly.
    const QStringList engineEvents = world.engineEventTypeNames();
    world.settle();

    EXPECT_EQ(engineEvents, roomCase.expectedEngineEvents);
    QMap<qint64, QStringList> expectedReceived;
    for (const qint64 userId : RoomHandlerTestWorld::userIds()) {
        // Users not told get an empty list instead of no entry, so the comparison of the maps also
        // fails on an event for a wrong user. run() hands the answer back itself; it is not among
        // the received types, not even for the requester.
        expectedReceived[userId] = roomCase.usersTold.contains(userId) ? roomCase.toldWith : QStringList();
    }
    EXPECT_EQ(world.receivedTypeNames(), expectedReceived);
    if (roomCase.check)
        roomCase.check(world, *response);
}

INSTANTIATE_TEST_SUITE_P(RoomHandlerCases, RoomHandlerTest, ::testing::ValuesIn(roomHandlerCases()),
    [](const ::testing::TestParamInfo<RoomHandlerCase> &info) { return std::string(info.param.name); });

} // namespace room_handler_cases
