/*
 * Stores one fixed organisation before each test and runs tables of watcher cases against it.
 * SetUp opens the basic layers, then writes users, rooms, memberships, messages and attachments,
 * the later ones referring to ids of the earlier ones. expectCases builds the watcher of a case,
 * compares the text of its answer and repeats the check on a clone. Tests may change the data
 * between two tables.
 */
#include "RoomAndMessagePermissionWatcherTestWorld.h"

#include "AttachmentDao.h"
#include "Room.h"
#include "RoomDao.h"
#include "ServerPropertyEngine.h"
#include "TextMessage.h"
#include "TextMessageDao.h"
#include "UserToRoomRelation.h"
#include "UserToRoomRelationDao.h"

#include <QByteArray>

void RoomAndMessagePermissionWatcherTestWorld::SetUp()
{
    PermissionWatcherTestWorld::SetUp();
    ServerPropertyEngine *properties = engine()->serverPropertyEngine();
    // With everything granted at the base, a refusal has to come from something more specific: a
    // user's status or personal layer, a missing membership, a room's layer or flags, or a
    // watcher's own rule.
    properties->setBasicGlobalPermissions(globalAll(PermissionState::Granted));
    properties->setBasicPublicRoomPermissions(roomAll(PermissionState::Granted));
    properties->setBasicPrivateRoomPermissions(roomAll(PermissionState::Granted));

    putUser(Admin, true);
    putUser(Moderator, false);
    putUser(Member, false);
    // Only the two creation rights are denied. The outsider also gets no membership below, so he
    // serves both for a missing right and for a missing relation.
    UserProperties outsider;
    outsider.m_personalGlobalPermissions.m_canCreatePrivateRoom = PermissionState::Denied;
    outsider.m_personalGlobalPermissions.m_canCreatePublicRoom = PermissionState::Denied;
    putUser(Outsider, false, UserStatus::Active, outsider);
    putUser(SuspendedModerator, false, UserStatus::Suspended);
    putUser(Peer, false);

    // putRoom sets no self-add or self-remove flag, so the two public rooms are stored directly.
    RoomProperties open;
    open.m_canUserSelfAddToThisRoom = true;
    open.m_canUserSelfRemoveFromThisRoom = true;
    storage()->roomDao()->insertOrReplaceRoom(Room(OpenRoom, RoomType::Public, "open", open, 1000, 1000));
    RoomProperties closed;
    closed.m_canUserSelfAddToThisRoom = false;
    closed.m_canUserSelfRemoveFromThisRoom = false;
    closed.m_specificRoomPermissions = closedRoomLayer();
    storage()->roomDao()->insertOrReplaceRoom(
        Room(ClosedRoom, RoomType::Public, "closed", closed, 1000, 1000));
    putRoom(PrivateRoom, RoomType::Private, RoomPermissions());
    putRoom(AdminPrivateRoom, RoomType::Private, RoomPermissions());

    putMember(Moderator, OpenRoom, true, RoomPermissions());
    putMember(Member, OpenRoom, false, RoomPermissions());
    // The suspended user keeps the moderator flag. Room 10 therefore has two moderators and room
    // 11 only one, a difference the last-moderator cases depend on.
    putMember(SuspendedModerator, OpenRoom, true, RoomPermissions());
    putMember(Peer, OpenRoom, false, RoomPermissions());
    putMember(Admin, ClosedRoom, false, RoomPermissions());
    putMember(Moderator, ClosedRoom, true, RoomPermissions());
    putMember(Member, ClosedRoom, false, RoomPermissions());
    putMember(Member, PrivateRoom, false, RoomPermissions());
    putMember(Peer, PrivateRoom, false, RoomPermissions());
    putMember(Admin, AdminPrivateRoom, false, RoomPermissions());
    putMember(Moderator, AdminPrivateRoom, false, RoomPermissions());

    putTextMessage(MemberMessage, Member, OpenRoom, 0);
    // A comment names its parent, here 100; the other messages pass 0.
    putTextMessage(MemberComment, Member, OpenRoom, MemberMessage);
    putTextMessage(MemberIssue, Member, OpenRoom, 0, TextMessageType::Issue, {50, 40, Peer, 30});
    putTextMessage(PeerMessage, Peer, OpenRoom, 0);
    putTextMessage(PeerIssue, Peer, OpenRoom, 0, TextMessageType::Issue);
    putTextMessage(ClosedMemberMessage, Member, ClosedRoom, 0);
    putTextMessage(ClosedUnassignedIssue, Moderator, ClosedRoom, 0, TextMessageType::Issue);
    putTextMessage(ClosedAssignedIssue, Moderator, ClosedRoom, 0, TextMessageType::Issue, {Member});
    putTextMessage(PrivateMessage, Member, PrivateRoom, 0);

    addAttachment(MemberFile, MemberMessage, OpenRoom);
    addAttachment(MemberCommentFile, MemberComment, OpenRoom);
    addAttachment(PeerFile, PeerMessage, OpenRoom);
    addAttachment(ClosedMemberFile, ClosedMemberMessage, ClosedRoom);
    addAttachment(PrivateFile, PrivateMessage, PrivateRoom);
}

// Items not listed here keep their default and follow the basic layer: a plain member of room 11
// may not talk but may still listen.
RoomPermissions RoomAndMessagePermissionWatcherTestWorld::closedRoomLayer()
{
    RoomPermissions layer;
    layer.m_canSendTextMessagesInDiscussion = PermissionState::Denied;
    layer.m_canEditOrDeleteOwnTextMessagesInMainThread = PermissionState::Denied;
    layer.m_canReactToTextMessagesWithEmojiInMainThread = PermissionState::Denied;
    layer.m_canCreateIssues = PermissionState::Denied;
    layer.m_canChangePropertiesOfUnrelatedIssues = PermissionState::Denied;
    layer.m_canIntercomTalk = PermissionState::Denied;
    layer.m_canShareScreen = PermissionState::Denied;
    layer.m_canSendNudge = PermissionState::Denied;
    return layer;
}

void RoomAndMessagePermissionWatcherTestWorld::putTextMessage(qint64 textMessageId, qint64 userId,
    qint64 roomId, qint64 parentTextMessageId, const TextMessageType &textMessageType,
    const QList<qint64> &issueAssignees)
{
    TextMessageProperties properties;
    properties.m_issueAssignees = issueAssignees;
    // Times grow with the id: message 102 is stored with 1102 for both.
    storage()->textMessageDao()->insertTextMessage(
        TextMessage(textMessageId, userId, roomId, parentTextMessageId, textMessageType,
            TextMarkupType::TextPlain, QStringLiteral("message %1").arg(textMessageId), properties,
            1000 + textMessageId, 1000 + textMessageId));
}

void RoomAndMessagePermissionWatcherTestWorld::expectCases(const QList<WatcherCase> &cases)
{
    for (const WatcherCase &c : cases) {
        // The factory runs here, not when the table is written, so the watcher sees the data as it
        // stands now.
        const std::unique_ptr<PermissionWatcher> original = c.make();
        EXPECT_EQ(original->permission().toString(), c.text) << c.name;
        // Declared after the original and inside the loop, the parent is destroyed first at the
        // end of each round and deletes the clone it owns.
        QObject parent;
        const PermissionWatcher *copy = original->clone(&parent);
        EXPECT_EQ(copy->parent(), &parent) << c.name;
        // A clone made by a base class could give the same answer; the class name tells the two
        // apart.
        EXPECT_STREQ(copy->metaObject()->className(), original->metaObject()->className()) << c.name;
        EXPECT_EQ(copy->permission(), original->permission()) << c.name;
    }
}
