// Changing an attachment after its creation: state, file name, checksum, thumbnail, moving it
// to another text message, and the event that announces the change.

#include "MessageDecodeCases.h"

#include "Attachment.h"
#include "attachment/move_to_another_text_message/MoveAttachmentToAnotherTextMessageRequest.h"
#include "attachment/thumbnail/AttachmentThumbnailRequest.h"
#include "attachment/thumbnail/AttachmentThumbnailResponse.h"
#include "attachment/thumbnail/SetAttachmentThumbnailRequest.h"
#include "attachment/update/AttachmentChangedEvent.h"
#include "attachment/update/RenameAttachmentRequest.h"
#include "attachment/update/SetAttachmentFileChecksumRequest.h"
#include "attachment/update/UpdateAttachmentStateRequest.h"
#include "core/AttachmentSerializer.h"
#include "core/ResponseError.h"

#include <gtest/gtest.h>

// The names of this file stay in its own namespace: tests are compiled in batches.
namespace attachment_update_messages_test {

using namespace client_server_protocol;
using namespace message_cases;

namespace {

// How a response prints its error when the error element arrived as an empty ByteArray: the code
// is 0 and the text is empty. The thumbnail rows and the plain response rows both build their
// expected text from it, so a change in how ResponseError prints is met in one place here.
const QString UpdateNoErrorPart = QStringLiteral("m_error=ResponseError[m_errorCode=0, m_errorText=]");

// Reads the state back through the getter, for the check of a row. The static_cast is not verified
// at run time, so the message must come from the UpdateAttachmentStateRequest decoder; with a row
// of another type the behaviour would be undefined. It is used on a null request too, which still
// has a state to return.
AttachmentState updatedAttachmentStateOf(const NetworkMessage &message)
{
    return static_cast<const UpdateAttachmentStateRequest &>(message).attachmentState();
}

} // namespace

// The three requests share a layout: an Int32 request id, an Int64 attachment id, then one value
// whose element type differs, which is Int8 for the state, String for the name and ByteArray for
// the checksum. A missing or wrongly typed element makes the whole request null, while a surplus
// one at the end is tolerated.
TEST(AttachmentUpdateMessagesTest, StateNameAndChecksumRequests)
{
    const auto state = fromArgsOf<UpdateAttachmentStateRequest>;
    // An unknown number and a wrong type are treated differently. Int8 3 matches no state, so the
    // request stays valid, holds Initial, logs the number and is written back with Int8 1 instead
    // of 3. Int32 8 has the number of a real state but the wrong element type, so the request is
    // rejected. Rows give writtenArgs where a valid message is not written as it was read, as with
    // the surplus Int64 5 after the empty name, which is dropped.
    checkDecodeCases({
        {.name = "state 8",
            .decode = state,
            .args = Args().int32(2).int64(31).int8(8),
            .text = "UpdateAttachmentStateRequest[requestId()=2, m_attachmentId=31, "
                    "m_attachmentState.name()=UploadFromClientToServerInProgress]"},
        {.name = "state 3, which no state has: Initial",
            .decode = state,
            .args = Args().int32(2).int64(31).int8(3),
            .text = "UpdateAttachmentStateRequest[requestId()=2, m_attachmentId=31, "
                    "m_attachmentState.name()=Initial]",
            .writtenArgs = Args().int32(2).int64(31).int8(1),
            .logLines = {"Unexpected intValue: 3"},
            .check =
                [](const NetworkMessage &message) {
                    // Compares the state itself and not only its printed name, so the fallback
                    // from 3 is pinned to the enumerator that callers will test for.
                    EXPECT_EQ(updatedAttachmentStateOf(message), AttachmentState::Initial);
                }},
        {.name = "state as an Int32",
            .decode = state,
            .args = Args().int32(2).int64(31).int32(8),
            .isNull = true,
            .text = "UpdateAttachmentStateRequest[Null]",
            .logLines = {WrongArgs},
            .check =
                [](const NetworkMessage &message) {
                    // A rejected request also reports Initial, exactly like the valid request that
                    // carried the unknown state 3. The state alone therefore can't tell the two
                    // apart; isNull() has to be asked first.
                    EXPECT_EQ(updatedAttachmentStateOf(message), AttachmentState::Initial);
                }},
        {.name = "rename: no request id printed",
            .decode = fromArgsOf<RenameAttachmentRequest>,
            .args = Args().int32(2).int64(31).string("new name.txt"),
            .text = "RenameAttachmentRequest[m_attachmentId=31, m_attachmentFileName=new name.txt]",
            .check =
                [](const NetworkMessage &message) {
                    // The expected text of a rename has no place for the request id, so the getter
                    // is the way this row shows that the 2 was read into it.
                    EXPECT_EQ(static_cast<const RenameAttachmentRequest &>(message).requestId(), 2);
                }},
        {.name = "rename to an empty name, negative id, one element more",
            .decode = fromArgsOf<RenameAttachmentRequest>,
            .args = Args().int32(2).int64(-31).string("").int64(5),
            .text = "RenameAttachmentRequest[m_attachmentId=-31, m_attachmentFileName=]",
            .writtenArgs = Args().int32(2).int64(-31).string("")},
        {.name = "rename without a name",
            .decode = fromArgsOf<RenameAttachmentRequest>,
            .args = Args().int32(2).int64(31),
            .isNull = true,
            .text = "RenameAttachmentRequest[Null]",
            .logLines = {WrongArgs}},
        {.name = "checksum 0A FF",
            .decode = fromArgsOf<SetAttachmentFileChecksumRequest>,
            .args = Args().int32(2).int64(31).byteArray("\x0a\xff"),
            .text = "SetAttachmentFileChecksumRequest[requestId()=2, m_attachmentId=31, "
                    "m_attachmentFileChecksum=0aff]"},
        {.name = "empty checksum",
            .decode = fromArgsOf<SetAttachmentFileChecksumRequest>,
            .args = Args().int32(2).int64(31).byteArray(""),
            .text = "SetAttachmentFileChecksumRequest[requestId()=2, m_attachmentId=31, "
                    "m_attachmentFileChecksum=]"},
        {.name = "checksum as a String: its null item is isNull()",
            .decode = fromArgsOf<SetAttachmentFileChecksumRequest>,
            .args = Args().int32(2).int64(31).string("0aff"),
            .isNull = true,
            .text = "SetAttachmentFileChecksumRequest[Null]",
            .logLines = {WrongArgs}},
    });
}

// The image travels as it is and only its length is printed or logged.
TEST(AttachmentUpdateMessagesTest, ThumbnailsPrintTheirLengthOnly)
{
    // One image serves all the rows. QByteArray shares its data between copies, so passing it to
    // the rows and capturing it in the lambda does not duplicate the 5000 bytes.
    const QByteArray image(5000, '\x89');
    // The response puts the error between the request id and the attachment id, whereas the
    // request that stores a thumbnail has no such element. Their null forms print differently as
    // well: the response goes on with its zero id and zero length after Null, the request prints
    // Null alone. In the log of rejected arguments the empty error shows as ByteArray(0)[] and the
    // image as ByteArray(length=5000), so the image's bytes must not appear there.
    checkDecodeCases({
        {.name = "thumbnail asked",
            .decode = fromArgsOf<AttachmentThumbnailRequest>,
            .args = Args().int32(2).int64(31),
            .text = "AttachmentThumbnailRequest[requestId()=2, m_attachmentId=31]"},
        {.name = "thumbnail of 5000 bytes",
            .decode = fromArgsOf<AttachmentThumbnailResponse>,
            .args = Args().int32(2).byteArray("").int64(31).byteArray(image),
            .text = "AttachmentThumbnailResponse[m_requestId=2, " + UpdateNoErrorPart
                + ", m_attachmentId=31, m_thumbnailImageData.length()=5000]",
            .check =
                [image](const NetworkMessage &message) {
                    // The text proves no more than the length, and 5000 wrong bytes would print
                    // the same, so the content is compared here.
                    EXPECT_EQ(static_cast<const AttachmentThumbnailResponse &>(message).thumbnailImageData(),
                        image);
                }},
        {.name = "no thumbnail: the error decoded",
            .decode = fromArgsOf<AttachmentThumbnailResponse>,
            .args = Args()
                        .int32(2)
                        .byteArray(ResponseError(QStringLiteral("No thumbnail")).toByteArray())
                        .int64(31)
                        .byteArray(""),
            .text = "AttachmentThumbnailResponse[m_requestId=2, m_error=ResponseError[m_errorCode=1, "
                    "m_errorText=No thumbnail], m_attachmentId=31, m_thumbnailImageData.length()=0]"},
        {.name = "thumbnail with the id as an Int32: the image's length alone in the log",
            .decode = fromArgsOf<AttachmentThumbnailResponse>,
            .args = Args().int32(2).byteArray("").int32(31).byteArray(image),
            .isNull = true,
            .text = "AttachmentThumbnailResponse[Null, m_attachmentId=0, m_thumbnailImageData.length()=0]",
            .logLines
            = {"Wrong args: \"ArgList[Int32:2, ByteArray(0)[], Int32:31, ByteArray(length=5000)]\""}},
        {.name = "thumbnail of 5000 bytes stored",
            .decode = fromArgsOf<SetAttachmentThumbnailRequest>,
            .args = Args().int32(2).int64(31).byteArray(image),
            .text = "SetAttachmentThumbnailRequest[requestId()=2, m_attachmentId=31, "
                    "m_thumbnailImageData.length()=5000]"},
        {.name = "thumbnail stored with the id as an Int32",
            .decode = fromArgsOf<SetAttachmentThumbnailRequest>,
            .args = Args().int32(2).int32(31).byteArray(image),
            .isNull = true,
            .text = "SetAttachmentThumbnailRequest[Null]",
            .logLines = {"Wrong args: \"ArgList[Int32:2, Int32:31, ByteArray(length=5000)]\""}},
    });
}

// The event has no request id: its single ByteArray holds a whole serialized attachment, so
// decoding can fail at two levels, on the outer element type or on the bytes inside it. The move
// request is flat, with a request id and two Int64 ids.
TEST(AttachmentUpdateMessagesTest, ChangedEventAndMove)
{
    // The ids 31, 12 and 6, the 9 and the two last numbers, which are 9 apart, all differ where
    // their types would allow a mix-up, so two fields swapped by the serializer would break the
    // equality below.
    const Attachment attachment(31, 12, 6, AttachmentState::ReadyForDownloadFromServerToClient,
        QStringLiteral("b.png"), 9, QByteArray(20, '\x02'), AttachmentProperties(), 1700000000000,
        1700000000009);
    // An empty ByteArray is accepted and gives a valid event around a null attachment. Bytes that
    // hold only the Int64 31 are not: index 0 can be read, index 1 is absent, so the serializer
    // logs that index first and the event then logs its wrong arguments and becomes null.
    checkDecodeCases({
        {.name = "changed",
            .decode = fromArgsOf<AttachmentChangedEvent>,
            .args = Args().byteArray(AttachmentSerializer::toByteArray(attachment)),
            .text = "AttachmentChangedEvent[m_attachment=" + attachment.toString() + "]",
            .check =
                [attachment](const NetworkMessage &message) {
                    // The expected text comes from toString() of the same attachment and can show
                    // only what that prints. Comparing the objects goes through Attachment's own
                    // equality instead.
                    EXPECT_EQ(static_cast<const AttachmentChangedEvent &>(message).attachment(), attachment);
                }},
        {.name = "changed, an empty element: a null attachment",
            .decode = fromArgsOf<AttachmentChangedEvent>,
            .args = Args().byteArray(""),
            .text = "AttachmentChangedEvent[m_attachment=Attachment[Null]]"},
        {.name = "changed, no ByteArray",
            .decode = fromArgsOf<AttachmentChangedEvent>,
            .args = Args().string("b.png"),
            .isNull = true,
            .text = "AttachmentChangedEvent[Null]",
            .logLines = {WrongArgs}},
        {.name = "changed, rejected attachment bytes",
            .decode = fromArgsOf<AttachmentChangedEvent>,
            .args = Args().byteArray(Args().int64(31).list().toByteArray()),
            .isNull = true,
            .text = "AttachmentChangedEvent[Null]",
            .logLines = {"\"Cannot read qint64 by index 1\"", WrongArgs}},
        {.name = "move: no request id printed",
            .decode = fromArgsOf<MoveAttachmentToAnotherTextMessageRequest>,
            .args = Args().int32(2).int64(31).int64(44),
            .text = "MoveAttachmentToAnotherTextMessageRequest[m_attachmentIdToBeMoved=31, "
                    "m_textMessageIdToMoveInto=44]",
            .check =
                [](const NetworkMessage &message) {
                    // Both ids are neighbouring Int64 elements, so decoding them in the wrong
                    // order would raise no type error. The different values 31 and 44 expose such
                    // a swap.
                    const auto &request
                        = static_cast<const MoveAttachmentToAnotherTextMessageRequest &>(message);
                    EXPECT_EQ(request.requestId(), 2);
                    EXPECT_EQ(request.attachmentIdToBeMoved(), 31);
                    EXPECT_EQ(request.textMessageIdToMoveInto(), 44);
                }},
        {.name = "move without the text message",
            .decode = fromArgsOf<MoveAttachmentToAnotherTextMessageRequest>,
            .args = Args().int32(2).int64(31),
            .isNull = true,
            .text = "MoveAttachmentToAnotherTextMessageRequest[Null]",
            .logLines = {WrongArgs}},
    });
}

// The five responses of request id and error alone, and the error each one carries back.
TEST(AttachmentUpdateMessagesTest, PlainResponsesCarryTheirError)
{
    // A ResponseError made from a text alone has code 1, which the expected text below spells out.
    // The serialized bytes are also reused as writtenArgs, since the error must be written back
    // unchanged.
    const QByteArray errorBytes = ResponseError(QStringLiteral("No such attachment")).toByteArray();
    const QString errorPart
        = QStringLiteral("m_error=ResponseError[m_errorCode=1, m_errorText=No such attachment]");
    // The decoders of five unrelated message types have the same signature, so plain function
    // pointers let them share one list. A further response of this shape needs only its decoder
    // added here.
    const QList<std::unique_ptr<NetworkMessage> (*)(const ArgList &)> decoders
        = {fromArgsOf<UpdateAttachmentStateResponse>, fromArgsOf<RenameAttachmentResponse>,
            fromArgsOf<SetAttachmentFileChecksumResponse>, fromArgsOf<SetAttachmentThumbnailResponse>,
            fromArgsOf<MoveAttachmentToAnotherTextMessageResponse>};
    for (const auto decode : decoders) {
        // Decodes a small valid sample just to learn the type's name. The message is a temporary
        // that ends with this statement, so the name is kept as a QString of its own.
        const QString name = decode(Args().int32(2).byteArray(""))->type().name();
        // An empty error element means no error, but an absent one is not taken for that: the
        // response becomes null. An Int64 after the error is ignored and is not written back.
        checkDecodeCases({
            {.name = name + " without error",
                .decode = decode,
                .args = Args().int32(2).byteArray(""),
                .text = name + "[m_requestId=2, " + UpdateNoErrorPart + "]"},
            {.name = name + " with an error and one element more",
                .decode = decode,
                .args = Args().int32(2).byteArray(errorBytes).int64(1),
                .text = name + "[m_requestId=2, " + errorPart + "]",
                .writtenArgs = Args().int32(2).byteArray(errorBytes)},
            {.name = name + " without its error element",
                .decode = decode,
                .args = Args().int32(2),
                .isNull = true,
                .text = name + "[Null]",
                .logLines = {WrongArgs}},
        });
    }
}

} // namespace attachment_update_messages_test
