// Audio frames of both generations in UDP commands and events, and the VoIP device token.

#include "MessageDecodeCases.h"

#include "core/ResponseError.h"
#include "serialization/ArgList.h"
#include "test_support/LogCapture.h"
#include "voip/AudioFrameEvent.h"
#include "voip/OpusFrameEvent.h"
#include "voip/SetVoIPDeviceTokenRequest.h"
#include "voip/TransmitAudioFrameCommand.h"
#include "voip/TransmitOpusFrameCommand.h"

#include <QtEndian>

#include <gtest/gtest.h>

#include <memory>

// The names of this file stay in its own namespace: tests are compiled in batches.
namespace voice_messages_test {

using namespace client_server_protocol;
using namespace message_cases;
using test_support::LogCapture;

namespace {

// Gives the 8 bytes with the lowest first. For example 1000 is 0x3e8 and becomes e8 03 followed by
// six zero bytes; a negative value such as -5 comes out in two's complement, starting with fb.
QByteArray littleEndian64(qint64 value)
{
    // The array has to be 8 bytes long beforehand, because qToLittleEndian writes through the
    // pointer and does not resize it.
    QByteArray bytes(8, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

// The older frame as the table of its binary form gives it: format byte, six constants
// (the second byte given), the time stamp, the sequence number, the data.
QByteArray oldFrameBytes(qint64 timestamp, qint64 sequenceNumber, const QByteArray &data, char byte1 = 1)
{
    // The header is 1 + 1 + 5 + 8 + 8 = 23 bytes, and the data follows with no length of its own,
    // so it reaches to the end of the bytes. The time stamp stands before the sequence number
    // here, while the constructor of OldSorbelAudioFrame takes them the other way round.
    return QByteArray(1, '\x01') + QByteArray(1, byte1) + QByteArray::fromHex("80bb010a00")
        + littleEndian64(timestamp) + littleEndian64(sequenceNumber) + data;
}

// The newer frame: [ByteArray data, UInt16 sequence number, UInt32 time stamp].
QByteArray opusFrameBytes(const QByteArray &data, quint16 sequenceNumber, quint32 timestamp)
{
    // The elements carry their types, so the UInt16 and UInt32 matter as much as the values: a row
    // below writes the time stamp as Int32 and is refused.
    ArgList args;
    args.appendByteArray(data);
    args.appendUInt16(sequenceNumber);
    args.appendUInt32(timestamp);
    return args.toByteArray();
}

} // namespace

// Ties the older layout to bytes written out by hand. The other tests of this frame compare
// against oldFrameBytes, so that helper is checked here first and the message after it.
TEST(VoiceMessagesTest, OlderFrameIsTheFixed23ByteHeaderAndTheData)
{
    // Sequence number 7, time stamp 1000, data AA BB CC.
    const QByteArray expected = QByteArray::fromHex("010180bb010a00"
                                                    "e803000000000000"
                                                    "0700000000000000"
                                                    "aabbcc");
    // Shows the order in numbers: 1000 appears as e803 in the first group of eight bytes, 7 in the
    // second, and the three data bytes bring the total to 26. If the helper were wrong, the
    // comparison below would still use the literal, but the other tests would mean little.
    ASSERT_EQ(oldFrameBytes(1000, 7, QByteArray::fromHex("aabbcc")), expected);
    // The arguments are data, sequence number 7, then time stamp 1000, the reverse of their order
    // in the bytes.
    const TransmitAudioFrameCommand command(OldSorbelAudioFrame(QByteArray::fromHex("aabbcc"), 7, 1000));
    EXPECT_EQ(command.toArgs(), Args().byteArray(expected).list());
}

// Checks which older frames are accepted, by length and by format byte, both alone in a command
// and behind the sender and channel of an event.
TEST(VoiceMessagesTest, OlderFrameMessages)
{
    const auto command = fromArgsOf<TransmitAudioFrameCommand>;
    // The frame that empty bytes stand for. Its sequence number and time stamp are -1, which sets
    // it apart from a frame that has a header but no data.
    const QString nullFrameText = "OldSorbelAudioFrame[m_encodedData.size()=0, m_sequenceNumber=-1, "
                                  "m_timestampUtcMillis=-1]";
    // The length limits are the point of several rows: 23 bytes is a frame with no data, 22 is
    // refused, and 0 is accepted as the null frame. The first byte has to be 1, and the row with 2
    // swaps just that byte by joining it to the rest from mid(1). The second byte may differ, but
    // it is written back as 1, hence the writtenArgs there. Time stamps are signed, as -5 shows.
    // In the event the channel is an Int32, and the same number as Int64 gives a null message.
    checkDecodeCases({
        {.name = "three data bytes",
            .decode = command,
            .args = Args().byteArray(oldFrameBytes(1000, 7, "\xaa\xbb\xcc")),
            .text = "TransmitAudioFrameCommand[m_audioFrame=OldSorbelAudioFrame[m_encodedData.size()=3, "
                    "m_sequenceNumber=7, m_timestampUtcMillis=1000]]",
            .check =
                [](const NetworkMessage &message) {
                    // The text gives only the data size, 3, so the bytes are compared here.
                    EXPECT_EQ(
                        static_cast<const TransmitAudioFrameCommand &>(message).audioFrame().encodedData(),
                        QByteArray("\xaa\xbb\xcc"));
                }},
        {.name = "23 bytes: no data",
            .decode = command,
            .args = Args().byteArray(oldFrameBytes(-5, 1, "")),
            .text = "TransmitAudioFrameCommand[m_audioFrame=OldSorbelAudioFrame[m_encodedData.size()=0, "
                    "m_sequenceNumber=1, m_timestampUtcMillis=-5]]"},
        {.name = "constant bytes are not examined and written anew",
            .decode = command,
            .args = Args().byteArray(oldFrameBytes(1000, 7, "\xaa", '\x02')),
            .text = "TransmitAudioFrameCommand[m_audioFrame=OldSorbelAudioFrame[m_encodedData.size()=1, "
                    "m_sequenceNumber=7, m_timestampUtcMillis=1000]]",
            .writtenArgs = Args().byteArray(oldFrameBytes(1000, 7, "\xaa"))},
        {.name = "empty: the null frame",
            .decode = command,
            .args = Args().byteArray(""),
            .text = "TransmitAudioFrameCommand[m_audioFrame=" + nullFrameText + "]"},
        {.name = "22 bytes",
            .decode = command,
            .args = Args().byteArray(oldFrameBytes(1000, 7, "").left(22)),
            .isNull = true,
            .text = "TransmitAudioFrameCommand[Null]",
            .logLines = {WrongArgs}},
        {.name = "format byte 2",
            .decode = command,
            .args = Args().byteArray(QByteArray(1, '\x02') + oldFrameBytes(1000, 7, "\xaa\xbb").mid(1)),
            .isNull = true,
            .text = "TransmitAudioFrameCommand[Null]",
            .logLines = {WrongArgs}},
        {.name = "event",
            .decode = fromArgsOf<AudioFrameEvent>,
            .args = Args().int64(3).int32(17).byteArray(oldFrameBytes(1000, 7, "\xaa\xbb")),
            .text = "AudioFrameEvent[m_senderUserId=3, m_audioChannelId=17, m_audioFrame=OldSorbelAudioFrame["
                    "m_encodedData.size()=2, m_sequenceNumber=7, m_timestampUtcMillis=1000]]"},
        {.name = "event with an empty frame",
            .decode = fromArgsOf<AudioFrameEvent>,
            .args = Args().int64(3).int32(17).byteArray(""),
            .text
            = "AudioFrameEvent[m_senderUserId=3, m_audioChannelId=17, m_audioFrame=" + nullFrameText + "]"},
        {.name = "event with an Int64 channel",
            .decode = fromArgsOf<AudioFrameEvent>,
            .args = Args().int64(3).int64(17).byteArray(oldFrameBytes(1000, 7, "\xaa\xbb")),
            .isNull = true,
            .text = "AudioFrameEvent[Null]",
            .logLines = {WrongArgs}},
    });
}

// What the relay does with an older frame: the event carries the record parsed from the
// command, so the header leaves in its fixed form whatever the client put there.
TEST(VoiceMessagesTest, EventOfACommandRewritesTheHeaderAndKeepsTheRest)
{
    const QByteArray data = QByteArray::fromHex("0102030405");
    // The second header byte is 2 where the helper normally writes 1, which makes a header that
    // was merely passed on visible.
    const TransmitAudioFrameCommand command = TransmitAudioFrameCommand::fromArgs(
        Args().byteArray(oldFrameBytes(1700000000000, 99, data, '\x02')));
    // A refused command would hand a default frame to the event, so the test stops before
    // comparing.
    ASSERT_FALSE(command.isNull());
    // The sender 3 and channel 17 are added at this point; the command carries nothing but the
    // frame.
    const AudioFrameEvent event(3, 17, command.audioFrame());
    // The expected bytes use the helper's default second byte, 1, with the same time stamp,
    // sequence number and data as the command.
    EXPECT_EQ(
        event.toArgs(), Args().int64(3).int32(17).byteArray(oldFrameBytes(1700000000000, 99, data)).list());
    // The event shares the frame's data with the command instead of copying it per receiver.
    EXPECT_EQ(event.audioFrame().encodedData().constData(), command.audioFrame().encodedData().constData());
}

// Checks the newer frame, a serialized list inside a ByteArray. Extra elements at its end are
// tolerated, while a wrong type among the first three is not.
TEST(VoiceMessagesTest, OpusFrameMessages)
{
    const auto command = fromArgsOf<TransmitOpusFrameCommand>;
    // A refused command is still an object that can be queried, so this confirms that it holds
    // default values and nothing of what was read: room -1 and a null frame, even though the
    // arguments named room 5.
    const auto isTheNullCommand = [](const NetworkMessage &message) {
        const auto &typed = static_cast<const TransmitOpusFrameCommand &>(message);
        EXPECT_EQ(typed.roomId(), -1);
        EXPECT_TRUE(typed.audioFrame().isNull());
    };
    // Built by hand because opusFrameBytes writes exactly three elements. The fourth, an Int64, is
    // dropped on reading, so the row expects the three-element form to be written.
    ArgList fourElements;
    fourElements.appendByteArray("\x01\x02");
    fourElements.appendUInt16(7);
    fourElements.appendUInt32(960);
    fourElements.appendInt64(5);
    // Has the same values as a valid frame, and 960 would fit either type; the Int32 in place of a
    // UInt32 is all that makes it fail.
    ArgList int32Timestamp;
    int32Timestamp.appendByteArray("\x01\x02");
    int32Timestamp.appendUInt16(7);
    int32Timestamp.appendInt32(960);
    // The first row takes the largest sequence number and time stamp, 65535 and 4294967295, which
    // must print unsigned. Empty frame bytes are accepted and give a frame of zeros, unlike the
    // older frame, whose null values are -1. The bytes ff 01 do not parse as a list, and this ends
    // in the same null command as a wrong element type. In the event, the ssrc has to be an Int32.
    checkDecodeCases({
        {.name = "a frame for room 5",
            .decode = command,
            .args = Args().int64(5).byteArray(opusFrameBytes(QByteArray(160, 'o'), 65535, 4294967295U)),
            .text
            = "TransmitOpusFrameCommand[m_roomId=5, m_audioFrame=SorbelAudioFrame[m_encodedData.size()=160, "
              "m_rtpSequenceNumber=65535, m_rtpTimestamp=4294967295]]",
            .check =
                [](const NetworkMessage &message) {
                    // Compares all 160 bytes, as the text proves only their number.
                    EXPECT_EQ(
                        static_cast<const TransmitOpusFrameCommand &>(message).audioFrame().encodedData(),
                        QByteArray(160, 'o'));
                }},
        {.name = "an intercom frame with no frame",
            .decode = command,
            .args = Args().int64(-1).byteArray(""),
            .text
            = "TransmitOpusFrameCommand[m_roomId=-1, m_audioFrame=SorbelAudioFrame[m_encodedData.size()=0, "
              "m_rtpSequenceNumber=0, m_rtpTimestamp=0]]"},
        {.name = "a fourth frame element is ignored",
            .decode = command,
            .args = Args().int64(5).byteArray(fourElements.toByteArray()),
            .text
            = "TransmitOpusFrameCommand[m_roomId=5, m_audioFrame=SorbelAudioFrame[m_encodedData.size()=2, "
              "m_rtpSequenceNumber=7, m_rtpTimestamp=960]]",
            .writtenArgs = Args().int64(5).byteArray(opusFrameBytes("\x01\x02", 7, 960))},
        {.name = "a signed time stamp",
            .decode = command,
            .args = Args().int64(5).byteArray(int32Timestamp.toByteArray()),
            .isNull = true,
            .text = "TransmitOpusFrameCommand[Null]",
            .logLines = {WrongArgs},
            .check = isTheNullCommand},
        {.name = "frame bytes that are no list",
            .decode = command,
            .args = Args().int64(5).byteArray("\xff\x01"),
            .isNull = true,
            .text = "TransmitOpusFrameCommand[Null]",
            .logLines = {WrongArgs},
            .check = isTheNullCommand},
        {.name = "event",
            .decode = fromArgsOf<OpusFrameEvent>,
            .args = Args().int64(3).int32(18).byteArray(opusFrameBytes("\x01\x02\x03", 7, 960)),
            .text = "OpusFrameEvent[m_senderUserId=3, m_ssrc=18, m_audioFrame=SorbelAudioFrame["
                    "m_encodedData.size()=3, m_rtpSequenceNumber=7, m_rtpTimestamp=960]]"},
        {.name = "event with an Int64 ssrc",
            .decode = fromArgsOf<OpusFrameEvent>,
            .args = Args().int64(3).int64(18).byteArray(opusFrameBytes("\x01\x02\x03", 7, 960)),
            .isNull = true,
            .text = "OpusFrameEvent[Null]",
            .logLines = {WrongArgs}},
    });

    // A default command still writes both elements, room -1 and empty bytes. These are the
    // arguments of the row with no frame above, which decodes without a log line.
    const TransmitOpusFrameCommand nullCommand;
    EXPECT_EQ(nullCommand.roomId(), -1);
    EXPECT_EQ(nullCommand.toArgs(), Args().int64(-1).byteArray("").list());
}

// Checks that neither the text of the request nor the log line about wrong arguments contains the
// token. The full log lines are spelled out here in place of WrongArgs for that reason.
TEST(VoiceMessagesTest, VoIPDeviceTokenIsLoggedByItsLengthOnly)
{
    // The token is 19 characters long (8 + 1 + 4 + 1 + 5), and three expected strings below repeat
    // that number. It is plain ASCII, so its UTF-8 form has 19 bytes as well.
    const QString token = QStringLiteral("f00dcafe-voip-token");
    const auto request = fromArgsOf<SetVoIPDeviceTokenRequest>;
    // The log line names the type and length of string and byte elements but prints the integer in
    // full, as Int64:2 shows. Sending the token as bytes is refused even though the content is the
    // same, because the element has to be a String.
    checkDecodeCases({
        {.name = "token",
            .decode = request,
            .args = Args().int32(2).string(token),
            .text = "SetVoIPDeviceTokenRequest[requestId()=2, m_voIPDeviceToken.length()=19]",
            .check =
                [token](const NetworkMessage &message) {
                    // The token has to arrive unchanged although only its length is printed. It is
                    // captured by copy, so the check does not depend on the lifetime of the local
                    // variable.
                    EXPECT_EQ(
                        static_cast<const SetVoIPDeviceTokenRequest &>(message).voIPDeviceToken(), token);
                }},
        {.name = "Int64 request id",
            .decode = request,
            .args = Args().int64(2).string(token),
            .isNull = true,
            .text = "SetVoIPDeviceTokenRequest[Null]",
            .logLines = {"Wrong args: \"ArgList[Int64:2, String(length=19)]\""}},
        {.name = "token as bytes",
            .decode = request,
            .args = Args().int32(2).byteArray(token.toUtf8()),
            .isNull = true,
            .text = "SetVoIPDeviceTokenRequest[Null]",
            .logLines = {"Wrong args: \"ArgList[Int32:2, ByteArray(length=19)]\""}},
        {.name = "response",
            .decode = fromArgsOf<SetVoIPDeviceTokenResponse>,
            .args = Args().int32(2).byteArray(ResponseError(QStringLiteral("no")).toByteArray()),
            .text = "SetVoIPDeviceTokenResponse[m_requestId=2, m_error=ResponseError[m_errorCode=1, "
                    "m_errorText=no]]"},
    });
}

} // namespace voice_messages_test
