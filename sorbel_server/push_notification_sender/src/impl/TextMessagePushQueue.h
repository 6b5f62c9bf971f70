#pragma once

#include "PushDeliveryContext.h"
#include "PushNotificationSenderSettings.h"
#include "payload/TextMessagePushPayload.h"

#include <QObject>
#include <QtGlobal>

#include <functional>
#include <map>
#include <unordered_map>

class Engine;
class EngineEvent;
class GreenTimer;

namespace push_notification_sender_impl {

class PushNotificationClient;

// Holds text-message pushes back for the push delay. A push is dropped when, before it is due,
// an update of its message shows in the read timestamps that the recipient has read it (from
// whichever session); otherwise a repeating tick finds it due and hands it to the push client.
// Every enqueue makes one push; entries still waiting at destruction are discarded.
//
// Due pushes leave earliest first, at most a slice of them per pass of the event loop, always
// from a queued call (the tick only queues one): when more are due, the next slice follows in
// the next pass, so a message to every account does not hold the loop. The waiting pushes are
// also found by message and recipient, so a read looks only at that message's pushes. A push
// whose service has no access token is not built; the pushes of a message lost that way are
// told in one line per service, with their count, once the message has no push waiting any
// more.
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
    using PendingNotifications = std::multimap<qint64, Entry>;

    // Starts the tick at once; it runs for the queue's whole life.
    TextMessagePushQueue(Engine *engine, PushNotificationClient *pushNotificationClient,
        const PushNotificationSenderSettings &settings, QObject *parent);
    ~TextMessagePushQueue() override;

    // Replaces the wall clock by which pushes are timed.
    void setClock(const Clock &clock);

    // Queues the push to leave one push delay from now.
    void enqueue(const TextMessagePushPayload &payload, const PushDeliveryContext &context);

    // The waiting pushes by due time, ascending; among equal due times the latest queued first.
    const PendingNotifications &pendingNotifications() const { return m_pendingNotifications; }

public slots:
    // Hands the pushes that are due to the push client, earliest first: a slice of them now,
    // the rest from queued calls in the next passes.
    void sendPendingNotifications();
    // Drops the pushes that an update of their message shows as read by their recipient.
    void onEngineEvent(const EngineEvent &engineEvent);

private slots:
    // Queues a slice when a push is due: the pushes leave only from queued calls, at most one
    // slice per pass of the event loop.
    void onTick();

private:
    // The waiting pushes of one message, by recipient, and what was lost of it so far for want
    // of an access token.
    struct MessagePushes
    {
        std::multimap<qint64, PendingNotifications::iterator> byRecipient;
        qint64 lostForFcmAccessToken = 0;
        qint64 lostForApnsAccessToken = 0;
    };
    using MessagePushesById = std::unordered_map<qint64, MessagePushes>;

    // Removes the waiting push from its message's index; the push itself stays.
    void unindex(PendingNotifications::iterator pending);
    // Writes the lines of what the message lost, and forgets it, once none of its pushes waits.
    void forgetIfDone(MessagePushesById::iterator message);
    void queueNextSlice();

    PushNotificationClient *m_pushNotificationClient = nullptr;
    PendingNotifications m_pendingNotifications;
    MessagePushesById m_pushesByMessage;
    qint64 m_delayMillis = 0;
    int m_slicePushes = 1;
    bool m_isNextSliceQueued = false;
    Clock m_clock;
    GreenTimer *m_timer = nullptr;
};

} // namespace push_notification_sender_impl
