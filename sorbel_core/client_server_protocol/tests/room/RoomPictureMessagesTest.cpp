// The messages of room pictures: the digest over a user's room pictures, fetching one
// picture, setting it, and the event of a changed picture.

#include "MessageDecodeCases.h"

#include "RoomPicture.h"
#include "core/ResponseError.h"
#include "impl/RoomPictureSerializer.h"
#include "room_picture/RoomPictureChangedEvent.h"
#include "room_picture/RoomPictureRequest.h"
#include "room_picture/RoomPictureResponse.h"
#include "room_picture/RoomPicturesChecksumRequest.h"
#include "room_picture/RoomPicturesChecksumResponse.h"
#include "room_picture/SetRoomPictureRequest.h"
#include "test_support/LogCapture.h"

#include <gtest/gtest.h>

// The names of this file stay in its own namespace: tests are compiled in batches.
namespace room_picture_messages_test {

using namespace client_server_protocol;
using namespace message_cases;
using client_server_protocol_impl::RoomPictureSerializer;
using test_support::LogCapture;

namespace {

// The common start of the expected texts of decoded responses whose error is empty. It has the
// request id 1 built in, so a row that uses it must begin its args with int32(1).
const QString pictureResponsePart
    = QStringLiteral("m_requestId=1, m_error=ResponseError[m_errorCode=0, m_errorText=]");

// Each call builds an equal picture, so the response test and the event test can compare against
// it without sharing an object. Its room id 5 matches the int64(5) of the response rows.
RoomPicture storedRoomPicture()
{
    // The length 4 is passed explicitly: the escape ends before the P, which is no hex digit, so
    // the image is the byte 0x89 followed by the letters PNG. The two times differ by one, so
    // mixing them up would show in the printed text.
    return RoomPicture(5, QByteArray("\x89PNG", 4), RoomPictureProperties(), 1700000000000, 1700000000001);
}

// The texts of the lines logged, each at Critical.
QStringList roomPictureLogTexts(const LogCapture &log)
{
    QStringList texts;
    for (const test_support::CapturedLogLine &line : log.lines()) {
        // An EXPECT does not stop the function, so a line of the wrong severity fails the test,
        // printing its text, and is still collected for the caller's comparison.
        EXPECT_EQ(line.type, QtCriticalMsg) << line.text.toStdString();
        texts << line.text;
    }
    return texts;
}

// The cast is not checked at run time, so the caller may only pass a message that was decoded as a
// RoomPictureResponse. The reference returned is to the same object and lives no longer than the
// message.
const RoomPictureResponse &asPictureResponse(const NetworkMessage &message)
{
    return static_cast<const RoomPictureResponse &>(message);
}

} // namespace

// The rows that leave out a required element expect a null message, a text with Null in the
// brackets and a single WrongArgs log line, rather than a message with a default in the gap.
TEST(RoomPictureMessagesTest, RequestsPrintUnderAccessorNames)
{
    // The fields of a row are designated initializers, so they must keep the order in which the
    // case struct declares them. In this file writtenArgs is given just where the message should
    // write something other than it read, as with "props", which comes back as empty bytes.
    checkDecodeCases({
        {.name = "checksum request",
            .decode = fromArgsOf<RoomPicturesChecksumRequest>,
            .args = Args().int32(1),
            .text = "RoomPicturesChecksumRequest[requestId()=1]"},
        {.name = "checksum request without an id",
            .decode = fromArgsOf<RoomPicturesChecksumRequest>,
            .args = Args(),
            .isNull = true,
            .text = "RoomPicturesChecksumRequest[Null]",
            .logLines = {WrongArgs}},
        {.name = "picture request",
            .decode = fromArgsOf<RoomPictureRequest>,
            .args = Args().int32(1).int64(5).int64(1700000000001),
            .text = "RoomPictureRequest[requestId()=1, roomId()=5, "
                    "roomPictureLastModifiedUtcMillis()=1700000000001]"},
        {.name = "picture request without the time",
            .decode = fromArgsOf<RoomPictureRequest>,
            .args = Args().int32(1).int64(5),
            .isNull = true,
            .text = "RoomPictureRequest[Null]",
            .logLines = {WrongArgs}},
        {.name = "set picture: properties are not looked at and written empty",
            .decode = fromArgsOf<SetRoomPictureRequest>,
            .args = Args().int32(1).int64(5).byteArray("img").byteArray("props"),
            .text = "SetRoomPictureRequest[requestId()=1, roomId()=5, roomPictureData().size()=3, "
                    "roomPictureProperties()=RoomPictureProperties[]]",
            .writtenArgs = Args().int32(1).int64(5).byteArray("img").byteArray(""),
            .check =
                [](const NetworkMessage &message) {
                    // The printed text gives only the size of the data, and any three bytes would
                    // satisfy size()=3, so the content is compared here.
                    EXPECT_EQ(static_cast<const SetRoomPictureRequest &>(message).roomPictureData(), "img");
                }},
        {.name = "set picture of three elements",
            .decode = fromArgsOf<SetRoomPictureRequest>,
            .args = Args().int32(1).int64(5).byteArray("img"),
            .isNull = true,
            .text = "SetRoomPictureRequest[Null]",
            .logLines = {WrongArgs}},
        {.name = "set picture answered with an error",
            .decode = fromArgsOf<SetRoomPictureResponse>,
            .args = Args().int32(1).byteArray(ResponseError(QStringLiteral("too big")).toByteArray()),
            .text = "SetRoomPictureResponse[m_requestId=1, m_error=ResponseError[m_errorCode=1, "
                    "m_errorText=too big]]"},
    });
}

// The response carries no error element: whatever stands second is the digest.
TEST(RoomPictureMessagesTest, ChecksumResponseIsTwoElements)
{
    // The 40 hex digits become 20 raw bytes, and the expected text of the first row shows them as
    // the same digits again.
    const QByteArray digest = QByteArray::fromHex("da39a3ee5e6b4b0d3255bfef95601890afd80709");
    // These are the bytes of a genuine error, not arbitrary ones, so the row using them shows that
    // even a well-formed error in second place is kept as the digest.
    const QByteArray errorBytes = ResponseError(QStringLiteral("no")).toByteArray();
    // The second row passes three elements and expects two to be written: the element after the
    // digest is dropped without a log line. The type of the second element does matter, since a
    // String there makes the whole response null.
    checkDecodeCases({
        {.name = "a digest",
            .decode = fromArgsOf<RoomPicturesChecksumResponse>,
            .args = Args().int32(1).byteArray(digest),
            .text = "RoomPicturesChecksumResponse[" + pictureResponsePart
                + ", m_roomPicturesChecksum=da39a3ee5e6b4b0d3255bfef95601890afd80709]"},
        {.name = "an error element in the digest's place",
            .decode = fromArgsOf<RoomPicturesChecksumResponse>,
            .args = Args().int32(1).byteArray(errorBytes).byteArray(digest),
            .text = "RoomPicturesChecksumResponse[" + pictureResponsePart
                + ", m_roomPicturesChecksum=" + QString::fromLatin1(errorBytes.toHex()) + "]",
            .writtenArgs = Args().int32(1).byteArray(errorBytes),
            .check =
                [errorBytes](const NetworkMessage &message) {
                    const auto &response = static_cast<const RoomPicturesChecksumResponse &>(message);
                    EXPECT_EQ(response.roomPicturesChecksum(), errorBytes);
                    // The error must stay empty although the digest holds the bytes of an error
                    // with the text "no". A decoder that tried to recognise errors in this place
                    // would fail here.
                    EXPECT_FALSE(response.error().isError());
                }},
        {.name = "a String digest",
            .decode = fromArgsOf<RoomPicturesChecksumResponse>,
            .args = Args().int32(1).string("digest"),
            .isNull = true,
            .text = "RoomPicturesChecksumResponse[Null, m_roomPicturesChecksum=]",
            .logLines = {WrongArgs}},
    });
}

// The elements are the request id, an Int8 status, an Int64 room id and the picture's bytes.
// Besides the values, the rows pin down the order of the checks: the picture is read before the
// status is judged.
TEST(RoomPictureMessagesTest, RoomPictureResponse)
{
    const auto decode = fromArgsOf<RoomPictureResponse>;
    const RoomPicture picture = storedRoomPicture();
    // The bytes come from the serialiser itself, so this test covers how the response carries a
    // picture and does not depend on the layout of the picture's own bytes.
    const QByteArray pictureBytes = RoomPictureSerializer::toByteArray(picture);
    // One byte that cannot be read as an argument list. Rejecting it logs two lines, first the one
    // about the ArgList and then WrongArgs, and the rows expect them in that order.
    const QByteArray garbage("\x01", 1);
    // Taken from a default-constructed picture, so the expected texts follow toString() if it
    // changes. It is used for a response that holds no picture as well as for a null response,
    // which prints all its fields at their defaults.
    const QString nullPicture = RoomPicture().toString();
    // An unknown status does not make the response null: 7 is logged, becomes StatusNotModified
    // and is written back as 1. With rejected picture bytes the same 7 leaves no status line in
    // the log, because decoding has already failed.
    checkDecodeCases({
        {.name = "created or updated",
            .decode = decode,
            .args = Args().int32(1).int8(2).int64(5).byteArray(pictureBytes),
            .text = "RoomPictureResponse[" + pictureResponsePart + ", m_status=CreatedOrUpdated, m_roomId=5, "
                + "m_roomPicture=" + picture.toString() + "]",
            .check =
                [picture](const NetworkMessage &message) {
                    // The picture is compared as a value too, because its printed text shows the
                    // size of the image and not its bytes.
                    EXPECT_EQ(asPictureResponse(message).roomPicture(), picture);
                }},
        {.name = "not found, with the null picture",
            .decode = decode,
            .args = Args().int32(1).int8(0).int64(5).byteArray(""),
            .text = "RoomPictureResponse[" + pictureResponsePart + ", m_status=StatusNotFound, m_roomId=5, "
                + "m_roomPicture=" + nullPicture + "]",
            .check =
                [](const NetworkMessage &message) {
                    EXPECT_EQ(
                        asPictureResponse(message).status(), RoomPictureResponse::Status::StatusNotFound);
                    // Empty bytes are accepted as the null picture, unlike the one garbage byte,
                    // which makes the whole response null. Here only the picture is null, and the
                    // message stays valid.
                    EXPECT_TRUE(asPictureResponse(message).roomPicture().isNull());
                }},
        {.name = "status 7",
            .decode = decode,
            .args = Args().int32(1).int8(7).int64(5).byteArray(""),
            .text = "RoomPictureResponse[" + pictureResponsePart
                + ", m_status=StatusNotModified, m_roomId=5, " + "m_roomPicture=" + nullPicture + "]",
            .writtenArgs = Args().int32(1).int8(1).int64(5).byteArray(""),
            .logLines = {"Unexpected statusValue: 7"}},
        {.name = "picture bytes the serialiser rejects: the status is not looked at",
            .decode = decode,
            .args = Args().int32(1).int8(7).int64(5).byteArray(garbage),
            .isNull = true,
            .text = "RoomPictureResponse[Null, m_status=StatusNotFound, m_roomId=0, m_roomPicture="
                + nullPicture + "]",
            .logLines = {"\"Cannot create ArgList from QByteArray\"", WrongArgs}},
        {.name = "three elements",
            .decode = decode,
            .args = Args().int32(1).int8(2).int64(5),
            .isNull = true,
            .text = "RoomPictureResponse[Null, m_status=StatusNotFound, m_roomId=0, m_roomPicture="
                + nullPicture + "]",
            .logLines = {WrongArgs}},
    });

    // The null picture of a built response travels as no bytes and comes back null.
    const RoomPictureResponse notFound(1, RoomPictureResponse::Status::StatusNotFound, 5, RoomPicture());
    // This response is built through its constructor and not decoded, so it checks the writing
    // side alone: the null picture must become an empty byte array and not be left out, as three
    // elements would be rejected on reading.
    EXPECT_EQ(notFound.toArgs(), Args().int32(1).int8(0).int64(5).byteArray("").list());
}

// Calls the two static functions directly, so each fallback can be checked without building a
// message around it.
TEST(RoomPictureMessagesTest, StatusNamesAndFallbacks)
{
    using Status = RoomPictureResponse::Status;
    // Values 0 to 2 map to their own status and log nothing. The neighbours just outside that
    // range, 3 and -1, both become StatusNotModified and log the value they came from.
    const struct
    {
        signed char value;
        Status status;
        QString name;
        QStringList lines;
    } rows[] = {
        {0, Status::StatusNotFound, "StatusNotFound", {}},
        {1, Status::StatusNotModified, "StatusNotModified", {}},
        {2, Status::CreatedOrUpdated, "CreatedOrUpdated", {}},
        {3, Status::StatusNotModified, "StatusNotModified", {"Unexpected statusValue: 3"}},
        {-1, Status::StatusNotModified, "StatusNotModified", {"Unexpected statusValue: -1"}},
    };
    for (const auto &row : rows) {
        // A new capture for each row keeps the lines apart: the row for -1 expects its own line
        // only, not the one logged for 3.
        LogCapture log;
        const Status status = RoomPictureResponse::castToStatus(row.value);
        // The value is a signed char and would be streamed as a character, so it is turned into an
        // int to be readable in a failure message.
        EXPECT_EQ(status, row.status) << int(row.value);
        EXPECT_EQ(RoomPictureResponse::displayName(status), row.name);
        // Read after both calls, so it also proves that displayName() logs nothing for a status
        // that castToStatus() returned.
        EXPECT_EQ(roomPictureLogTexts(log), row.lines) << int(row.value);
    }

    LogCapture log;
    // No enumerator has the value 9, so the name falls back to the number itself. The logged line
    // says "status" where castToStatus() says "statusValue", which tells the two sources apart.
    EXPECT_EQ(RoomPictureResponse::displayName(static_cast<Status>(9)), "9");
    EXPECT_EQ(roomPictureLogTexts(log), QStringList {"Unexpected status: 9"});
}

// The event consists of a single element, the picture's bytes, with neither a request id nor an
// error. When it is null it prints no fields, unlike the null RoomPictureResponse.
TEST(RoomPictureMessagesTest, RoomPictureChangedEvent)
{
    const auto decode = fromArgsOf<RoomPictureChangedEvent>;
    // A removed picture still names its room: the id is 5, while the image is empty and both times
    // are 0.
    const RoomPicture removed(5, QByteArray(), RoomPictureProperties(), 0, 0);
    const QByteArray garbage("\x01", 1);
    checkDecodeCases({
        {.name = "a removed picture",
            .decode = decode,
            .args = Args().byteArray(RoomPictureSerializer::toByteArray(removed)),
            .text = "RoomPictureChangedEvent[m_roomPicture=RoomPicture[m_roomId=5, m_imageData.size()=0, "
                    "m_properties=RoomPictureProperties[], m_createdUtcMillis=0, m_lastModifiedUtcMillis=0]]",
            .check =
                [removed](const NetworkMessage &message) {
                    const RoomPicture &picture
                        = static_cast<const RoomPictureChangedEvent &>(message).roomPicture();
                    // A removed picture must not be taken for the null picture, or the room id it
                    // carries would be lost to the receiver.
                    EXPECT_FALSE(picture.isNull());
                    EXPECT_EQ(picture, removed);
                }},
        {.name = "a new picture",
            .decode = decode,
            .args = Args().byteArray(RoomPictureSerializer::toByteArray(storedRoomPicture())),
            .text = "RoomPictureChangedEvent[m_roomPicture=" + storedRoomPicture().toString() + "]"},
        {.name = "bytes the serialiser rejects",
            .decode = decode,
            .args = Args().byteArray(garbage),
            .isNull = true,
            .text = "RoomPictureChangedEvent[Null]",
            .logLines = {"\"Cannot create ArgList from QByteArray\"", WrongArgs}},
        {.name = "an Int64",
            .decode = decode,
            .args = Args().int64(5),
            .isNull = true,
            .text = "RoomPictureChangedEvent[Null]",
            .logLines = {WrongArgs}},
    });
}

} // namespace room_picture_messages_test
