// The message classes of calls, voice, video, screen sharing and remote control, intercom.
// One line per class: a request whose refusal is answered by its response is entered with
// addAnsweredByOnRefusal, a broadcast, command or event that clients send with addSentByClient,
// every other class with add.

#include "impl/MessageClassTable.h"
#include "impl/registration/MessageFamilyRegistration.h"

#include "call/AcceptCallRequest.h"
#include "call/CallAcceptedEvent.h"
#include "call/CallEndedEvent.h"
#include "call/EndCallRequest.h"
#include "call/IncomingCallEvent.h"
#include "call/StartCallRequest.h"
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

namespace client_server_protocol_impl {

// Enters the media classes into the caller's table in one straight run with no condition and no
// early return, so one call covers the whole family. The form of each call carries a protocol
// rule: an entry with two template arguments ties a request to the response that answers its
// refusal, addSentByClient marks what clients send outside the request scheme, and plain add
// states neither. A response named as a second argument also gets an add line of its own. The
// function keeps no state; everything goes into the table passed by reference.
void registerMediaMessageClasses(MessageClassTable &table)
{
    using namespace client_server_protocol;
    // Calls
    table.add<StartCallRequest>();
    table.add<StartCallResponse>();
    // Ending a call names its response as the answer to a refusal, while starting and accepting a
    // call are plain adds although they have responses too.
    table.addAnsweredByOnRefusal<EndCallRequest, EndCallResponse>();
    table.add<EndCallResponse>();
    table.add<AcceptCallRequest>();
    table.add<AcceptCallResponse>();
    table.add<IncomingCallEvent>();
    table.add<CallAcceptedEvent>();
    table.add<CallEndedEvent>();
    // Voice
    table.addSentByClient<TransmitAudioFrameCommand>();
    // The receiving half of the audio path. The transmit command above is the one entered as sent
    // by clients; the Opus command and event below are split the same way.
    table.add<AudioFrameEvent>();
    table.addAnsweredByOnRefusal<SetVoIPDeviceTokenRequest, SetVoIPDeviceTokenResponse>();
    table.add<SetVoIPDeviceTokenResponse>();
    table.addSentByClient<TransmitOpusFrameCommand>();
    table.add<OpusFrameEvent>();
    // Video
    table.addSentByClient<CameraSnapshotBroadcast>();
    // Both frame requests of this group are plain adds, unlike SendScreenVideoFrameRequest further
    // down, which names its response for refusals. A line copied between the two groups would
    // change that rule.
    table.add<TransmitSvcVideoFrameRequest>();
    table.add<TransmitSvcVideoFrameResponse>();
    table.add<SvcVideoFrameEvent>();
    // A command that clients send, despite the word Event inside its name; SvcVideoFrameEvent,
    // which it refers to, stays a plain add.
    table.addSentByClient<SvcVideoFrameEventConfirmationCommand>();
    table.add<TransmitVideoFrameRequest>();
    table.add<TransmitVideoFrameResponse>();
    table.add<VideoFrameEvent>();
    // Screen sharing and remote control
    table.addSentByClient<NotifyScreenSharingFinishedCommand>();
    table.add<ScreenSharingFinishedEvent>();
    // The one event here that clients send. The suffix alone therefore does not decide the call
    // form: the other events of this function use plain add.
    table.addSentByClient<RemoteUserInputEvent>();
    table.addAnsweredByOnRefusal<SendScreenVideoFrameRequest, SendScreenVideoFrameResponse>();
    table.add<SendScreenVideoFrameResponse>();
    table.add<ScreenVideoFrameEvent>();
    table.addAnsweredByOnRefusal<SetRemoteControlEnabledRequest, SetRemoteControlEnabledResponse>();
    table.add<SetRemoteControlEnabledResponse>();
    table.add<RemoteControlEnabledEvent>();
    table.add<KeyFrameForScreenSharingRequiredRequest>();
    table.add<KeyFrameForScreenSharingRequiredResponse>();
    table.add<KeyFrameForScreenSharingRequiredEvent>();
    // Intercom
    table.add<UserIntercomSummaryChangedEvent>();
    table.add<UserIntercomSummariesRequest>();
    table.add<UserIntercomSummariesResponse>();
    // In the intercom group only this setter ties a refusal to a response; the summaries query is
    // a plain add.
    table.addAnsweredByOnRefusal<SetUserIntercomSummaryRequest, SetUserIntercomSummaryResponse>();
    table.add<SetUserIntercomSummaryResponse>();
}

} // namespace client_server_protocol_impl
