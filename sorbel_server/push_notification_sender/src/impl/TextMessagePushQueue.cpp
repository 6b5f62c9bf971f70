/*
 * Holds text-message pushes for a delay and drops those whose recipient reads the message
 * meanwhile. Two structures are kept in step: the pending pushes sorted by due time, and an index
 * from message and recipient to the places in the first. A timer looks for due pushes and hands
 * them to the push client in slices, with a return to the event loop between slices. Update events
 * from the engine use the index to remove the pushes of readers.
 */
#include "impl/TextMessagePushQueue.h"

#include "Engine.h"
#include "EngineEvent.h"
#include "ServerPushNotificationOptions.h"
#include "TextMessagesUpdatedEngineEvent.h"
#include "impl/PushNotificationClient.h"
#include "timers/GreenTimer.h"

#include <QDateTime>
#include <QDebug>
#include <QMetaObject>

namespace push_notification_sender_impl {

TextMessagePushQueue::TextMessagePushQueue(Engine *engine, PushNotificationClient *pushNotificationClient,
    const PushNotificationSenderSettings &settings, QObject *parent)
    : QObject(parent)
    , m_pushNotificationClient(pushNotificationClient)
    , m_delayMillis(settings.textMessagePushDelayMillis)
    , m_slicePushes(qMax(1, settings.textMessagePushSlicePushes))
    , m_clock([] { return QDateTime::currentMSecsSinceEpoch(); })
{
    connect(engine, &Engine::engineEvent, this, &TextMessagePushQueue::onEngineEvent);
    m_timer = new GreenTimer(this);
    connect(m_timer, &GreenTimer::timeout, this, &TextMessagePushQueue::onTick);
    m_timer->setInterval(settings.textMessagePushQueueIntervalMillis);
    m_timer->start();
}

TextMessagePushQueue::~TextMessagePushQueue() = default;

// Due times already in the queue were computed with the former clock and are not converted.
void TextMessagePushQueue::setClock(const Clock &clock)
{
    m_clock = clock;
}

// At clock 100,000 with a delay of 5,000 the push is due at 105,000. Its place is stored in the
// index as an iterator, which stays valid while other entries come and go. A recipient may have
// several entries for one message.
void TextMessagePushQueue::enqueue(const TextMessagePushPayload &payload, const PushDeliveryContext &context)
{
    const qint64 due = m_clock() + m_delayMillis;
    // The hint places the entry before those of the same due time.
    const auto pending = m_pendingNotifications.emplace_hint(
        m_pendingNotifications.lower_bound(due), due, Entry {payload, context});
    m_pushesByMessage[payload.textMessageId()].byRecipient.emplace(payload.recipientUserId(), pending);
}

// Must run while the entry is still in the pending map, as it reads the payload through the
// iterator. The recipient's entries are compared by iterator, so just this push leaves the index
// and the recipient's others stay. A message left without pushes is not removed here; forgetIfDone
// does that once the outcome is counted.
void TextMessagePushQueue::unindex(PendingNotifications::iterator pending)
{
    const TextMessagePushPayload &payload = pending->second.payload;
    const auto message = m_pushesByMessage.find(payload.textMessageId());
    if (message == m_pushesByMessage.end())
        return;
    auto &byRecipient = message->second.byRecipient;
    const auto [first, last] = byRecipient.equal_range(payload.recipientUserId());
    for (auto it = first; it != last; ++it) {
        if (it->second == pending) {
            byRecipient.erase(it);
            return;
        }
    }
}

// Does nothing while pushes of the message still wait. After the last one it logs the lost pushes
// and erases the message with its counters: 300 pushes without an FCM token give one line with the
// number 300. The iterator may be invalid afterwards.
void TextMessagePushQueue::forgetIfDone(MessagePushesById::iterator message)
{
    const MessagePushes &pushes = message->second;
    if (!pushes.byRecipient.empty())
        return;
    if (pushes.lostForFcmAccessToken > 0) {
        qWarning() << "FCM access token is empty, cannot send push notification; pushes of text message"
                   << message->first << "not sent:" << pushes.lostForFcmAccessToken;
    }
    if (pushes.lostForApnsAccessToken > 0) {
        qWarning() << "APNs access token is empty, cannot send push notification; pushes of text message"
                   << message->first << "not sent:" << pushes.lostForApnsAccessToken;
    }
    m_pushesByMessage.erase(message);
}

void TextMessagePushQueue::queueNextSlice()
{
    // At most one slice is queued at a time, even if the timer ticks again before it runs.
    if (m_isNextSliceQueued)
        return;
    m_isNextSliceQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the sending, which may itself ask for the next slice; with the flag
            // still set that request would be ignored and the rest would wait for a tick.
            m_isNextSliceQueued = false;
            sendPendingNotifications();
        },
        Qt::QueuedConnection);
}

void TextMessagePushQueue::onTick()
{
    // The map is sorted by due time, so a look at the first entry is enough.
    if (!m_pendingNotifications.empty() && m_pendingNotifications.begin()->first <= m_clock())
        queueNextSlice();
}

void TextMessagePushQueue::sendPendingNotifications()
{
    // Read once, so pushes that fall due during the slice do not prolong it.
    const qint64 now = m_clock();
    const auto isDue = [this, now] {
        return !m_pendingNotifications.empty() && m_pendingNotifications.begin()->first <= now;
    };
    if (!isDue())
        return;
    const ServerPushNotificationOptions options = m_pushNotificationClient->options();
    for (int handed = 0; isDue(); ++handed) {
        // With a slice of 100 and 250 pushes due, three calls hand over 100, 100 and 50. The loop
        // condition comes first, so exactly 100 due pushes queue no empty slice.
        if (handed == m_slicePushes) {
            queueNextSlice();
            return;
        }
        unindex(m_pendingNotifications.begin());
        // Taken out first: the push client must not see the map change under it.
        const Entry entry
            = std::move(m_pendingNotifications.extract(m_pendingNotifications.begin()).mapped());
        const PushNotificationClient::Handling handling
            = m_pushNotificationClient->sendTextMessagePush(entry.payload, entry.context, options);
        // Looked up only after the call to the client, so no iterator into the index is held
        // across it.
        const auto message = m_pushesByMessage.find(entry.payload.textMessageId());
        if (message == m_pushesByMessage.end())
            continue;
        if (handling == PushNotificationClient::Handling::MissingFcmAccessToken)
            ++message->second.lostForFcmAccessToken;
        else if (handling == PushNotificationClient::Handling::MissingApnsAccessToken)
            ++message->second.lostForApnsAccessToken;
        forgetIfDone(message);
    }
}

void TextMessagePushQueue::onEngineEvent(const EngineEvent &engineEvent)
{
    if (engineEvent.type().value() != EngineEventType::TextMessagesUpdatedEngineEvent)
        return;
    const auto &event = static_cast<const TextMessagesUpdatedEngineEvent &>(engineEvent);
    // A push already handed to the client is in neither structure and is not affected by a read.
    for (const TextMessage &textMessage : event.textMessages()) {
        const auto message = m_pushesByMessage.find(textMessage.textMessageId());
        if (message == m_pushesByMessage.end())
            continue;
        const TextMessageReadTimestamps &readTimestamps
            = textMessage.properties().m_textMessageReadTimestamps;
        auto &byRecipient = message->second.byRecipient;
        // Whichever is the shorter is walked: the readers, or the message's waiting pushes.
        if (qsizetype(byRecipient.size()) > readTimestamps.size()) {
            // With 500 waiting pushes and 2 readers, two lookups replace a walk over all 500.
            for (auto reader = readTimestamps.keyBegin(); reader != readTimestamps.keyEnd(); ++reader) {
                const auto [first, last] = byRecipient.equal_range(*reader);
                // The pending entries go first, since their iterators are stored in the index
                // range erased next.
                for (auto it = first; it != last; ++it)
                    m_pendingNotifications.erase(it->second);
                byRecipient.erase(first, last);
            }
        } else {
            // Also taken when both sizes are equal. erase returns the next position, so the
            // iterator advances by hand only past pushes that stay.
            for (auto it = byRecipient.begin(); it != byRecipient.end();) {
                if (readTimestamps.contains(it->first)) {
                    m_pendingNotifications.erase(it->second);
                    it = byRecipient.erase(it);
                } else {
                    ++it;
                }
            }
        }
        // If the readers took the last waiting pushes, the message leaves the index here, and
        // pushes lost earlier for want of a token are still logged.
        forgetIfDone(message);
    }
}

} // namespace push_notification_sender_impl
