// The requests of rooms, text messages and user thumbnails by id, of a private room and of an
// attachment's deletion, with the deletion's response.

#include "MessageDecodeCases.h"

#include "FlatSet.h"
#include "attachment/delete/DeleteAttachmentRequest.h"
#include "core/ResponseError.h"
#include "room/CreatePrivateRoomRequest.h"
#include "room/RoomsByRoomIdsRequest.h"
#include "text_message/sync/TextMessagesRequest.h"
#include "user_picture/UserThumbnailsRequest.h"

#include <gtest/gtest.h>

// The names of this file stay in its own namespace: tests are compiled in batches.
namespace room_thumbnail_attachment_requests_test {

using namespace client_server_protocol;
using namespace message_cases;

// Decodes typed argument lists into messages through fromArgsOf and states row by row what must
// come out: the message's text, the log lines and, where it differs from the input, the argument
// list written back. Ids come in two wire forms here: rooms and thumbnails take an Int64List, text
// messages take packed bytes, and neither form is accepted in place of the other. Both forms end
// up as ascending sets without repeats. A missing element or one of the wrong kind gives a null
// message that prints as [Null] and logs WrongArgs.
TEST(RoomThumbnailAttachmentRequestsTest, IdListRequestsSortAndDropRepeats)
{
    // The order is by signed value: 20, -1, 20 is held and written back as -1, 20. An empty list
    // is a valid request for no rooms, not a failed decode. In the last row the list sits at index
    // 0, where the Int32 request id belongs, so the whole message fails even though the ids are
    // readable.
    checkDecodeCases({
        {.name = "thumbnails of 5, 3, 5",
            .decode = fromArgsOf<UserThumbnailsRequest>,
            .args = Args().int32(9).int64List({5, 3, 5}),
            .text = "UserThumbnailsRequest[m_userIds.size()=2]",
            .writtenArgs = Args().int32(9).int64List({3, 5}),
            .check =
                [](const NetworkMessage &message) {
                    // The cast is unchecked, so the check must name the same type as the row's
                    // decode.
                    const auto &request = static_cast<const UserThumbnailsRequest &>(message);
                    // The text gives only the number of ids, so the request id and the ids
                    // themselves are compared here.
                    EXPECT_EQ(request.requestId(), 9);
                    EXPECT_EQ(request.userIds(), (FlatSet<qint64> {3, 5}));
                }},
        {.name = "thumbnails from packed bytes",
            .decode = fromArgsOf<UserThumbnailsRequest>,
            .args = Args().int32(9).byteArray(packedIds({5, 3})),
            .isNull = true,
            .text = "UserThumbnailsRequest[Null]",
            .logLines = {WrongArgs}},
        {.name = "rooms 20, -1, 20",
            .decode = fromArgsOf<RoomsByRoomIdsRequest>,
            .args = Args().int32(4).int64List({20, -1, 20}),
            .text = "RoomsByRoomIdsRequest[requestId()=4, m_roomIds={-1,20}]",
            .writtenArgs = Args().int32(4).int64List({-1, 20})},
        {.name = "no rooms",
            .decode = fromArgsOf<RoomsByRoomIdsRequest>,
            .args = Args().int32(4).int64List({}),
            .text = "RoomsByRoomIdsRequest[requestId()=4, m_roomIds={}]"},
        {.name = "rooms from packed bytes",
            .decode = fromArgsOf<RoomsByRoomIdsRequest>,
            .args = Args().int32(4).byteArray(packedIds({20})),
            .isNull = true,
            .text = "RoomsByRoomIdsRequest[Null]",
            .logLines = {WrongArgs}},
        {.name = "rooms without a request id",
            .decode = fromArgsOf<RoomsByRoomIdsRequest>,
            .args = Args().int64List({20}),
            .isNull = true,
            .text = "RoomsByRoomIdsRequest[Null]",
            .logLines = {WrongArgs}},
    });
}

TEST(RoomThumbnailAttachmentRequestsTest, TextMessagesRequestReadsWholePackedIds)
{
    // Ids travel here as one byte array of 8 bytes per id, unlike the Int64List of the requests
    // above.
    const auto decode = fromArgsOf<TextMessagesRequest>;
    // The byte length need not be a multiple of 8. In the first row two ids take 16 bytes and 4
    // more follow, so 20 / 8 gives two whole ids; the tail is dropped and only 16 bytes are
    // written back. Zero bytes are a valid request with no ids, but an Int64List is refused
    // although it holds the same type of number.
    checkDecodeCases({
        {.name = "20 bytes: two ids and 4 bytes left over",
            .decode = decode,
            .args = Args().int32(3).byteArray(packedIds({12, 11}) + QByteArray("\x01\x02\x03\x04", 4)),
            .text = "TextMessagesRequest[requestId()=3, m_textMessageIds.size()=2]",
            .writtenArgs = Args().int32(3).byteArray(packedIds({11, 12}))},
        {.name = "7, 7, 2",
            .decode = decode,
            .args = Args().int32(3).byteArray(packedIds({7, 7, 2})),
            .text = "TextMessagesRequest[requestId()=3, m_textMessageIds.size()=2]",
            .writtenArgs = Args().int32(3).byteArray(packedIds({2, 7})),
            .check =
                [](const NetworkMessage &message) {
                    // The text shows a size of 2 for 7, 7, 2, which does not tell which ids were
                    // kept; the set does.
                    EXPECT_EQ(static_cast<const TextMessagesRequest &>(message).textMessageIds(),
                        (FlatSet<qint64> {2, 7}));
                }},
        {.name = "no bytes",
            .decode = decode,
            .args = Args().int32(3).byteArray(""),
            .text = "TextMessagesRequest[requestId()=3, m_textMessageIds.size()=0]"},
        {.name = "an Int64List in place of the bytes",
            .decode = decode,
            .args = Args().int32(3).int64List({7}),
            .isNull = true,
            .text = "TextMessagesRequest[Null]",
            .logLines = {WrongArgs}},
    });
}

TEST(RoomThumbnailAttachmentRequestsTest, SingleIdRequests)
{
    // Elements are matched by position and kind. A String after the two expected elements is
    // ignored and not written back, whereas a missing user id fails the message. Kinds are not
    // widened: attachment id 31 sent as an Int32 is refused, though the value would fit an Int64.
    checkDecodeCases({
        {.name = "private room with user 8",
            .decode = fromArgsOf<CreatePrivateRoomRequest>,
            .args = Args().int32(6).int64(8),
            .text = "CreatePrivateRoomRequest[m_userId=8]",
            .check =
                [](const NetworkMessage &message) {
                    // The text of this request leaves out the request id, so a misread 6 would
                    // show only here.
                    EXPECT_EQ(static_cast<const CreatePrivateRoomRequest &>(message).requestId(), 6);
                }},
        {.name = "private room: a further element is ignored",
            .decode = fromArgsOf<CreatePrivateRoomRequest>,
            .args = Args().int32(6).int64(8).string("more"),
            .text = "CreatePrivateRoomRequest[m_userId=8]",
            .writtenArgs = Args().int32(6).int64(8)},
        {.name = "private room with the request id alone",
            .decode = fromArgsOf<CreatePrivateRoomRequest>,
            .args = Args().int32(6),
            .isNull = true,
            .text = "CreatePrivateRoomRequest[Null]",
            .logLines = {WrongArgs},
            .check =
                [](const NetworkMessage &message) {
                    // A failed decode still yields an object whose getters can be called.
                    const auto &request = static_cast<const CreatePrivateRoomRequest &>(message);
                    EXPECT_EQ(request.userId(), 0);
                    // The request id 6 was present and of the right kind, yet the null request
                    // reports 0: nothing from a partly read list is kept.
                    EXPECT_EQ(request.requestId(), 0);
                }},
        {.name = "delete attachment 31",
            .decode = fromArgsOf<DeleteAttachmentRequest>,
            .args = Args().int32(5).int64(31),
            .text = "DeleteAttachmentRequest[m_attachmentId=31]"},
        {.name = "delete attachment given an Int32",
            .decode = fromArgsOf<DeleteAttachmentRequest>,
            .args = Args().int32(5).int32(31),
            .isNull = true,
            .text = "DeleteAttachmentRequest[Null]",
            .logLines = {WrongArgs}},
    });
}

TEST(RoomThumbnailAttachmentRequestsTest, DeleteAttachmentResponse)
{
    const auto decode = fromArgsOf<DeleteAttachmentResponse>;
    // An empty error element means success and reads as code 0 with no text, while an absent one
    // fails the decode. An error built from a text alone has code 1, which is why "gone" prints
    // with m_errorCode=1.
    checkDecodeCases({
        {.name = "no error",
            .decode = decode,
            .args = Args().int32(7).byteArray(""),
            .text
            = "DeleteAttachmentResponse[m_requestId=7, m_error=ResponseError[m_errorCode=0, m_errorText=]]"},
        {.name = "an error",
            .decode = decode,
            .args = Args().int32(7).byteArray(ResponseError(QStringLiteral("gone")).toByteArray()),
            .text = "DeleteAttachmentResponse[m_requestId=7, m_error=ResponseError[m_errorCode=1, "
                    "m_errorText=gone]]"},
        {.name = "no error element",
            .decode = decode,
            .args = Args().int32(7),
            .isNull = true,
            .text = "DeleteAttachmentResponse[Null]",
            .logLines = {WrongArgs}},
    });
}

} // namespace room_thumbnail_attachment_requests_test
