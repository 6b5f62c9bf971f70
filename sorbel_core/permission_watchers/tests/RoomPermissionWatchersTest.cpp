/*
 * Checks who may create, clone, delete, moderate, read, join, leave, pin and call in rooms, down
 * to the exact text of a refusal. Most tests hand a table of watcher factories to expectCases,
 * which builds a watcher only when its case is reached, so a table sees the changes made by the
 * statements before it. Changes to layers, users and memberships stay in force for the rest of a
 * test, so the order of the blocks matters. The last two tests keep watchers alive instead and
 * change data through the engines to see when the answers follow.
 */
#include "AddUserToPublicRoomPermissionWatcher.h"
#include "AddUserToPublicRoomsPermissionWatcher.h"
#include "CanCallPermissionWatcher.h"
#include "CanSendNudgePermissionWatcher.h"
#include "CanUserSelfAddToRoomPermissionWatcher.h"
#include "CanUserSelfRemoveFromRoomPermissionWatcher.h"
#include "ClonePublicRoomPermissionWatcher.h"
#include "CreatePrivateRoomPermissionWatcher.h"
#include "CreatePublicRoomPermissionWatcher.h"
#include "DeleteRoomPermissionWatcher.h"
#include "IntercomListenPermissionWatcher.h"
#include "IntercomStreamVideoPermissionWatcher.h"
#include "IntercomTalkPermissionWatcher.h"
#include "IntercomWatchVideoPermissionWatcher.h"
#include "ModeratePublicRoomPermissionWatcher.h"
#include "ReadRoomContentPermissionWatcher.h"
#include "RemoveUserFromPublicRoomPermissionWatcher.h"
#include "RoomAndMessagePermissionWatcherTestWorld.h"
#include "ServerPropertyEngine.h"
#include "SetPublicRoomModeratorPermissionWatcher.h"
#include "SetRoomPinnedOrArchivedOrMutedPermissionWatcher.h"
#include "ShareScreenPermissionWatcher.h"
#include "User.h"
#include "UserEngine.h"
#include "UserToRoomRelation.h"
#include "UserToRoomRelationEngine.h"
#include "UserToRoomRelationProperties.h"

namespace {

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class RoomPermissionWatchersTest : public RoomAndMessagePermissionWatcherTestWorld
{
};

// The private watcher takes the peer and then the requester, the clone watcher the room and then
// the requester. DeniedText stands for a refusal without an explanation, while a text after the
// colon names the rule that failed, so the expected text also pins down which rule answered when
// several would refuse. The outsider asking for a chat with himself breaks two rules and must hear
// about the chat, not get the bare refusal.
TEST_F(RoomPermissionWatchersTest, CreateAndCloneRooms)
{
    using Private = CreatePrivateRoomPermissionWatcher;
    using Public = CreatePublicRoomPermissionWatcher;
    using Clone = ClonePublicRoomPermissionWatcher;
    // An existing private room blocks a new one for the same pair in either order: room 12 holds 3
    // and 6, room 13 holds 1 and 2. The peer need not exist, as user 99 shows, and with -1 only
    // the requester's right to create decides. Among the clone cases, the suspended moderator is a
    // member of room 10, so he passes the membership rule and gets the bare refusal that belongs
    // to the creation right.
    expectCases({
        // Refused before any permission is read, also for a user who may create no room.
        {"private with oneself", watcher<Private>(Member, Member),
            "Permission denied: Private chat with yourself."},
        {"private with oneself, no right", watcher<Private>(Outsider, Outsider),
            "Permission denied: Private chat with yourself."},
        {"private without the right", watcher<Private>(Member, Outsider), DeniedText},
        {"private room exists already", watcher<Private>(Peer, Member), DeniedText},
        {"private room exists already, reversed", watcher<Private>(Member, Peer), DeniedText},
        {"private with the administrator's peer", watcher<Private>(Moderator, Admin), DeniedText},
        {"new private room", watcher<Private>(Moderator, Member), GrantedText},
        {"new private room with a missing user", watcher<Private>(MissingUser, Member), GrantedText},
        {"no particular peer", watcher<Private>(-1, Member), GrantedText},
        {"no particular peer, no right", watcher<Private>(-1, Outsider), DeniedText},
        {"suspended user", watcher<Private>(Moderator, SuspendedModerator), DeniedText},

        {"public", watcher<Public>(Member), GrantedText},
        {"public without the right", watcher<Public>(Outsider), DeniedText},
        {"public, suspended", watcher<Public>(SuspendedModerator), DeniedText},

        {"clone", watcher<Clone>(OpenRoom, Member), GrantedText},
        {"clone a missing room", watcher<Clone>(MissingRoom, Member),
            "Permission denied: Room not found by roomId=98."},
        {"clone a private room", watcher<Clone>(PrivateRoom, Member),
            "Permission denied: Only Public room can be cloned."},
        // The room's rule comes last: a non-member hears about his membership, not about the
        // right to create rooms.
        {"clone, not a member", watcher<Clone>(OpenRoom, Outsider),
            "Permission denied: UserToRoomRelation not found by userId=4 and roomId=10."},
        {"clone, administrator not a member", watcher<Clone>(OpenRoom, Admin),
            "Permission denied: UserToRoomRelation not found by userId=1 and roomId=10."},
        {"clone, administrator member", watcher<Clone>(ClosedRoom, Admin), GrantedText},
        {"clone, member without the right", watcher<Clone>(OpenRoom, SuspendedModerator), DeniedText},
    });
}

// The three watchers treat an administrator differently. Deleting needs no membership from him,
// though the room must exist; moderating and reading do need it, so user 1 is refused in room 10
// but may moderate room 11, where he is a member. A plain member of a private room may delete it,
// while a public room takes a moderator. For moderating, the room type is tested before the
// rights: a plain member of room 12 hears about the type. Reading reports a missing room as a
// missing membership.
TEST_F(RoomPermissionWatchersTest, DeleteModerateAndReadRooms)
{
    using Delete = DeleteRoomPermissionWatcher;
    using Moderate = ModeratePublicRoomPermissionWatcher;
    using Read = ReadRoomContentPermissionWatcher;
    // QString::arg fills the lowest marker first, so the user id has to be given before the room
    // id: arg(4).arg(10) yields "userId=4 and roomId=10".
    const QString notMember = "Permission denied: UserToRoomRelation not found by userId=%1 and roomId=%2.";
    expectCases({
        {"delete, missing requester", watcher<Delete>(OpenRoom, MissingUser),
            "Permission denied: User not found by userId=99."},
        {"delete, suspended moderator", watcher<Delete>(OpenRoom, SuspendedModerator),
            "Permission denied: UserStatus must be active."},
        {"delete a missing room", watcher<Delete>(MissingRoom, Admin),
            "Permission denied: Room not found by roomId=98."},
        // The administrator test comes before the membership test.
        {"delete, administrator not a member", watcher<Delete>(OpenRoom, Admin), GrantedText},
        {"delete, outsider", watcher<Delete>(OpenRoom, Outsider), notMember.arg(Outsider).arg(OpenRoom)},
        {"delete a private room, any member", watcher<Delete>(PrivateRoom, Peer), GrantedText},
        {"delete a public room, moderator", watcher<Delete>(OpenRoom, Moderator), GrantedText},
        {"delete a public room, plain member", watcher<Delete>(OpenRoom, Member),
            "Permission denied: Unhandled RoomType:Public."},

        {"moderate, missing requester", watcher<Moderate>(OpenRoom, MissingUser),
            "Permission denied: User not found by userId=99."},
        {"moderate, suspended moderator", watcher<Moderate>(OpenRoom, SuspendedModerator),
            "Permission denied: UserStatus must be active."},
        {"moderate a missing room", watcher<Moderate>(MissingRoom, Moderator),
            "Permission denied: Room not found by roomId=98."},
        {"moderate, administrator not a member", watcher<Moderate>(OpenRoom, Admin),
            notMember.arg(Admin).arg(OpenRoom)},
        {"moderate, outsider", watcher<Moderate>(ClosedRoom, Outsider),
            notMember.arg(Outsider).arg(ClosedRoom)},
        {"moderate a private room", watcher<Moderate>(PrivateRoom, Member),
            "Permission denied: The meeting room type expected."},
        {"moderate, moderator", watcher<Moderate>(ClosedRoom, Moderator), GrantedText},
        {"moderate, administrator member", watcher<Moderate>(ClosedRoom, Admin), GrantedText},
        {"moderate, plain member", watcher<Moderate>(OpenRoom, Member),
            "Permission denied: Moderator or admin rights required."},

        {"read, member", watcher<Read>(PrivateRoom, Member), GrantedText},
        {"read, administrator not a member", watcher<Read>(OpenRoom, Admin),
            notMember.arg(Admin).arg(OpenRoom)},
        {"read, outsider", watcher<Read>(PrivateRoom, Outsider), notMember.arg(Outsider).arg(PrivateRoom)},
        {"read a missing room", watcher<Read>(MissingRoom, Member), notMember.arg(Member).arg(MissingRoom)},
    });
}

// Arguments are the room, the target user, the wanted moderator flag and the requester. An
// administrator may act without the moderator flag but not without membership. The target must be
// a member as well, and asking for the state he already has is refused, so a granted request
// always means a real change of the flag.
TEST_F(RoomPermissionWatchersTest, SetModerator)
{
    using W = SetPublicRoomModeratorPermissionWatcher;
    // The last-moderator rule counts flags, not active users. Room 10 has moderators 2 and 5, and
    // 5 is suspended, yet 2 may step down because one flag remains. Room 11 has only 2, so
    // unmaking him is refused even when the administrator, himself a member there, asks for it.
    // The private room case uses the administrator of room 13 so that missing rights can't be the
    // reason for the refusal.
    expectCases({
        {"requester not a member", watcher<W>(OpenRoom, Member, true, Outsider),
            "Permission denied: UserToRoomRelation not found by userId=4 and roomId=10."},
        {"administrator not a member", watcher<W>(OpenRoom, Member, true, Admin),
            "Permission denied: UserToRoomRelation not found by userId=1 and roomId=10."},
        {"plain member", watcher<W>(OpenRoom, Peer, true, Member),
            "Permission denied: Room moderator or Admin privilege required."},
        {"private room", watcher<W>(AdminPrivateRoom, Moderator, true, Admin),
            "Permission denied: Cannot set moderator for private room."},
        {"target not a member", watcher<W>(OpenRoom, Outsider, true, Moderator),
            "Permission denied: UserToRoomRelation not found by userId=4 and roomId=10."},
        {"already moderator", watcher<W>(OpenRoom, SuspendedModerator, true, Moderator),
            "Permission denied: The target user is already moderator."},
        {"already not moderator", watcher<W>(OpenRoom, Member, false, Moderator),
            "Permission denied: The target user is already not moderator."},
        {"last moderator", watcher<W>(ClosedRoom, Moderator, false, Admin),
            "Permission denied: Cannot disable the last moderator in this room."},
        {"last moderator by himself", watcher<W>(ClosedRoom, Moderator, false, Moderator),
            "Permission denied: Cannot disable the last moderator in this room."},
        {"one of two moderators by himself", watcher<W>(OpenRoom, Moderator, false, Moderator), GrantedText},
        {"unmake the other moderator", watcher<W>(OpenRoom, SuspendedModerator, false, Moderator),
            GrantedText},
        {"make a moderator", watcher<W>(OpenRoom, Member, true, Moderator), GrantedText},
        {"administrator member makes a moderator", watcher<W>(ClosedRoom, Member, true, Admin), GrantedText},
    });
}

// Adding takes the target user, the room or rooms, a flag that skips the check whether the target
// exists, and the requester. A requester is let through if he could add himself or if he may
// moderate the room, which is why an administrator outside room 10 can still add others there.
// With the flag set, even the missing user 99 is accepted. Self-add doesn't object that the
// administrator is already in room 11; the refusal of existing members belongs to the adding
// watcher.
TEST_F(RoomPermissionWatchersTest, AddUsersToPublicRooms)
{
    using Add = AddUserToPublicRoomPermissionWatcher;
    using AddMany = AddUserToPublicRoomsPermissionWatcher;
    using SelfAdd = CanUserSelfAddToRoomPermissionWatcher;
    // The same two rooms in both orders show how a list is judged. With the moderator asking for
    // user 6, room 11 passes and room 10, where 6 is a member, supplies the refusal, so a room
    // that passes doesn't end the walk.
    const QList<qint64> openThenClosed {OpenRoom, ClosedRoom};
    // With user 3 asking for the outsider, room 11 refuses without a text and room 10 would grant;
    // the refusal stands, and it stays bare.
    const QList<qint64> closedThenOpen {ClosedRoom, OpenRoom};
    expectCases({
        {"self-add where allowed", watcher<SelfAdd>(OpenRoom, Outsider), GrantedText},
        {"self-add where not allowed", watcher<SelfAdd>(ClosedRoom, Outsider), DeniedText},
        {"self-add, administrator", watcher<SelfAdd>(ClosedRoom, Admin), GrantedText},
        {"self-add to a private room", watcher<SelfAdd>(PrivateRoom, Outsider),
            "Permission denied: Only RoomType::Public is allowed."},
        {"self-add to a missing room", watcher<SelfAdd>(MissingRoom, Outsider),
            "Permission denied: Room not found by roomId=98."},

        {"join where self-add is on", watcher<Add>(Outsider, OpenRoom, false, Outsider), GrantedText},
        // Who may add himself may add others as well.
        {"plain member adds another where self-add is on", watcher<Add>(Outsider, OpenRoom, false, Member),
            GrantedText},
        {"plain member adds another where self-add is off", watcher<Add>(Outsider, ClosedRoom, false, Member),
            DeniedText},
        {"join where self-add is off", watcher<Add>(Outsider, ClosedRoom, false, Outsider), DeniedText},
        {"moderator adds where self-add is off", watcher<Add>(Outsider, ClosedRoom, false, Moderator),
            GrantedText},
        {"administrator, not a member", watcher<Add>(Outsider, OpenRoom, false, Admin), GrantedText},
        {"already a member", watcher<Add>(Member, OpenRoom, false, Moderator),
            "Permission denied: User is already in Room."},
        {"missing user", watcher<Add>(MissingUser, OpenRoom, false, Moderator),
            "Permission denied: User is not exists."},
        {"missing user, check skipped", watcher<Add>(MissingUser, OpenRoom, true, Moderator), GrantedText},
        // Neither sub-watcher grants a missing or private room: their texts are dropped.
        {"missing room", watcher<Add>(Outsider, MissingRoom, false, Admin), DeniedText},
        {"private room", watcher<Add>(Outsider, PrivateRoom, false, Member), DeniedText},

        {"several rooms", watcher<AddMany>(Outsider, openThenClosed, false, Moderator), GrantedText},
        {"no rooms", watcher<AddMany>(Outsider, QList<qint64>(), false, Outsider), GrantedText},
        {"first refusal in list order", watcher<AddMany>(Peer, closedThenOpen, false, Moderator),
            "Permission denied: User is already in Room."},
        {"first room refused without a text", watcher<AddMany>(Outsider, closedThenOpen, false, Member),
            DeniedText},
    });
}

// Removing takes the target user, the room and the requester. Unlike self-add, the self-remove
// flag gives no power over others: user 3 may leave room 10 but may not remove 6 from it. The last
// moderator of a public room can't be removed by anyone tried here, neither by the administrator
// nor by himself, while in room 10 the flag of the suspended user 5 is enough to let 2 go.
TEST_F(RoomPermissionWatchersTest, RemoveUsersFromPublicRooms)
{
    using Remove = RemoveUserFromPublicRoomPermissionWatcher;
    using SelfRemove = CanUserSelfRemoveFromRoomPermissionWatcher;
    // The two self-remove grants in room 11 come from being a moderator or an administrator, since
    // the room's flag is off. The removing watcher still refuses moderator 2 there, because its
    // last-moderator rule applies on top of that grant.
    expectCases({
        {"self-remove where allowed", watcher<SelfRemove>(OpenRoom, Member), GrantedText},
        {"self-remove where not allowed", watcher<SelfRemove>(ClosedRoom, Member), DeniedText},
        {"self-remove, moderator", watcher<SelfRemove>(ClosedRoom, Moderator), GrantedText},
        {"self-remove, administrator member", watcher<SelfRemove>(ClosedRoom, Admin), GrantedText},
        {"self-remove from a private room", watcher<SelfRemove>(PrivateRoom, Member),
            "Permission denied: Only RoomType::Public is allowed."},
        {"self-remove from a missing room", watcher<SelfRemove>(MissingRoom, Member),
            "Permission denied: Room not found by roomId=98."},

        {"plain member removes another", watcher<Remove>(Peer, OpenRoom, Member), DeniedText},
        {"moderator removes a member", watcher<Remove>(Member, ClosedRoom, Moderator), GrantedText},
        {"moderator removes a non-member", watcher<Remove>(Outsider, OpenRoom, Moderator),
            "Permission denied: UserToRoomRelation not found by userId=4 and roomId=10."},
        {"administrator removes the last moderator", watcher<Remove>(Moderator, ClosedRoom, Admin),
            "Permission denied: Removing last Moderator from Public Room is forbidden."},
        {"last moderator leaves", watcher<Remove>(Moderator, ClosedRoom, Moderator),
            "Permission denied: Removing last Moderator from Public Room is forbidden."},
        {"one of two moderators leaves", watcher<Remove>(Moderator, OpenRoom, Moderator), GrantedText},
        {"member leaves where allowed", watcher<Remove>(Member, OpenRoom, Member), GrantedText},
        {"member leaves where not allowed", watcher<Remove>(Member, ClosedRoom, Member), DeniedText},
        {"outsider leaves", watcher<Remove>(Outsider, OpenRoom, Outsider),
            "Permission denied: UserToRoomRelation not found by userId=4 and roomId=10."},
    });

    // A second moderator in the closed room: a moderator may leave although members may not.
    putMember(Member, ClosedRoom, true, RoomPermissions());
    // Room 11 now has moderators 2 and 3, so the last-moderator rule, which refused this same
    // request in the table above, no longer hides the answer.
    expectCases({
        {"moderator leaves where self-remove is off", watcher<Remove>(Moderator, ClosedRoom, Moderator),
            GrantedText},
    });

    // Asking a moderator test of a room one is not in is logged.
    m_log.clear();
    // The log was emptied just before, so the line looked for below can only come from this case.
    expectCases({{"self-remove, outsider", watcher<SelfRemove>(ClosedRoom, Outsider), DeniedText}});
    // The refusal itself carries no explanation; the log is the only place where the missing
    // relation shows. The test asks for the line anywhere in the log, whatever else was written.
    EXPECT_TRUE(logLines(QtCriticalMsg).contains("UserToRoomRelation not found by userId=4 and roomId=11."));
}

// The blocks run from the fixture's data to three changed states: private rooms without talk, a
// suspended peer, and public rooms without the intercom. A call needs more than the caller's own
// rights in a private room, because the other member must be able to talk too; the remaining
// watchers look at the requester alone.
TEST_F(RoomPermissionWatchersTest, CallsScreenSharingNudgesAndIntercom)
{
    using Call = CanCallPermissionWatcher;
    using Screen = ShareScreenPermissionWatcher;
    using Nudge = CanSendNudgePermissionWatcher;
    using Listen = IntercomListenPermissionWatcher;
    using Talk = IntercomTalkPermissionWatcher;
    using Watch = IntercomWatchVideoPermissionWatcher;
    using Stream = IntercomStreamVideoPermissionWatcher;
    // In room 11 the room's layer takes talk, screen sharing and nudges from plain member 3 but
    // not from moderator 2. Listening isn't in that layer, so 3 keeps it: losing talk doesn't cost
    // the right to listen. Being an administrator doesn't help outside a room, as the refused
    // screen sharing in room 10 shows.
    expectCases({
        {"call in a public room", watcher<Call>(OpenRoom, Member), GrantedText},
        {"call without talk", watcher<Call>(ClosedRoom, Member), DeniedText},
        // In a public room only the requester's own items count.
        {"call where another member may not talk", watcher<Call>(ClosedRoom, Moderator), GrantedText},
        {"call in a private room", watcher<Call>(PrivateRoom, Member), GrantedText},
        {"call in a missing room", watcher<Call>(MissingRoom, Member), DeniedText},
        {"call, outsider", watcher<Call>(OpenRoom, Outsider), DeniedText},

        {"share screen", watcher<Screen>(OpenRoom, Member), GrantedText},
        {"share screen, restricted", watcher<Screen>(ClosedRoom, Member), DeniedText},
        {"share screen, moderator of the restricted room", watcher<Screen>(ClosedRoom, Moderator),
            GrantedText},
        {"share screen, administrator not a member", watcher<Screen>(OpenRoom, Admin), DeniedText},
        {"nudge", watcher<Nudge>(PrivateRoom, Peer), GrantedText},
        {"nudge, restricted", watcher<Nudge>(ClosedRoom, Member), DeniedText},
        {"listen", watcher<Listen>(ClosedRoom, Member), GrantedText},
        {"talk, restricted", watcher<Talk>(ClosedRoom, Member), DeniedText},
        {"talk", watcher<Talk>(OpenRoom, Member), GrantedText},
        {"watch video", watcher<Watch>(OpenRoom, Member), GrantedText},
        {"stream video", watcher<Stream>(OpenRoom, Member), GrantedText},
        {"stream video, outsider", watcher<Stream>(OpenRoom, Outsider), DeniedText},
    });

    // Private rooms follow the basic private layer alone. When it lets nobody talk, the
    // administrator (who holds every item as a member) still may not call: the other member
    // could not answer.
    RoomPermissions noTalk = roomAll(PermissionState::Granted);
    noTalk.m_canIntercomTalk = PermissionState::Denied;
    // This replaces the basic private layer for rooms 12 and 13 alike; the public rooms are not
    // touched.
    engine()->serverPropertyEngine()->setBasicPrivateRoomPermissions(noTalk);
    // Room 13 holds 1 and 2. User 2 loses talk through the layer, so the call by 1 fails although
    // his own talk is still granted; the last case proves that the refusal is not his own.
    expectCases({
        {"administrator calls a member who may not talk", watcher<Call>(AdminPrivateRoom, Admin), DeniedText},
        {"member may not talk", watcher<Call>(AdminPrivateRoom, Moderator), DeniedText},
        {"administrator may talk himself", watcher<Talk>(AdminPrivateRoom, Admin), GrantedText},
    });

    // A suspended member holds no item: a call to him is refused, the caller's own items stay.
    engine()->serverPropertyEngine()->setBasicPrivateRoomPermissions(roomAll(PermissionState::Granted));
    // The private layer grants everything again, which leaves the suspension as the only possible
    // reason for a refused call. Without that reset the first case below would pass for the wrong
    // reason.
    User peer = engine()->userEngine()->userByUserId(Peer);
    peer.setStatus(UserStatus::Suspended);
    engine()->userEngine()->updateUser(peer);
    // Room 12 holds 3 and 6. The suspended 6 blocks the call by 3, but screen sharing depends on 3
    // alone and stays granted.
    expectCases({
        {"call a suspended member", watcher<Call>(PrivateRoom, Member), DeniedText},
        {"share screen beside a suspended member", watcher<Screen>(PrivateRoom, Member), GrantedText},
    });

    // Without the intercom no intercom item and no call is left.
    RoomPermissions noIntercom = roomAll(PermissionState::Granted);
    // Only this one item is denied. Listening, watching and streaming are still granted in the
    // layer, so their refusal below shows that they depend on it; screen sharing does not.
    noIntercom.m_canUseIntercom = PermissionState::Denied;
    engine()->serverPropertyEngine()->setBasicPublicRoomPermissions(noIntercom);
    expectCases({
        {"call without intercom", watcher<Call>(OpenRoom, Member), DeniedText},
        {"listen without intercom", watcher<Listen>(OpenRoom, Member), DeniedText},
        {"watch without intercom", watcher<Watch>(OpenRoom, Member), DeniedText},
        {"stream without intercom", watcher<Stream>(OpenRoom, Member), DeniedText},
        {"share screen without intercom", watcher<Screen>(OpenRoom, Member), GrantedText},
    });
}

// This watcher gives no reason for a refusal and writes it to the log as critical instead, so the
// text from expectCases and the log have to be checked together.
TEST_F(RoomPermissionWatchersTest, PinArchiveOrMuteDeniesSilentlyAndLogs)
{
    using W = SetRoomPinnedOrArchivedOrMutedPermissionWatcher;
    expectCases({{"member", watcher<W>(PrivateRoom, Peer), GrantedText}});
    // A grant must log nothing. It also means that the first line read below belongs to the next
    // case.
    EXPECT_TRUE(logLines(QtCriticalMsg).isEmpty());

    // User 3 is no member of the missing room either, yet the log names the room: the room is
    // looked up before the membership.
    expectCases({{"missing room", watcher<W>(MissingRoom, Member), DeniedText}});
    // value(0) gives a default value for an empty log, so a missing line fails the comparison
    // instead of reading past the end.
    EXPECT_EQ(logLines(QtCriticalMsg).value(0), "Room not found by roomId=98.");
    // Without this, value(0) would still return the line about the missing room.
    m_log.clear();
    expectCases({{"left the room", watcher<W>(OpenRoom, Outsider), DeniedText}});
    EXPECT_EQ(logLines(QtCriticalMsg).value(0), "UserToRoomRelation not found by userId=4 and roomId=10.");
}

// The watcher re-evaluates on an update of a membership in its own room, whichever user it
// concerns, and on nothing else tried here. The test makes the stored answer stale first and then
// checks which event brings it up to date.
TEST_F(RoomPermissionWatchersTest, PinArchiveOrMuteFollowsOnlyMembershipUpdatesOfItsRoom)
{
    // This local hides the fixture's watcher template, so the factory can't be used in this test.
    SetRoomPinnedOrArchivedOrMutedPermissionWatcher watcher(OpenRoom, Member, engine());
    int changes = 0;
    // A lambda connected without a context object is called directly by the emitter, so the count
    // is current as soon as an engine call returns. The first evaluation, in the constructor, is
    // not counted.
    QObject::connect(&watcher, &PermissionWatcher::changed, [&changes] { ++changes; });
    ASSERT_TRUE(watcher.permission().isGranted());

    UserToRoomRelationEngine *relations = engine()->userToRoomRelationEngine();
    // From here on the true answer would be a refusal, but the watcher keeps its grant because it
    // doesn't react to deletions.
    relations->deleteUserToRoomRelationByUserIdAndRoomId(Member, OpenRoom);
    UserToRoomRelation elsewhere = relations->userToRoomRelationByUserIdAndRoomId(Member, ClosedRoom);
    // Pinning only gives the update some content; the permission doesn't depend on it.
    UserToRoomRelationProperties pinned = elsewhere.properties();
    pinned.m_isPinned = true;
    elsewhere.setProperties(pinned);
    relations->updateUserToRoomRelation(elsewhere);
    EXPECT_TRUE(watcher.permission().isGranted()) << "a deletion and another room's update are ignored";
    EXPECT_EQ(changes, 0);

    // User 6 is not the watched user, but his membership is in room 10, which is enough to wake
    // the watcher. It then finds that 3 has no membership left.
    UserToRoomRelation peer = relations->userToRoomRelationByUserIdAndRoomId(Peer, OpenRoom);
    peer.setProperties(pinned);
    relations->updateUserToRoomRelation(peer);
    // The refusal is bare, without an explanation.
    EXPECT_EQ(watcher.permission(), Permission(false, QString()));
    // Three events have happened by now, but only the last changed the answer, so one signal is
    // expected.
    EXPECT_EQ(changes, 1);
}

// The clone watcher builds on the rule for creating public rooms and adds its own. The first half
// checks that its own rule, not the base's, gives the answer and survives copying; the second half
// checks that it still reacts when the creation right is lost.
TEST_F(RoomPermissionWatchersTest, DerivedWatcherAnswersWithItsOwnRuleAndClonesAsItself)
{
    // The outsider may not create public rooms, but the clone's own rule speaks first.
    ClonePublicRoomPermissionWatcher clone(OpenRoom, Outsider, engine());
    // explanation() gives the reason alone, without the "Permission denied: " that toString puts
    // before it in the tables.
    EXPECT_EQ(clone.permission().explanation(), "UserToRoomRelation not found by userId=4 and roomId=10.");
    // The parent owns the copy and deletes it at the end of the test.
    QObject parent;
    // qobject_cast yields null if the copy is not of the derived class, and the ASSERT below then
    // ends the test before the pointer is used.
    auto *copy = qobject_cast<ClonePublicRoomPermissionWatcher *>(clone.clone(&parent));
    ASSERT_NE(copy, nullptr);
    // The room id has to be carried over, or the copy would judge another room.
    EXPECT_EQ(copy->roomId(), OpenRoom);
    EXPECT_EQ(copy->permission(), clone.permission());

    // The base rule alone would have granted the member; as a member he still is granted, and
    // once he may no longer create public rooms the clone follows the engine on its own.
    ClonePublicRoomPermissionWatcher member(OpenRoom, Member, engine());
    EXPECT_TRUE(member.permission().isGranted());
    // These properties replace all of the user's own. That is harmless here, because SetUp stored
    // user 3 with default ones, so only the creation right changes.
    UserProperties noPublic;
    noPublic.m_personalGlobalPermissions.m_canCreatePublicRoom = PermissionState::Denied;
    User user = engine()->userEngine()->userByUserId(Member);
    user.setProperties(noPublic);
    engine()->userEngine()->updateUser(user);
    // The membership in room 10 is untouched, so the room's rule still passes and the bare refusal
    // comes from the creation right. No new watcher is built: the existing one has followed
    // updateUser.
    EXPECT_EQ(member.permission(), Permission(false, QString()));
}

} // namespace
