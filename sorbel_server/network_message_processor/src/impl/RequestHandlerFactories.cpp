/*
 * Turns a received network message into the request handler object that will serve it. There are
 * two tables, one for connections without a login and one for logged-in sessions, and each is a
 * switch on the message's type value that passes the message to newRequestHandler with the
 * matching handler class. That template builds the handler from the message and initialises it, so
 * a non-null result is complete when the caller receives it as a plain pointer. Nothing is kept
 * between calls, and nothing in the message besides its type influences the choice.
 */
#include "impl/RequestHandlerFactories.h"

#include "RequestHandler.h"
#include "core/NetworkMessage.h"
#include "handlers/diagnostics/ServerHealthRequestHandler.h"
#include "handlers/handshake_login/HandshakeRequestHandler.h"
#include "handlers/handshake_login/InitConnectionRequestHandler.h"
#include "handlers/handshake_login/LoginRequestHandler.h"
#include "handlers/handshake_login/LogoutRequestHandler.h"
#include "handlers/handshake_login/RenewWebApiAccessTokenRequestHandler.h"
#include "handlers/handshake_login/SetIdleStateRequestHandler.h"
#include "handlers/handshake_login/SetPushNotificationEncryptionKeyRequestHandler.h"
#include "handlers/handshake_login/SetUserPushNotificationOptionsRequestHandler.h"
#include "handlers/permissions/BasicGlobalPermissionsRequestHandler.h"
#include "handlers/permissions/BasicPrivateRoomPermissionsRequestHandler.h"
#include "handlers/permissions/BasicPublicRoomPermissionsRequestHandler.h"
#include "handlers/permissions/SetBasicGlobalPermissionsRequestHandler.h"
#include "handlers/permissions/SetBasicPrivateRoomPermissionsRequestHandler.h"
#include "handlers/permissions/SetBasicPublicRoomPermissionsRequestHandler.h"
#include "handlers/server_options/DirectoryServerOptionsRequestHandler.h"
#include "handlers/server_options/ResetServerIdRequestHandler.h"
#include "handlers/server_options/ServerPushNotificationOptionsRequestHandler.h"
#include "handlers/server_options/SetDirectoryServerOptionsRequestHandler.h"
#include "handlers/server_options/SetServerPushNotificationOptionsRequestHandler.h"
#include "handlers/server_options/SetSmtpServerOptionsRequestHandler.h"
#include "handlers/server_options/SetUserSelfRegistrationOptionsRequestHandler.h"
#include "handlers/server_options/SetWebClientOptionsRequestHandler.h"
#include "handlers/server_options/SmtpServerOptionsRequestHandler.h"
#include "handlers/server_options/UserSelfRegistrationOptionsRequestHandler.h"
#include "handlers/server_options/WebClientOptionsRequestHandler.h"
#include "handlers/user_session/DeleteUserSessionRequestHandler.h"
#include "handlers/user_session/UserSessionInfosRequestHandler.h"
#include "handlers/text_message/CreateTextMessageRequestHandler.h"
#include "handlers/text_message/UpdateTextMessageRequestHandler.h"
#include "handlers/text_message/DeleteTextMessageRequestHandler.h"
#include "handlers/text_message/SetTextMessagesReadTimestampsRequestHandler.h"
#include "handlers/text_message/SetIssueAssigneesRequestHandler.h"
#include "handlers/text_message/SetTextMessageUserReactionRequestHandler.h"
#include "handlers/text_message/SetTextMessageTypeRequestHandler.h"
#include "handlers/text_message/SetTextMessagePriorityRequestHandler.h"
#include "handlers/text_message/SetIssueTypeRequestHandler.h"
#include "handlers/text_message/SetIssueStatusRequestHandler.h"
#include "handlers/text_message/SetMeetingDateTimeDurationRequestHandler.h"
#include "handlers/history_sync/TextMessageSummaryChecksumsRequestHandler.h"
#include "handlers/history_sync/TextMessagePagesRequestHandler.h"
#include "handlers/history_sync/TextMessageIdToLastModifiedRequestHandler.h"
#include "handlers/history_sync/TextMessagesRequestHandler.h"
#include "handlers/history_sync/LatestTextMessagesInRoomRequestHandler.h"
#include "handlers/history_sync/TextMessagesInRoomRequestHandler.h"
#include "handlers/history_sync/TextMessageBundleRequestHandler.h"
#include "handlers/history_sync/UsersToRoomsChartRequestHandler.h"
#include "handlers/room/CreatePublicRoomRequestHandler.h"
#include "handlers/room/DeleteRoomRequestHandler.h"
#include "handlers/room/RenamePublicRoomRequestHandler.h"
#include "handlers/room/CreatePrivateRoomRequestHandler.h"
#include "handlers/room/SetSpecificRoomPermissionsRequestHandler.h"
#include "handlers/room/ClearChatHistoryRequestHandler.h"
#include "handlers/room/SetAutoAddNewUsersToRoomRequestHandler.h"
#include "handlers/room/SetCanUsersSelfAddToRoomRequestHandler.h"
#include "handlers/room/SetCanUsersSelfRemoveFromRoomRequestHandler.h"
#include "handlers/room/ClonePublicRoomRequestHandler.h"
#include "handlers/room/SetRoomPictureRequestHandler.h"
#include "handlers/room_membership/SetRoomArchivedRequestHandler.h"
#include "handlers/room_membership/SetPublicRoomModeratorRequestHandler.h"
#include "handlers/room_membership/SetRoomPinnedRequestHandler.h"
#include "handlers/room_membership/AddUserToPublicRoomRequestHandler.h"
#include "handlers/room_membership/RemoveUserFromPublicRoomRequestHandler.h"
#include "handlers/room_membership/SetRoomNotificationsMutedRequestHandler.h"
#include "handlers/room_membership/SetPersonalRoomPermissionsRequestHandler.h"
#include "handlers/room_membership/AddUserToPublicRoomsRequestHandler.h"
#include "handlers/user/CreateUserRequestHandler.h"
#include "handlers/user/SetUserNameRequestHandler.h"
#include "handlers/user/SetUserPasswordRequestHandler.h"
#include "handlers/user/SetUserProfileFieldsRequestHandler.h"
#include "handlers/user/SetUserAdminRoleRequestHandler.h"
#include "handlers/user/SetUserPictureRequestHandler.h"
#include "handlers/user/SetUserStatusRequestHandler.h"
#include "handlers/user/SearchUserRequestHandler.h"
#include "handlers/user/UserThumbnailsRequestHandler.h"
#include "handlers/user/SetPersonalGlobalPermissionsRequestHandler.h"
#include "handlers/user/ForceUserToChangeItsPasswordRequestHandler.h"
#include "handlers/user/ImportUsersRequestHandler.h"
#include "handlers/getters/RoomsByRoomIdsRequestHandler.h"
#include "handlers/getters/UsersByUserIdsRequestHandler.h"
#include "handlers/getters/RoomPictureRequestHandler.h"
#include "handlers/getters/UserPictureRequestHandler.h"
#include "handlers/getters/RoomPicturesChecksumRequestHandler.h"
#include "handlers/getters/UserPicturesChecksumRequestHandler.h"
#include "handlers/getters/UserIntercomSummariesRequestHandler.h"

// Every request type has its own handler class, named after the request class with "Handler"
// appended; each family of handlers enters its types below, one line per type:
//     case NetworkMessageType::LogoutRequest:
//         return newRequestHandler<LogoutRequestHandler>(message, userId, server, connectionId, userSessionId);
// A type without an entry yields no handler and is answered as unhandled.

namespace network_message_processor_impl {

// Picks from the three types that can be served before a user is known. The caller chooses between
// this table and createLoggedInHandler: neither function calls the other, so a type listed only
// there, such as LogoutRequest, gives null here even though a handler class for it exists.
RequestHandler *createPreLoginHandler(
    const client_server_protocol::NetworkMessage &message, SorbelServer *server, const QString &connectionId)
{
    Q_UNUSED(server)
    Q_UNUSED(connectionId)
    switch (message.type().value()) {
    // Without a login there is no user or session to name, so the entries of this table pass -1
    // and an empty QByteArray on to init. A handler reached from here must not take its user id
    // for a real account.
    case client_server_protocol::NetworkMessageType::HandshakeRequest:
        return newRequestHandler<HandshakeRequestHandler>(message, -1, server, connectionId, QByteArray());
    // A login still counts as a pre-login request: the handler starts with user id -1 whatever the
    // message contains, because this function reads nothing of the message beyond its type.
    case client_server_protocol::NetworkMessageType::LoginRequest:
        return newRequestHandler<LoginRequestHandler>(message, -1, server, connectionId, QByteArray());
    // The two tables share no type. Offered to createLoggedInHandler, this type and the two above
    // fall to its default and give null.
    case client_server_protocol::NetworkMessageType::InitConnectionRequest:
        return newRequestHandler<InitConnectionRequestHandler>(
            message, -1, server, connectionId, QByteArray());
    // The types of the logged-in table end here too, for example a CreateTextMessageRequest that
    // arrives before login. The caller has to test for null before it uses the result.
    default:
        return nullptr;
    }
}

// Finds the handler for a message of a logged-in session and gives it the caller's user id,
// session id, server and connection id unchanged. Whether the user may do what the message asks is
// not looked at here; that decision belongs to PermissionChecker. Mind the order of the
// parameters: the session id stands before the server here, but last in newRequestHandler.
RequestHandler *createLoggedInHandler(const client_server_protocol::NetworkMessage &message, qint64 userId,
    const QByteArray &userSessionId, SorbelServer *server, const QString &connectionId)
{
    Q_UNUSED(userId)
    Q_UNUSED(userSessionId)
    Q_UNUSED(server)
    Q_UNUSED(connectionId)
    switch (message.type().value()) {
    // The case label and the handler class must belong together, because newRequestHandler casts
    // the message to Handler::RequestType with a static_cast, which checks nothing at run time. A
    // handler of another request type would compile and then read the message as an object it is
    // not.
    case client_server_protocol::NetworkMessageType::LogoutRequest:
        return newRequestHandler<LogoutRequestHandler>(message, userId, server, connectionId, userSessionId);
    // The order of the entries has no effect on the result, since each case returns at once. They
    // stand in groups that roughly follow the handler directories of the includes; this one comes
    // from diagnostics, in the midst of the handshake_login entries.
    case client_server_protocol::NetworkMessageType::ServerHealthRequest:
        return newRequestHandler<ServerHealthRequestHandler>(message, userId, server, connectionId, userSessionId);
    case client_server_protocol::NetworkMessageType::SetPushNotificationEncryptionKeyRequest:
        return newRequestHandler<SetPushNotificationEncryptionKeyRequestHandler>(
            message, userId, server, connectionId, userSessionId);
    // The handshake_login family is split across both tables: three of its types belong to the
    // pre-login one, while the other five, this one included, get the user and session ids passed
    // to this function.
    case client_server_protocol::NetworkMessageType::RenewWebApiAccessTokenRequest:
        return newRequestHandler<RenewWebApiAccessTokenRequestHandler>(
            message, userId, server, connectionId, userSessionId);
    // Traced for user 42: the type selects this case, newRequestHandler builds a
    // SetIdleStateRequestHandler from the message, calls init(42, server, connectionId,
    // userSessionId) on it and returns it as a RequestHandler pointer.
    case client_server_protocol::NetworkMessageType::SetIdleStateRequest:
        return newRequestHandler<SetIdleStateRequestHandler>(
            message, userId, server, connectionId, userSessionId);
    // Easily confused with SetServerPushNotificationOptionsRequest further down, which sits among
    // the server options and has a handler of its own.
    case client_server_protocol::NetworkMessageType::SetUserPushNotificationOptionsRequest:
        return newRequestHandler<SetUserPushNotificationOptionsRequestHandler>(
            message, userId, server, connectionId, userSessionId);
    // Global, public room and private room permissions each come as two message types, one plain
    // and one with the Set prefix. That makes six entries, and a further kind of basic permissions
    // would take two more.
    case client_server_protocol::NetworkMessageType::BasicGlobalPermissionsRequest:
        return newRequestHandler<BasicGlobalPermissionsRequestHandler>(
            message, userId, server, connectionId, userSessionId);
    // A Set entry is chosen in the same way as its plain partner, without asking whether the user
    // is an administrator. Null from this function therefore means that the type has no entry, not
    // that the user lacks a right.
    case client_server_protocol::NetworkMessageType::SetBasicGlobalPermissionsRequest:
        return newRequestHandler<SetBasicGlobalPermissionsRequestHandler>(
            message, userId, server, connectionId, userSessionId);
    case client_server_protocol::NetworkMessageType::BasicPublicRoomPermissionsRequest:
        return newRequestHandler<BasicPublicRoomPermissionsRequestHandler>(
            message, userId, server, connectionId, userSessionId);
    // The public and private room names differ in one word, and a label paired with the other's
    // handler would still compile. When an entry is copied, both the label and the template
    // argument have to be changed.
    case client_server_protocol::NetworkMessageType::SetBasicPublicRoomPermissionsRequest:
        return newRequestHandler<SetBasicPublicRoomPermissionsRequestHandler>(
            message, userId, server, connectionId, userSessionId);
    case client_server_protocol::NetworkMessageType::BasicPrivateRoomPermissionsRequest:
        return newRequestHandler<BasicPrivateRoomPermissionsRequestHandler>(
            message, userId, server, connectionId, userSessionId);
    // The user and session ids reach the handler through init and not through its constructor,
    // which receives the request alone.
    case client_server_protocol::NetworkMessageType::SetBasicPrivateRoomPermissionsRequest:
        return newRequestHandler<SetBasicPrivateRoomPermissionsRequestHandler>(
            message, userId, server, connectionId, userSessionId);
    // PermissionChecker has a check of its own for session infos, checkUserSessionInfos, so a
    // change to this request may concern that check as well as the handler.
    case client_server_protocol::NetworkMessageType::UserSessionInfosRequest:
        return newRequestHandler<UserSessionInfosRequestHandler>(
            message, userId, server, connectionId, userSessionId);
    // The userSessionId passed on is the one the caller gave for the sender. It does not tell
    // which session the request is about; such details stay in the message, from which the handler
    // is built.
    case client_server_protocol::NetworkMessageType::DeleteUserSessionRequest:
        return newRequestHandler<DeleteUserSessionRequestHandler>(
            message, userId, server, connectionId, userSessionId);
    // From here to ResetServerIdRequest come the server options: five pairs of a plain type and a
    // Set type, then the single reset.
    case client_server_protocol::NetworkMessageType::DirectoryServerOptionsRequest:
        return newRequestHandler<DirectoryServerOptionsRequestHandler>(
            message, userId, server, connectionId, userSessionId);
    // The server is a bare pointer that is forwarded without being used here. Neither factory
    // extends its lifetime, so it must live for as long as a handler works with it.
    case client_server_protocol::NetworkMessageType::SetDirectoryServerOptionsRequest:
        return newRequestHandler<SetDirectoryServerOptionsRequestHandler>(
            message, userId, server, connectionId, userSessionId);
    case client_server_protocol::NetworkMessageType::ServerPushNotificationOptionsRequest:
        return newRequestHandler<ServerPushNotificationOptionsRequestHandler>(
            message, userId, server, connectionId, userSessionId);
    // Each call allocates a new handler, even for the same type twice in a row. Two requests of
    // this type thus have two separate objects, with no state shared through this table.
    case client_server_protocol::NetworkMessageType::SetServerPushNotificationOptionsRequest:
        return newRequestHandler<SetServerPushNotificationOptionsRequestHandler>(
            message, userId, server, connectionId, userSessionId);
    case client_server_protocol::NetworkMessageType::SmtpServerOptionsRequest:
        return newRequestHandler<SmtpServerOptionsRequestHandler>(
            message, userId, server, connectionId, userSessionId);
    // Listing a type a second time would be a compile error, because the case values of a switch
    // must be distinct. A type therefore has at most one handler class in this table.
    case client_server_protocol::NetworkMessageType::SetSmtpServerOptionsRequest:
        return newRequestHandler<SetSmtpServerOptionsRequestHandler>(
            message, userId, server, connectionId, userSessionId);
    case client_server_protocol::NetworkMessageType::UserSelfRegistrationOptionsRequest:
        return newRequestHandler<UserSelfRegistrationOptionsRequestHandler>(
            message, userId, server, connectionId, userSessionId);
    // A handler class named here must be complete, which is why its header is included above:
    // newRequestHandler applies new to it and uses its nested RequestType. A forward declaration
    // would not compile.
    case client_server_protocol::NetworkMessageType::SetUserSelfRegistrationOptionsRequest:
        return newRequestHandler<SetUserSelfRegistrationOptionsRequestHandler>(
            message, userId, server, connectionId, userSessionId);
    case client_server_protocol::NetworkMessageType::WebClientOptionsRequest:
        return newRequestHandler<WebClientOptionsRequestHandler>(
            message, userId, server, connectionId, userSessionId);
    // init has run by the time the pointer is returned, so the caller does not have to pass the
    // ids to the handler again.
    case client_server_protocol::NetworkMessageType::SetWebClientOptionsRequest:
        return newRequestHandler<SetWebClientOptionsRequestHandler>(
            message, userId, server, connectionId, userSessionId);
    // The one server option entry without a plain partner: neither table has a type that merely
    // asks for the server id.
    case client_server_protocol::NetworkMessageType::ResetServerIdRequest:
        return newRequestHandler<ResetServerIdRequestHandler>(
            message, userId, server, connectionId, userSessionId);
    // The text message entries start here. PermissionChecker declares separate checks for creating
    // and for updating a text message, so the rules for this entry and the next one are found in
    // different methods.
    case client_server_protocol::NetworkMessageType::CreateTextMessageRequest:
        return newRequestHandler<CreateTextMessageRequestHandler>(message, userId, server, connectionId, userSessionId);
    // An UpdateTextMessageRequest goes to this handler whatever it contains. It is not rerouted to
    // the narrower entries below, such as those for type or priority, because the contents play no
    // part in the choice.
    case client_server_protocol::NetworkMessageType::UpdateTextMessageRequest:
        return newRequestHandler<UpdateTextMessageRequestHandler>(message, userId, server, connectionId, userSessionId);
    case client_server_protocol::NetworkMessageType::DeleteTextMessageRequest:
        return newRequestHandler<DeleteTextMessageRequestHandler>(message, userId, server, connectionId, userSessionId);
    // The name is plural, yet one message makes one handler: however many texts the request
    // covers, they are all left to this single object.
    case client_server_protocol::NetworkMessageType::SetTextMessagesReadTimestampsRequest:
        return newRequestHandler<SetTextMessagesReadTimestampsRequestHandler>(message, userId, server, connectionId, userSessionId);
    // Assignees, issue type and issue status are three message types. Setting all three through
    // them takes three messages, and so three lookups here and three handlers.
    case client_server_protocol::NetworkMessageType::SetIssueAssigneesRequest:
        return newRequestHandler<SetIssueAssigneesRequestHandler>(message, userId, server, connectionId, userSessionId);
    case client_server_protocol::NetworkMessageType::SetTextMessageUserReactionRequest:
        return newRequestHandler<SetTextMessageUserReactionRequestHandler>(message, userId, server, connectionId, userSessionId);
    // Not the same message as SetIssueTypeRequest two entries down. Exchanging the two handlers
    // would send each of them a request of the wrong class through the unchecked cast.
    case client_server_protocol::NetworkMessageType::SetTextMessageTypeRequest:
        return newRequestHandler<SetTextMessageTypeRequestHandler>(message, userId, server, connectionId, userSessionId);
    case client_server_protocol::NetworkMessageType::SetTextMessagePriorityRequest:
        return newRequestHandler<SetTextMessagePriorityRequestHandler>(message, userId, server, connectionId, userSessionId);
    case client_server_protocol::NetworkMessageType::SetIssueTypeRequest:
        return newRequestHandler<SetIssueTypeRequestHandler>(message, userId, server, connectionId, userSessionId);
    case client_server_protocol::NetworkMessageType::SetIssueStatusRequest:
        return newRequestHandler<SetIssueStatusRequestHandler>(message, userId, server, connectionId, userSessionId);
    // The last of eleven text message types. None of them is in the pre-login table, so
    // createPreLoginHandler cannot produce a handler that works on texts with user id -1.
    case client_server_protocol::NetworkMessageType::SetMeetingDateTimeDurationRequest:
        return newRequestHandler<SetMeetingDateTimeDurationRequestHandler>(message, userId, server, connectionId, userSessionId);
    // The eight history_sync types begin here and end with UsersToRoomsChartRequest. The table
    // imposes no sequence on them: each message is looked up by itself, with no knowledge of what
    // the session asked for before.
    case client_server_protocol::NetworkMessageType::TextMessageSummaryChecksumsRequest:
        return newRequestHandler<TextMessageSummaryChecksumsRequestHandler>(message, userId, server, connectionId, userSessionId);
    // CreateTextMessagePagesResponseTask copies this request class and reads its page size, room
    // id and request id, so a change to TextMessagePagesRequest touches that task as well.
    case client_server_protocol::NetworkMessageType::TextMessagePagesRequest:
        return newRequestHandler<TextMessagePagesRequestHandler>(message, userId, server, connectionId, userSessionId);
    case client_server_protocol::NetworkMessageType::TextMessageIdToLastModifiedRequest:
        return newRequestHandler<TextMessageIdToLastModifiedRequestHandler>(message, userId, server, connectionId, userSessionId);
    case client_server_protocol::NetworkMessageType::TextMessagesRequest:
        return newRequestHandler<TextMessagesRequestHandler>(message, userId, server, connectionId, userSessionId);
    // Three close names meet here: TextMessagesRequest, LatestTextMessagesInRoomRequest and
    // TextMessagesInRoomRequest. The match is on the exact type value, and there is no fallback
    // from one to another.
    case client_server_protocol::NetworkMessageType::LatestTextMessagesInRoomRequest:
        return newRequestHandler<LatestTextMessagesInRoomRequestHandler>(message, userId, server, connectionId, userSessionId);
    // This request class is also the input of CreateTextMessagesInRoomPageTask, which takes the
    // request, room and parent message ids from it for the header of the encoded page.
    case client_server_protocol::NetworkMessageType::TextMessagesInRoomRequest:
        return newRequestHandler<TextMessagesInRoomRequestHandler>(message, userId, server, connectionId, userSessionId);
    case client_server_protocol::NetworkMessageType::TextMessageBundleRequest:
        return newRequestHandler<TextMessageBundleRequestHandler>(message, userId, server, connectionId, userSessionId);
    case client_server_protocol::NetworkMessageType::UsersToRoomsChartRequest:
        return newRequestHandler<UsersToRoomsChartRequestHandler>(message, userId, server, connectionId, userSessionId);
    // The room entries begin here. This function itself creates or changes no room; it returns a
    // handler, and the work and its possible failure lie with that.
    case client_server_protocol::NetworkMessageType::CreatePublicRoomRequest:
        return newRequestHandler<CreatePublicRoomRequestHandler>(
            message, userId, server, connectionId, userSessionId);
    // The table makes no distinction between public and private rooms for this type: the same
    // handler class gets the request whatever the room is. A difference in treatment has to be
    // made after this point.
    case client_server_protocol::NetworkMessageType::DeleteRoomRequest:
        return newRequestHandler<DeleteRoomRequestHandler>(
            message, userId, server, connectionId, userSessionId);
    case client_server_protocol::NetworkMessageType::RenamePublicRoomRequest:
        return newRequestHandler<RenamePublicRoomRequestHandler>(
            message, userId, server, connectionId, userSessionId);
    case client_server_protocol::NetworkMessageType::CreatePrivateRoomRequest:
        return newRequestHandler<CreatePrivateRoomRequestHandler>(
            message, userId, server, connectionId, userSessionId);
    // Permission setters outside the Basic group are spread over three families: this one stands
    // with the rooms, SetPersonalRoomPermissionsRequest with the memberships and
    // SetPersonalGlobalPermissionsRequest with the users.
    case client_server_protocol::NetworkMessageType::SetSpecificRoomPermissionsRequest:
        return newRequestHandler<SetSpecificRoomPermissionsRequestHandler>(
            message, userId, server, connectionId, userSessionId);
    case client_server_protocol::NetworkMessageType::ClearChatHistoryRequest:
        return newRequestHandler<ClearChatHistoryRequestHandler>(
            message, userId, server, connectionId, userSessionId);
    // This type and the two below concern one room option each. A further option handled in the
    // same way needs its own type value, request class and handler, and then a case here.
    case client_server_protocol::NetworkMessageType::SetAutoAddNewUsersToRoomRequest:
        return newRequestHandler<SetAutoAddNewUsersToRoomRequestHandler>(
            message, userId, server, connectionId, userSessionId);
    case client_server_protocol::NetworkMessageType::SetCanUsersSelfAddToRoomRequest:
        return newRequestHandler<SetCanUsersSelfAddToRoomRequestHandler>(
            message, userId, server, connectionId, userSessionId);
    case client_server_protocol::NetworkMessageType::SetCanUsersSelfRemoveFromRoomRequest:
        return newRequestHandler<SetCanUsersSelfRemoveFromRoomRequestHandler>(
            message, userId, server, connectionId, userSessionId);
    case client_server_protocol::NetworkMessageType::ClonePublicRoomRequest:
        return newRequestHandler<ClonePublicRoomRequestHandler>(
            message, userId, server, connectionId, userSessionId);
    // The setter stands with the rooms, whereas its counterpart RoomPictureRequest is among the
    // getters near the end of the table.
    case client_server_protocol::NetworkMessageType::SetRoomPictureRequest:
        return newRequestHandler<SetRoomPictureRequestHandler>(
            message, userId, server, connectionId, userSessionId);
    // The room_membership entries run from here to AddUserToPublicRoomsRequest.
    case client_server_protocol::NetworkMessageType::SetRoomArchivedRequest:
        return newRequestHandler<SetRoomArchivedRequestHandler>(
            message, userId, server, connectionId, userSessionId);
    case client_server_protocol::NetworkMessageType::SetPublicRoomModeratorRequest:
        return newRequestHandler<SetPublicRoomModeratorRequestHandler>(
            message, userId, server, connectionId, userSessionId);
    case client_server_protocol::NetworkMessageType::SetRoomPinnedRequest:
        return newRequestHandler<SetRoomPinnedRequestHandler>(
            message, userId, server, connectionId, userSessionId);
    // The userId handed over is the sender's, not that of the user to be added. If user 7 asks to
    // add user 9, init receives 7, and the handler has to learn of 9 from the message.
    case client_server_protocol::NetworkMessageType::AddUserToPublicRoomRequest:
        return newRequestHandler<AddUserToPublicRoomRequestHandler>(
            message, userId, server, connectionId, userSessionId);
    case client_server_protocol::NetworkMessageType::RemoveUserFromPublicRoomRequest:
        return newRequestHandler<RemoveUserFromPublicRoomRequestHandler>(
            message, userId, server, connectionId, userSessionId);
    case client_server_protocol::NetworkMessageType::SetRoomNotificationsMutedRequest:
        return newRequestHandler<SetRoomNotificationsMutedRequestHandler>(
            message, userId, server, connectionId, userSessionId);
    case client_server_protocol::NetworkMessageType::SetPersonalRoomPermissionsRequest:
        return newRequestHandler<SetPersonalRoomPermissionsRequestHandler>(
            message, userId, server, connectionId, userSessionId);
    // Differs from AddUserToPublicRoomRequest by a single letter, and both names exist as labels
    // and as handlers. A slip between them is not caught by the compiler as long as no label is
    // used twice.
    case client_server_protocol::NetworkMessageType::AddUserToPublicRoomsRequest:
        return newRequestHandler<AddUserToPublicRoomsRequestHandler>(
            message, userId, server, connectionId, userSessionId);
    // The user entries start here and run to ImportUsersRequest. This type is in the logged-in
    // table alone, so a CreateUserRequest that arrives before login gets null from
    // createPreLoginHandler.
    case client_server_protocol::NetworkMessageType::CreateUserRequest:
        return newRequestHandler<CreateUserRequestHandler>(message, userId, server, connectionId, userSessionId);
    case client_server_protocol::NetworkMessageType::SetUserNameRequest:
        return newRequestHandler<SetUserNameRequestHandler>(message, userId, server, connectionId, userSessionId);
    // ForceUserToChangeItsPasswordRequest below is a separate type with a separate handler, so a
    // change to how passwords are dealt with may concern both.
    case client_server_protocol::NetworkMessageType::SetUserPasswordRequest:
        return newRequestHandler<SetUserPasswordRequestHandler>(message, userId, server, connectionId, userSessionId);
    case client_server_protocol::NetworkMessageType::SetUserProfileFieldsRequest:
        return newRequestHandler<SetUserProfileFieldsRequestHandler>(message, userId, server, connectionId, userSessionId);
    case client_server_protocol::NetworkMessageType::SetUserAdminRoleRequest:
        return newRequestHandler<SetUserAdminRoleRequestHandler>(message, userId, server, connectionId, userSessionId);
    case client_server_protocol::NetworkMessageType::SetUserPictureRequest:
        return newRequestHandler<SetUserPictureRequestHandler>(message, userId, server, connectionId, userSessionId);
    case client_server_protocol::NetworkMessageType::SetUserStatusRequest:
        return newRequestHandler<SetUserStatusRequestHandler>(message, userId, server, connectionId, userSessionId);
    case client_server_protocol::NetworkMessageType::SearchUserRequest:
        return newRequestHandler<SearchUserRequestHandler>(message, userId, server, connectionId, userSessionId);
    case client_server_protocol::NetworkMessageType::UserThumbnailsRequest:
        return newRequestHandler<UserThumbnailsRequestHandler>(message, userId, server, connectionId, userSessionId);
    case client_server_protocol::NetworkMessageType::SetPersonalGlobalPermissionsRequest:
        return newRequestHandler<SetPersonalGlobalPermissionsRequestHandler>(message, userId, server, connectionId, userSessionId);
    case client_server_protocol::NetworkMessageType::ForceUserToChangeItsPasswordRequest:
        return newRequestHandler<ForceUserToChangeItsPasswordRequestHandler>(message, userId, server, connectionId, userSessionId);
    case client_server_protocol::NetworkMessageType::ImportUsersRequest:
        return newRequestHandler<ImportUsersRequestHandler>(message, userId, server, connectionId, userSessionId);
    // The remaining seven entries are the getters: three pairs of a room type and a user type,
    // then UserIntercomSummariesRequest by itself.
    case client_server_protocol::NetworkMessageType::RoomsByRoomIdsRequest:
        return newRequestHandler<RoomsByRoomIdsRequestHandler>(message, userId, server, connectionId, userSessionId);
    case client_server_protocol::NetworkMessageType::UsersByUserIdsRequest:
        return newRequestHandler<UsersByUserIdsRequestHandler>(message, userId, server, connectionId, userSessionId);
    case client_server_protocol::NetworkMessageType::RoomPictureRequest:
        return newRequestHandler<RoomPictureRequestHandler>(message, userId, server, connectionId, userSessionId);
    case client_server_protocol::NetworkMessageType::UserPictureRequest:
        return newRequestHandler<UserPictureRequestHandler>(message, userId, server, connectionId, userSessionId);
    // The checksum types have handlers of their own, apart from those of the picture types above,
    // although the names differ little.
    case client_server_protocol::NetworkMessageType::RoomPicturesChecksumRequest:
        return newRequestHandler<RoomPicturesChecksumRequestHandler>(message, userId, server, connectionId, userSessionId);
    case client_server_protocol::NetworkMessageType::UserPicturesChecksumRequest:
        return newRequestHandler<UserPicturesChecksumRequestHandler>(message, userId, server, connectionId, userSessionId);
    case client_server_protocol::NetworkMessageType::UserIntercomSummariesRequest:
        return newRequestHandler<UserIntercomSummariesRequestHandler>(message, userId, server, connectionId, userSessionId);
    // A type value added later without an entry lands here as well. Compilers do not warn of a
    // missing case where a default exists, so a forgotten entry shows itself only at run time, as
    // a null result.
    default:
        return nullptr;
    }
}

} // namespace network_message_processor_impl
