/*
 * Decides whether one user may have a given network message carried out. checkPermission()
 * switches on the message type: some types are allowed outright, some need an administrator, and
 * the others have the ids they concern read out of the message and handed to a permission watcher
 * through ask(). Types that need stored data or more than one question go through a check method
 * of their own, which ends in ask() or in a verdict built on the spot. A type without a case is
 * denied and logged. Between calls the checker holds just the requester's id, the engine pointer
 * and the clock, so each verdict reflects the engine's data at the moment of the call.
 */
#include "impl/PermissionChecker.h"

#include "AddUserToPublicRoomPermissionWatcher.h"
#include "AddUserToPublicRoomsPermissionWatcher.h"
#include "AdminActionPermissionWatcher.h"
#include "CanCallPermissionWatcher.h"
#include "CanRenewWebApiAccessTokenPermissionWatcher.h"
#include "CanSendNudgePermissionWatcher.h"
#include "ClonePublicRoomPermissionWatcher.h"
#include "CreateAttachmentForExistingTextMessagePermissionWatcher.h"
#include "CreateAttachmentWithNewTextMessagePermissionWatcher.h"
#include "CreatePrivateRoomPermissionWatcher.h"
#include "CreatePublicRoomPermissionWatcher.h"
#include "CreateTextMessagePermissionWatcher.h"
#include "DeleteRoomPermissionWatcher.h"
#include "DeleteTextMessagePermissionWatcher.h"
#include "DownloadAttachmentPermissionWatcher.h"
#include "Engine.h"
#include "EngineErrorText.h"
#include "ModeratePublicRoomPermissionWatcher.h"
#include "MoveAttachmentToAnotherTextMessagePermissionWatcher.h"
#include "ReactToTextMessagePermissionWatcher.h"
#include "ReadRoomContentPermissionWatcher.h"
#include "RemoveUserFromPublicRoomPermissionWatcher.h"
#include "RenameOrDeleteAttachmentPermissionWatcher.h"
#include "SearchUserPermissionWatcher.h"
#include "SetIssuePropertyPermissionWatcher.h"
#include "SetPublicRoomModeratorPermissionWatcher.h"
#include "SetRoomPinnedOrArchivedOrMutedPermissionWatcher.h"
#include "SetUserAdminRolePermissionWatcher.h"
#include "SetUserPasswordPermissionWatcher.h"
#include "SetUserStatusPermissionWatcher.h"
#include "ShareScreenPermissionWatcher.h"
#include "TextMessage.h"
#include "TextMessageEngine.h"
#include "TypingStateBroadcast.h"
#include "UpdateTextMessagePermissionWatcher.h"
#include "UpdateUserProfilePermissionWatcher.h"
#include "UploadAttachmentPermissionWatcher.h"
#include "User.h"
#include "UserEngine.h"
#include "UserStatus.h"
#include "UserToRoomRelation.h"
#include "UserToRoomRelationEngine.h"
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
#include "handshake_login_logout/RenewWebApiAccessTokenRequest.h"
#include "nudge/SendNudgeRequest.h"
#include "permissions/SetPersonalRoomPermissionsRequest.h"
#include "permissions/SetSpecificRoomPermissionsRequest.h"
#include "room/ClearChatHistoryRequest.h"
#include "room/ClonePublicRoomRequest.h"
#include "room/CreatePrivateRoomRequest.h"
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

#include <QDateTime>
#include <QDebug>

namespace network_message_processor_impl {

using client_server_protocol::NetworkMessage;
using Type = client_server_protocol::NetworkMessageType;

// The cast is unchecked: Request has to be the class that belongs to the case label it is used
// under. A wrong pair still compiles, and reading a field through it is undefined behaviour. The
// result refers to the message itself, so it must not outlive it.
template<typename Request> static const Request &permissionSubject(const NetworkMessage &message)
{
    return static_cast<const Request &>(message);
}

// The engine is used through the bare pointer without a null test, so it has to be valid for as
// long as checks are made. The clock may be left empty; now() then reads the system time.
PermissionChecker::PermissionChecker(qint64 userId, Engine *engine, UtcClock clock)
    : m_userId(userId)
    , m_engine(engine)
    , m_clock(std::move(clock))
{ }

// Watcher is named by the caller and Args are deduced, so one template serves watchers with
// differing subjects. What the message is about comes first, and the requester and engine are
// appended last. ask<AddUserToPublicRoomPermissionWatcher>(7, 12, false) thus constructs the
// watcher from (7, 12, false, m_userId, m_engine).
template<typename Watcher, typename... Args> Permission PermissionChecker::ask(const Args &...args) const
{
    // The watcher lives just for this call. Its permission is read once and later changes are not
    // followed, so a verdict should not be kept for a later message.
    const Watcher watcher(args..., m_userId, m_engine);
    return watcher.permission();
}

// Each case returns by itself, so nothing runs after the switch. To add a type, the case label,
// the class given to permissionSubject() and the argument order of the watcher must agree; the
// compiler does not check the first two against each other.
Permission PermissionChecker::checkPermission(const NetworkMessage &message) const
{
    using namespace client_server_protocol;
    switch (message.type().value()) {
    // Neither the requester nor the content of the message is looked at for these types. Moving a
    // type into this group drops every check this class makes for it.
    case Type::SetUserSessionDiagnosticSettingsRequest:
    case Type::PresenceStatusesRequest:
    case Type::UserPicturesChecksumRequest:
    case Type::UserPictureRequest:
    case Type::CameraSnapshotBroadcast:
    case Type::TextMessageSummaryChecksumsRequest:
    case Type::AttachmentSummaryChecksumsRequest:
    case Type::AttachmentFileInfoRequest:
    case Type::UsersToRoomsChartRequest:
    case Type::RoomsByRoomIdsRequest:
    case Type::UsersByUserIdsRequest:
    case Type::TextMessagesRequest:
    case Type::NotifyScreenSharingFinishedCommand:
    case Type::UserIntercomSummariesRequest:
    case Type::PingScoresRequest:
    case Type::PingTimesRequest:
    case Type::LogoutRequest:
    case Type::TransmitSvcVideoFrameRequest:
    case Type::SvcVideoFrameEventConfirmationCommand:
    case Type::RemoteUserInputEvent:
    case Type::UserThumbnailsRequest:
    case Type::IsUserNameAvailableRequest:
    case Type::SetVoIPDeviceTokenRequest:
    case Type::SetTextMessagesReadTimestampsRequest:
    case Type::SetPushNotificationEncryptionKeyRequest:
    case Type::BasicGlobalPermissionsRequest:
    case Type::SendInviteRequest:
    case Type::AcceptInviteRequest:
    case Type::DeclineInviteRequest:
    case Type::SetRemoteControlEnabledRequest:
    case Type::SetIdleStateRequest:
    case Type::SetPresenceStatusRequest:
    case Type::SetUserIntercomSummaryRequest:
    case Type::DeleteUserSessionRequest:
    case Type::BasicPublicRoomPermissionsRequest:
    case Type::BasicPrivateRoomPermissionsRequest:
    case Type::TransmitVideoFrameRequest:
    case Type::TextMessageBundleRequest:
    case Type::SetUserPushNotificationOptionsRequest:
    case Type::SetClientDeviceTokenRequest:
    case Type::FirebaseOptionsRequest:
    case Type::RoomPicturesChecksumRequest:
    case Type::RoomPictureRequest:
        return Permission(true, QString());

    // The watcher receives no subject, just the requester and the engine. The verdict therefore
    // depends on who asks and is the same for every type in this group, whatever values the
    // message carries.
    case Type::CreateUserRequest:
    case Type::SetUserNameRequest:
    case Type::ServerHealthRequest:
    case Type::SimulateServerCrashRequest:
    case Type::SetBasicGlobalPermissionsRequest:
    case Type::ServerCrashReportsRequest:
    case Type::DeleteServerCrashReportsRequest:
    case Type::SetBasicPublicRoomPermissionsRequest:
    case Type::SetPersonalGlobalPermissionsRequest:
    case Type::ForceUserToChangeItsPasswordRequest:
    case Type::SetBasicPrivateRoomPermissionsRequest:
    case Type::DirectoryServerOptionsRequest:
    case Type::SetDirectoryServerOptionsRequest:
    case Type::ServerPushNotificationOptionsRequest:
    case Type::SetServerPushNotificationOptionsRequest:
    case Type::TestPushNotificationRequest:
    case Type::SmtpServerOptionsRequest:
    case Type::SetSmtpServerOptionsRequest:
    case Type::SendTestEmailRequest:
    case Type::UserSelfRegistrationOptionsRequest:
    case Type::SetUserSelfRegistrationOptionsRequest:
    case Type::ImportUsersRequest:
    case Type::ClearStorageCacheRequest:
    case Type::WebClientOptionsRequest:
    case Type::SetWebClientOptionsRequest:
    case Type::ResetServerIdRequest:
        return ask<AdminActionPermissionWatcher>();

    // Uploading to an attachment, and telling others how far its checksum has come, is its
    // owner's business.
    case Type::AppendAttachmentChunkRequest:
        return ask<UploadAttachmentPermissionWatcher>(
            permissionSubject<AppendAttachmentChunkRequest>(message).attachmentId());
    case Type::UpdateAttachmentStateRequest:
        return ask<UploadAttachmentPermissionWatcher>(
            permissionSubject<UpdateAttachmentStateRequest>(message).attachmentId());
    case Type::SetAttachmentFileChecksumRequest:
        return ask<UploadAttachmentPermissionWatcher>(
            permissionSubject<SetAttachmentFileChecksumRequest>(message).attachmentId());
    case Type::SetAttachmentThumbnailRequest:
        return ask<UploadAttachmentPermissionWatcher>(
            permissionSubject<SetAttachmentThumbnailRequest>(message).attachmentId());
    case Type::AttachmentChecksumCalculationProgressBroadcast:
        return ask<UploadAttachmentPermissionWatcher>(
            permissionSubject<AttachmentChecksumCalculationProgressBroadcast>(message).attachmentId());

    // Fetching a chunk, a thumbnail or the attachment records asks for the download right, while
    // the cases above that write chunks, state, checksum or thumbnail ask for the upload right.
    case Type::AttachmentChunkRequest:
        return ask<DownloadAttachmentPermissionWatcher>(
            permissionSubject<AttachmentChunkRequest>(message).attachmentId());
    case Type::AttachmentThumbnailRequest:
        return ask<DownloadAttachmentPermissionWatcher>(
            permissionSubject<AttachmentThumbnailRequest>(message).attachmentId());
    // The whole collection of ids goes to one watcher, so the request gets a single verdict and
    // not one per attachment.
    case Type::AttachmentsRequest:
        return ask<DownloadAttachmentPermissionWatcher>(
            permissionSubject<AttachmentsRequest>(message).attachmentIds());

    // Everything that reads a room's history needs the right to read the room.
    case Type::TextMessagePagesRequest:
        return ask<ReadRoomContentPermissionWatcher>(
            permissionSubject<TextMessagePagesRequest>(message).roomId());
    case Type::TextMessageIdToLastModifiedRequest:
        return ask<ReadRoomContentPermissionWatcher>(
            permissionSubject<TextMessageIdToLastModifiedRequest>(message).roomId());
    case Type::AttachmentPagesRequest:
        return ask<ReadRoomContentPermissionWatcher>(
            permissionSubject<AttachmentPagesRequest>(message).roomId());
    case Type::AttachmentIdToLastModifiedRequest:
        return ask<ReadRoomContentPermissionWatcher>(
            permissionSubject<AttachmentIdToLastModifiedRequest>(message).roomId());
    case Type::LatestTextMessagesInRoomRequest:
        return ask<ReadRoomContentPermissionWatcher>(
            permissionSubject<LatestTextMessagesInRoomRequest>(message).roomId());
    case Type::TextMessagesInRoomRequest:
        return ask<ReadRoomContentPermissionWatcher>(
            permissionSubject<TextMessagesInRoomRequest>(message).roomId());
    // Asking for a key frame is tied to reading the room, so a member who just watches can request
    // one. Sending the frames is a different right, asked for under SendScreenVideoFrameRequest.
    case Type::KeyFrameForScreenSharingRequiredRequest:
        return ask<ReadRoomContentPermissionWatcher>(
            permissionSubject<KeyFrameForScreenSharingRequiredRequest>(message).roomId());

    // A user may announce typing only where they may write.
    case Type::TypingStateBroadcast:
        // The false stands where checkCreateTextMessage() passes isDiscussion, so typing is judged
        // as for a message outside a discussion. No message type is passed, since none is known
        // while the user is still typing.
        return ask<CreateTextMessagePermissionWatcher>(
            permissionSubject<TypingStateBroadcast>(message).roomId(), false);

    // userId() is the account to be changed, not the requester, whom ask() appends as m_userId. In
    // this and the next cases both ids reach the watcher, which can therefore treat a change to
    // one's own account differently from a change to another's.
    case Type::SetUserPasswordRequest:
        return ask<SetUserPasswordPermissionWatcher>(
            permissionSubject<SetUserPasswordRequest>(message).userId());
    case Type::SetUserProfileFieldsRequest:
        return ask<UpdateUserProfilePermissionWatcher>(
            permissionSubject<SetUserProfileFieldsRequest>(message).userId());
    // A user's picture counts as part of the profile, so it needs the same right as the profile
    // fields.
    case Type::SetUserPictureRequest:
        return ask<UpdateUserProfilePermissionWatcher>(
            permissionSubject<SetUserPictureRequest>(message).userId());
    // The wanted role is passed along with the target, so granting and withdrawing the
    // administrator role are separate questions to the watcher.
    case Type::SetUserAdminRoleRequest: {
        const auto &request = permissionSubject<SetUserAdminRoleRequest>(message);
        return ask<SetUserAdminRolePermissionWatcher>(request.userId(), request.isAdmin());
    }
    case Type::SetUserStatusRequest: {
        const auto &request = permissionSubject<SetUserStatusRequest>(message);
        // The watcher gets this list ahead of the requested status. The list is written out by
        // hand: a value added to UserStatus does not enter it by itself.
        const QList<UserStatus> allStatuses {
            UserStatus::Active, UserStatus::Suspended, UserStatus::DeletionInProgress};
        return ask<SetUserStatusPermissionWatcher>(request.userId(), allStatuses, request.userStatus());
    }

    // There is no room yet to judge by, so the question rests on the requester alone.
    case Type::CreatePublicRoomRequest:
        return ask<CreatePublicRoomPermissionWatcher>();
    // Clearing a room's history needs the same right as deleting the room.
    case Type::DeleteRoomRequest:
        return ask<DeleteRoomPermissionWatcher>(permissionSubject<DeleteRoomRequest>(message).roomId());
    case Type::ClearChatHistoryRequest:
        return ask<DeleteRoomPermissionWatcher>(permissionSubject<ClearChatHistoryRequest>(message).roomId());

    // The name, the permissions, the self-add and self-remove settings and the picture of a room
    // all hang on one right, that of moderating it. Just the room id is passed, so the new value
    // has no influence on the verdict: switching a setting on and switching it off are judged
    // alike.
    case Type::RenamePublicRoomRequest:
        return ask<ModeratePublicRoomPermissionWatcher>(
            permissionSubject<RenamePublicRoomRequest>(message).roomId());
    case Type::SetSpecificRoomPermissionsRequest:
        return ask<ModeratePublicRoomPermissionWatcher>(
            permissionSubject<SetSpecificRoomPermissionsRequest>(message).roomId());
    case Type::SetPersonalRoomPermissionsRequest:
        return ask<ModeratePublicRoomPermissionWatcher>(
            permissionSubject<SetPersonalRoomPermissionsRequest>(message).roomId());
    case Type::SetAutoAddNewUsersToRoomRequest:
        return ask<ModeratePublicRoomPermissionWatcher>(
            permissionSubject<SetAutoAddNewUsersToRoomRequest>(message).roomId());
    case Type::SetCanUsersSelfAddToRoomRequest:
        return ask<ModeratePublicRoomPermissionWatcher>(
            permissionSubject<SetCanUsersSelfAddToRoomRequest>(message).roomId());
    case Type::SetCanUsersSelfRemoveFromRoomRequest:
        return ask<ModeratePublicRoomPermissionWatcher>(
            permissionSubject<SetCanUsersSelfRemoveFromRoomRequest>(message).roomId());
    case Type::SetRoomPictureRequest:
        return ask<ModeratePublicRoomPermissionWatcher>(
            permissionSubject<SetRoomPictureRequest>(message).roomId());

    // The private room need not exist at this point, so the request is judged by the user it names
    // and not by a room id.
    case Type::CreatePrivateRoomRequest:
        return ask<CreatePrivateRoomPermissionWatcher>(
            permissionSubject<CreatePrivateRoomRequest>(message).userId());

    // These three share one right over the user's relation to the room. The requested state is not
    // passed, so pinning and unpinning, for example, get the same answer.
    case Type::SetRoomArchivedRequest:
        return ask<SetRoomPinnedOrArchivedOrMutedPermissionWatcher>(
            permissionSubject<SetRoomArchivedRequest>(message).roomId());
    case Type::SetRoomPinnedRequest:
        return ask<SetRoomPinnedOrArchivedOrMutedPermissionWatcher>(
            permissionSubject<SetRoomPinnedRequest>(message).roomId());
    case Type::SetRoomNotificationsMutedRequest:
        return ask<SetRoomPinnedOrArchivedOrMutedPermissionWatcher>(
            permissionSubject<SetRoomNotificationsMutedRequest>(message).roomId());

    // Renaming and deleting are one right here, so a change to its rule affects both requests.
    case Type::RenameAttachmentRequest:
        return ask<RenameOrDeleteAttachmentPermissionWatcher>(
            permissionSubject<RenameAttachmentRequest>(message).attachmentId());
    case Type::DeleteAttachmentRequest:
        return ask<RenameOrDeleteAttachmentPermissionWatcher>(
            permissionSubject<DeleteAttachmentRequest>(message).attachmentId());
    // Both ends of the move matter: the right to the attachment alone would not cover placing it
    // into the target message. The attachment id goes first and the target message id second.
    case Type::MoveAttachmentToAnotherTextMessageRequest: {
        const auto &request = permissionSubject<MoveAttachmentToAnotherTextMessageRequest>(message);
        return ask<MoveAttachmentToAnotherTextMessagePermissionWatcher>(
            request.attachmentIdToBeMoved(), request.textMessageIdToMoveInto());
    }

    // The room comes first and the user second, while the watchers for adding and removing a user
    // below take the user first. Both are plain ids, so a swapped pair is easy to miss and would
    // check the wrong user against the wrong room.
    case Type::SetPublicRoomModeratorRequest: {
        const auto &request = permissionSubject<SetPublicRoomModeratorRequest>(message);
        return ask<SetPublicRoomModeratorPermissionWatcher>(
            request.roomId(), request.targetUserId(), request.isModerator());
    }
    case Type::DeleteTextMessageRequest:
        return ask<DeleteTextMessagePermissionWatcher>(
            permissionSubject<DeleteTextMessageRequest>(message).textMessageId());
    case Type::SearchUserRequest:
        return ask<SearchUserPermissionWatcher>();
    case Type::AddUserToPublicRoomRequest: {
        const auto &request = permissionSubject<AddUserToPublicRoomRequest>(message);
        return ask<AddUserToPublicRoomPermissionWatcher>(request.userId(), request.roomId(), false);
    }
    // values() turns the room ids into a list for the watcher. One verdict covers the request as a
    // whole, so the caller does not learn from it about single rooms.
    case Type::AddUserToPublicRoomsRequest: {
        const auto &request = permissionSubject<AddUserToPublicRoomsRequest>(message);
        return ask<AddUserToPublicRoomsPermissionWatcher>(
            request.userId(), request.roomIds().values(), false);
    }
    case Type::RemoveUserFromPublicRoomRequest: {
        const auto &request = permissionSubject<RemoveUserFromPublicRoomRequest>(message);
        return ask<RemoveUserFromPublicRoomPermissionWatcher>(request.userId(), request.roomId());
    }
    case Type::SendNudgeRequest:
        return ask<CanSendNudgePermissionWatcher>(permissionSubject<SendNudgeRequest>(message).roomId());
    case Type::RenewWebApiAccessTokenRequest:
        return ask<CanRenewWebApiAccessTokenPermissionWatcher>(
            permissionSubject<RenewWebApiAccessTokenRequest>(message).targetUserId());
    case Type::SendScreenVideoFrameRequest:
        return ask<ShareScreenPermissionWatcher>(
            permissionSubject<SendScreenVideoFrameRequest>(message).roomId());

    // Assignees, priority, issue type and issue status are all judged as properties of an issue,
    // by the id of its message. The new value is not passed, so it cannot sway the verdict.
    case Type::SetIssueAssigneesRequest:
        return ask<SetIssuePropertyPermissionWatcher>(
            permissionSubject<SetIssueAssigneesRequest>(message).textMessageId());
    case Type::SetTextMessagePriorityRequest:
        return ask<SetIssuePropertyPermissionWatcher>(
            permissionSubject<SetTextMessagePriorityRequest>(message).textMessageId());
    case Type::SetIssueTypeRequest:
        return ask<SetIssuePropertyPermissionWatcher>(
            permissionSubject<SetIssueTypeRequest>(message).textMessageId());
    case Type::SetIssueStatusRequest:
        return ask<SetIssuePropertyPermissionWatcher>(
            permissionSubject<SetIssueStatusRequest>(message).textMessageId());
    // The wanted type is passed on without comparing it with the stored one.
    // checkUpdateTextMessage() differs: it passes a type just when the type would change.
    case Type::SetTextMessageTypeRequest: {
        const auto &request = permissionSubject<SetTextMessageTypeRequest>(message);
        return ask<UpdateTextMessagePermissionWatcher>(
            request.textMessageId(), TextMessageType(request.textMessageType()));
    }
    // Setting a meeting's time counts as editing its message. The form without a type is used
    // because the message keeps the type it has.
    case Type::SetMeetingDateTimeDurationRequest:
        return ask<UpdateTextMessagePermissionWatcher>(
            permissionSubject<SetMeetingDateTimeDurationRequest>(message).textMessageId());
    case Type::SetTextMessageUserReactionRequest:
        return ask<ReactToTextMessagePermissionWatcher>(
            permissionSubject<SetTextMessageUserReactionRequest>(message).textMessageId());

    case Type::ClonePublicRoomRequest:
        return ask<ClonePublicRoomPermissionWatcher>(
            permissionSubject<ClonePublicRoomRequest>(message).roomIdToBeCloned());
    // Starting, ending and accepting a call ask the same question about the room, so whoever may
    // call there may also answer and hang up.
    case Type::StartCallRequest:
        return ask<CanCallPermissionWatcher>(permissionSubject<StartCallRequest>(message).roomId());
    case Type::EndCallRequest:
        return ask<CanCallPermissionWatcher>(permissionSubject<EndCallRequest>(message).roomId());
    case Type::AcceptCallRequest:
        return ask<CanCallPermissionWatcher>(permissionSubject<AcceptCallRequest>(message).roomId());

    // The ids in these requests are not enough for a verdict by one plain watcher call, so each
    // has its own method that first looks at the content, the stored data or the requester.
    case Type::CreateAttachmentRequest:
        return checkCreateAttachment(message);
    case Type::CreateTextMessageRequest:
        return checkCreateTextMessage(message);
    case Type::UpdateTextMessageRequest:
        return checkUpdateTextMessage(message);
    case Type::UserSessionInfosRequest:
        return checkUserSessionInfos(message);
    // UDP pings are answered by the UDP relay, never over TCP.
    case Type::UdpPingRequest:
        // The explicit case gives a short reason. Without it the ping would reach unexpected(),
        // which also writes a warning for each such message.
        return Permission(false, QStringLiteral("Unsupported Protocol"));

    // Because of this label, the usual compiler warning about an enumerator missing from a switch
    // does not appear. A newly added message type is noticed through its denial at run time.
    default:
        return unexpected(message);
    }
}

// Works in three steps: find the message that is to receive the file, make sure the requester may
// change it, then choose the watcher by whether the message still counts as new. The ownership
// test stands before that choice, so it holds for both watchers.
Permission PermissionChecker::checkCreateAttachment(const NetworkMessage &message) const
{
    const auto &request = permissionSubject<client_server_protocol::CreateAttachmentRequest>(message);
    // When the request names a message, its roomId() is not used. The room is later taken from the
    // stored message, so a request cannot name a message of one room and be judged by the rules of
    // another.
    TextMessageEngine *textMessageEngine = m_engine->textMessageEngine();
    // -1 stands for the requester's newest message in the room.
    const TextMessage textMessage = request.textMessageId() == -1
        ? textMessageEngine->lastTextMessageByUserIdAndRoomId(m_userId, request.roomId())
        : textMessageEngine->textMessageByTextMessageId(request.textMessageId());
    // This catches an unknown id as well as a requester with no message in the room when -1 was
    // sent. It has to come before the fields are read, since the author, room and age of a null
    // message mean nothing.
    if (textMessage.isNull())
        return Permission(
            false, EngineErrorText::textMessageNotFoundByTextMessageId(request.textMessageId()));

    // Files go into a message that exists only by its author, a moderator of its room or an
    // active administrator, whatever the message's age or text: another member would change a
    // message in its author's name.
    if (textMessage.userId() != m_userId && !isActiveAdminOrModerator(textMessage.roomId()))
        return Permission(false, QStringLiteral("Requester is not the owner of this text message"));

    // The time is read once, so both comparisons below use the same instant.
    const qint64 nowUtcMillis = now();
    const qint64 createdUtcMillis = textMessage.createdUtcMillis();
    // A message is new while its text is empty, at whatever age, or while its age is at least 0
    // and below NewTextMessageAgeInMillis. Taking a limit of 60000 for illustration and a creation
    // time of 1000000: at 1059999 the test is 999999 < 1000000, so it is new; at 1060000 it is
    // 1000000 < 1000000, so it is not. A creation time ahead of the clock does not count as new
    // unless the text is empty.
    const bool isNew = textMessage.text().isEmpty()
        || (createdUtcMillis <= nowUtcMillis && nowUtcMillis - NewTextMessageAgeInMillis < createdUtcMillis);
    if (isNew) {
        // The attachment is treated as part of sending the message, so the question is about the
        // room. A parent id above 0 marks a message in a discussion, the same test
        // checkCreateTextMessage() applies to the request.
        return ask<CreateAttachmentWithNewTextMessagePermissionWatcher>(
            textMessage.roomId(), textMessage.parentTextMessageId() > 0);
    }
    // The message found is the one the attachment goes to, also when it was named by -1.
    return ask<CreateAttachmentForExistingTextMessagePermissionWatcher>(textMessage.textMessageId());
}

// Tells whether the requester may act on other people's messages in this room. The administrator
// role is tested first because it holds in every room; for an active administrator the relation is
// not looked up at all.
bool PermissionChecker::isActiveAdminOrModerator(qint64 roomId) const
{
    const User requester = m_engine->userEngine()->userByUserId(m_userId);
    // The flag alone is not enough, the account must be Active too. An administrator in another
    // status is not refused here but goes on to the moderator test like any other user.
    if (!requester.isNull() && requester.isAdmin() && requester.status() == UserStatus::Active)
        return true;
    const UserToRoomRelation relation
        = m_engine->userToRoomRelationEngine()->userToRoomRelationByUserIdAndRoomId(m_userId, roomId);
    // No relation to the room means no moderator. The null test comes first, so the properties are
    // read from an existing relation only.
    return !relation.isNull() && relation.properties().m_isModerator;
}

// A message with text needs one permission, a message without text needs two, and both must be
// granted. An empty text with parent id 0 first asks the attachment watcher with (roomId, false)
// and then the text watcher with (roomId, false, type).
Permission PermissionChecker::checkCreateTextMessage(const NetworkMessage &message) const
{
    const auto &request = permissionSubject<client_server_protocol::CreateTextMessageRequest>(message);
    const bool isDiscussion = request.parentTextMessageId() > 0;
    // A message without text only carries attachments.
    if (request.text().isEmpty()) {
        // Just a denial ends the check, and it is returned unchanged so that its own reason is
        // kept. A grant is not the final word, because the message itself must still be allowed by
        // the watcher below.
        const Permission attachmentPermission
            = ask<CreateAttachmentWithNewTextMessagePermissionWatcher>(request.roomId(), isDiscussion);
        if (attachmentPermission.isDenied())
            return attachmentPermission;
    }
    return ask<CreateTextMessagePermissionWatcher>(
        request.roomId(), isDiscussion, TextMessageType(request.textMessageType()));
}

// An update request carries a message type even if the type stays the same. The stored message is
// therefore needed to tell a plain edit from a change of type, which are put to the watcher in
// different forms.
Permission PermissionChecker::checkUpdateTextMessage(const NetworkMessage &message) const
{
    const auto &request = permissionSubject<client_server_protocol::UpdateTextMessageRequest>(message);
    const TextMessage stored
        = m_engine->textMessageEngine()->textMessageByTextMessageId(request.textMessageId());
    // Without a stored message there is no type to compare with, so the missing id is reported
    // before the comparison.
    if (stored.isNull())
        return Permission(
            false, EngineErrorText::textMessageNotFoundByTextMessageId(request.textMessageId()));
    // With an unchanged type the watcher is asked about the edit alone. Passing the type here as
    // well would put a simple text correction to the watcher as if it were a change of type.
    if (TextMessageType(request.textMessageType()) == stored.textMessageType())
        return ask<UpdateTextMessagePermissionWatcher>(request.textMessageId());
    return ask<UpdateTextMessagePermissionWatcher>(
        request.textMessageId(), TextMessageType(request.textMessageType()));
}

// Session details are shown to their own user and to administrators. No watcher is involved, the
// verdict is made here.
Permission PermissionChecker::checkUserSessionInfos(const NetworkMessage &message) const
{
    const auto &request = permissionSubject<client_server_protocol::UserSessionInfosRequest>(message);
    // The comparison of ids comes first, so users asking for their own sessions are answered
    // without a lookup.
    if (request.userId() == m_userId || m_engine->userEngine()->userByUserId(m_userId).isAdmin())
        return Permission(true, QString());
    return Permission(false, QString());
}

// Serves as the denying end of the switch. The same text goes to the log and, with a prefix, into
// the denial, so a refusal can be matched to its log line.
Permission PermissionChecker::unexpected(const NetworkMessage &message) const
{
    const QString text = QStringLiteral("Unexpected NetworkMessage: ") + message.toString();
    // noquote() keeps QDebug from putting quotation marks around the string and escaping
    // characters in it.
    qWarning().noquote() << text;
    return Permission(false, QStringLiteral("PermissionManager: ") + text);
}

// An injected clock takes precedence, which lets the age rule in checkCreateAttachment() run
// against a chosen time. It has to return milliseconds since the Unix epoch, as the fallback does,
// because the result is compared with createdUtcMillis().
qint64 PermissionChecker::now() const
{
    return m_clock ? m_clock() : QDateTime::currentMSecsSinceEpoch();
}

} // namespace network_message_processor_impl
