/*
 * Builds small valid frames and summaries with fixed numbers, then wraps them in messages that are
 * returned as one list of shared pointers. The frame and summary builders serve the list builder,
 * which reuses one error object and two audio frames for all the messages that need them. The
 * caller picks the text and bytes, so the same list can be made with small or large payloads. The
 * numbers stay the same on every call, and no state is kept between calls.
 */
#pragma once

// Samples of the media message family (calls, voice, video, screen sharing and remote
// control, intercom) for the tests that walk every class: round trips, cloning, random
// inputs, concurrent decoding and the fuzzer's seeds. Header-only, so that the fuzz seed
// writer, which compiles SampleMessages.cpp alone, needs no list of sample files.

#include "OldSorbelAudioFrame.h"
#include "SorbelAudioFrame.h"
#include "SorbelVideoFrame.h"
#include "SvcVideoFrame.h"
#include "SvcVideoFrameLayer.h"
#include "UserIntercomSummary.h"
#include "call/AcceptCallRequest.h"
#include "call/CallAcceptedEvent.h"
#include "call/CallEndedEvent.h"
#include "call/EndCallRequest.h"
#include "call/IncomingCallEvent.h"
#include "call/StartCallRequest.h"
#include "core/NetworkMessage.h"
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
#include "user_intercom/SetUserIntercomSummaryRequest.h"
#include "user_intercom/UserIntercomSummariesRequest.h"
#include "user_intercom/UserIntercomSummariesResponse.h"
#include "user_intercom/UserIntercomSummaryChangedEvent.h"
#include "video/CameraSnapshotBroadcast.h"
#include "video/SvcVideoFrameEvent.h"
#include "video/SvcVideoFrameEventConfirmationCommand.h"
#include "video/TransmitSvcVideoFrameRequest.h"
#include "video/TransmitSvcVideoFrameResponse.h"
#include "video/TransmitVideoFrameRequest.h"
#include "video/TransmitVideoFrameResponse.h"
#include "video/VideoFrameEvent.h"
#include "voip/AudioFrameEvent.h"
#include "voip/OpusFrameEvent.h"
#include "voip/SetVoIPDeviceTokenRequest.h"
#include "voip/TransmitAudioFrameCommand.h"
#include "voip/TransmitOpusFrameCommand.h"

#include <QByteArray>
#include <QList>
#include <QSharedPointer>
#include <QSize>
#include <QString>

namespace media_samples {

// A frame of two layers, each carrying the bytes.
inline SvcVideoFrame svcVideoFrame(const QByteArray &bytes)
{
    // The two layers differ in size and tag, so a codec that swapped or merged them would not give
    // back an equal frame. The original size, 1280x720, matches neither layer.
    return SvcVideoFrame(41, true,
        {SvcVideoFrameLayer(QSize(320, 180), 1, bytes), SvcVideoFrameLayer(QSize(640, 360), 2, bytes)},
        QSize(1280, 720));
}

inline SorbelVideoFrame videoFrame(const QByteArray &bytes)
{
    // The bytes go in twice, as encoded data and as auxiliary data. The presentation time 90000
    // and the decompression time 86400 differ, so exchanging them would show.
    return SorbelVideoFrame(VideoCodingFormat::VP9, bytes, 1, true, 40, 90000, 86400, QSize(1, 90000), bytes);
}

inline UserIntercomSummary intercomSummary(qint64 userId)
{
    // The last collection is left empty on purpose of coverage: one sample then exercises
    // collections of two, one and no elements.
    return UserIntercomSummary(userId, {5, 6}, {5}, {7}, {});
}

// One valid message of every class of the family; the text and bytes go into every field
// that holds them, so that large ones make the argument bytes exceed 256 bytes.
inline QList<QSharedPointer<client_server_protocol::NetworkMessage>> mediaSampleMessages(
    const QString &text, const QByteArray &bytes)
{
    using namespace client_server_protocol;
    // This error is where the text enters the responses; apart from them it only goes into the
    // device token request.
    const ResponseError error(text);
    const OldSorbelAudioFrame oldAudioFrame(bytes, 7, 1700000000000);
    // These are the largest UInt16 and UInt32 values. Reading either of them through a signed type
    // of the same width would turn it into -1.
    const SorbelAudioFrame audioFrame(bytes, 65535, 4294967295U);

    QList<QSharedPointer<NetworkMessage>> messages;
    // Takes ownership of the raw pointer, so each call needs a freshly allocated message; passing
    // one pointer twice would create two independent reference counts and delete it twice.
    // Deletion goes through NetworkMessage, which therefore needs a virtual destructor.
    const auto add
        = [&messages](NetworkMessage *message) { messages << QSharedPointer<NetworkMessage>(message); };
    // Calls
    add(new StartCallRequest(31, 5, {3, 4}));
    add(new StartCallResponse(32, error));
    add(new EndCallRequest(33, 5, 3, CallEndReason::CallCompleted));
    add(new EndCallResponse(34, error));
    add(new AcceptCallRequest(35, 5, 3));
    add(new AcceptCallResponse(36, error));
    add(new IncomingCallEvent(5, 3));
    add(new CallAcceptedEvent(5, 4, 3));
    add(new CallEndedEvent(5, 4, CallEndReason::CalleeIsWrongError, 3));
    // Voice
    add(new TransmitAudioFrameCommand(oldAudioFrame));
    add(new AudioFrameEvent(3, 17, oldAudioFrame));
    add(new SetVoIPDeviceTokenRequest(37, text));
    add(new SetVoIPDeviceTokenResponse(38, error));
    // Room -1 is a legal value here: VoiceMessagesTest decodes a command with it as a valid
    // message.
    add(new TransmitOpusFrameCommand(-1, audioFrame));
    add(new OpusFrameEvent(3, 18, audioFrame));
    // Video
    add(new CameraSnapshotBroadcast(3, bytes));
    add(new TransmitSvcVideoFrameRequest(39, svcVideoFrame(bytes)));
    // This response takes a time stamp and no error, unlike most responses around it.
    add(new TransmitSvcVideoFrameResponse(40, 1700000000001));
    add(new SvcVideoFrameEvent(12, 3, svcVideoFrame(bytes)));
    add(new SvcVideoFrameEventConfirmationCommand(12, 1700000000002));
    add(new TransmitVideoFrameRequest(41, videoFrame(bytes)));
    add(new TransmitVideoFrameResponse(42));
    add(new VideoFrameEvent(3, videoFrame(bytes)));
    // Screen sharing and remote control
    add(new NotifyScreenSharingFinishedCommand(5));
    add(new ScreenSharingFinishedEvent(5, 3));
    add(new RemoteUserInputEvent(5, 4, 3, bytes));
    add(new SendScreenVideoFrameRequest(43, 5, bytes));
    add(new SendScreenVideoFrameResponse(44, error));
    add(new ScreenVideoFrameEvent(5, 3, bytes));
    // The ids are ascending and without repeats because that is the form in which the message
    // writes them. With {8, 4} the written arguments would differ from the order given here.
    add(new SetRemoteControlEnabledRequest(45, 5, {4, 8}));
    add(new SetRemoteControlEnabledResponse(46, error));
    // The user who allows control comes first and the room second, while the screen sharing events
    // above start with the room. Both are plain integers, so exchanging them would still compile.
    add(new RemoteControlEnabledEvent(3, 5, {4, 8}));
    add(new KeyFrameForScreenSharingRequiredRequest(47, 5, 3));
    add(new KeyFrameForScreenSharingRequiredResponse(48, error));
    add(new KeyFrameForScreenSharingRequiredEvent(5));
    // Intercom
    add(new UserIntercomSummaryChangedEvent(intercomSummary(3)));
    add(new UserIntercomSummariesRequest(49));
    add(new UserIntercomSummariesResponse(50, {intercomSummary(3), intercomSummary(4)}));
    // Holds the same four collections as intercomSummary, but passed one by one and without a user
    // id.
    add(new SetUserIntercomSummaryRequest(51, {5, 6}, {5}, {7}, {}));
    add(new SetUserIntercomSummaryResponse(52, error));
    return messages;
}

} // namespace media_samples
