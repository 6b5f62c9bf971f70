// Changing a text message as a whole or one property at a time.

#include "MessageDecodeCases.h"

#include "DateTimeDuration.h"
#include "core/ResponseError.h"
#include "text_message/update/SetIssueAssigneesRequest.h"
#include "text_message/update/SetIssueStatusRequest.h"
#include "text_message/update/SetIssueTypeRequest.h"
#include "text_message/update/SetMeetingDateTimeDurationRequest.h"
#include "text_message/update/SetTextMessagePriorityRequest.h"
#include "text_message/update/SetTextMessageTypeRequest.h"
#include "text_message/update/SetTextMessageUserReactionRequest.h"
#include "text_message/update/UpdateTextMessageRequest.h"
#include "text_message/update/UpdateTextMessageResponse.h"

#include <QtEndian>

#include <gtest/gtest.h>

// The names of this file stay in its own namespace: tests are compiled in batches.
namespace text_message_update_messages_test {

using namespace client_server_protocol;
using namespace message_cases;

// Two kinds of bad input are told apart here. A value of the right type but outside the
// enumeration is replaced and logged, and the message stays usable; an element of the wrong type
// makes the whole message null.
TEST(TextMessageUpdateMessagesTest, UpdateTextMessageRequestAndResponse)
{
    const auto request = fromArgsOf<UpdateTextMessageRequest>;
    // Builds the same request with only the markup byte varying, so that the rows show the effect
    // of that byte alone. The Int16 256 is read as Issue, and the two property bytes appear in the
    // text as a size of 2.
    const auto update = [](qint8 markup) {
        return Args().int32(2).int64(42).int16(256).int8(markup).string("new text").byteArray("\x05\x06");
    };
    // Markup 2 is TextHtml. Markup 9 is unknown, becomes TextPlain and is written back as 1, so
    // the original number is lost once the message has been decoded. Types are matched exactly:
    // text sent as a byte array is not converted, and an updated id sent as Int32 is not widened
    // to Int64 but gives a null response whose id prints as -1.
    checkDecodeCases({
        {.name = "update",
            .decode = request,
            .args = update(2),
            .text
            = "UpdateTextMessageRequest[requestId()=2, m_textMessageId=42, m_textMessageType.name()=Issue, "
              "m_textMarkupType.name()=TextHtml, m_text=new text, m_properties.size()=2]"},
        {.name = "markup 9 becomes TextPlain",
            .decode = request,
            .args = update(9),
            .text
            = "UpdateTextMessageRequest[requestId()=2, m_textMessageId=42, m_textMessageType.name()=Issue, "
              "m_textMarkupType.name()=TextPlain, m_text=new text, m_properties.size()=2]",
            .writtenArgs = update(1),
            .logLines = {"Unexpected value: 9"}},
        {.name = "text as a ByteArray",
            .decode = request,
            .args = Args().int32(2).int64(42).int16(256).int8(1).byteArray("new text").byteArray(""),
            .isNull = true,
            .text = "UpdateTextMessageRequest[Null]",
            .logLines = {WrongArgs}},
        {.name = "updated",
            .decode = fromArgsOf<UpdateTextMessageResponse>,
            .args = Args().int32(2).byteArray("").int64(42),
            .text
            = "UpdateTextMessageResponse[m_requestId=2, m_error=ResponseError[m_errorCode=0, m_errorText=], "
              "m_updatedTextMessageId=42]"},
        {.name = "updated without id",
            .decode = fromArgsOf<UpdateTextMessageResponse>,
            .args = Args().int32(2).byteArray("").int32(42),
            .isNull = true,
            .text = "UpdateTextMessageResponse[Null, m_updatedTextMessageId=-1]",
            .logLines = {WrongArgs}},
    });
}

// Each of these requests is a list of request id, message id and one value, and the value's
// element type differs by class: an Int64 list, a String, an Int16 or an Int8. A value sent under
// another type makes the request null even if the number itself would be valid, as with the issue
// type 3 sent as an Int16.
TEST(TextMessageUpdateMessagesTest, PropertyRequests)
{
    // The assignees 5, 3, 5 become the set 3, 5 and are written in that form, without the
    // duplicate. An empty reaction is valid and differs from a missing one, which makes the
    // request null and is logged by the reader with the index 2. Unknown numbers fall back to a
    // value of their own enumeration: priority 9 to Normal, written as 3, and issue status 6 to
    // Backlog, written as 1, although 7 is a known status. Most null requests here still print
    // their fields, with request id 0 and message id -1, so the printed text alone does not tell
    // that a request is null.
    checkDecodeCases({
        {.name = "assignees 5, 3, 5",
            .decode = fromArgsOf<SetIssueAssigneesRequest>,
            .args = Args().int32(2).int64(8).int64List({5, 3, 5}),
            .text
            = "SetIssueAssigneesRequest[requestId()=2, m_textMessageId=8, m_issueAssigneesUserIds={3,5}]",
            .writtenArgs = Args().int32(2).int64(8).int64List({3, 5})},
        {.name = "assignees as packed bytes",
            .decode = fromArgsOf<SetIssueAssigneesRequest>,
            .args = Args().int32(2).int64(8).byteArray(packedIds({3})),
            .isNull = true,
            .text = "SetIssueAssigneesRequest[Null]",
            .logLines = {WrongArgs}},
        {.name = "reaction",
            .decode = fromArgsOf<SetTextMessageUserReactionRequest>,
            .args = Args().int32(2).int64(8).string(QStringLiteral("\U0001F44D")),
            .text = QStringLiteral("SetTextMessageUserReactionRequest[m_requestId=2, m_textMessageId=8, "
                                   "m_reactionUnicodeText=\U0001F44D]")},
        {.name = "no reaction",
            .decode = fromArgsOf<SetTextMessageUserReactionRequest>,
            .args = Args().int32(2).int64(8).string(""),
            .text
            = "SetTextMessageUserReactionRequest[m_requestId=2, m_textMessageId=8, m_reactionUnicodeText=]"},
        {.name = "reaction missing: the reader's text, no list",
            .decode = fromArgsOf<SetTextMessageUserReactionRequest>,
            .args = Args().int32(2).int64(8),
            .isNull = true,
            .text
            = "SetTextMessageUserReactionRequest[m_requestId=0, m_textMessageId=-1, m_reactionUnicodeText=]",
            .logLines = {"\"Cannot read QString by index 2\""}},
        {.name = "type Meeting",
            .decode = fromArgsOf<SetTextMessageTypeRequest>,
            .args = Args().int32(2).int64(8).int16(512),
            .text = "SetTextMessageTypeRequest[requestId()=2, m_textMessageId=8, "
                    "m_textMessageType.name()=Meeting]"},
        {.name = "type as an Int8: null, yet printing its fields",
            .decode = fromArgsOf<SetTextMessageTypeRequest>,
            .args = Args().int32(2).int64(8).int8(1),
            .isNull = true,
            .text = "SetTextMessageTypeRequest[requestId()=0, m_textMessageId=-1, "
                    "m_textMessageType.name()=Regular]",
            .logLines = {WrongArgs}},
        {.name = "priority Blocker",
            .decode = fromArgsOf<SetTextMessagePriorityRequest>,
            .args = Args().int32(2).int64(8).int8(0),
            .text = "SetTextMessagePriorityRequest[requestId()=2, m_textMessageId=8, "
                    "m_textMessagePriority.name()=Blocker]"},
        {.name = "priority 9 becomes Normal",
            .decode = fromArgsOf<SetTextMessagePriorityRequest>,
            .args = Args().int32(2).int64(8).int8(9),
            .text = "SetTextMessagePriorityRequest[requestId()=2, m_textMessageId=8, "
                    "m_textMessagePriority.name()=Normal]",
            .writtenArgs = Args().int32(2).int64(8).int8(3),
            .logLines = {"Unexpected value: 9"}},
        {.name = "priority missing",
            .decode = fromArgsOf<SetTextMessagePriorityRequest>,
            .args = Args().int32(2).int64(8),
            .isNull = true,
            .text = "SetTextMessagePriorityRequest[requestId()=0, m_textMessageId=-1, "
                    "m_textMessagePriority.name()=Normal]",
            .logLines = {WrongArgs}},
        {.name = "issue type Bug",
            .decode = fromArgsOf<SetIssueTypeRequest>,
            .args = Args().int32(2).int64(8).int8(3),
            .text = "SetIssueTypeRequest[requestId()=2, m_textMessageId=8, m_issueType.name()=Bug]"},
        {.name = "issue type as an Int16",
            .decode = fromArgsOf<SetIssueTypeRequest>,
            .args = Args().int32(2).int64(8).int16(3),
            .isNull = true,
            .text = "SetIssueTypeRequest[requestId()=0, m_textMessageId=-1, m_issueType.name()=Task]",
            .logLines = {WrongArgs}},
        {.name = "issue status Declined",
            .decode = fromArgsOf<SetIssueStatusRequest>,
            .args = Args().int32(2).int64(8).int8(7),
            .text = "SetIssueStatusRequest[requestId()=2, m_textMessageId=8, m_issueStatus.name()=Declined]"},
        {.name = "issue status 6 becomes Backlog",
            .decode = fromArgsOf<SetIssueStatusRequest>,
            .args = Args().int32(2).int64(8).int8(6),
            .text = "SetIssueStatusRequest[requestId()=2, m_textMessageId=8, m_issueStatus.name()=Backlog]",
            .writtenArgs = Args().int32(2).int64(8).int8(1),
            .logLines = {"Unexpected value: 6"}},
        {.name = "issue status with a String request id",
            .decode = fromArgsOf<SetIssueStatusRequest>,
            .args = Args().string("2").int64(8).int8(1),
            .isNull = true,
            .text = "SetIssueStatusRequest[requestId()=0, m_textMessageId=-1, m_issueStatus.name()=Backlog]",
            .logLines = {WrongArgs}},
    });
}

// The meeting time travels as one byte array of fixed length, so its layout is checked here as
// well as the handling of other lengths.
TEST(TextMessageUpdateMessagesTest, SetMeetingDateTimeDurationRequest)
{
    const auto decode = fromArgsOf<SetMeetingDateTimeDurationRequest>;
    // The value expected from the bytes below; its two numbers must stay the same as those written
    // into the array.
    const DateTimeDuration meeting(1700000000000, 5400000);
    // The bytes are put together by hand instead of by DateTimeDuration, so the test fixes the
    // wire layout and would notice if writer and reader changed together.
    QByteArray meetingBytes(16, '\0');
    // The first constructor argument fills bytes 0 to 7, least significant byte first whatever the
    // machine's own byte order.
    qToLittleEndian<qint64>(1700000000000, meetingBytes.data());
    // The second argument follows directly at offset 8 and fills bytes 8 to 15, which completes
    // the 16.
    qToLittleEndian<qint64>(5400000, meetingBytes.data() + 8);
    // Shared by both failing rows: whichever way the bytes are rejected, the null request prints
    // the same default ids and a null duration.
    const QString nullText = "SetMeetingDateTimeDurationRequest[requestId()=0, m_textMessageId=-1, "
                             "m_meetingDateTimeDuration.toDebugString()=DateTimeDuration[Null]]";
    // Empty bytes log only the general line, while 15 bytes first log the wrong length. Cutting a
    // valid array by a single byte shows that a partial duration is refused and not filled up.
    checkDecodeCases({
        {.name = "16 bytes",
            .decode = decode,
            .args = Args().int32(2).int64(8).byteArray(meetingBytes),
            .text = "SetMeetingDateTimeDurationRequest[requestId()=2, m_textMessageId=8, "
                    "m_meetingDateTimeDuration.toDebugString()="
                + meeting.toDebugString() + "]",
            .check =
                [meeting](const NetworkMessage &message) {
                    // Compares the value itself, since the text above is built from the debug form
                    // of the same type and would not reveal a detail which that form leaves out.
                    EXPECT_EQ(static_cast<const SetMeetingDateTimeDurationRequest &>(message)
                                  .meetingDateTimeDuration(),
                        meeting);
                }},
        {.name = "empty bytes",
            .decode = decode,
            .args = Args().int32(2).int64(8).byteArray(""),
            .isNull = true,
            .text = nullText,
            .logLines = {WrongArgs}},
        {.name = "15 bytes",
            .decode = decode,
            .args = Args().int32(2).int64(8).byteArray(meetingBytes.left(15)),
            .isNull = true,
            .text = nullText,
            .logLines = {"Wrong serializedForm.length() 15", WrongArgs}},
    });

    // A request without a meeting time is written with empty bytes, which do not read back.
    EXPECT_EQ(SetMeetingDateTimeDurationRequest(2, 8, DateTimeDuration()).toArgs(),
        Args().int32(2).int64(8).byteArray("").list());
}

// The seven property responses share their form: [Int32 request id, ByteArray error].
TEST(TextMessageUpdateMessagesTest, PropertyResponses)
{
    // Pairs the printed class name with its decoder, so that one loop can cover classes that share
    // no template argument.
    struct ResponseClass
    {
        // Must match the name the class prints exactly, because the expected texts begin with it.
        const char *name;
        // A plain function pointer is enough, as each instance of the decoding template has this
        // same signature and returns the message by its base class.
        std::unique_ptr<NetworkMessage> (*decode)(const ArgList &args);
    };
    // Made from a text alone, yet printed below with the code 1, while a response without an error
    // prints code 0.
    const QByteArray denied = ResponseError(QStringLiteral("denied")).toByteArray();
    QList<DecodeCase> cases;
    // Each element names its type, because the loop deduces the type of a braced list from its
    // elements and could not do so from bare inner braces. A further response of the same form
    // needs only one more entry here.
    for (const ResponseClass &response :
        {ResponseClass {"SetIssueAssigneesResponse", fromArgsOf<SetIssueAssigneesResponse>},
            ResponseClass {
                "SetTextMessageUserReactionResponse", fromArgsOf<SetTextMessageUserReactionResponse>},
            ResponseClass {"SetTextMessageTypeResponse", fromArgsOf<SetTextMessageTypeResponse>},
            ResponseClass {"SetTextMessagePriorityResponse", fromArgsOf<SetTextMessagePriorityResponse>},
            ResponseClass {"SetIssueTypeResponse", fromArgsOf<SetIssueTypeResponse>},
            ResponseClass {"SetIssueStatusResponse", fromArgsOf<SetIssueStatusResponse>},
            ResponseClass {
                "SetMeetingDateTimeDurationResponse", fromArgsOf<SetMeetingDateTimeDurationResponse>}}) {
        // Converted first, so that the additions below join strings; two plain character pointers
        // could not be added.
        const QString name = QString::fromLatin1(response.name);
        // An empty error element means success: it reads as code 0 with an empty text and is
        // written back as empty bytes.
        cases << DecodeCase {.name = name + " done",
            .decode = response.decode,
            .args = Args().int32(3).byteArray(""),
            .text = name + "[m_requestId=3, m_error=ResponseError[m_errorCode=0, m_errorText=]]"};
        // The additional Int64 99 is ignored on reading and dropped on writing, so a longer list
        // from the other side does not break these responses.
        cases << DecodeCase {.name = name + " refused",
            .decode = response.decode,
            .args = Args().int32(3).byteArray(denied).int64(99),
            .text = name + "[m_requestId=3, m_error=ResponseError[m_errorCode=1, m_errorText=denied]]",
            .writtenArgs = Args().int32(3).byteArray(denied)};
        // An absent error element is not the same as an empty one: without it the response is null
        // and does not count as success.
        cases << DecodeCase {.name = name + " without error element",
            .decode = response.decode,
            .args = Args().int32(3),
            .isNull = true,
            .text = name + "[Null]",
            .logLines = {WrongArgs}};
    }
    // Runs once after the loop with three cases for each of the seven classes, 21 in all; the
    // class name within each case name tells them apart.
    checkDecodeCases(cases);
}

} // namespace text_message_update_messages_test
