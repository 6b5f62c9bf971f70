/*
 * Builds a fixed list of messages from one text and one byte array. The small helpers make a room
 * and a membership, roomSampleMessages() combines them into sets, a chart, a picture and an error,
 * and these shared values then go into the messages. Messages with a request id are numbered
 * upwards from 101 in list order, so a failing sample can be found by its id. Nothing is kept
 * between calls: each call creates new messages, which the returned shared pointers own. The
 * functions are inline, so several source files of one program can include the header.
 */
#pragma once

// Samples of the room message family (rooms, memberships, room pictures, and the requests of
// text messages and user thumbnails by id and of an attachment's deletion) for the tests
// that walk every class: round trips, cloning, random inputs, concurrent decoding and the
// fuzzer's seeds. Header-only, so that the fuzz seed writer, which compiles
// SampleMessages.cpp alone, needs no list of sample files.

#include "FlatSet.h"
#include "Room.h"
#include "RoomPicture.h"
#include "RoomSet.h"
#include "TimeRange.h"
#include "UserToRoomRelation.h"
#include "UserToRoomRelationSet.h"
#include "UsersToRoomsChart.h"
#include "attachment/delete/DeleteAttachmentRequest.h"
#include "core/NetworkMessage.h"
#include "core/ResponseError.h"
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

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QSharedPointer>
#include <QString>

namespace room_samples {

// A public room whose settings differ from the defaults.
inline Room roomSample(qint64 roomId, const QString &roomName)
{
    // The properties not set here keep their defaults, so a sample holds a mix of set and
    // untouched flags.
    RoomProperties properties;
    properties.m_autoAddNewUsersToThisRoom = true;
    properties.m_canUserSelfAddToThisRoom = true;
    // The two times differ by one, so a test that compares fields notices if they are swapped.
    return Room(roomId, RoomType::Public, roomName, properties, 1700000000000, 1700000000001);
}

// A membership of a moderator who pinned the room.
inline UserToRoomRelation roomMembershipSample(qint64 userId, qint64 roomId)
{
    UserToRoomRelationProperties properties;
    properties.m_isModerator = true;
    properties.m_isPinned = true;
    return UserToRoomRelation(userId, roomId, properties);
}

// One valid message of every class of the family; the text and bytes go into every field
// that holds them, so that large ones make the argument bytes exceed 256 bytes.
inline QList<QSharedPointer<client_server_protocol::NetworkMessage>> roomSampleMessages(
    const QString &text, const QByteArray &bytes)
{
    using namespace client_server_protocol;
    // The same error goes into every failed response below, which is how the caller's text reaches
    // responses that have no text field of their own.
    const ResponseError error(text);
    // The ids are handed over as 41 and then 40, as in the FlatSet samples below, so the samples
    // do not depend on ascending input.
    const RoomSet rooms(QList<Room> {roomSample(41, text), roomSample(40, text)});
    const UserToRoomRelationSet memberships(
        QList<UserToRoomRelation> {roomMembershipSample(7, 41), roomMembershipSample(3, 40)});
    // The chart is kept consistent with the memberships: its first map has the user ids 3 and 7 as
    // keys and its second the room ids 40 and 41, the same ids the memberships join. Change them
    // together.
    const UsersToRoomsChart chart(7, QMap<qint64, qint64> {{3, 1700000000002}, {7, 1700000000003}},
        QMap<qint64, qint64> {{40, 1700000000004}, {41, 1700000000005}}, memberships);
    // The room id 41 and the last time, 1700000000007, appear again in the picture request and the
    // picture response below.
    const RoomPicture picture(41, bytes, RoomPictureProperties(), 1700000000006, 1700000000007);

    QList<QSharedPointer<NetworkMessage>> messages;
    // Takes ownership of the raw pointer, so each call needs a message fresh from new; passing one
    // pointer twice would delete it twice. The message is deleted through its base class, which
    // therefore needs a virtual destructor.
    const auto add
        = [&messages](NetworkMessage *message) { messages << QSharedPointer<NetworkMessage>(message); };
    // Rooms
    add(new RoomsByRoomIdsRequest(101, FlatSet<qint64> {41, 40}));
    add(new RoomsByRoomIdsResponse(102, rooms, memberships));
    add(new CreatePublicRoomRequest(103, text));
    // This response has two forms, one with the id of the new room and one with an error. Both are
    // added, here and for the private and the cloned room, because each fills different fields.
    add(new CreatePublicRoomResponse(104, 42));
    add(new CreatePublicRoomResponse(105, error));
    add(new CreatePrivateRoomRequest(106, 8));
    add(new CreatePrivateRoomResponse(107, 43));
    add(new CreatePrivateRoomResponse(108, error));
    add(new DeleteRoomRequest(109, 41));
    add(new DeleteRoomResponse(110, error));
    add(new RenamePublicRoomRequest(111, 41, text));
    add(new RenamePublicRoomResponse(112, error));
    add(new ClonePublicRoomRequest(113, 41, text));
    add(new ClonePublicRoomResponse(114, 44));
    add(new ClonePublicRoomResponse(115, error));
    add(new ClearChatHistoryRequest(116, 41, TimeRange(1700000000000, 1700000000008)));
    // The second form of the request takes a number in place of a TimeRange. The conversion gives
    // the argument the exact type qint64, since the plain literal would be an int.
    add(new ClearChatHistoryRequest(117, 41, qint64(86400000)));
    add(new ClearChatHistoryResponse(118, error));
    add(new SetAutoAddNewUsersToRoomRequest(119, 41, true));
    add(new SetAutoAddNewUsersToRoomResponse(120, error));
    add(new SetCanUsersSelfAddToRoomRequest(121, 41, true));
    add(new SetCanUsersSelfAddToRoomResponse(122, error));
    // The one setter sample that carries false, so both values of a flag occur in the list.
    add(new SetCanUsersSelfRemoveFromRoomRequest(123, 41, false));
    add(new SetCanUsersSelfRemoveFromRoomResponse(124, error));
    // Memberships
    add(new SetRoomArchivedRequest(125, 41, true));
    add(new SetRoomArchivedResponse(126, error));
    add(new SetRoomPinnedRequest(127, 41, true));
    add(new SetRoomPinnedResponse(128, error));
    add(new SetRoomNotificationsMutedRequest(129, 41, true));
    add(new SetRoomNotificationsMutedResponse(130, error));
    // The room id comes before the user id here, while the requests to add and remove a user take
    // the user id first. Both are plain integers, so the compiler would not notice a swap.
    add(new SetPublicRoomModeratorRequest(131, 41, 3, true));
    add(new SetPublicRoomModeratorResponse(132, error));
    add(new AddUserToPublicRoomRequest(133, 3, 41));
    add(new AddUserToPublicRoomResponse(134, error));
    add(new RemoveUserFromPublicRoomRequest(135, 3, 41));
    add(new RemoveUserFromPublicRoomResponse(136, error));
    add(new AddUserToPublicRoomsRequest(137, 3, FlatSet<qint64> {41, 40}));
    // The successful form passes an empty error together with the room ids; the next line adds the
    // form that has an error only.
    add(new AddUserToPublicRoomsResponse(138, ResponseError(), {41, 40}));
    add(new AddUserToPublicRoomsResponse(139, error));
    add(new UsersToRoomsChartResponse(140, chart));
    // Room pictures
    add(new RoomPicturesChecksumRequest(141));
    // The response takes any bytes as its digest, so the caller's bytes can be used whatever their
    // length.
    add(new RoomPicturesChecksumResponse(142, bytes));
    add(new RoomPictureRequest(143, 41, 1700000000007));
    // The room id is given twice, once to the response and once inside the picture, and the two
    // should stay equal.
    add(new RoomPictureResponse(144, RoomPictureResponse::Status::CreatedOrUpdated, 41, picture));
    // The event has no request id, so the numbering goes on with 145 at the next message.
    add(new RoomPictureChangedEvent(picture));
    add(new SetRoomPictureRequest(145, 41, bytes, RoomPictureProperties()));
    add(new SetRoomPictureResponse(146, error));
    // Text messages and user thumbnails by id, an attachment's deletion
    add(new TextMessagesRequest(147, FlatSet<qint64> {902, 901}));
    add(new UserThumbnailsRequest(148, FlatSet<qint64> {7, 3}));
    add(new DeleteAttachmentRequest(149, 31));
    add(new DeleteAttachmentResponse(150, error));
    // Copies of the list share the same message objects; a test that needs separate ones has to
    // clone them or call the function again.
    return messages;
}

} // namespace room_samples
