/*
 * Stands in for the real sender by appending one entry per call to a public list, in call order,
 * so a test can read which pushes were asked for and for which target.
 */
#include "support/RecordingPushSender.h"

namespace processor_test {

RecordingPushSender::RecordingPushSender()
    : PushNotificationSender(nullptr)
{ }

void RecordingPushSender::sendTextMessagePushNotification(
    const TextMessage &, const PushDeliveryContext &context)
{
    pushes.append({Kind::TextMessage, 0, 0, context});
}

void RecordingPushSender::sendNudgePushNotification(
    qint64 senderUserId, qint64 roomId, const PushDeliveryContext &context)
{
    // The entry holds the room before the user, the reverse of this method's parameters; both are
    // qint64, so a swap would compile unnoticed.
    pushes.append({Kind::Nudge, roomId, senderUserId, context});
}

void RecordingPushSender::sendVoIpPushNotification(
    qint64 roomId, qint64 callerUserId, const PushDeliveryContext &context)
{
    pushes.append({Kind::VoIp, roomId, callerUserId, context});
}

void RecordingPushSender::sendTestPushNotification(const PushDeliveryContext &context)
{
    pushes.append({Kind::Test, 0, 0, context});
}

} // namespace processor_test
