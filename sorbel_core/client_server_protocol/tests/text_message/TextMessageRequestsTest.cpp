// The chat requests that the protocol core knows by name: writing, paging, read times and
// deleting text messages, and fetching attachments by id and the membership chart.

#include "MessageDecodeCases.h"

#include "attachment/AttachmentsRequest.h"
#include "core/ResponseError.h"
#include "text_message/create/CreateTextMessageRequest.h"
#include "text_message/delete/DeleteTextMessageRequest.h"
#include "text_message/pagination/TextMessagesInRoomRequest.h"
#include "text_message/read_timestamps/SetTextMessagesReadTimestampsRequest.h"
#include "user_to_room_relation/UsersToRoomsChartRequest.h"

#include <gtest/gtest.h>

// The names of this file stay in its own namespace: tests are compiled in batches.
namespace text_message_requests_test {

using namespace client_server_protocol;
using namespace message_cases;

// Checks how chat requests and the plain replies to two of them are read from argument lists and
// written back. The rows separate three outcomes: input taken as it is, input that is accepted but
// written back in another form, and input that gives a null message. Unknown enum values, an
// older-shaped list without a parent id and an omitted list of read times belong to the second
// group. A wrong kind, a missing required element or lists of unequal length belong to the third.
// Where a text shows only a size, a check callback compares the values themselves.
TEST(TextMessageRequestsTest, CreateTextMessageRequest)
{
    const auto decode = fromArgsOf<CreateTextMessageRequest>;
    // Builds the seven elements from the two values that the rows vary. The type is an Int16 and
    // the markup an Int8; 256 and 512 would not fit the smaller kind.
    const auto create = [](qint16 type, qint8 markup) {
        return Args().int32(9).int64(10).int64(4).int16(type).int8(markup).string("hello").byteArray(
            "\x01\x02\x03");
    };
    // An unknown enum value does not fail the request: it is logged, replaced by a default and
    // written back as that default. Type 5 becomes Regular, so create(5, 3) is written as
    // create(0, 3); markup 0 becomes TextPlain and is written as 1. A wrong kind is treated more
    // strictly: type 0 sent as an Int8 makes the request null, though 0 is a known value. The
    // properties may be any length but must be present.
    checkDecodeCases({
        {.name = "all elements",
            .decode = decode,
            .args = create(256, 3),
            .text = "CreateTextMessageRequest[requestId()=9, m_roomId=10, m_parentTextMessageId=4, "
                    "m_textMessageType.name()=Issue, m_textMarkupType.name()=TextMarkdown, m_text=hello, "
                    "m_properties.length()=3]"},
        {.name = "type 5 becomes Regular",
            .decode = decode,
            .args = create(5, 3),
            .text = "CreateTextMessageRequest[requestId()=9, m_roomId=10, m_parentTextMessageId=4, "
                    "m_textMessageType.name()=Regular, m_textMarkupType.name()=TextMarkdown, m_text=hello, "
                    "m_properties.length()=3]",
            .writtenArgs = create(0, 3),
            .logLines = {"Unexpected value: 5"}},
        {.name = "markup 0 becomes TextPlain",
            .decode = decode,
            .args = create(512, 0),
            .text = "CreateTextMessageRequest[requestId()=9, m_roomId=10, m_parentTextMessageId=4, "
                    "m_textMessageType.name()=Meeting, m_textMarkupType.name()=TextPlain, m_text=hello, "
                    "m_properties.length()=3]",
            .writtenArgs = create(512, 1),
            .logLines = {"Unexpected value: 0"}},
        {.name = "an extra element is ignored",
            .decode = decode,
            .args = Args(create(0, 1)).string("extra"),
            .text = "CreateTextMessageRequest[requestId()=9, m_roomId=10, m_parentTextMessageId=4, "
                    "m_textMessageType.name()=Regular, m_textMarkupType.name()=TextPlain, m_text=hello, "
                    "m_properties.length()=3]",
            .writtenArgs = create(0, 1)},
        {.name = "six elements, no properties",
            .decode = decode,
            .args = Args().int32(9).int64(10).int64(4).int16(0).int8(1).string("hello"),
            .isNull = true,
            .text = "CreateTextMessageRequest[Null]",
            .logLines = {WrongArgs}},
        {.name = "type given as an Int8",
            .decode = decode,
            .args = Args().int32(9).int64(10).int64(4).int8(0).int8(1).string("hello").byteArray(""),
            .isNull = true,
            .text = "CreateTextMessageRequest[Null]",
            .logLines = {WrongArgs}},
    });
}

TEST(TextMessageRequestsTest, TextMessagesInRoomRequest)
{
    // Two layouts are read: request id, room, boundary, limit, direction, and the same with a
    // parent id before the boundary.
    const auto decode = fromArgsOf<TextMessagesInRoomRequest>;
    // The kind at index 3 tells the layouts apart, since the number of elements cannot. An Int32
    // there is the limit, so no parent was sent: 3, 10, 500, 50, true gives parent 0 and boundary
    // 500, and is written back with the 0 put in. An Int64 there is the boundary after a parent:
    // 3, 10, 77, 500, 50 then has its limit at index 4 and nothing at index 5, so it fails for
    // want of a direction despite having five elements. True means Next and false Previous, and an
    // Int8 of 1 does not pass for a boolean.
    checkDecodeCases({
        {.name = "the clients' five elements",
            .decode = decode,
            .args = Args().int32(3).int64(10).int64(500).int32(50).boolean(true),
            .text = "TextMessagesInRoomRequest[requestId()=3, m_roomId=10, m_parentTextMessageId=0, "
                    "m_boundaryTextMessageId=500, m_maxTextMessagesLimit=50, m_direction=Next]",
            .writtenArgs = Args().int32(3).int64(10).int64(0).int64(500).int32(50).boolean(true)},
        {.name = "the six elements written here, with the parent id",
            .decode = decode,
            .args = Args().int32(3).int64(10).int64(77).int64(500).int32(50).boolean(false),
            .text = "TextMessagesInRoomRequest[requestId()=3, m_roomId=10, m_parentTextMessageId=77, "
                    "m_boundaryTextMessageId=500, m_maxTextMessagesLimit=50, m_direction=Previous]"},
        {.name = "five elements with an Int64 at 3 lack the direction",
            .decode = decode,
            .args = Args().int32(3).int64(10).int64(77).int64(500).int32(50),
            .isNull = true,
            .text = "TextMessagesInRoomRequest[Null]",
            .logLines = {WrongArgs}},
        {.name = "no direction",
            .decode = decode,
            .args = Args().int32(3).int64(10).int64(500).int32(50),
            .isNull = true,
            .text = "TextMessagesInRoomRequest[Null]",
            .logLines = {WrongArgs}},
        {.name = "direction as an Int8",
            .decode = decode,
            .args = Args().int32(3).int64(10).int64(500).int32(50).int8(1),
            .isNull = true,
            .text = "TextMessagesInRoomRequest[Null]",
            .logLines = {WrongArgs}},
    });
}

TEST(TextMessageRequestsTest, SetTextMessagesReadTimestampsRequest)
{
    const auto decode = fromArgsOf<SetTextMessagesReadTimestampsRequest>;
    // The ids are out of order on purpose of the check below: sorting them would change the list.
    const QList<qint64> ids {9, 3, 5};
    // Copies the ids, so the same callback can be used by several rows without depending on the
    // local list.
    const auto keepsIdsInOrder = [ids](const NetworkMessage &message) {
        // Unlike the id sets of other requests, these ids keep the order they came in. Read times
        // are a parallel list, so sorting one list alone would pair times with the wrong messages.
        EXPECT_EQ(static_cast<const SetTextMessagesReadTimestampsRequest &>(message).textMessageIds(), ids);
    };
    // The read times may be left out or empty, and both mean none; an empty list is then written
    // in either case. Otherwise there must be as many times as ids. Two times for three ids make
    // the request null with a log line of its own in place of WrongArgs. An Int64 in the list's
    // place is a wrong kind, not a list of one, and is refused.
    checkDecodeCases({
        {.name = "no read times",
            .decode = decode,
            .args = Args().int32(5).int64List(ids),
            .text = "SetTextMessagesReadTimestampsRequest[requestId()=5, m_textMessageIds.size()=3, "
                    "m_readTimestamps.size()=0]",
            .writtenArgs = Args().int32(5).int64List(ids).int64List({}),
            .check = keepsIdsInOrder},
        {.name = "empty read times",
            .decode = decode,
            .args = Args().int32(5).int64List(ids).int64List({}),
            .text = "SetTextMessagesReadTimestampsRequest[requestId()=5, m_textMessageIds.size()=3, "
                    "m_readTimestamps.size()=0]",
            .check = keepsIdsInOrder},
        {.name = "one read time per id",
            .decode = decode,
            .args = Args().int32(5).int64List(ids).int64List({100, 200, 300}),
            .text = "SetTextMessagesReadTimestampsRequest[requestId()=5, m_textMessageIds.size()=3, "
                    "m_readTimestamps.size()=3]",
            .check =
                [](const NetworkMessage &message) {
                    // The times stay in the order sent, so 100 stands beside id 9, 200 beside 3
                    // and 300 beside 5.
                    EXPECT_EQ(
                        static_cast<const SetTextMessagesReadTimestampsRequest &>(message).readTimestamps(),
                        QList<qint64>({100, 200, 300}));
                }},
        {.name = "two read times for three ids",
            .decode = decode,
            .args = Args().int32(5).int64List(ids).int64List({100, 200}),
            .isNull = true,
            .text = "SetTextMessagesReadTimestampsRequest[Null]",
            .logLines = {"Wrong readTimestamps size"}},
        {.name = "read times of another kind",
            .decode = decode,
            .args = Args().int32(5).int64List(ids).int64(100),
            .isNull = true,
            .text = "SetTextMessagesReadTimestampsRequest[Null]",
            .logLines = {WrongArgs}},
        {.name = "no ids",
            .decode = decode,
            .args = Args().int32(5),
            .isNull = true,
            .text = "SetTextMessagesReadTimestampsRequest[Null]",
            .logLines = {WrongArgs}},
    });
}

TEST(TextMessageRequestsTest, DeleteTextMessageRequestAndTheTwoResponses)
{
    // The serialised form of an error with code 1, as the expected texts below show.
    const QByteArray denied = ResponseError(QStringLiteral("denied")).toByteArray();
    // Both responses have the same shape, a request id and an error as bytes. Empty bytes read as
    // code 0, while a missing error element gives a null response. The error must be a byte array:
    // the String "denied" is refused even though it spells the same text. The delete request's
    // text omits the request id 9, which here is covered by the arguments alone.
    checkDecodeCases({
        {.name = "delete",
            .decode = fromArgsOf<DeleteTextMessageRequest>,
            .args = Args().int32(9).int64(42),
            .text = "DeleteTextMessageRequest[m_textMessageId=42]"},
        {.name = "delete with an Int32 id",
            .decode = fromArgsOf<DeleteTextMessageRequest>,
            .args = Args().int32(9).int32(42),
            .isNull = true,
            .text = "DeleteTextMessageRequest[Null]",
            .logLines = {WrongArgs}},
        {.name = "deleted",
            .decode = fromArgsOf<DeleteTextMessageResponse>,
            .args = Args().int32(9).byteArray(""),
            .text
            = "DeleteTextMessageResponse[m_requestId=9, m_error=ResponseError[m_errorCode=0, m_errorText=]]"},
        {.name = "not deleted",
            .decode = fromArgsOf<DeleteTextMessageResponse>,
            .args = Args().int32(9).byteArray(denied),
            .text = "DeleteTextMessageResponse[m_requestId=9, m_error=ResponseError[m_errorCode=1, "
                    "m_errorText=denied]]"},
        {.name = "delete response without error element",
            .decode = fromArgsOf<DeleteTextMessageResponse>,
            .args = Args().int32(9),
            .isNull = true,
            .text = "DeleteTextMessageResponse[Null]",
            .logLines = {WrongArgs}},
        {.name = "read times recorded",
            .decode = fromArgsOf<SetTextMessagesReadTimestampsResponse>,
            .args = Args().int32(6).byteArray(denied),
            .text
            = "SetTextMessagesReadTimestampsResponse[m_requestId=6, m_error=ResponseError[m_errorCode=1, "
              "m_errorText=denied]]"},
        {.name = "read times response with a String error",
            .decode = fromArgsOf<SetTextMessagesReadTimestampsResponse>,
            .args = Args().int32(6).string("denied"),
            .isNull = true,
            .text = "SetTextMessagesReadTimestampsResponse[Null]",
            .logLines = {WrongArgs}},
    });
}

TEST(TextMessageRequestsTest, AttachmentsAndMembershipChartRequests)
{
    const auto attachments = fromArgsOf<AttachmentsRequest>;
    // Builds a check for the given ids. The inner lambda holds its own copy, because the parameter
    // no longer exists when the check is called.
    const auto attachmentIds = [](const QList<qint64> &ids) {
        return [ids](const NetworkMessage &message) {
            // The getter is compared with a list, so the order of the ids counts as well as their
            // values.
            EXPECT_EQ(static_cast<const AttachmentsRequest &>(message).attachmentIds(), ids);
        };
    };
    // Decoding sorts the ids and drops repeats: 7, 3, 7 becomes 3, 7. The request built directly
    // at the end of this test keeps 9, 2, 9, so that step belongs to reading and not to the
    // constructor or to writing. As 8 bytes make an id, the 20 bytes hold -1 and 6 with 4 bytes
    // left over, which are dropped. The chart checksum is printed as two hex digits per byte, so
    // the bytes 0a, 0b and ff read as 0a0bff, and it must be present for the request to decode.
    checkDecodeCases({
        {.name = "ids 7, 3, 7",
            .decode = attachments,
            .args = Args().int32(4).byteArray(packedIds({7, 3, 7})),
            .text = "AttachmentsRequest[requestId()=4, m_attachmentIds.size()=2]",
            .writtenArgs = Args().int32(4).byteArray(packedIds({3, 7})),
            .check = attachmentIds({3, 7})},
        {.name = "20 bytes",
            .decode = attachments,
            .args = Args().int32(4).byteArray(packedIds({-1, 6}) + QByteArray(4, '\x7f')),
            .text = "AttachmentsRequest[requestId()=4, m_attachmentIds.size()=2]",
            .writtenArgs = Args().int32(4).byteArray(packedIds({-1, 6})),
            .check = attachmentIds({-1, 6})},
        {.name = "no ids",
            .decode = attachments,
            .args = Args().int32(4).byteArray(""),
            .text = "AttachmentsRequest[requestId()=4, m_attachmentIds.size()=0]"},
        {.name = "ids as an Int64List",
            .decode = attachments,
            .args = Args().int32(4).int64List({3, 7}),
            .isNull = true,
            .text = "AttachmentsRequest[Null]",
            .logLines = {WrongArgs}},
        {.name = "chart checksum",
            .decode = fromArgsOf<UsersToRoomsChartRequest>,
            .args = Args().int32(8).byteArray("\x0a\x0b\xff"),
            .text = "UsersToRoomsChartRequest[requestId()=8, m_slaveChartChecksum=0a0bff]"},
        {.name = "chart without checksum",
            .decode = fromArgsOf<UsersToRoomsChartRequest>,
            .args = Args().int32(8),
            .isNull = true,
            .text = "UsersToRoomsChartRequest[Null]",
            .logLines = {WrongArgs}},
    });

    // A built request keeps its order on the wire.
    EXPECT_EQ(
        AttachmentsRequest(4, {9, 2, 9}).toArgs(), Args().int32(4).byteArray(packedIds({9, 2, 9})).list());
}

} // namespace text_message_requests_test
