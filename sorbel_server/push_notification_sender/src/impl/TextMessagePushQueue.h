#pragma once

#include "PushDeliveryContext.h"
#include "PushNotificationSenderSettings.h"
#include "payload/TextMessagePushPayload.h"

#include <QObject>
#include <QtGlobal>

#include <functional>
#include <map>

class Engine;
class EngineEvent;
class GreenTimer;

namespace push_notification_sender_impl {

class PushNotificationClient;

// Holds text-message pushes back for the push delay. A push is dropped when, before it is due,
// an update of its message shows in the read timestamps that the recipient has read it (from
// whichever session); otherwise a repeating tick finds it due and hands it to the push client.
// Every enqueue makes one push; entries still waiting at destruction are discarded.
class TextMessagePushQueue : public QObject
{
    Q_OBJECT

public:
    // UTC milliseconds since the epoch.
    using Clock = std::function<qint64()>;

    struct Entry
    {
        TextMessagePushPayload payload;
        PushDeliveryContext context;
    };

    // Starts the tick at once; it runs for the queue's whole life.
    TextMessagePushQueue(Engine *engine, PushNotificationClient *pushNotificationClient,
        const PushNotificationSenderSettings &settings, QObject *parent);
    ~TextMessagePushQueue() override;

    // Replaces the wall clock by which pushes are timed.
    void setClock(const Clock &clock);

    // Queues the push to leave one push delay from now.
    void enqueue(const TextMessagePushPayload &payload, const PushDeliveryContext &context);

    // The waiting pushes by due time, ascending; among equal due times the latest queued first.
    const std::multimap<qint64, Entry> &pendingNotifications() const { return m_pendingNotifications; }

public slots:
    // Hands every push that is due to the push client, earliest first.
    void sendPendingNotifications();
    // Drops the pushes that an update of their message shows as read by their recipient.
    void onEngineEvent(const EngineEvent &engineEvent);

private:
    PushNotificationClient *m_pushNotificationClient = nullptr;
    std::multimap<qint64, Entry> m_pendingNotifications;
    qint64 m_delayMillis = 0;
    Clock m_clock;
    GreenTimer *m_timer = nullptr;
};

} // namespace push_notification_sender_impl
