// The message classes of rooms, room memberships and room pictures.
// One line per class: a request whose refusal is answered by its response is entered with
// addAnsweredByOnRefusal, every other class with add.

#include "impl/MessageClassTable.h"
#include "impl/registration/MessageFamilyRegistration.h"

#include "attachment/delete/DeleteAttachmentRequest.h"
#include "room/ClearChatHistoryRequest.h"
#include "room/ClonePublicRoomRequest.h"
#include "room/ClonePublicRoomResponse.h"
#include "room/CreatePrivateRoomRequest.h"
#include "room/CreatePrivateRoomResponse.h"
#include "room/CreatePublicRoomRequest.h"
#include "room/CreatePublicRoomResponse.h"
#include "room/DeleteRoomRequest.h"
#include "room/RenamePublicRoomRequest.h"
#include "room/RoomsByRoomIdsRequest.h"
#include "room/RoomsByRoomIdsResponse.h"
#include "room/SetAutoAddNewUsersToRoomRequest.h"
#include "room/SetCanUsersSelfAddToRoomRequest.h"
#include "room/SetCanUsersSelfRemoveFromRoomRequest.h"
#include "room_picture/RoomPictureChangedEvent.h"
#include "room_picture/RoomPictureRequest.h"
#include "room_picture/RoomPictureResponse.h"
#include "room_picture/RoomPicturesChecksumRequest.h"
#include "room_picture/RoomPicturesChecksumResponse.h"
#include "room_picture/SetRoomPictureRequest.h"
#include "text_message/sync/TextMessagesRequest.h"
#include "user_picture/UserThumbnailsRequest.h"
#include "user_to_room_relation/AddUserToPublicRoomRequest.h"
#include "user_to_room_relation/AddUserToPublicRoomResponse.h"
#include "user_to_room_relation/AddUserToPublicRoomsRequest.h"
#include "user_to_room_relation/AddUserToPublicRoomsResponse.h"
#include "user_to_room_relation/RemoveUserFromPublicRoomRequest.h"
#include "user_to_room_relation/RemoveUserFromPublicRoomResponse.h"
#include "user_to_room_relation/SetPublicRoomModeratorRequest.h"
#include "user_to_room_relation/SetPublicRoomModeratorResponse.h"
#include "user_to_room_relation/SetRoomArchivedRequest.h"
#include "user_to_room_relation/SetRoomArchivedResponse.h"
#include "user_to_room_relation/SetRoomNotificationsMutedRequest.h"
#include "user_to_room_relation/SetRoomNotificationsMutedResponse.h"
#include "user_to_room_relation/SetRoomPinnedRequest.h"
#include "user_to_room_relation/SetRoomPinnedResponse.h"
#include "user_to_room_relation/UsersToRoomsChartResponse.h"

namespace client_server_protocol_impl {

// Fills the table with the room, membership and room picture classes, and with a few classes whose
// counterparts another family function enters. UsersToRoomsChartResponse, TextMessagesRequest and
// UserThumbnailsRequest are each one half of an exchange; registerTextMessageMessageClasses and
// registerUserMessageClasses enter the other halves. The table therefore holds both sides of these
// exchanges only once those functions have been called on it as well. Requests that change
// something are not treated alike: some tie a refusal to their response, others are plain adds.
void registerRoomMessageClasses(MessageClassTable &table)
{
    using namespace client_server_protocol;
    // Rooms
    table.add<RoomsByRoomIdsRequest>();
    table.add<RoomsByRoomIdsResponse>();
    // Creation is tied to its response for refusals, for public and private rooms alike, and so
    // are deleting and renaming.
    table.addAnsweredByOnRefusal<CreatePublicRoomRequest, CreatePublicRoomResponse>();
    table.add<CreatePublicRoomResponse>();
    table.addAnsweredByOnRefusal<CreatePrivateRoomRequest, CreatePrivateRoomResponse>();
    table.add<CreatePrivateRoomResponse>();
    table.addAnsweredByOnRefusal<DeleteRoomRequest, DeleteRoomResponse>();
    table.add<DeleteRoomResponse>();
    table.addAnsweredByOnRefusal<RenamePublicRoomRequest, RenamePublicRoomResponse>();
    table.add<RenamePublicRoomResponse>();
    // Cloning is a plain add although creating a public room is not, and clearing the chat history
    // follows it in this.
    table.add<ClonePublicRoomRequest>();
    table.add<ClonePublicRoomResponse>();
    table.add<ClearChatHistoryRequest>();
    table.add<ClearChatHistoryResponse>();
    // This setter and the two after it are plain adds, while the setters among the memberships
    // below name a refusal answer. The word Set in a name does not decide the form.
    table.add<SetAutoAddNewUsersToRoomRequest>();
    table.add<SetAutoAddNewUsersToRoomResponse>();
    table.add<SetCanUsersSelfAddToRoomRequest>();
    table.add<SetCanUsersSelfAddToRoomResponse>();
    table.add<SetCanUsersSelfRemoveFromRoomRequest>();
    table.add<SetCanUsersSelfRemoveFromRoomResponse>();
    // Room memberships
    table.addAnsweredByOnRefusal<SetRoomArchivedRequest, SetRoomArchivedResponse>();
    table.add<SetRoomArchivedResponse>();
    // The pairing is by type: each membership request names the response of the same name. Naming
    // the archived response here, for example, would declare the wrong class as the answer to a
    // refused pin request.
    table.addAnsweredByOnRefusal<SetRoomPinnedRequest, SetRoomPinnedResponse>();
    table.add<SetRoomPinnedResponse>();
    table.addAnsweredByOnRefusal<SetRoomNotificationsMutedRequest, SetRoomNotificationsMutedResponse>();
    table.add<SetRoomNotificationsMutedResponse>();
    table.addAnsweredByOnRefusal<SetPublicRoomModeratorRequest, SetPublicRoomModeratorResponse>();
    table.add<SetPublicRoomModeratorResponse>();
    table.addAnsweredByOnRefusal<AddUserToPublicRoomRequest, AddUserToPublicRoomResponse>();
    table.add<AddUserToPublicRoomResponse>();
    table.addAnsweredByOnRefusal<RemoveUserFromPublicRoomRequest, RemoveUserFromPublicRoomResponse>();
    table.add<RemoveUserFromPublicRoomResponse>();
    // Adding a user to several rooms has its own pair of classes. The names differ from the
    // single-room pair above by one letter, so check both template arguments when editing either
    // entry.
    table.addAnsweredByOnRefusal<AddUserToPublicRoomsRequest, AddUserToPublicRoomsResponse>();
    table.add<AddUserToPublicRoomsResponse>();
    // The request for this chart is entered by registerTextMessageMessageClasses.
    table.add<UsersToRoomsChartResponse>();
    // Room pictures (no error replies)
    table.add<RoomPicturesChecksumRequest>();
    table.add<RoomPicturesChecksumResponse>();
    table.add<RoomPictureRequest>();
    table.add<RoomPictureResponse>();
    table.add<RoomPictureChangedEvent>();
    // The setter of a room picture is a plain add, whereas SetUserPictureRequest in
    // registerUserMessageClasses names its response for refusals.
    table.add<SetRoomPictureRequest>();
    table.add<SetRoomPictureResponse>();
    // Text messages and user thumbnails by id, and the deletion of an attachment
    table.add<TextMessagesRequest>();
    // UserThumbnailsResponse is entered by registerUserMessageClasses, and TextMessagesResponse,
    // which belongs to the request above, by registerTextMessageMessageClasses.
    table.add<UserThumbnailsRequest>();
    // Attachment deletion is entered here as a whole, request and response, so a line for either
    // in the attachment family would enter the class a second time.
    table.addAnsweredByOnRefusal<DeleteAttachmentRequest, DeleteAttachmentResponse>();
    table.add<DeleteAttachmentResponse>();
}

} // namespace client_server_protocol_impl
