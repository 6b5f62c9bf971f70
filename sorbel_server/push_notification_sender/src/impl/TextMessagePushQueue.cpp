#include "impl/TextMessagePushQueue.h"

#include "Engine.h"
#include "EngineEvent.h"
#include "TextMessagesUpdatedEngineEvent.h"
#include "impl/PushNotificationClient.h"
#include "timers/GreenTimer.h"

#include <QDateTime>

namespace push_notification_sender_impl {

TextMessagePushQueue::TextMessagePushQueue(Engine *engine, PushNotificationClient *pushNotificationClient,
    const PushNotificationSenderSettings &settings, QObject *parent)
    : QObject(parent)
    , m_pushNotificationClient(pushNotificationClient)
    , m_delayMillis(settings.textMessagePushDelayMillis)
    , m_clock([] { return QDateTime::currentMSecsSinceEpoch(); })
{
    connect(engine, &Engine::engineEvent, this, &TextMessagePushQueue::onEngineEvent);
    m_timer = new GreenTimer(this);
    connect(m_timer, &GreenTimer::timeout, this, &TextMessagePushQueue::sendPendingNotifications);
    m_timer->setInterval(settings.textMessagePushQueueIntervalMillis);
    m_timer->start();
}

TextMessagePushQueue::~TextMessagePushQueue() = default;

void TextMessagePushQueue::setClock(const Clock &clock)
{
    m_clock = clock;
}

void TextMessagePushQueue::enqueue(const TextMessagePushPayload &payload, const PushDeliveryContext &context)
{
    const qint64 due = m_clock() + m_delayMillis;
    // The hint places the entry before those of the same due time.
    m_pendingNotifications.emplace_hint(
        m_pendingNotifications.lower_bound(due), due, Entry {payload, context});
}

void TextMessagePushQueue::sendPendingNotifications()
{
    const qint64 now = m_clock();
    // Taken out first: the push client must not see the map change under it.
    const auto end = m_pendingNotifications.upper_bound(now);
    std::multimap<qint64, Entry> due;
    while (m_pendingNotifications.begin() != end)
        due.insert(due.end(), m_pendingNotifications.extract(m_pendingNotifications.begin()));
    for (const auto &[dueTime, entry] : due)
        m_pushNotificationClient->send(entry.payload, entry.context);
}

void TextMessagePushQueue::onEngineEvent(const EngineEvent &engineEvent)
{
    if (engineEvent.type().value() != EngineEventType::TextMessagesUpdatedEngineEvent)
        return;
    const auto &event = static_cast<const TextMessagesUpdatedEngineEvent &>(engineEvent);
    for (const TextMessage &textMessage : event.textMessages()) {
        const TextMessageReadTimestamps &readTimestamps
            = textMessage.properties().m_textMessageReadTimestamps;
        for (auto it = m_pendingNotifications.begin(); it != m_pendingNotifications.end();) {
            const TextMessagePushPayload &payload = it->second.payload;
            if (payload.textMessageId() == textMessage.textMessageId()
                && readTimestamps.contains(payload.recipientUserId()))
                it = m_pendingNotifications.erase(it);
            else
                ++it;
        }
    }
}

} // namespace push_notification_sender_impl
