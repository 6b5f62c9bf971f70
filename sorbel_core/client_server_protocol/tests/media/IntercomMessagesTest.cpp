// Intercom choices and summaries.

#include "MessageDecodeCases.h"

#include "UserIntercomSummary.h"
#include "core/ResponseError.h"
#include "user_intercom/SetUserIntercomSummaryRequest.h"
#include "user_intercom/UserIntercomSummariesRequest.h"
#include "user_intercom/UserIntercomSummariesResponse.h"
#include "user_intercom/UserIntercomSummaryChangedEvent.h"

#include <gtest/gtest.h>

// The names of this file stay in its own namespace: tests are compiled in batches.
namespace intercom_messages_test {

using namespace client_server_protocol;
using namespace message_cases;

// A summary has no element of its own around it: it is written inline as an Int64 user id followed
// by four Int64 lists. The event is just these five elements, while the response is a request id
// followed by five elements for each summary, with neither a count nor an error element.
TEST(IntercomMessagesTest, SummaryEventAndResponse)
{
    const auto response = fromArgsOf<UserIntercomSummariesResponse>;
    // Only the first of the four lists is filled, which fixes it as the one for receiving audio.
    const QString twelveText = "UserIntercomSummary[m_userId=12, m_roomIdsToReceiveAudioFrom.list()={5}, "
                               "m_roomIdsToStreamAudioTo.list()={}, m_roomIdsToReceiveCameraFrom.list()={}, "
                               "m_roomIdsToStreamCameraTo.list()={}]";
    // The four lists hold different rooms, so reading two of them in the wrong order would change
    // this text.
    const QString thirteenText
        = "UserIntercomSummary[m_userId=13, m_roomIdsToReceiveAudioFrom.list()={1}, "
          "m_roomIdsToStreamAudioTo.list()={2,3}, m_roomIdsToReceiveCameraFrom.list()={4}, "
          "m_roomIdsToStreamCameraTo.list()={5}]";
    // The response prints this part although no error element is received: decoding a valid one
    // leaves the error at code 0 with an empty text.
    const QString noError = "m_error=ResponseError[m_errorCode=0, m_errorText=]";
    // The number of summaries follows from the length. The request id alone gives none, and two
    // summaries make 1 + 2 * 5 = 11 elements, kept in received order, 13 before 12. A stray Int64
    // after one summary makes seven elements, one more than fits, and the whole response is
    // rejected, including the summary that was complete. Within a summary the lists are sets: {1,
    // 1} is written as {1}, and {3, 2} as {2, 3}.
    checkDecodeCases({
        {.name = "user 12 hears room 5",
            .decode = fromArgsOf<UserIntercomSummaryChangedEvent>,
            .args = Args().int64(12).int64List({5}).int64List({}).int64List({}).int64List({}),
            .text = "UserIntercomSummaryChangedEvent[m_userIntercomSummary=" + twelveText + "]"},
        {.name = "lists are read as sets",
            .decode = fromArgsOf<UserIntercomSummaryChangedEvent>,
            .args = Args().int64(13).int64List({1, 1}).int64List({3, 2}).int64List({4}).int64List({5, 5}),
            .text = "UserIntercomSummaryChangedEvent[m_userIntercomSummary=" + thirteenText + "]",
            .writtenArgs = Args().int64(13).int64List({1}).int64List({2, 3}).int64List({4}).int64List({5})},
        {.name = "a list missing",
            .decode = fromArgsOf<UserIntercomSummaryChangedEvent>,
            .args = Args().int64(12).int64List({5}).int64List({}).int64List({}),
            .isNull = true,
            .text = "UserIntercomSummaryChangedEvent[Null]",
            .logLines = {WrongArgs}},
        {.name = "no summaries",
            .decode = response,
            .args = Args().int32(2),
            .text
            = "UserIntercomSummariesResponse[m_requestId=2, " + noError + ", m_userIntercomSummaries={}]"},
        {.name = "two summaries in received order",
            .decode = response,
            .args = Args()
                        .int32(2)
                        .int64(13)
                        .int64List({1})
                        .int64List({2, 3})
                        .int64List({4})
                        .int64List({5})
                        .int64(12)
                        .int64List({5})
                        .int64List({})
                        .int64List({})
                        .int64List({}),
            .text = "UserIntercomSummariesResponse[m_requestId=2, " + noError + ", m_userIntercomSummaries={"
                + thirteenText + ", " + twelveText + "}]"},
        {.name = "one summary and a stray Int64",
            .decode = response,
            .args
            = Args().int32(2).int64(12).int64List({5}).int64List({}).int64List({}).int64List({}).int64(13),
            .isNull = true,
            .text = "UserIntercomSummariesResponse[Null, m_userIntercomSummaries={}]",
            .logLines = {WrongArgs}},
        {.name = "an error element where the first summary belongs",
            .decode = response,
            .args = Args().int32(2).byteArray(""),
            .isNull = true,
            .text = "UserIntercomSummariesResponse[Null, m_userIntercomSummaries={}]",
            .logLines = {WrongArgs}},
        {.name = "request",
            .decode = fromArgsOf<UserIntercomSummariesRequest>,
            .args = Args().int32(2),
            .text = "UserIntercomSummariesRequest[requestId()=2]"},
        {.name = "request without its id",
            .decode = fromArgsOf<UserIntercomSummariesRequest>,
            .args = Args(),
            .isNull = true,
            .text = "UserIntercomSummariesRequest[Null]",
            .logLines = {WrongArgs}},
    });

    // Written by the server: the summary inline, its sets in ascending order.
    const UserIntercomSummary twelve(12, {5}, {}, {}, {});
    // The constructor path has to give the same five elements that the decoding row for user 12
    // reads, with empty sets still written as empty lists. Leaving them out would make the
    // receiver reject the event.
    EXPECT_EQ(UserIntercomSummaryChangedEvent(twelve).toArgs(),
        Args().int64(12).int64List({5}).int64List({}).int64List({}).int64List({}).list());
    // With no summaries the request id is the only element written, which is the form that the row
    // without summaries accepts. An added error element would be rejected, as the row with a
    // ByteArray after the id shows.
    EXPECT_EQ(UserIntercomSummariesResponse(2, {}).toArgs(), Args().int32(2).list());
}

// The request has the same run of four lists as a summary but a request id in place of the user
// id. Unlike the summaries response, its response does carry an error element and is null without
// it.
TEST(IntercomMessagesTest, SetUserIntercomSummary)
{
    const auto request = fromArgsOf<SetUserIntercomSummaryRequest>;
    // Four empty lists are a valid choice of nothing, whereas three lists are one element short
    // and make the request null. The rooms are sets, so 7, 3, 7 is printed and written as 3, 7.
    // The lists are told apart by position alone, which is why the second row gives each one
    // different rooms.
    checkDecodeCases({
        {.name = "nothing chosen",
            .decode = request,
            .args = Args().int32(2).int64List({}).int64List({}).int64List({}).int64List({}),
            .text = "SetUserIntercomSummaryRequest[requestId()=2, m_listenInRoomIds={}, m_talkToRoomIds={}, "
                    "m_watchVideoInRoomIds={}, m_streamVideoToRoomIds={}]"},
        {.name = "talk to 7, 3, 7",
            .decode = request,
            .args = Args().int32(2).int64List({1}).int64List({7, 3, 7}).int64List({2}).int64List({4}),
            .text
            = "SetUserIntercomSummaryRequest[requestId()=2, m_listenInRoomIds={1}, m_talkToRoomIds={3,7}, "
              "m_watchVideoInRoomIds={2}, m_streamVideoToRoomIds={4}]",
            .writtenArgs = Args().int32(2).int64List({1}).int64List({3, 7}).int64List({2}).int64List({4})},
        {.name = "three lists",
            .decode = request,
            .args = Args().int32(2).int64List({}).int64List({}).int64List({}),
            .isNull = true,
            .text = "SetUserIntercomSummaryRequest[Null]",
            .logLines = {WrongArgs}},
        {.name = "response",
            .decode = fromArgsOf<SetUserIntercomSummaryResponse>,
            .args = Args().int32(2).byteArray(ResponseError(QStringLiteral("denied")).toByteArray()),
            .text = "SetUserIntercomSummaryResponse[m_requestId=2, m_error=ResponseError[m_errorCode=1, "
                    "m_errorText=denied]]"},
        {.name = "response without the error element",
            .decode = fromArgsOf<SetUserIntercomSummaryResponse>,
            .args = Args().int32(2),
            .isNull = true,
            .text = "SetUserIntercomSummaryResponse[Null]",
            .logLines = {WrongArgs}},
    });
}

} // namespace intercom_messages_test
