// Attachment transfer: creation, chunked upload with its outcome, progress, resuming, chunked
// download and deletion.

#include "MessageDecodeCases.h"

#include "Attachment.h"
#include "attachment/create/AttachmentCreatedEvent.h"
#include "attachment/create/CreateAttachmentRequest.h"
#include "attachment/create/CreateAttachmentResponse.h"
#include "attachment/delete/AttachmentDeletedEvent.h"
#include "attachment/download/AttachmentChunkRequest.h"
#include "attachment/download/AttachmentChunkResponse.h"
#include "attachment/upload/AppendAttachmentChunkError.h"
#include "attachment/upload/AppendAttachmentChunkRequest.h"
#include "attachment/upload/AppendAttachmentChunkResponse.h"
#include "attachment/upload/AttachmentChecksumCalculationProgressBroadcast.h"
#include "attachment/upload/AttachmentFileInfoRequest.h"
#include "attachment/upload/AttachmentFileInfoResponse.h"
#include "attachment/upload/AttachmentUploadProgressEvent.h"
#include "core/AttachmentSerializer.h"
#include "core/ResponseError.h"
#include "test_support/LogCapture.h"

#include <gtest/gtest.h>

#include <memory>

// The names of this file stay in its own namespace: tests are compiled in batches.
namespace attachment_transfer_messages_test {

using namespace client_server_protocol;
using namespace message_cases;
using test_support::LogCapture;

namespace {

// Expected in responses whose error slot is empty, and also in those that have no such slot, since
// the error belongs to the Response base and is printed regardless.
const QString TransferNoErrorPart = QStringLiteral("m_error=ResponseError[m_errorCode=0, m_errorText=]");

// An attachment in its Initial state, with an empty checksum and two equal times. Tests that need
// its bytes serialise it themselves.
Attachment transferAttachment()
{
    return Attachment(31, 12, 6, AttachmentState::Initial, QStringLiteral("report.pdf"), 70000, QByteArray(),
        AttachmentProperties(), 1700000000000, 1700000000000);
}

// The bytes of a two-element list, which the attachment serialiser refuses.
QByteArray transferRejectedAttachmentBytes()
{
    // The list fills indexes 0 and 1 only. Reading passes both and stops at the first absent
    // element, which is why the rows using these bytes expect the log to name index 2.
    return Args().int64(31).int64(12).list().toByteArray();
}

} // namespace

// Unlike the page sizes of the synchronisation requests, the length here is read from a list of
// four or more elements. With (5, 9, 2048000, 4096, "later") the length is 4096 and the String is
// dropped, where an exact count would have fallen back to the default. Senders may thus append
// elements without losing the length.
TEST(AttachmentTransferMessagesTest, ChunkLengthIsReadFromLongerLists)
{
    const auto decode = fromArgsOf<AttachmentChunkRequest>;
    // Returns a fresh list at each call, so the elements one row appends cannot leak into another
    // row.
    const auto three = [] { return Args().int32(5).int64(9).int64(2048000); };
    // The default of 1024000 stands in for an absent length, not for one of the wrong type: an
    // Int64 in fourth place makes the whole request null. The default is also written out, so
    // three elements come back as four. Types are strict even where the value would fit, as the
    // Int32 offset of 0 shows.
    checkDecodeCases({
        {.name = "three elements: the default length",
            .decode = decode,
            .args = three(),
            .text = "AttachmentChunkRequest[requestId()=5, m_attachmentId=9, m_dataChunkOffset=2048000, "
                    "m_dataChunkLength=1024000]",
            .writtenArgs = three().int32(1024000)},
        {.name = "four, the last an Int32",
            .decode = decode,
            .args = three().int32(4096),
            .text = "AttachmentChunkRequest[requestId()=5, m_attachmentId=9, m_dataChunkOffset=2048000, "
                    "m_dataChunkLength=4096]"},
        {.name = "four, the last an Int64",
            .decode = decode,
            .args = three().int64(4096),
            .isNull = true,
            .text = "AttachmentChunkRequest[Null]",
            .logLines = {WrongArgs}},
        {.name = "five: the fifth ignored",
            .decode = decode,
            .args = three().int32(4096).string("later"),
            .text = "AttachmentChunkRequest[requestId()=5, m_attachmentId=9, m_dataChunkOffset=2048000, "
                    "m_dataChunkLength=4096]",
            .writtenArgs = three().int32(4096)},
        {.name = "offset as an Int32",
            .decode = decode,
            .args = Args().int32(5).int64(9).int32(0),
            .isNull = true,
            .text = "AttachmentChunkRequest[Null]",
            .logLines = {WrongArgs}},
    });
}

// The list holds the request id, the byte array of the base error, the attachment id and then the
// outcome as an Int8. Only the last one tells how the upload of the chunk went; the base error
// slot has to be present but its contents are not used.
TEST(AttachmentTransferMessagesTest, AppendChunkOutcomeTravelsInItsOwnElement)
{
    const auto decode = fromArgsOf<AppendAttachmentChunkResponse>;
    // Builds the part before the outcome. The parameter fills element 1, so a row can put an error
    // there and show that it has no effect.
    const auto three = [](const QByteArray &slot) { return Args().int32(6).byteArray(slot).int64(9); };
    // error() and chunkError() are independent. With an outcome of FileWriteError,
    // error().isError() is still false, so code that handles this response has to look at
    // chunkError() to learn of a failure.
    const auto noBaseError = [](const NetworkMessage &message) {
        EXPECT_FALSE(static_cast<const AppendAttachmentChunkResponse &>(message).error().isError());
    };
    // The print form has m_error twice: first the base error, always empty in these rows, and then
    // the name of the outcome.
    const QString prefix
        = "AppendAttachmentChunkResponse[m_requestId=6, " + TransferNoErrorPart + ", m_attachmentId=9, ";
    // An outcome that is absent counts as NoError, but one that is not known does not: 9 becomes
    // UnknownError with a log line and is written back as 6, so the original number is lost when
    // the message is sent on. Three elements are not enough by themselves. In (Int32 6, Int64 9,
    // Int8 0) the count fits, yet element 1 is no byte array and the message is null.
    checkDecodeCases({
        {.name = "three elements: NoError",
            .decode = decode,
            .args = three(""),
            .text = prefix + "m_error.name()=NoError]",
            .writtenArgs = three("").int8(0),
            .check = noBaseError},
        {.name = "WrongChunkOffsetError",
            .decode = decode,
            .args = three("").int8(3),
            .text = prefix + "m_error.name()=WrongChunkOffsetError]",
            .check =
                [](const NetworkMessage &message) {
                    // The number 3 sent in this row is the position of WrongChunkOffsetError in
                    // the list of names in the next test.
                    EXPECT_EQ(static_cast<const AppendAttachmentChunkResponse &>(message).chunkError(),
                        AppendAttachmentChunkError::WrongChunkOffsetError);
                }},
        {.name = "an unknown 9 never reads as a written chunk",
            .decode = decode,
            .args = three("").int8(9),
            .text = prefix + "m_error.name()=UnknownError]",
            .writtenArgs = three("").int8(6),
            .logLines = {"Unexpected value: 9"}},
        {.name = "the outcome as an Int16",
            .decode = decode,
            .args = three("").int16(3),
            .isNull = true,
            .text = "AppendAttachmentChunkResponse[Null, m_attachmentId=0, m_error.name()=NoError]",
            .logLines = {WrongArgs}},
        {.name = "an error in element 1 is ignored and written back empty",
            .decode = decode,
            .args = three(ResponseError(QStringLiteral("disk full")).toByteArray()).int8(5),
            .text = prefix + "m_error.name()=FileWriteError]",
            .writtenArgs = three("").int8(5),
            .check = noBaseError},
        {.name = "element 1 missing",
            .decode = decode,
            .args = Args().int32(6).int64(9).int8(0),
            .isNull = true,
            .text = "AppendAttachmentChunkResponse[Null, m_attachmentId=0, m_error.name()=NoError]",
            .logLines = {WrongArgs}},
    });
}

// The enumeration of upload outcomes, by number and by stored value.
TEST(AttachmentTransferMessagesTest, AppendAttachmentChunkErrorNames)
{
    // The position in this list is the number that travels in the message, for example 5 for
    // FileWriteError. Inserting or reordering names changes the protocol between client and
    // server, and putting one before UnknownError also moves the 6 expected by the test above.
    const QStringList names
        = {"NoError", "AttachmentNotFoundByAttachmentIdError", "WrongAttachmentStateError",
            "WrongChunkOffsetError", "ChunkDataTooLongError", "FileWriteError", "UnknownError"};
    // Has to exist before the conversions, since it collects the lines they log.
    LogCapture log;
    for (int value = 0; value < names.size(); ++value) {
        const AppendAttachmentChunkError error = AppendAttachmentChunkError::fromInt(value);
        EXPECT_EQ(error.value(), value);
        EXPECT_EQ(error.name(), names.at(value));
    }
    // Covers 6 as well: UnknownError sent under its own number is a known value and is not logged,
    // in contrast to numbers that are merely mapped to it.
    EXPECT_TRUE(log.lines().isEmpty());

    // One below the first number, one past the last, and the largest value an Int8 can hold.
    for (int value : {-1, 7, 127}) {
        // Without this, lines from the previous round would add up and the count of 1 below would
        // fail in the second round.
        log.clear();
        EXPECT_EQ(AppendAttachmentChunkError::fromInt(value), AppendAttachmentChunkError::UnknownError);
        // ASSERT rather than EXPECT, because first() must not be called on an empty list. A
        // missing line ends the test here.
        ASSERT_EQ(log.lines().size(), 1);
        EXPECT_EQ(log.lines().first().text, QStringLiteral("Unexpected value: %1").arg(value));
    }

    log.clear();
    // The cast goes round fromInt, which would have turned 7 into UnknownError. The object keeps
    // the 7, and name() answers with the number as text instead of a name.
    const AppendAttachmentChunkError stored(static_cast<AppendAttachmentChunkError::Value>(7));
    EXPECT_EQ(stored.name(), "7");
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_EQ(log.lines().first().type, QtCriticalMsg);
    EXPECT_EQ(log.lines().first().text, "Unexpected m_value: 7");
}

// An empty attachment slot and a broken one are different things. Empty bytes give a null
// attachment inside a valid message, while bytes that the serialiser refuses make the message
// itself null and log two lines, the serialiser's and the message's.
TEST(AttachmentTransferMessagesTest, CreationMessages)
{
    const Attachment attachment = transferAttachment();
    // The same bytes serve the creation response and the creation event, which embed the
    // attachment in the same form.
    const QByteArray attachmentBytes = AttachmentSerializer::toByteArray(attachment);
    // The request carries the room before the text message but prints them the other way round:
    // (3, 6, -1, ...) shows m_textMessageId=-1 first. A text message id of -1 is accepted. The
    // file name must be a String, and equal characters sent as a byte array are refused.
    checkDecodeCases({
        {.name = "request: the text message printed before the room",
            .decode = fromArgsOf<CreateAttachmentRequest>,
            .args = Args().int32(3).int64(6).int64(-1).string("report.pdf").int64(70000),
            .text = "CreateAttachmentRequest[requestId()=3, m_textMessageId=-1, m_roomId=6, "
                    "m_fileName=report.pdf, m_fileSize=70000]",
            .check =
                [](const NetworkMessage &message) {
                    // The two ids are both Int64, so a swap would still decode. These getters
                    // settle which element is which.
                    const auto &request = static_cast<const CreateAttachmentRequest &>(message);
                    EXPECT_EQ(request.roomId(), 6);
                    EXPECT_EQ(request.textMessageId(), -1);
                }},
        {.name = "request with the file name as bytes",
            .decode = fromArgsOf<CreateAttachmentRequest>,
            .args = Args().int32(3).int64(6).int64(-1).byteArray("report.pdf").int64(70000),
            .isNull = true,
            .text = "CreateAttachmentRequest[Null]",
            .logLines = {WrongArgs}},
        {.name = "response with the stored attachment",
            .decode = fromArgsOf<CreateAttachmentResponse>,
            .args = Args().int32(3).byteArray("").byteArray(attachmentBytes),
            .text = "CreateAttachmentResponse[m_requestId=3, " + TransferNoErrorPart
                + ", m_attachment=" + attachment.toString() + "]",
            .check =
                [attachment](const NetworkMessage &message) {
                    // The expected text is made by toString of the same attachment, so a field
                    // that is not printed could differ unseen. The comparison does not go through
                    // the text.
                    EXPECT_EQ(
                        static_cast<const CreateAttachmentResponse &>(message).attachment(), attachment);
                }},
        {.name = "response with an error and no attachment",
            .decode = fromArgsOf<CreateAttachmentResponse>,
            .args = Args()
                        .int32(3)
                        .byteArray(ResponseError(QStringLiteral("No such text message")).toByteArray())
                        .byteArray(""),
            .text = "CreateAttachmentResponse[m_requestId=3, m_error=ResponseError[m_errorCode=1, "
                    "m_errorText=No such text message], m_attachment=Attachment[Null]]",
            .check =
                [](const NetworkMessage &message) {
                    // A failed creation is a valid message whose attachment is null. Readers have
                    // to look at the error or the attachment, since the message is not null
                    // itself.
                    const auto &response = static_cast<const CreateAttachmentResponse &>(message);
                    EXPECT_EQ(response.error().errorText(), "No such text message");
                    EXPECT_TRUE(response.attachment().isNull());
                }},
        {.name = "response with rejected attachment bytes",
            .decode = fromArgsOf<CreateAttachmentResponse>,
            .args = Args().int32(3).byteArray("").byteArray(transferRejectedAttachmentBytes()),
            .isNull = true,
            .text = "CreateAttachmentResponse[Null, m_attachment=Attachment[Null]]",
            .logLines = {"\"Cannot read qint64 by index 2\"", WrongArgs}},
        {.name = "event",
            .decode = fromArgsOf<AttachmentCreatedEvent>,
            .args = Args().byteArray(attachmentBytes),
            .text = "AttachmentCreatedEvent[m_attachment=" + attachment.toString() + "]"},
        {.name = "event with an empty element: a null attachment",
            .decode = fromArgsOf<AttachmentCreatedEvent>,
            .args = Args().byteArray(""),
            .text = "AttachmentCreatedEvent[m_attachment=Attachment[Null]]"},
        {.name = "event with an Int64",
            .decode = fromArgsOf<AttachmentCreatedEvent>,
            .args = Args().int64(31),
            .isNull = true,
            .text = "AttachmentCreatedEvent[Null]",
            .logLines = {WrongArgs}},
        {.name = "event with rejected attachment bytes",
            .decode = fromArgsOf<AttachmentCreatedEvent>,
            .args = Args().byteArray(transferRejectedAttachmentBytes()),
            .isNull = true,
            .text = "AttachmentCreatedEvent[Null]",
            .logLines = {"\"Cannot read qint64 by index 2\"", WrongArgs}},
        {.name = "deleted",
            .decode = fromArgsOf<AttachmentDeletedEvent>,
            .args = Args().int64(31),
            .text = "AttachmentDeletedEvent[m_attachmentId=31]"},
        {.name = "deleted with an Int32",
            .decode = fromArgsOf<AttachmentDeletedEvent>,
            .args = Args().int32(31),
            .isNull = true,
            .text = "AttachmentDeletedEvent[Null]",
            .logLines = {WrongArgs}},
    });
}

// Chunk and image contents never reach a print form or a log line: only their lengths do.
TEST(AttachmentTransferMessagesTest, ChunksPrintTheirLengthOnly)
{
    // Long enough to be logged by length alone. The last row shows both forms in one line: the
    // empty slot appears as ByteArray(0)[] and this array as ByteArray(length=5000).
    const QByteArray chunk(5000, 's');
    // Goes into element 1 of the download response, which does decode it, in contrast to the
    // response for an appended chunk, where the same slot is ignored.
    const QByteArray errorBytes = ResponseError(QStringLiteral("Cannot read file")).toByteArray();
    // Decoding checks types and not values: an offset of -1 and an empty chunk both arrive, so the
    // range has to be checked where the chunk is written. The refusing rows spell out the log line
    // instead of using WrongArgs, because the exact text is what shows that no chunk bytes are in
    // it.
    checkDecodeCases({
        {.name = "append",
            .decode = fromArgsOf<AppendAttachmentChunkRequest>,
            .args = Args().int32(4).int64(9).int64(1024000).byteArray(chunk),
            .text = "AppendAttachmentChunkRequest[requestId()=4, m_attachmentId=9, m_chunkOffset=1024000, "
                    "m_chunkData.size()=5000]"},
        {.name = "append, an empty chunk at a negative offset",
            .decode = fromArgsOf<AppendAttachmentChunkRequest>,
            .args = Args().int32(4).int64(9).int64(-1).byteArray(""),
            .text = "AppendAttachmentChunkRequest[requestId()=4, m_attachmentId=9, m_chunkOffset=-1, "
                    "m_chunkData.size()=0]"},
        {.name = "append with an Int32 offset: the chunk's length alone in the log",
            .decode = fromArgsOf<AppendAttachmentChunkRequest>,
            .args = Args().int32(4).int64(9).int32(0).byteArray(chunk),
            .isNull = true,
            .text = "AppendAttachmentChunkRequest[Null]",
            .logLines = {"Wrong args: \"ArgList[Int32:4, Int64:9, Int32:0, ByteArray(length=5000)]\""}},
        {.name = "chunk read",
            .decode = fromArgsOf<AttachmentChunkResponse>,
            .args = Args().int32(4).byteArray("").int64(9).int64(0).byteArray(chunk),
            .text = "AttachmentChunkResponse[m_requestId=4, " + TransferNoErrorPart
                + ", m_attachmentId=9, m_offset=0, m_data.size()=5000]"},
        {.name = "chunk not read: the error decoded",
            .decode = fromArgsOf<AttachmentChunkResponse>,
            .args = Args().int32(4).byteArray(errorBytes).int64(9).int64(0).byteArray(""),
            .text = "AttachmentChunkResponse[m_requestId=4, m_error=ResponseError[m_errorCode=1, "
                    "m_errorText=Cannot read file], m_attachmentId=9, m_offset=0, m_data.size()=0]",
            .check =
                [](const NetworkMessage &message) {
                    // Here error() is the place to look for a failure. The data is empty in this
                    // row, but an empty array alone does not say that reading failed.
                    EXPECT_TRUE(static_cast<const AttachmentChunkResponse &>(message).error().isError());
                }},
        {.name = "chunk read with a String offset: the data's length alone in the log",
            .decode = fromArgsOf<AttachmentChunkResponse>,
            .args = Args().int32(4).byteArray("").int64(9).string("0").byteArray(chunk),
            .isNull = true,
            .text = "AttachmentChunkResponse[Null, m_attachmentId=0, m_offset=0, m_data.size()=0]",
            .logLines = {"Wrong args: \"ArgList[Int32:4, ByteArray(0)[], Int64:9, String[0], "
                         "ByteArray(length=5000)]\""}},
    });
}

// The chunk bytes are shared, not copied, when a message is built, copied or cloned.
TEST(AttachmentTransferMessagesTest, ChunkBytesAreSharedBetweenCopies)
{
    // QByteArray shares its buffer between copies until one of them is modified, so passing this
    // mebibyte around costs no copying as long as nobody writes to it.
    const QByteArray chunk(1024 * 1024, 'c');
    const AppendAttachmentChunkRequest request(4, 9, 0, chunk);
    const AttachmentChunkResponse response(4, ResponseError(), 9, 0, chunk);
    // constData() returns a const char pointer, and EXPECT_EQ compares such pointers by address,
    // not by text. Equal contents in a second buffer would fail here. The const accessor matters
    // too: data() on a non-const shared array detaches it and makes the copy this test rules out.
    EXPECT_EQ(request.chunkData().constData(), chunk.constData());
    EXPECT_EQ(response.data().constData(), chunk.constData());
    // clone() hands over a raw pointer that the caller has to delete, so the unique_ptr takes it
    // at once.
    const std::unique_ptr<NetworkMessage> requestClone(request.clone());
    const std::unique_ptr<NetworkMessage> responseClone(response.clone());
    // The clone is known to the compiler only as a NetworkMessage. The cast relies on clone()
    // keeping the class of the original.
    EXPECT_EQ(static_cast<AppendAttachmentChunkRequest &>(*requestClone).chunkData().constData(),
        chunk.constData());
    EXPECT_EQ(static_cast<AttachmentChunkResponse &>(*responseClone).data().constData(), chunk.constData());
}

// The two progress messages have no request id, so their list starts with the attachment id. The
// file info request and response do start with a request id, as an Int32.
TEST(AttachmentTransferMessagesTest, ProgressAndFileInfo)
{
    // Surplus elements of the checksum progress are dropped and not written back: (9, 8192, 1)
    // returns as (9, 8192). The file info response has no error slot although it prints the empty
    // base error. Adding one shifts the rest, so a byte array stands where the Int64 attachment id
    // is expected and the message is null.
    checkDecodeCases({
        {.name = "upload progress",
            .decode = fromArgsOf<AttachmentUploadProgressEvent>,
            .args = Args().int64(9).int64(4096),
            .text = "AttachmentUploadProgressEvent[m_attachmentId=9, m_numberOfBytesDone=4096]"},
        {.name = "upload progress without bytes done",
            .decode = fromArgsOf<AttachmentUploadProgressEvent>,
            .args = Args().int64(9),
            .isNull = true,
            .text = "AttachmentUploadProgressEvent[Null]",
            .logLines = {WrongArgs}},
        {.name = "checksum progress",
            .decode = fromArgsOf<AttachmentChecksumCalculationProgressBroadcast>,
            .args = Args().int64(9).int64(8192).int64(1),
            .text
            = "AttachmentChecksumCalculationProgressBroadcast[m_attachmentId=9, m_numberOfBytesDone=8192]",
            .writtenArgs = Args().int64(9).int64(8192)},
        {.name = "checksum progress with an Int32",
            .decode = fromArgsOf<AttachmentChecksumCalculationProgressBroadcast>,
            .args = Args().int64(9).int32(8192),
            .isNull = true,
            .text = "AttachmentChecksumCalculationProgressBroadcast[Null]",
            .logLines = {WrongArgs}},
        {.name = "file info asked",
            .decode = fromArgsOf<AttachmentFileInfoRequest>,
            .args = Args().int32(8).int64(9),
            .text = "AttachmentFileInfoRequest[requestId()=8, m_attachmentId=9]"},
        {.name = "file info: four elements, no error slot",
            .decode = fromArgsOf<AttachmentFileInfoResponse>,
            .args = Args().int32(8).int64(9).boolean(true).int64(3000000),
            .text = "AttachmentFileInfoResponse[m_requestId=8, " + TransferNoErrorPart
                + ", m_attachmentId=9, m_isFileExistOnServer=true, m_uploadedPartSize=3000000]"},
        {.name = "file info with an error slot in element 1",
            .decode = fromArgsOf<AttachmentFileInfoResponse>,
            .args = Args().int32(8).byteArray("").int64(9).boolean(false).int64(0),
            .isNull = true,
            .text = "AttachmentFileInfoResponse[Null, m_attachmentId=0, m_isFileExistOnServer=false, "
                    "m_uploadedPartSize=0]",
            .logLines = {WrongArgs}},
    });
}

// The print forms of the null messages of this family.
TEST(AttachmentTransferMessagesTest, NullForms)
{
    // The default length of 1024000 belongs to decoding a list that lacks it. A null request has 0
    // instead.
    EXPECT_EQ(AttachmentChunkRequest().dataChunkLength(), 0);
    // A null response also reads as NoError, the same as a chunk that was written. Test for null
    // before trusting the outcome.
    EXPECT_EQ(AppendAttachmentChunkResponse().chunkError(), AppendAttachmentChunkError::NoError);
    // The nested attachment of a null message is null too, so reading it is allowed and yields no
    // leftover data.
    EXPECT_TRUE(CreateAttachmentResponse().attachment().isNull());
    EXPECT_TRUE(AttachmentCreatedEvent().attachment().isNull());
    // Null events print the mark alone, as null requests do, without the default fields that null
    // responses add.
    EXPECT_EQ(AttachmentUploadProgressEvent().toString(), "AttachmentUploadProgressEvent[Null]");
    EXPECT_EQ(AttachmentDeletedEvent().toString(), "AttachmentDeletedEvent[Null]");
}

} // namespace attachment_transfer_messages_test
