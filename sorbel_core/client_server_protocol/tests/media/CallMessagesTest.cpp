// Placing, accepting and ending calls.

#include "MessageDecodeCases.h"

#include "call/AcceptCallRequest.h"
#include "call/CallAcceptedEvent.h"
#include "call/CallEndReason.h"
#include "call/CallEndedEvent.h"
#include "call/EndCallRequest.h"
#include "call/IncomingCallEvent.h"
#include "call/StartCallRequest.h"
#include "core/ResponseError.h"
#include "test_support/LogCapture.h"

#include <gtest/gtest.h>

// The names of this file stay in its own namespace: tests are compiled in batches.
namespace call_messages_test {

using namespace client_server_protocol;
using namespace message_cases;
using test_support::LogCapture;

// The three requests begin with an Int32 request id and an Int64 room id. Starting a call adds a
// list of callees, accepting one adds the caller, and ending one adds the caller and then an Int8
// reason.
TEST(CallMessagesTest, Requests)
{
    const auto start = fromArgsOf<StartCallRequest>;
    const auto end = fromArgsOf<EndCallRequest>;
    const auto accept = fromArgsOf<AcceptCallRequest>;
    // Callees are held as a set: 5, 3, 5 prints as {3,5} and is written as 3, 5, so neither
    // repeats nor the received order survive. An empty list is valid, a missing one is not. Reason
    // 9 falls back to Unknown, is logged and is written as 0. Swapping reason and caller puts an
    // Int8 where an Int64 is expected, so the event's order is rejected here. The null forms of
    // the end and accept requests print their zero fields after Null, that of the start request
    // does not.
    checkDecodeCases({
        {.name = "callees 5, 3, 5",
            .decode = start,
            .args = Args().int32(2).int64(8).int64List({5, 3, 5}),
            .text = "StartCallRequest[requestId()=2, m_roomId=8, m_calleeUserIds={3,5}]",
            .writtenArgs = Args().int32(2).int64(8).int64List({3, 5})},
        {.name = "no callees",
            .decode = start,
            .args = Args().int32(2).int64(8).int64List({}),
            .text = "StartCallRequest[requestId()=2, m_roomId=8, m_calleeUserIds={}]"},
        {.name = "an element after the callees is ignored",
            .decode = start,
            .args = Args().int32(2).int64(8).int64List({4}).string("newer"),
            .text = "StartCallRequest[requestId()=2, m_roomId=8, m_calleeUserIds={4}]",
            .writtenArgs = Args().int32(2).int64(8).int64List({4})},
        {.name = "callees missing",
            .decode = start,
            .args = Args().int32(2).int64(8),
            .isNull = true,
            .text = "StartCallRequest[Null]",
            .logLines = {WrongArgs}},
        {.name = "call completed",
            .decode = end,
            .args = Args().int32(2).int64(8).int64(3).int8(4),
            .text = "EndCallRequest[m_requestId=2, m_roomId=8, m_callerUserId=3, "
                    "m_callEndReason.name()=CallCompleted]"},
        {.name = "reason 9 becomes Unknown",
            .decode = end,
            .args = Args().int32(2).int64(8).int64(3).int8(9),
            .text
            = "EndCallRequest[m_requestId=2, m_roomId=8, m_callerUserId=3, m_callEndReason.name()=Unknown]",
            .writtenArgs = Args().int32(2).int64(8).int64(3).int8(0),
            .logLines = {"Unexpected value: 9"}},
        {.name = "reason before the caller, as in the event",
            .decode = end,
            .args = Args().int32(2).int64(8).int8(4).int64(3),
            .isNull = true,
            .text = "EndCallRequest[Null, m_roomId=0, m_callerUserId=0, m_callEndReason.name()=Unknown]",
            .logLines = {WrongArgs}},
        {.name = "accept",
            .decode = accept,
            .args = Args().int32(2).int64(8).int64(3),
            .text = "AcceptCallRequest[m_requestId=2, m_roomId=8, m_callerUserId=3]"},
        {.name = "accept with an Int32 caller",
            .decode = accept,
            .args = Args().int32(2).int64(8).int32(3),
            .isNull = true,
            .text = "AcceptCallRequest[Null, m_roomId=0, m_callerUserId=0]",
            .logLines = {WrongArgs}},
    });
}

// Three responses with three rows each give nine cases, collected first and then checked in one
// call.
TEST(CallMessagesTest, Responses)
{
    const QByteArray busy = ResponseError(QStringLiteral("busy")).toByteArray();
    QList<DecodeCase> rows;
    // The range-based loop keeps the temporary list alive until it ends, so the references name
    // and decode stay valid in the body. The names are written out here rather than asked of the
    // messages, which ties the printed text to a fixed spelling.
    for (const auto &[name, decode] :
        QList<std::pair<QString, std::unique_ptr<NetworkMessage> (*)(const ArgList &)>> {
            {"StartCallResponse", fromArgsOf<StartCallResponse>},
            {"EndCallResponse", fromArgsOf<EndCallResponse>},
            {"AcceptCallResponse", fromArgsOf<AcceptCallResponse>}}) {
        rows << DecodeCase {.name = name + " without error",
            .decode = decode,
            .args = Args().int32(2).byteArray(""),
            .text = name + "[m_requestId=2, m_error=ResponseError[m_errorCode=0, m_errorText=]]"};
        rows << DecodeCase {.name = name + " with error",
            .decode = decode,
            .args = Args().int32(2).byteArray(busy),
            .text = name + "[m_requestId=2, m_error=ResponseError[m_errorCode=1, m_errorText=busy]]"};
        // Leaving the error element out is not the same as sending it empty: the first row of this
        // loop is valid with code 0, this one is null.
        rows << DecodeCase {.name = name + " without the error element",
            .decode = decode,
            .args = Args().int32(2),
            .isNull = true,
            .text = name + "[Null]",
            .logLines = {WrongArgs}};
    }
    checkDecodeCases(rows);
}

// Events carry no request id and start with the room. In the ended event the reason stands before
// the caller, the reverse of the end request.
TEST(CallMessagesTest, Events)
{
    const auto ended = fromArgsOf<CallEndedEvent>;
    // The reason is read as a signed number, so -1 is logged as -1; it then becomes Unknown and is
    // written as 0. The other fields are kept, because an unknown reason does not reject the
    // event.
    checkDecodeCases({
        {.name = "incoming",
            .decode = fromArgsOf<IncomingCallEvent>,
            .args = Args().int64(8).int64(3),
            .text = "IncomingCallEvent[m_roomId=8, m_callerUserId=3]"},
        {.name = "incoming without the caller",
            .decode = fromArgsOf<IncomingCallEvent>,
            .args = Args().int64(8),
            .isNull = true,
            .text = "IncomingCallEvent[Null]",
            .logLines = {WrongArgs}},
        {.name = "accepted",
            .decode = fromArgsOf<CallAcceptedEvent>,
            .args = Args().int64(8).int64(4).int64(3),
            .text = "CallAcceptedEvent[m_roomId=8, m_calleeUserId=4, m_callerUserId=3]"},
        {.name = "accepted with an Int32 caller",
            .decode = fromArgsOf<CallAcceptedEvent>,
            .args = Args().int64(8).int64(4).int32(3),
            .isNull = true,
            .text = "CallAcceptedEvent[Null]",
            .logLines = {WrongArgs}},
        {.name = "ended: declined",
            .decode = ended,
            .args = Args().int64(8).int64(4).int8(3).int64(3),
            .text = "CallEndedEvent[m_roomId=8, m_callEnderUserId=4, m_callEndReason.name()=CallDeclined, "
                    "m_callerUserId=3]"},
        {.name = "ended without the caller",
            .decode = ended,
            .args = Args().int64(8).int64(4).int8(3),
            .isNull = true,
            .text = "CallEndedEvent[Null]",
            .logLines = {WrongArgs}},
        {.name = "ended with reason -1",
            .decode = ended,
            .args = Args().int64(8).int64(4).int8(-1).int64(3),
            .text = "CallEndedEvent[m_roomId=8, m_callEnderUserId=4, m_callEndReason.name()=Unknown, "
                    "m_callerUserId=3]",
            .writtenArgs = Args().int64(8).int64(4).int8(0).int64(3),
            .logLines = {"Unexpected value: -1"}},
    });
}

// The other tests start from received elements; this one starts from the constructors. Since the
// ids 8, 4 and 3 differ, two exchanged fields would show up in the lists.
TEST(CallMessagesTest, EventsBuiltByTheServerWriteTheirFieldsInWireOrder)
{
    // The reason is written as an Int8 holding its number, here 3 for CallDeclined, between the
    // two user ids.
    EXPECT_EQ(CallEndedEvent(8, 4, CallEndReason::CallDeclined, 3).toArgs(),
        Args().int64(8).int64(4).int8(3).int64(3).list());
    EXPECT_EQ(CallAcceptedEvent(8, 4, 3).toArgs(), Args().int64(8).int64(4).int64(3).list());
    EXPECT_EQ(IncomingCallEvent(8, 3).toArgs(), Args().int64(8).int64(3).list());

    // A default-constructed event is null, yet it still writes its three Int64 elements as zeros.
    // The written list alone therefore doesn't reveal that the event was null.
    const CallAcceptedEvent nullEvent;
    EXPECT_TRUE(nullEvent.isNull());
    EXPECT_EQ(nullEvent.toArgs(), Args().int64(0).int64(0).int64(0).list());
}

TEST(CallMessagesTest, CallEndReasonNames)
{
    // The position in this list is the number of the reason, for example 3 for CallDeclined, so
    // the order must follow the enumeration and a new name belongs at the index of its value.
    const QStringList names = {"Unknown", "DialingCanceled", "ResponseTimedOut", "CallDeclined",
        "CallCompleted", "CalleeIsBusy", "CalleeIsNotLoggedInError", "CalleeIsWrongError"};
    // Has to exist before the loop, so that a warning raised for one of the known values is
    // caught.
    LogCapture log;
    for (int value = 0; value < names.size(); ++value) {
        // Checks the number besides the name: a known value that fell back to Unknown would return
        // 0 here.
        EXPECT_EQ(CallEndReason::fromInt(value).value(), value);
        EXPECT_EQ(CallEndReason::fromInt(value).name(), names.at(value));
    }
    // Must come before the value 9 is tried below, because that one does log and the later count
    // of one line relies on nothing having been logged so far.
    EXPECT_TRUE(log.lines().isEmpty());

    // A number outside the table is named by itself, and logged as a number.
    EXPECT_EQ(CallEndReason(static_cast<CallEndReason::Value>(9)).name(), "9");
    // ASSERT and not EXPECT, because the next statement reads index 0 and must not run on an empty
    // list.
    ASSERT_EQ(log.lines().size(), 1);
    // Building the reason straight from the enumeration keeps the 9, unlike decoding, which
    // replaces it with Unknown. The logged wording differs as well: m_value here, value there.
    EXPECT_EQ(log.lines().at(0).text, "Unexpected m_value: 9");
}

} // namespace call_messages_test
