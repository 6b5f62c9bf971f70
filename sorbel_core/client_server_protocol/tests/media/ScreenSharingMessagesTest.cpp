// Screen sharing, key frame requests and remote control.

#include "MessageDecodeCases.h"

#include "core/ResponseError.h"
#include "screen_sharing_and_remote_control/KeyFrameForScreenSharingRequiredEvent.h"
#include "screen_sharing_and_remote_control/KeyFrameForScreenSharingRequiredRequest.h"
#include "screen_sharing_and_remote_control/NotifyScreenSharingFinishedCommand.h"
#include "screen_sharing_and_remote_control/RemoteControlEnabledEvent.h"
#include "screen_sharing_and_remote_control/RemoteUserInputEvent.h"
#include "screen_sharing_and_remote_control/ScreenSharingFinishedEvent.h"
#include "screen_sharing_and_remote_control/ScreenVideoFrameEvent.h"
#include "screen_sharing_and_remote_control/SendScreenVideoFrameRequest.h"
#include "screen_sharing_and_remote_control/SetRemoteControlEnabledRequest.h"

#include <gtest/gtest.h>

// The names of this file stay in its own namespace: tests are compiled in batches.
namespace screen_sharing_messages_test {

using namespace client_server_protocol;
using namespace message_cases;

// Checks the argument layouts of frames, finish notices and key frame requests. Each layout that
// is accepted has a fixed order and fixed element types. Where an element is absent or has another
// type, the row expects a null message that prints as the class name with [Null], plus one
// WrongArgs log line.
TEST(ScreenSharingMessagesTest, ScreenFrames)
{
    // Naming the instance of the template gives a plain function pointer, which several rows can
    // share without repeating the message type.
    const auto request = fromArgsOf<SendScreenVideoFrameRequest>;
    // An empty frame and an absent frame are different cases: an empty ByteArray gives a valid
    // request of length 0, while leaving the element out gives a null one. Types are matched
    // exactly too, so a String does not pass for a ByteArray and an Int32 room 8 is not widened to
    // Int64. The designated initialisers have to follow the order in which DecodeCase declares its
    // fields, or the table does not compile.
    checkDecodeCases({
        {.name = "frame",
            .decode = request,
            .args = Args().int32(2).int64(8).byteArray(QByteArray(1000, 's')),
            .text
            = "SendScreenVideoFrameRequest[requestId()=2, m_roomId=8, m_screenVideoFrameData.length()=1000]"},
        {.name = "empty frame",
            .decode = request,
            .args = Args().int32(2).int64(8).byteArray(""),
            .text
            = "SendScreenVideoFrameRequest[requestId()=2, m_roomId=8, m_screenVideoFrameData.length()=0]"},
        {.name = "frame missing",
            .decode = request,
            .args = Args().int32(2).int64(8),
            .isNull = true,
            .text = "SendScreenVideoFrameRequest[Null]",
            .logLines = {WrongArgs}},
        {.name = "event",
            .decode = fromArgsOf<ScreenVideoFrameEvent>,
            .args = Args().int64(8).int64(3).byteArray("\x01\x02\x03"),
            .text = "ScreenVideoFrameEvent[m_roomId=8, m_screenPublisherUserId=3, "
                    "m_screenVideoFrameData.length()=3]"},
        {.name = "event with a String frame",
            .decode = fromArgsOf<ScreenVideoFrameEvent>,
            .args = Args().int64(8).int64(3).string("frame"),
            .isNull = true,
            .text = "ScreenVideoFrameEvent[Null]",
            .logLines = {WrongArgs}},
        {.name = "finished",
            .decode = fromArgsOf<NotifyScreenSharingFinishedCommand>,
            .args = Args().int64(8),
            .text = "NotifyScreenSharingFinishedCommand[m_roomId=8]"},
        {.name = "finished without the room",
            .decode = fromArgsOf<NotifyScreenSharingFinishedCommand>,
            .args = Args(),
            .isNull = true,
            .text = "NotifyScreenSharingFinishedCommand[Null]",
            .logLines = {WrongArgs}},
        {.name = "finished event",
            .decode = fromArgsOf<ScreenSharingFinishedEvent>,
            .args = Args().int64(8).int64(3),
            .text = "ScreenSharingFinishedEvent[m_roomId=8, m_screenPublisherUserId=3]"},
        {.name = "key frame request",
            .decode = fromArgsOf<KeyFrameForScreenSharingRequiredRequest>,
            .args = Args().int32(2).int64(8).int64(3),
            .text = "KeyFrameForScreenSharingRequiredRequest[requestId()=2, m_roomId=8, "
                    "m_screenPublisherUserId=3]"},
        {.name = "key frame request without the publisher",
            .decode = fromArgsOf<KeyFrameForScreenSharingRequiredRequest>,
            .args = Args().int32(2).int64(8),
            .isNull = true,
            .text = "KeyFrameForScreenSharingRequiredRequest[Null]",
            .logLines = {WrongArgs}},
        {.name = "key frame event",
            .decode = fromArgsOf<KeyFrameForScreenSharingRequiredEvent>,
            .args = Args().int64(8),
            .text = "KeyFrameForScreenSharingRequiredEvent[m_roomId=8]"},
        {.name = "key frame event with an Int32 room",
            .decode = fromArgsOf<KeyFrameForScreenSharingRequiredEvent>,
            .args = Args().int32(8),
            .isNull = true,
            .text = "KeyFrameForScreenSharingRequiredEvent[Null]",
            .logLines = {WrongArgs}},
    });

    // The event of an empty frame carries empty bytes.
    const SendScreenVideoFrameRequest empty
        = SendScreenVideoFrameRequest::fromArgs(Args().int32(2).int64(8).byteArray(""));
    // The empty ByteArray has to stay as a third element. If the event dropped it, the list would
    // hold only the room and the publisher, and its length would no longer match the layout that
    // the event row above reads.
    EXPECT_EQ(ScreenVideoFrameEvent(8, 3, empty.screenVideoFrameData()).toArgs(),
        Args().int64(8).int64(3).byteArray("").list());
}

// Checks that the enabled users behave as a set although they travel as a list, and that input
// data arrives byte for byte. The request starts with an Int32 request id and the room, whereas
// the event starts with the allowing user and then the room.
TEST(ScreenSharingMessagesTest, RemoteControl)
{
    const auto request = fromArgsOf<SetRemoteControlEnabledRequest>;
    // For the input {9, 4, 9} the repeated 9 is merged and the rest is put in ascending order, so
    // both the text and the written arguments show {4, 9}. That is why these rows set writtenArgs:
    // the message does not write what it read. An empty list is valid and means that no user is
    // enabled, but an absent list makes the message null. Ids packed into a ByteArray are refused,
    // because the element has to be an Int64 list.
    checkDecodeCases({
        {.name = "users 9, 4, 9",
            .decode = request,
            .args = Args().int32(2).int64(8).int64List({9, 4, 9}),
            .text = "SetRemoteControlEnabledRequest[requestId()=2, m_roomId=8, m_enabledUserIds={4,9}]",
            .writtenArgs = Args().int32(2).int64(8).int64List({4, 9})},
        {.name = "nobody",
            .decode = request,
            .args = Args().int32(2).int64(8).int64List({}),
            .text = "SetRemoteControlEnabledRequest[requestId()=2, m_roomId=8, m_enabledUserIds={}]"},
        {.name = "users as packed bytes",
            .decode = request,
            .args = Args().int32(2).int64(8).byteArray(packedIds({4})),
            .isNull = true,
            .text = "SetRemoteControlEnabledRequest[Null]",
            .logLines = {WrongArgs}},
        {.name = "event",
            .decode = fromArgsOf<RemoteControlEnabledEvent>,
            .args = Args().int64(3).int64(8).int64List({9, 4, 9}),
            .text = "RemoteControlEnabledEvent[m_allowerUserId=3, m_roomId=8, m_enabledUserIds={4,9}]",
            .writtenArgs = Args().int64(3).int64(8).int64List({4, 9})},
        {.name = "event without the users",
            .decode = fromArgsOf<RemoteControlEnabledEvent>,
            .args = Args().int64(3).int64(8),
            .isNull = true,
            .text = "RemoteControlEnabledEvent[Null]",
            .logLines = {WrongArgs}},
        {.name = "input of 12 bytes",
            .decode = fromArgsOf<RemoteUserInputEvent>,
            .args = Args().int64(8).int64(4).int64(3).byteArray(QByteArray(12, 'k')),
            .text = "RemoteUserInputEvent[m_roomId=8, m_masterUserId=4, m_slaveUserId=3, "
                    "m_eventData=QByteArray[size=12]]",
            .check =
                [](const NetworkMessage &message) {
                    // The text of the event shows only the size, 12, so the content needs its own
                    // comparison. The cast is unchecked and holds only because this row decodes
                    // with fromArgsOf of the same class; changing one means changing the other.
                    EXPECT_EQ(
                        static_cast<const RemoteUserInputEvent &>(message).eventData(), QByteArray(12, 'k'));
                }},
        {.name = "input without its data",
            .decode = fromArgsOf<RemoteUserInputEvent>,
            .args = Args().int64(8).int64(4).int64(3),
            .isNull = true,
            .text = "RemoteUserInputEvent[Null]",
            .logLines = {WrongArgs}},
    });
}

// The three responses share one layout, an Int32 request id followed by the error as a ByteArray,
// so a loop makes two rows for each class, six in all.
TEST(ScreenSharingMessagesTest, Responses)
{
    // An error built from a text alone gets code 1, which the expected text below relies on. The
    // error is nested as serialized bytes, not as separate elements of the argument list.
    const QByteArray denied = ResponseError(QStringLiteral("denied")).toByteArray();
    // The loop spells out the function pointer type because the instances of fromArgsOf have to
    // share one type to sit in one list. They can, since each returns the message as a pointer to
    // the base class.
    QList<DecodeCase> rows;
    for (const auto &[name, decode] :
        QList<std::pair<QString, std::unique_ptr<NetworkMessage> (*)(const ArgList &)>> {
            {"SendScreenVideoFrameResponse", fromArgsOf<SendScreenVideoFrameResponse>},
            {"SetRemoteControlEnabledResponse", fromArgsOf<SetRemoteControlEnabledResponse>},
            {"KeyFrameForScreenSharingRequiredResponse",
                fromArgsOf<KeyFrameForScreenSharingRequiredResponse>}}) {
        // The class name serves both as the row name and as the start of the expected text, so it
        // has to match what the message prints exactly.
        rows << DecodeCase {.name = name,
            .decode = decode,
            .args = Args().int32(2).byteArray(denied),
            .text = name + "[m_requestId=2, m_error=ResponseError[m_errorCode=1, m_errorText=denied]]"};
        // The value 2 is the same as above and only its type is wider, yet the row expects a null
        // message: the request id has to be an Int32. The text then shows neither the id nor an
        // error.
        rows << DecodeCase {.name = name + " with an Int64 request id",
            .decode = decode,
            .args = Args().int64(2).byteArray(""),
            .isNull = true,
            .text = name + "[Null]",
            .logLines = {WrongArgs}};
    }
    // Runs after the loop, so that all six rows go through one call.
    checkDecodeCases(rows);
}

} // namespace screen_sharing_messages_test
