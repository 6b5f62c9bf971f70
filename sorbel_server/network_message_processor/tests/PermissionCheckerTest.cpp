/*
 * Puts client messages of many types to a PermissionChecker and compares each verdict with the
 * expected one, in most places including the exact text of a denial. Every question goes through
 * check(), which builds a checker for one user over the engine of the test world. The large table
 * runs each of its messages as three users through expectRows(), where answer() turns a Permission
 * into one comparable string. The later tests first change stored data, such as a member's room
 * permissions or an extra message, and then ask; where the age of a message decides, they also
 * pass a fixed clock. Some expected values come from asking a permission watcher directly, so that
 * the checker must hand on the watcher's answer unchanged.
 */
#include "RoomAndMessagePermissionWatcherTestWorld.h"

#include "CreateAttachmentWithNewTextMessagePermissionWatcher.h"
#include "EntityIdRange.h"
#include "RoomPermissions.h"
#include "TextMessage.h"
#include "TextMessageDao.h"
#include "TypingStateBroadcast.h"
#include "UpdateTextMessagePermissionWatcher.h"
#include "UserStatus.h"
#include "attachment/AttachmentIdToLastModifiedRequest.h"
#include "attachment/AttachmentPagesRequest.h"
#include "attachment/AttachmentsRequest.h"
#include "attachment/create/CreateAttachmentRequest.h"
#include "attachment/delete/DeleteAttachmentRequest.h"
#include "attachment/download/AttachmentChunkRequest.h"
#include "attachment/move_to_another_text_message/MoveAttachmentToAnotherTextMessageRequest.h"
#include "attachment/thumbnail/AttachmentThumbnailRequest.h"
#include "attachment/thumbnail/SetAttachmentThumbnailRequest.h"
#include "attachment/update/RenameAttachmentRequest.h"
#include "attachment/update/SetAttachmentFileChecksumRequest.h"
#include "attachment/update/UpdateAttachmentStateRequest.h"
#include "attachment/upload/AppendAttachmentChunkRequest.h"
#include "attachment/upload/AttachmentChecksumCalculationProgressBroadcast.h"
#include "call/AcceptCallRequest.h"
#include "call/EndCallRequest.h"
#include "call/StartCallRequest.h"
#include "core/NetworkMessage.h"
#include "handshake_login_logout/RenewWebApiAccessTokenRequest.h"
#include "impl/MessageClassTable.h"
#include "impl/PermissionChecker.h"
#include "nudge/SendNudgeRequest.h"
#include "permissions/SetPersonalRoomPermissionsRequest.h"
#include "permissions/SetSpecificRoomPermissionsRequest.h"
#include "room/ClearChatHistoryRequest.h"
#include "room/ClonePublicRoomRequest.h"
#include "room/CreatePrivateRoomRequest.h"
#include "room/CreatePublicRoomRequest.h"
#include "room/DeleteRoomRequest.h"
#include "room/RenamePublicRoomRequest.h"
#include "room/SetAutoAddNewUsersToRoomRequest.h"
#include "room/SetCanUsersSelfAddToRoomRequest.h"
#include "room/SetCanUsersSelfRemoveFromRoomRequest.h"
#include "room_picture/SetRoomPictureRequest.h"
#include "screen_sharing_and_remote_control/KeyFrameForScreenSharingRequiredRequest.h"
#include "screen_sharing_and_remote_control/SendScreenVideoFrameRequest.h"
#include "text_message/create/CreateTextMessageRequest.h"
#include "text_message/delete/DeleteTextMessageRequest.h"
#include "text_message/pagination/TextMessagesInRoomRequest.h"
#include "text_message/sync/LatestTextMessagesInRoomRequest.h"
#include "text_message/sync/TextMessageIdToLastModifiedRequest.h"
#include "text_message/sync/TextMessagePagesRequest.h"
#include "text_message/update/SetIssueAssigneesRequest.h"
#include "text_message/update/SetIssueStatusRequest.h"
#include "text_message/update/SetIssueTypeRequest.h"
#include "text_message/update/SetMeetingDateTimeDurationRequest.h"
#include "text_message/update/SetTextMessagePriorityRequest.h"
#include "text_message/update/SetTextMessageTypeRequest.h"
#include "text_message/update/SetTextMessageUserReactionRequest.h"
#include "text_message/update/UpdateTextMessageRequest.h"
#include "user/search/SearchUserRequest.h"
#include "user/update/SetUserAdminRoleRequest.h"
#include "user/update/SetUserPasswordRequest.h"
#include "user/update/SetUserProfileFieldsRequest.h"
#include "user/update/SetUserStatusRequest.h"
#include "user_picture/SetUserPictureRequest.h"
#include "user_session/UserSessionInfosRequest.h"
#include "user_to_room_relation/AddUserToPublicRoomRequest.h"
#include "user_to_room_relation/AddUserToPublicRoomsRequest.h"
#include "user_to_room_relation/RemoveUserFromPublicRoomRequest.h"
#include "user_to_room_relation/SetPublicRoomModeratorRequest.h"
#include "user_to_room_relation/SetRoomArchivedRequest.h"
#include "user_to_room_relation/SetRoomNotificationsMutedRequest.h"
#include "user_to_room_relation/SetRoomPinnedRequest.h"

#include <functional>
#include <memory>

namespace {

using client_server_protocol::NetworkMessage;
using client_server_protocol::NetworkMessageType;
using network_message_processor_impl::PermissionChecker;
namespace csp = client_server_protocol;

// The checker over the permission watchers' organisation (see its world): a member of the
// open room (3), an outsider who may create no room (4) and the administrator (1), who is a
// member of the closed room only.
class PermissionCheckerTest : public RoomAndMessagePermissionWatcherTestWorld
{
protected:
    using MessageFactory = std::function<std::unique_ptr<NetworkMessage>()>;
    // One message and the answers that three users must get for it. The three strings are compared
    // with the output of answer(), so they have to follow its format.
    struct Row
    {
        // A factory and not a finished message: the rows are copied out of a braced list into the
        // QList, and a Row holding a unique_ptr could not be copied.
        MessageFactory make;
        // "" for a grant, otherwise the exact explanation of the denial; one per requester.
        QString member;
        QString outsider;
        QString admin;
    };

    // A null and an empty QString compare equal in Qt, so a row that spells out QString() expects
    // the same as one that uses this name.
    static inline const QString granted;
    // The prefix keeps a denial without explanation apart from a grant. Both have an empty
    // explanation, but the first becomes "denied: " and the second stays empty, so a wrongly
    // granted request cannot pass for a silent denial.
    static inline const QString deniedSilently = QStringLiteral("denied: ");
    static QString denied(const QString &explanation) { return deniedSilently + explanation; }
    // The text carries both ids, so a row that expects it fixes more than the refusal: it also
    // shows which room the checker found for the request, even if the request itself names only a
    // file or a message.
    static QString notMember(qint64 userId, qint64 roomId)
    {
        return denied(QStringLiteral("UserToRoomRelation not found by userId=%1 and roomId=%2.")
                          .arg(userId)
                          .arg(roomId));
    }

    // Each call builds its own checker, so no state of a checker carries over from one question to
    // the next, and data stored between two calls is met by a new one. Without the third argument
    // the checker gets an empty clock; tests in which the age of a message matters pass one that
    // returns a fixed time in milliseconds, on the same scale as the stored creation times.
    Permission check(const NetworkMessage &message, qint64 userId, PermissionChecker::UtcClock clock = {})
    {
        return PermissionChecker(userId, engine(), std::move(clock)).checkPermission(message);
    }

    // One string for decision and explanation lets a single comparison cover both, and a failure
    // prints the text. The explanation of a grant is dropped here, so only the tests that compare
    // whole Permission values also check that a grant comes without text.
    static QString answer(const Permission &permission)
    {
        return permission.isGranted() ? QString() : deniedSilently + permission.explanation();
    }

    // The arguments are taken and captured by value, so the factory stays valid after the table
    // expression has ended and can build a new, equal message on each call. A bare braced list
    // cannot be deduced for Args, which is why rows spell out the type, as in FlatSet<qint64>
    // {Peer}.
    template<typename T, typename... Args> static MessageFactory message(Args... args)
    {
        return [args...] { return std::make_unique<T>(args...); };
    }

    // The null instance of the type: for the rules that read nothing of the message.
    static std::unique_ptr<NetworkMessage> nullMessageOf(int type)
    {
        // If the table has no entry for the number, the result is a null pointer and not a crash
        // at this point. The loops over the two number lists assert on it before they use the
        // message, so a wrong number is reported by its value.
        const auto *entry = client_server_protocol_impl::MessageClassTable::instance().entry(type);
        return std::unique_ptr<NetworkMessage>(entry != nullptr ? entry->createNull() : nullptr);
    }

    // Each row's message is made once and the same object is put to the checker for all three
    // users. The type name goes into the failure text because the reported source position is the
    // same for every row and would not tell which one failed.
    void expectRows(const QList<Row> &rows)
    {
        for (const Row &row : rows) {
            const std::unique_ptr<NetworkMessage> message = row.make();
            const QString name = message->type().name();
            EXPECT_EQ(answer(check(*message, Member)), row.member) << name.toStdString() << " by the member";
            EXPECT_EQ(answer(check(*message, Outsider)), row.outsider)
                << name.toStdString() << " by the outsider";
            EXPECT_EQ(answer(check(*message, Admin)), row.admin)
                << name.toStdString() << " by the administrator";
        }
    }
};

// Covers the types whose verdict depends on the requester alone or on nothing at all. Since no
// subject has to be read, a null instance made from the type number is enough, and the lists can
// hold plain numbers. A type whose rule changes from open to administrative has to move from the
// first list to the second.
TEST_F(PermissionCheckerTest, TypesWithoutSubjectAreGrantedOrNeedAnActiveAdministrator)
{
    const QList<int> alwaysGranted {9, 14, 17, 19, 51, 55, 61, 76, 92, 96, 99, 120, 135, 147, 149, 151, 159,
        163, 166, 171, 208, 212, 223, 232, 234, 236, 248, 251, 254, 261, 268, 270, 272, 288, 293, 306, 378,
        385, 387, 396, 398, 405, 407};
    const QList<int> administrative {90, 105, 143, 157, 238, 257, 259, 295, 300, 304, 308, 319, 321, 329, 331,
        334, 336, 338, 341, 343, 345, 362, 383, 412, 414, 426};
    for (const int type : alwaysGranted) {
        const std::unique_ptr<NetworkMessage> message = nullMessageOf(type);
        ASSERT_NE(message, nullptr) << type;
        // MissingUser is among those asked, so these types must be granted without the requester
        // having to be found first. The whole Permission is compared, which means that a grant
        // with any explanation would fail.
        for (const qint64 userId : {Member, Outsider, Admin, MissingUser})
            EXPECT_EQ(check(*message, userId), Permission(true, QString())) << type << " by " << userId;
    }
    const Permission adminRightsRequired(false, QStringLiteral("Admin rights required"));
    for (const int type : administrative) {
        const std::unique_ptr<NetworkMessage> message = nullMessageOf(type);
        ASSERT_NE(message, nullptr) << type;
        EXPECT_TRUE(check(*message, Admin).isGranted()) << type;
        // Moderator is asked as well: a role within a room does not stand in for the administrator
        // role. All four get the same text, so the denial does not tell a missing user from an
        // ordinary one.
        for (const qint64 userId : {Member, Outsider, Moderator, MissingUser})
            EXPECT_EQ(check(*message, userId), adminRightsRequired) << type << " by " << userId;
    }
    // A suspended administrator is none.
    putUser(Admin, true, UserStatus::Suspended);
    // The suspended administrator gets the text that ordinary users get, with no word about the
    // suspension. This comes last in the test because the loops above need Admin to be active.
    EXPECT_EQ(check(*nullMessageOf(NetworkMessageType::ServerHealthRequest), Admin), adminRightsRequired);
}

// Each row takes a request that names a file, message, room or user and checks that the rule for
// that kind of subject is applied to it. The expected texts show the path taken:
// AttachmentChunkRequest names only MemberFile, yet the outsider's denial speaks of OpenRoom, so
// the checker has to go from the file to its room. Using MemberFile for one row and PrivateFile
// for another makes a mix-up of rooms visible, because their texts differ.
TEST_F(PermissionCheckerTest, EachSubjectRuleAsksItsWatcherAboutTheRequestsSubject)
{
    const FlatSet<qint64> openRoomOnly {OpenRoom};
    // The columns are member, outsider and administrator, in this order. The AttachmentsRequest
    // row lists a file of OpenRoom and one of PrivateRoom, but a refused user gets a single
    // explanation, the one for OpenRoom, the room of the first file. In the
    // RemoveUserFromPublicRoomRequest row all three are refused, while adding Outsider to the same
    // room is granted to all three.
    const QList<Row> rows {
        // Uploading (and its progress broadcast) is the owner's business.
        {message<csp::AppendAttachmentChunkRequest>(1, MemberFile, qint64(0), QByteArray("x")), granted,
            denied(QStringLiteral("The requester user is not the owner of this attachment")), deniedSilently},
        {message<csp::UpdateAttachmentStateRequest>(1, MemberFile, AttachmentState()), granted,
            denied(QStringLiteral("The requester user is not the owner of this attachment")), deniedSilently},
        {message<csp::SetAttachmentFileChecksumRequest>(1, MemberFile, QByteArray(20, 'c')), granted,
            denied(QStringLiteral("The requester user is not the owner of this attachment")), deniedSilently},
        {message<csp::SetAttachmentThumbnailRequest>(1, MemberFile, QByteArray("t")), granted,
            denied(QStringLiteral("The requester user is not the owner of this attachment")), deniedSilently},
        {message<csp::AttachmentChecksumCalculationProgressBroadcast>(MemberFile, qint64(5)), granted,
            denied(QStringLiteral("The requester user is not the owner of this attachment")), deniedSilently},
        {message<csp::AttachmentChunkRequest>(1, MemberFile, qint64(0), 10), granted,
            notMember(Outsider, OpenRoom), notMember(Admin, OpenRoom)},
        {message<csp::AttachmentThumbnailRequest>(1, PrivateFile), granted, notMember(Outsider, PrivateRoom),
            notMember(Admin, PrivateRoom)},
        {message<csp::AttachmentsRequest>(1, QList<qint64> {MemberFile, PrivateFile}), granted,
            notMember(Outsider, OpenRoom), notMember(Admin, OpenRoom)},
        {message<csp::TextMessagePagesRequest>(1, OpenRoom, 10), granted, notMember(Outsider, OpenRoom),
            notMember(Admin, OpenRoom)},
        {message<csp::TextMessageIdToLastModifiedRequest>(1, OpenRoom, EntityIdRange(1, 200)), granted,
            notMember(Outsider, OpenRoom), notMember(Admin, OpenRoom)},
        {message<csp::AttachmentPagesRequest>(1, PrivateRoom, 10), granted, notMember(Outsider, PrivateRoom),
            notMember(Admin, PrivateRoom)},
        {message<csp::AttachmentIdToLastModifiedRequest>(1, OpenRoom, EntityIdRange(1, 2000)), granted,
            notMember(Outsider, OpenRoom), notMember(Admin, OpenRoom)},
        {message<csp::LatestTextMessagesInRoomRequest>(1, OpenRoom, qint64(0), 10), granted,
            notMember(Outsider, OpenRoom), notMember(Admin, OpenRoom)},
        {message<csp::TextMessagesInRoomRequest>(
             1, OpenRoom, qint64(0), qint64(0), 10, csp::TextMessagesInRoomRequest::Direction()),
            granted, notMember(Outsider, OpenRoom), notMember(Admin, OpenRoom)},
        {message<csp::KeyFrameForScreenSharingRequiredRequest>(1, OpenRoom, Peer), granted,
            notMember(Outsider, OpenRoom), notMember(Admin, OpenRoom)},
        {message<csp::TypingStateBroadcast>(Member, ClosedRoom, true, qint64(-1), qint64(-1)), granted,
            deniedSilently, granted},
        {message<csp::SetUserPasswordRequest>(1, Member, QStringLiteral("a"), QStringLiteral("b")), granted,
            deniedSilently, granted},
        {message<csp::SetUserProfileFieldsRequest>(1, Member, UserProperties()), granted, deniedSilently,
            granted},
        {message<csp::SetUserPictureRequest>(1, Member, QByteArray("p"), UserPictureProperties()), granted,
            deniedSilently, granted},
        {message<csp::SetUserAdminRoleRequest>(1, Peer, true), deniedSilently, deniedSilently, granted},
        {message<csp::SetUserStatusRequest>(1, Peer, UserStatus(UserStatus::Suspended)), deniedSilently,
            deniedSilently, granted},
        {message<csp::CreatePublicRoomRequest>(1, QStringLiteral("new")), granted, deniedSilently, granted},
        {message<csp::DeleteRoomRequest>(1, OpenRoom), denied(QStringLiteral("Unhandled RoomType:Public")),
            notMember(Outsider, OpenRoom), granted},
        {message<csp::ClearChatHistoryRequest>(1, OpenRoom, qint64(0)),
            denied(QStringLiteral("Unhandled RoomType:Public")), notMember(Outsider, OpenRoom), granted},
        {message<csp::RenamePublicRoomRequest>(1, OpenRoom, QStringLiteral("renamed")),
            denied(QStringLiteral("Moderator or admin rights required")), notMember(Outsider, OpenRoom),
            notMember(Admin, OpenRoom)},
        {message<csp::SetSpecificRoomPermissionsRequest>(1, OpenRoom, RoomPermissions()),
            denied(QStringLiteral("Moderator or admin rights required")), notMember(Outsider, OpenRoom),
            notMember(Admin, OpenRoom)},
        // The room of the request decides, not its user.
        {message<csp::SetPersonalRoomPermissionsRequest>(1, Outsider, OpenRoom, RoomPermissions()),
            denied(QStringLiteral("Moderator or admin rights required")), notMember(Outsider, OpenRoom),
            notMember(Admin, OpenRoom)},
        {message<csp::SetAutoAddNewUsersToRoomRequest>(1, OpenRoom, true),
            denied(QStringLiteral("Moderator or admin rights required")), notMember(Outsider, OpenRoom),
            notMember(Admin, OpenRoom)},
        {message<csp::SetCanUsersSelfAddToRoomRequest>(1, OpenRoom, true),
            denied(QStringLiteral("Moderator or admin rights required")), notMember(Outsider, OpenRoom),
            notMember(Admin, OpenRoom)},
        {message<csp::SetCanUsersSelfRemoveFromRoomRequest>(1, OpenRoom, true),
            denied(QStringLiteral("Moderator or admin rights required")), notMember(Outsider, OpenRoom),
            notMember(Admin, OpenRoom)},
        {message<csp::SetRoomPictureRequest>(1, OpenRoom, QByteArray("p"), RoomPictureProperties()),
            denied(QStringLiteral("Moderator or admin rights required")), notMember(Outsider, OpenRoom),
            notMember(Admin, OpenRoom)},
        {message<csp::CreatePrivateRoomRequest>(1, Member),
            denied(QStringLiteral("Private chat with yourself")), deniedSilently, granted},
        {message<csp::SetRoomArchivedRequest>(1, OpenRoom, true), granted, deniedSilently, deniedSilently},
        {message<csp::SetRoomPinnedRequest>(1, OpenRoom, true), granted, deniedSilently, deniedSilently},
        {message<csp::SetRoomNotificationsMutedRequest>(1, OpenRoom, true), granted, deniedSilently,
            deniedSilently},
        {message<csp::RenameAttachmentRequest>(1, MemberFile, QStringLiteral("n")), granted,
            denied(QStringLiteral("The requester user is not the owner of this attachment")), granted},
        {message<csp::DeleteAttachmentRequest>(1, MemberFile), granted,
            denied(QStringLiteral("The requester user is not the owner of this attachment")), granted},
        {message<csp::MoveAttachmentToAnotherTextMessageRequest>(1, MemberFile, MemberComment), granted,
            deniedSilently, deniedSilently},
        {message<csp::SetPublicRoomModeratorRequest>(1, OpenRoom, Peer, true),
            denied(QStringLiteral("Room moderator or Admin privilege required")),
            notMember(Outsider, OpenRoom), notMember(Admin, OpenRoom)},
        {message<csp::DeleteTextMessageRequest>(1, MemberMessage), granted,
            denied(QStringLiteral("Requester is not the owner of this text message")), granted},
        {message<csp::SearchUserRequest>(1, QStringLiteral("user")), granted, deniedSilently, granted},
        {message<csp::AddUserToPublicRoomRequest>(1, Outsider, OpenRoom), granted, granted, granted},
        {message<csp::AddUserToPublicRoomsRequest>(1, Outsider, openRoomOnly), granted, granted, granted},
        {message<csp::RemoveUserFromPublicRoomRequest>(1, Peer, OpenRoom), deniedSilently, deniedSilently,
            deniedSilently},
        {message<csp::SendNudgeRequest>(1, ClosedRoom, FlatSet<qint64> {Admin}), deniedSilently,
            deniedSilently, granted},
        {message<csp::RenewWebApiAccessTokenRequest>(1, Member, qint64(0)), granted, deniedSilently, granted},
        {message<csp::SendScreenVideoFrameRequest>(1, ClosedRoom, QByteArray("f")), deniedSilently,
            deniedSilently, granted},
        {message<csp::SetIssueAssigneesRequest>(1, MemberIssue, FlatSet<qint64> {Peer}), granted,
            notMember(Outsider, OpenRoom), notMember(Admin, OpenRoom)},
        {message<csp::SetTextMessagePriorityRequest>(1, MemberIssue, TextMessagePriority()), granted,
            notMember(Outsider, OpenRoom), notMember(Admin, OpenRoom)},
        {message<csp::SetIssueTypeRequest>(1, MemberIssue, IssueType()), granted,
            notMember(Outsider, OpenRoom), notMember(Admin, OpenRoom)},
        {message<csp::SetIssueStatusRequest>(1, MemberIssue, IssueStatus()), granted,
            notMember(Outsider, OpenRoom), notMember(Admin, OpenRoom)},
        {message<csp::SetTextMessageTypeRequest>(1, MemberMessage, TextMessageType(TextMessageType::Issue)),
            granted, deniedSilently, deniedSilently},
        {message<csp::SetMeetingDateTimeDurationRequest>(1, MemberMessage, DateTimeDuration()), granted,
            denied(QStringLiteral("Requester is not the owner of this text message")), granted},
        {message<csp::SetTextMessageUserReactionRequest>(1, ClosedMemberMessage, QStringLiteral("+")),
            deniedSilently, notMember(Outsider, ClosedRoom), QString()},
        {message<csp::ClonePublicRoomRequest>(1, OpenRoom, QStringLiteral("copy")), granted,
            notMember(Outsider, OpenRoom), notMember(Admin, OpenRoom)},
        {message<csp::StartCallRequest>(1, OpenRoom, FlatSet<qint64> {Peer}), granted, deniedSilently,
            deniedSilently},
        {message<csp::EndCallRequest>(1, OpenRoom, Peer, csp::CallEndReason()), granted, deniedSilently,
            deniedSilently},
        {message<csp::AcceptCallRequest>(1, OpenRoom, Peer), granted, deniedSilently, deniedSilently},
        {message<csp::CreateTextMessageRequest>(1, OpenRoom, qint64(0), TextMessageType(), TextMarkupType(),
             QStringLiteral("hello"), QByteArray()),
            granted, deniedSilently, deniedSilently},
        {message<csp::UpdateTextMessageRequest>(
             1, MemberMessage, TextMessageType(), TextMarkupType(), QStringLiteral("edited"), QByteArray()),
            granted, denied(QStringLiteral("Requester is not the owner of this text message")), granted},
        {message<csp::CreateAttachmentRequest>(1, OpenRoom, MemberMessage, QStringLiteral("f"), qint64(1)),
            QString(), denied(QStringLiteral("Requester is not the owner of this text message")),
            notMember(Admin, OpenRoom)},
        {message<csp::UserSessionInfosRequest>(1, Member), granted, deniedSilently, granted},
    };
    // Two patterns in the table are easy to break. The administrator role does not replace
    // membership for room settings: RenamePublicRoomRequest refuses Admin for want of a relation
    // to OpenRoom, while DeleteRoomRequest on that room is granted. And a member can be refused
    // without being a stranger: for SetTextMessageUserReactionRequest in ClosedRoom the member
    // gets a silent denial, the outsider the missing relation.
    expectRows(rows);
}

// Adding a file to one's own message can fall under two different rights: sending files into the
// room while the message counts as new, and attaching to existing messages afterwards. The cases
// move only the clock, so any change of verdict comes from the age of the message.
TEST_F(PermissionCheckerTest, AttachmentIsPartOfANewMessageWithin15SecondsOrWithoutText)
{
    // The member may send files into the open room but not add them to its own existing
    // messages: its message (created at 1100) takes files only while it counts as new.
    RoomPermissions newOnly;
    // One right granted and the other denied makes the verdict tell which of the two was asked.
    // With both granted every case would be a grant, and the 15 second limit would not show.
    newOnly.m_canSendFilesIntoRoomInMainThread = PermissionState::Granted;
    newOnly.m_canAttachOrDeleteFilesInOwnTextMessagesInMainThread = PermissionState::Denied;
    putMember(Member, OpenRoom, false, newOnly);
    // Creation times in this world are 1000 plus the message id, here 1100. The messages inserted
    // by the tests keep to the same scheme, for instance id 130 with time 1130.
    const qint64 created = 1000 + MemberMessage;
    const csp::CreateAttachmentRequest toOwnMessage(1, OpenRoom, MemberMessage, QStringLiteral("f"), 1);
    struct Case
    {
        qint64 now;
        bool isGranted;
    };
    // The limit itself is excluded: at 1100 + 14999 = 16099 the message is still new, at 1100 +
    // 15000 = 16100 it no longer is. The last case has an age of -1, which a check for "less than
    // 15000" alone would accept, so the lower bound needs its own test.
    for (const Case &c : QList<Case> {{created, true}, {created + 14000, true}, {created + 14999, true},
             {created + 15000, false}, {created + 3600000, false},
             // A creation time after now is no new message.
             {created - 1, false}}) {
        // The clock refers to c and does not copy it. That holds because the checker that owns the
        // clock lives only inside this call, while c lasts for the whole pass of the loop.
        EXPECT_EQ(check(toOwnMessage, Member, [&c] { return c.now; }).isGranted(), c.isGranted) << c.now;
    }

    // A message without text only carries attachments: new, however old.
    storage()->textMessageDao()->insertTextMessage(TextMessage(130, Member, OpenRoom, 0,
        TextMessageType::Regular, TextMarkupType::TextPlain, QString(), TextMessageProperties(), 1130, 1130));
    // The clock stands one hour after the creation time 1130, far past the limit, and the member
    // still lacks the right to attach to existing messages. The grant can therefore come only from
    // the null text of message 130.
    EXPECT_TRUE(check(csp::CreateAttachmentRequest(1, OpenRoom, 130, QStringLiteral("f"), 1), Member, [] {
        return qint64(1130 + 3600000);
    }).isGranted());
}

// Neither way of counting as new, youth or missing text, may open a message to someone who did not
// write it. Each combination of message and time is put to a plain member and to a moderator, and
// the answer has to depend on the requester alone.
TEST_F(PermissionCheckerTest, FilesGoIntoAnotherMembersMessageOnlyByAModeratorOrAnAdministrator)
{
    // The peer's message with text (created at 1104) and its message without text.
    storage()->textMessageDao()->insertTextMessage(TextMessage(131, Peer, OpenRoom, 0,
        TextMessageType::Regular, TextMarkupType::TextPlain, QString(), TextMessageProperties(), 1131, 1131));
    const QString notTheOwner = denied(QStringLiteral("Requester is not the owner of this text message"));
    // The cast gives both elements of the braced list the same type, without which the loop would
    // not compile. Message 131 has no text, so it would count as new at any age if it were the
    // requester's own.
    for (const qint64 peerMessage : {PeerMessage, qint64(131)}) {
        const csp::CreateAttachmentRequest toPeerMessage(1, OpenRoom, peerMessage, QStringLiteral("f"), 1);
        // The three times are 1104, when the first message was created and the second did not yet
        // exist; 1131, when the second was created and the first was 27 ms old; and one hour after
        // 1104, when the first is long past the limit.
        for (const qint64 now :
            {qint64(1000 + PeerMessage), qint64(1131), qint64(1000 + PeerMessage + 3600000)}) {
            const auto at = [now] { return now; };
            EXPECT_EQ(answer(check(toPeerMessage, Member, at)), notTheOwner) << peerMessage << " " << now;
            EXPECT_EQ(answer(check(toPeerMessage, Moderator, at)), granted) << peerMessage << " " << now;
        }
    }
}

// A message id of -1 makes the checker look for the requester's newest message in the room and ask
// about that one. If there is none, the id stays -1 and the denial names it. The outsider is no
// member of OpenRoom either, yet the text speaks of the message, so the message is looked up
// before membership is judged.
TEST_F(PermissionCheckerTest, AttachmentToTheNewestMessageNeedsThatMessage)
{
    // 1000000000 ms is more than eleven days after creation times around 1100, so no verdict in
    // this test can rest on a message with text still being new.
    const auto late = [] { return qint64(1000000000); };
    // Never written in the room: -1 is reported as given.
    EXPECT_EQ(check(csp::CreateAttachmentRequest(1, OpenRoom, -1, QStringLiteral("f"), 1), Outsider, late),
        Permission(false, QStringLiteral("TextMessage not found by textMessageId=-1.")));
    // Only -1 is replaced. The member does have messages in the room, but an id that does not
    // exist is refused under its own number and not redirected to the newest message.
    EXPECT_EQ(check(csp::CreateAttachmentRequest(1, OpenRoom, MissingMessage, QStringLiteral("f"), 1), Member,
                  late),
        Permission(false, QStringLiteral("TextMessage not found by textMessageId=998.")));
    // The member's newest message in the room is old and has text: whether files may be added
    // to it is asked about that message (asked about -1 it would be denied as missing).
    EXPECT_EQ(check(csp::CreateAttachmentRequest(1, OpenRoom, -1, QStringLiteral("f"), 1), Member, late),
        Permission(true, QString()));
}

// A message without text is there to carry files, so creating it takes the right to send files on
// top of the right to write. Both requests come from the same member with the same permissions and
// differ only in the text.
TEST_F(PermissionCheckerTest, MessageWithoutTextAlsoNeedsTheRightToSendFiles)
{
    RoomPermissions noFiles;
    noFiles.m_canSendFilesIntoRoomInMainThread = PermissionState::Denied;
    putMember(Member, OpenRoom, false, noFiles);
    const auto create = [](const QString &text) {
        return csp::CreateTextMessageRequest(
            1, OpenRoom, 0, TextMessageType::Regular, TextMarkupType::TextPlain, text, QByteArray());
    };
    // This grant is the counterpart of the denials below: it shows that the member may still write
    // in the room, so that what refuses the empty message is the missing right to send files.
    EXPECT_TRUE(check(create(QStringLiteral("words")), Member).isGranted());
    // The expected value is the watcher's own answer, so the checker must pass on its explanation
    // too. Equality would also hold if both granted, which is why the denial is asserted
    // separately afterwards.
    EXPECT_EQ(check(create(QString()), Member),
        CreateAttachmentWithNewTextMessagePermissionWatcher(OpenRoom, false, Member, engine()).permission());
    EXPECT_TRUE(check(create(QString()), Member).isDenied());
}

// An update request carries a type even if only the text was edited, so the checker has to compare
// it with the stored type. Only when they differ may it use the watcher that is given the new type
// and also asks for the right to create such messages; otherwise members without that right could
// not edit their text.
TEST_F(PermissionCheckerTest, UpdateAsksTheTypeChangingQuestionOnlyOnAChange)
{
    // The member may edit its own messages in the open room but not create issues there.
    RoomPermissions noIssues;
    noIssues.m_canCreateIssues = PermissionState::Denied;
    putMember(Member, OpenRoom, false, noIssues);
    const auto update = [](qint64 textMessageId, TextMessageType type) {
        return csp::UpdateTextMessageRequest(
            1, textMessageId, type, TextMarkupType::TextPlain, QStringLiteral("edited"), QByteArray());
    };
    EXPECT_EQ(check(update(MemberMessage, TextMessageType::Regular), Member), Permission(true, QString()));
    // Same message, same member and same new text as in the call before; only the type differs.
    // The denial therefore stems from the change to Issue and not from the right to edit.
    const Permission toIssue = check(update(MemberMessage, TextMessageType::Issue), Member);
    EXPECT_TRUE(toIssue.isDenied());
    EXPECT_EQ(toIssue,
        UpdateTextMessagePermissionWatcher(MemberMessage, TextMessageType::Issue, Member, engine())
            .permission());
    // The stored issue stays an issue: no type change is asked about.
    EXPECT_EQ(check(update(MemberIssue, TextMessageType::Issue), Member),
        UpdateTextMessagePermissionWatcher(MemberIssue, Member, engine()).permission());
    // With no stored message there is no type to compare with. The answer has to be the denial for
    // a missing message, neither a grant nor a question about a type change.
    EXPECT_EQ(check(update(MissingMessage, TextMessageType::Regular), Member),
        Permission(false, QStringLiteral("TextMessage not found by textMessageId=998.")));
}

// A user may list its own sessions, while those of someone else take the administrator role. The
// UDP ping is different: no role helps, and the administrator is asked to prove it.
TEST_F(PermissionCheckerTest, SessionListsOfOthersAreForAdministratorsAndUdpPingsAreRefused)
{
    EXPECT_TRUE(check(csp::UserSessionInfosRequest(1, Member), Member).isGranted());
    // This refusal has no explanation, in contrast to the ping below, whose denial says why.
    // Comparing the whole Permission keeps both as they are.
    EXPECT_EQ(check(csp::UserSessionInfosRequest(1, Peer), Member), Permission(false, QString()));
    EXPECT_TRUE(check(csp::UserSessionInfosRequest(1, Peer), Admin).isGranted());
    for (const qint64 userId : {Member, Admin})
        EXPECT_EQ(check(*nullMessageOf(NetworkMessageType::UdpPingRequest), userId),
            Permission(false, QStringLiteral("Unsupported Protocol")));
}

// These types are sent by the server, so the checker has no rule for them and ends in its
// fallback. It must refuse even the administrator, since a type that was forgotten in the rules
// would otherwise be open to everyone.
TEST_F(PermissionCheckerTest, ResponsesAndServerEventsAreUnexpected)
{
    for (const int type : {int(NetworkMessageType::DeleteRoomResponse),
             int(NetworkMessageType::ServerErrorEvent), int(NetworkMessageType::TextMessageCreatedEvent)}) {
        const std::unique_ptr<NetworkMessage> message = nullMessageOf(type);
        // The text is used twice: the denial has it behind the prefix "PermissionManager: ", and
        // the warning log has to contain it as well. Building it from toString() keeps the
        // expectation in step with how a message describes itself.
        const QString text = QStringLiteral("Unexpected NetworkMessage: ") + message->toString();
        EXPECT_EQ(check(*message, Admin), Permission(false, QStringLiteral("PermissionManager: ") + text))
            << type;
        EXPECT_TRUE(logLines(QtWarningMsg).contains(text)) << type;
    }
}

} // namespace
