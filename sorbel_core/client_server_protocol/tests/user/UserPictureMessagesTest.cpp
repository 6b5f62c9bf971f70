// Keeping the users' pictures current: checksums, single pictures, thumbnails and uploads.

#include "MessageDecodeCases.h"

#include "UserPicture.h"
#include "impl/UserPictureSerializer.h"
#include "test_support/LogCapture.h"
#include "user_picture/SetUserPictureRequest.h"
#include "user_picture/UserPictureChangedEvent.h"
#include "user_picture/UserPictureRequest.h"
#include "user_picture/UserPictureResponse.h"
#include "user_picture/UserPicturesChecksumRequest.h"
#include "user_picture/UserPicturesChecksumResponse.h"
#include "user_picture/UserThumbnailsResponse.h"

#include <gtest/gtest.h>

#include <memory>

// The names of this file stay in its own namespace: tests are compiled in batches.
namespace user_picture_messages_test {

using namespace client_server_protocol;
using namespace message_cases;
using client_server_protocol_impl::UserPictureSerializer;

// Print form of a response's error part when the response carries no error: code 0 and an empty
// text. The response cases join it into their expected text. Being a QString, it also makes the +
// between the string literals around it valid.
const QString NoError = QStringLiteral("m_error=ResponseError[m_errorCode=0, m_errorText=]");

// The request consists of its id alone, so an empty list makes it null and logs the
// wrong-arguments line. The response needs its id and the first checksum. A missing second
// checksum is read as empty and written back as an empty byte array, whereas a second checksum of
// the wrong type makes the whole response null: absent is accepted, mistyped is not.
TEST(UserPictureMessagesTest, Checksums)
{
    // Checksums print as lower-case hex. The leading zero byte has to appear as 00 in 00ff10, so a
    // print form that treated the bytes as zero-terminated text would fail here.
    const QByteArray first = QByteArray::fromHex("00ff10");
    const QByteArray second = QByteArray::fromHex("abcdef");
    // A case sets writtenArgs where the list written back differs from the list read, as for the
    // single checksum, which returns with an empty second one.
    checkDecodeCases({
        {.name = "request",
            .decode = fromArgsOf<UserPicturesChecksumRequest>,
            .args = Args().int32(5),
            .text = "UserPicturesChecksumRequest[requestId()=5]"},
        {.name = "request without an id",
            .decode = fromArgsOf<UserPicturesChecksumRequest>,
            .args = Args(),
            .isNull = true,
            .text = "UserPicturesChecksumRequest[Null]",
            .logLines = {WrongArgs}},
        {.name = "two checksums",
            .decode = fromArgsOf<UserPicturesChecksumResponse>,
            .args = Args().int32(5).byteArray(first).byteArray(second),
            .text = "UserPicturesChecksumResponse[m_requestId=5, " + NoError
                + ", m_byMutualRoomsUserPicturesChecksum=00ff10, m_allUserPicturesChecksum=abcdef]"},
        {.name = "one checksum: the second stays empty",
            .decode = fromArgsOf<UserPicturesChecksumResponse>,
            .args = Args().int32(5).byteArray(first),
            .text = "UserPicturesChecksumResponse[m_requestId=5, " + NoError
                + ", m_byMutualRoomsUserPicturesChecksum=00ff10, m_allUserPicturesChecksum=]",
            .writtenArgs = Args().int32(5).byteArray(first).byteArray("")},
        {.name = "a String third element",
            .decode = fromArgsOf<UserPicturesChecksumResponse>,
            .args = Args().int32(5).byteArray(first).string("abcdef"),
            .isNull = true,
            .text = "UserPicturesChecksumResponse[Null, m_byMutualRoomsUserPicturesChecksum=, "
                    "m_allUserPicturesChecksum=]",
            .logLines = {WrongArgs}},
    });
}

// Follows one picture through the request for it, the response that brings it and the event that
// announces a change. The picture travels as a single byte array element holding an argument list
// of its own, so a message can fail at two levels: in its own elements or inside the nested
// picture.
TEST(UserPictureMessagesTest, SinglePicture)
{
    // The two times differ by 5, so a mix-up between them would show in the printed text. The
    // request case asks with the later one, 1700000000005.
    const UserPicture picture(
        7, QByteArray(1000, '\x11'), UserPictureProperties(), 1700000000000, 1700000000005);
    // Serialized once and shared by the cases below. The user id comes first as an Int64 and takes
    // 9 bytes, a type byte and eight bytes of value. Cutting the bytes to 12 therefore leaves 3
    // bytes for the rest, which cannot hold the 1000-byte image.
    const QByteArray pictureBytes = UserPictureSerializer::toByteArray(picture);
    const auto response = fromArgsOf<UserPictureResponse>;
    // Status 0 is StatusNotFound, 1 StatusNotModified and 2 CreatedOrUpdated. An unknown 7 is
    // logged, taken as 1 and written back as 1. The case with status 9 and unreadable picture
    // bytes expects no line about the status, so the picture must be read before the status is
    // converted. The two unreadable pictures fail differently: the cut bytes form no argument
    // list, while the list with only a user id is well formed but lacks its element 1. The
    // quotation marks in those log lines are part of the expected text.
    checkDecodeCases({
        {.name = "request",
            .decode = fromArgsOf<UserPictureRequest>,
            .args = Args().int32(5).int64(7).int64(1700000000005),
            .text = "UserPictureRequest[requestId()=5, m_userId=7, "
                    "m_userPictureLastModifiedUtcMillis=1700000000005]"},
        {.name = "request with an Int32 time",
            .decode = fromArgsOf<UserPictureRequest>,
            .args = Args().int32(5).int64(7).int32(17),
            .isNull = true,
            .text = "UserPictureRequest[Null]",
            .logLines = {WrongArgs}},
        {.name = "the picture",
            .decode = response,
            .args = Args().int32(5).int8(2).int64(7).byteArray(pictureBytes),
            .text = "UserPictureResponse[m_requestId=5, " + NoError
                + ", displayName(m_status)=CreatedOrUpdated, m_userId=7, m_userPicture=" + picture.toString()
                + "]",
            .check =
                [picture](const NetworkMessage &message) {
                    // The printed picture shows only the length of its image, so the object itself
                    // is compared too. The cast is unchecked and relies on this case decoding with
                    // the UserPictureResponse decoder.
                    EXPECT_EQ(static_cast<const UserPictureResponse &>(message).userPicture(), picture);
                }},
        {.name = "not found, with an empty picture: a null picture",
            .decode = response,
            .args = Args().int32(5).int8(0).int64(7).byteArray(""),
            .text = "UserPictureResponse[m_requestId=5, " + NoError
                + ", displayName(m_status)=StatusNotFound, m_userId=7, m_userPicture=UserPicture[Null]]"},
        {.name = "status 7 becomes StatusNotModified",
            .decode = response,
            .args = Args().int32(5).int8(7).int64(7).byteArray(""),
            .text = "UserPictureResponse[m_requestId=5, " + NoError
                + ", displayName(m_status)=StatusNotModified, m_userId=7, m_userPicture=UserPicture[Null]]",
            .writtenArgs = Args().int32(5).int8(1).int64(7).byteArray(""),
            .logLines = {"Unexpected statusValue: 7"}},
        {.name = "picture bytes that do not read: no status line",
            .decode = response,
            .args = Args().int32(5).int8(9).int64(7).byteArray(pictureBytes.left(12)),
            .isNull = true,
            .text = "UserPictureResponse[Null, displayName(m_status)=StatusNotFound, m_userId=0, "
                    "m_userPicture=UserPicture[Null]]",
            .logLines = {"\"Cannot create ArgList from QByteArray\"", WrongArgs}},
        {.name = "changed",
            .decode = fromArgsOf<UserPictureChangedEvent>,
            .args = Args().byteArray(pictureBytes),
            .text = "UserPictureChangedEvent[m_userPicture=" + picture.toString() + "]"},
        {.name = "deleted: the user's picture without image and times",
            .decode = fromArgsOf<UserPictureChangedEvent>,
            .args = Args().byteArray(UserPictureSerializer::toByteArray(
                UserPicture(7, QByteArray(), UserPictureProperties(), 0, 0))),
            .text
            = "UserPictureChangedEvent[m_userPicture=UserPicture[m_userId=7, m_imageData.length()=0, "
              "m_properties=UserPictureProperties[], m_createdUtcMillis=0, m_lastModifiedUtcMillis=0]]"},
        {.name = "changed with a picture that does not read",
            .decode = fromArgsOf<UserPictureChangedEvent>,
            .args = Args().byteArray(Args().int64(7).list().toByteArray()),
            .isNull = true,
            .text = "UserPictureChangedEvent[Null]",
            .logLines = {"\"Cannot read QByteArray by index 1\"", WrongArgs}},
    });

    // The status names, and a value outside the enumeration.
    test_support::LogCapture log;
    // Printing a status and decoding one treat unknown values differently: displayName falls back
    // to the bare number, here 5, while the decoder above replaces the value. The log lines differ
    // as well, "Unexpected status" here and "Unexpected statusValue" there. The capture is created
    // after the table has run, so the table's own log lines stay out of the count.
    EXPECT_EQ(UserPictureResponse::displayName(UserPictureResponse::Status(5)), "5");
    // Has to be an ASSERT, because the next line takes the first element, which an empty list does
    // not have.
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_EQ(log.lines().first().text, "Unexpected status: 5");
}

// An upload names the request id, the user, the image bytes and the properties. The print form
// gives the image by its size and leaves out the request id. The properties element must be
// present, but its content is dropped: "extra" reads as empty properties and is written back as an
// empty byte array. Without that element the request is null.
TEST(UserPictureMessagesTest, Upload)
{
    const auto decode = fromArgsOf<SetUserPictureRequest>;
    checkDecodeCases({
        {.name = "the image prints by its size",
            .decode = decode,
            .args = Args().int32(5).int64(7).byteArray(QByteArray(4096, '\xff')).byteArray(""),
            .text = "SetUserPictureRequest[m_userId=7, m_userPictureData.size()=4096, "
                    "m_userPictureProperties=UserPictureProperties[]]"},
        {.name = "properties with content: ignored",
            .decode = decode,
            .args = Args().int32(5).int64(7).byteArray("jpg").byteArray("extra"),
            .text = "SetUserPictureRequest[m_userId=7, m_userPictureData.size()=3, "
                    "m_userPictureProperties=UserPictureProperties[]]",
            .writtenArgs = Args().int32(5).int64(7).byteArray("jpg").byteArray("")},
        {.name = "no properties element",
            .decode = decode,
            .args = Args().int32(5).int64(7).byteArray("jpg"),
            .isNull = true,
            .text = "SetUserPictureRequest[Null]",
            .logLines = {WrongArgs}},
        {.name = "stored",
            .decode = fromArgsOf<SetUserPictureResponse>,
            .args = Args().int32(5).byteArray(""),
            .text = "SetUserPictureResponse[m_requestId=5, " + NoError + "]"},
    });
}

// After the request id the list holds a count and then that many pairs of an Int64 user id and
// image bytes. The count decides how much is read: surplus pairs are dropped, a missing or
// mistyped pair makes the response null, and -1 reads nothing and is written back as 0. With
// 2147483647 and no pairs the reader has to stop at the first missing pair, so the count must not
// be used to reserve room beforehand.
TEST(UserPictureMessagesTest, Thumbnails)
{
    const auto decode = fromArgsOf<UserThumbnailsResponse>;
    // Shared by the three cases that end in a null response: too few pairs, the huge count and the
    // user id of the wrong type.
    const QString nullText = "UserThumbnailsResponse[Null, m_userThumbnails.count()=0]";
    checkDecodeCases({
        {.name = "two thumbnails, one empty",
            .decode = decode,
            .args = Args().int32(5).int32(2).int64(3).byteArray("jpeg").int64(9).byteArray(""),
            .text = "UserThumbnailsResponse[m_requestId=5, " + NoError + ", m_userThumbnails.count()=2]",
            .check =
                [](const NetworkMessage &message) {
                    // The text shows only the number of thumbnails, so ids and bytes are compared
                    // here. User 9 must keep an entry although its image is empty; dropping it
                    // would lose the fact that the user was listed.
                    EXPECT_EQ(static_cast<const UserThumbnailsResponse &>(message).userThumbnails(),
                        (QMap<qint64, QByteArray> {{3, "jpeg"}, {9, ""}}));
                }},
        {.name = "count 0, no pairs",
            .decode = decode,
            .args = Args().int32(5).int32(0),
            .text = "UserThumbnailsResponse[m_requestId=5, " + NoError + ", m_userThumbnails.count()=0]"},
        {.name = "pairs after the count are ignored",
            .decode = decode,
            .args = Args().int32(5).int32(1).int64(3).byteArray("jpeg").int64(9).byteArray("x"),
            .text = "UserThumbnailsResponse[m_requestId=5, " + NoError + ", m_userThumbnails.count()=1]",
            .writtenArgs = Args().int32(5).int32(1).int64(3).byteArray("jpeg")},
        {.name = "count 2 with one pair",
            .decode = decode,
            .args = Args().int32(5).int32(2).int64(3).byteArray("jpeg"),
            .isNull = true,
            .text = nullText,
            .logLines = {WrongArgs}},
        {.name = "count 2147483647 without pairs",
            .decode = decode,
            .args = Args().int32(5).int32(2147483647),
            .isNull = true,
            .text = nullText,
            .logLines = {WrongArgs}},
        {.name = "a negative count reads no pair",
            .decode = decode,
            .args = Args().int32(5).int32(-1),
            .text = "UserThumbnailsResponse[m_requestId=5, " + NoError + ", m_userThumbnails.count()=0]",
            .writtenArgs = Args().int32(5).int32(0)},
        {.name = "a pair with an Int32 user id",
            .decode = decode,
            .args = Args().int32(5).int32(1).int32(3).byteArray("jpeg"),
            .isNull = true,
            .text = nullText,
            .logLines = {WrongArgs}},
    });
}

// The image-carrying types go out plain even when compression is allowed; the checksums do not.
TEST(UserPictureMessagesTest, ImagesAreNeverCompressed)
{
    // A run of 4096 equal bytes shrinks strongly under compression, so if one of these messages
    // were compressed, its two byte forms below would differ.
    const QByteArray image(4096, '\x5a');
    const UserPicture picture(7, image, UserPictureProperties(), 1700000000000, 1700000000005);
    // The elements of an initializer list are copied into the QList, which shared pointers allow
    // and unique pointers do not.
    const QList<std::shared_ptr<NetworkMessage>> plain {
        std::make_shared<UserPictureResponse>(5, UserPictureResponse::Status::CreatedOrUpdated, 7, picture),
        std::make_shared<UserPictureChangedEvent>(picture),
        std::make_shared<SetUserPictureRequest>(5, 7, image, UserPictureProperties()),
        std::make_shared<UserThumbnailsResponse>(5, QMap<qint64, QByteArray> {{7, image}}),
    };
    for (const std::shared_ptr<NetworkMessage> &message : plain) {
        // Adds the message's type name to a failure, which otherwise would not tell which of the
        // four messages it concerns.
        SCOPED_TRACE(message->type().name().toStdString());
        const QByteArray bytes = message->toByteArray(true);
        EXPECT_EQ(bytes, message->toByteArray(false));
        // The caller owns the decoded message, so it goes straight into a unique pointer.
        const std::unique_ptr<NetworkMessage> decoded(NetworkMessage::createFromByteArray(bytes));
        // Stops before the null pointer would be dereferenced on the next line. It leaves the
        // whole test, so the remaining messages and the checksum check are then not run.
        ASSERT_NE(decoded, nullptr);
        // Arguments are compared instead of print forms, because the print forms reduce images to
        // their size and would miss changed bytes.
        EXPECT_EQ(decoded->toArgs(), message->toArgs());
    }
    // Counterpart to the loop: the same compressible bytes in a type that may be compressed. It
    // shows that passing true has an effect, without which the equalities above would hold for
    // every message and prove nothing.
    const UserPicturesChecksumResponse checksums(5, image, image);
    EXPECT_TRUE(checksums.toByteArray(true).startsWith(QByteArray::fromHex("007f1200")));
}

} // namespace user_picture_messages_test
