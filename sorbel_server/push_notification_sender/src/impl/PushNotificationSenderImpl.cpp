/*
 * Turns requests for a push into payloads and passes them on. Each send method first checks the
 * server's push options and drops the push when they are off. Text messages then take their title
 * and body from a one-entry cache and go to the queue, which holds them for a delay; nudges, calls
 * and test pushes go straight to the push client. Engine events empty the cache, so its texts are
 * reused only between two events.
 */
#include "impl/PushNotificationSenderImpl.h"

#include "Engine.h"
#include "PushDeliveryContext.h"
#include "ServerPropertyEngine.h"
#include "ServerPushNotificationOptions.h"
#include "TextMessage.h"
#include "User.h"
#include "UserEngine.h"
#include "impl/PushNotificationClient.h"
#include "impl/PushTokenManager.h"
#include "impl/TextMessagePushQueue.h"
#include "payload/NudgePushPayload.h"
#include "payload/PushNotificationBodyText.h"
#include "payload/TestPushPayload.h"
#include "payload/TextMessagePushPayload.h"
#include "payload/VoIpPushPayload.h"

PushNotificationSender *PushNotificationSender::create(Engine *engine, QObject *parent)
{
    return create(engine, PushNotificationSenderSettings(), parent);
}

PushNotificationSender *PushNotificationSender::create(
    Engine *engine, const PushNotificationSenderSettings &settings, QObject *parent)
{
    return new push_notification_sender_impl::PushNotificationSenderImpl(engine, settings, parent);
}

namespace push_notification_sender_impl {

PushNotificationSenderImpl::PushNotificationSenderImpl(
    Engine *engine, const PushNotificationSenderSettings &settings, QObject *parent)
    : PushNotificationSender(parent)
    , m_engine(engine)
{
    // The order matters: the client is built on the token manager, and the queue on the client.
    m_pushTokenManager = new PushTokenManager(engine, settings, this);
    m_pushNotificationClient = new PushNotificationClient(m_pushTokenManager, this);
    m_textMessagePushQueue = new TextMessagePushQueue(engine, m_pushNotificationClient, settings, this);
    connect(engine, &Engine::engineEvent, this, &PushNotificationSenderImpl::onEngineEvent);
}

PushNotificationSenderImpl::~PushNotificationSenderImpl() = default;

bool PushNotificationSenderImpl::isPushEnabled() const
{
    return m_engine->serverPropertyEngine()->serverPushNotificationOptions().isPushNotificationsEnabled();
}

QString PushNotificationSenderImpl::displayName(qint64 userId) const
{
    const User user = m_engine->userEngine()->userByUserId(userId);
    return user.isNull() ? QString() : user.displayName();
}

// Returns a reference to the single cache entry, which the next call for another message
// overwrites, so a caller must use the texts before it asks again. A message pushed to three
// sessions with no engine event in between is composed once and found twice.
const PushNotificationSenderImpl::ComposedTexts &PushNotificationSenderImpl::composedTexts(
    const TextMessage &textMessage)
{
    ComposedTexts &texts = m_composedTexts;
    // The validity flag is tested first, so the defaults of an entry not filled yet are not taken
    // for a message with id 0. The other fields cover what the message itself brings to the texts;
    // a changed user name does not show in them and is left to onEngineEvent.
    if (texts.isValid && texts.textMessageId == textMessage.textMessageId()
        && texts.authorUserId == textMessage.userId() && texts.textMarkupType == textMessage.textMarkupType()
        && texts.text == textMessage.text())
        return texts;

    const User author = m_engine->userEngine()->userByUserId(textMessage.userId());
    texts.isValid = true;
    texts.textMessageId = textMessage.textMessageId();
    texts.authorUserId = textMessage.userId();
    texts.textMarkupType = textMessage.textMarkupType();
    texts.text = textMessage.text();
    texts.title = author.isNull() ? QStringLiteral("Unknown User") : author.displayName();
    // Mentions are rendered after the cut, so the body may grow past the limit.
    texts.body = PushNotificationBodyText::fromTextMessage(textMessage, m_engine);
    return texts;
}

// Drops the cache on every event, whatever its type, since the texts also depend on engine data
// that the cache key does not hold, such as the author's name. Only the flag is reset; the strings
// stay until the next composition.
void PushNotificationSenderImpl::onEngineEvent(const EngineEvent &)
{
    m_composedTexts.isValid = false;
}

// The texts are composed here, when the push is queued, and not when its delay is over.
void PushNotificationSenderImpl::sendTextMessagePushNotification(
    const TextMessage &textMessage, const PushDeliveryContext &context)
{
    if (!isPushEnabled())
        return;
    const ComposedTexts &texts = composedTexts(textMessage);
    m_textMessagePushQueue->enqueue(TextMessagePushPayload(context.serverId(), context.userId(), texts.title,
                                        texts.body, textMessage.roomId(), textMessage.textMessageId()),
        context);
}

void PushNotificationSenderImpl::sendNudgePushNotification(
    qint64 senderUserId, qint64 roomId, const PushDeliveryContext &context)
{
    if (!isPushEnabled())
        return;
    const User sender = m_engine->userEngine()->userByUserId(senderUserId);
    const QString title = sender.isNull() ? QStringLiteral("Unknown User") : sender.displayName();
    // The sender's name serves twice, as the title and as the start of the body: "Ann" gives "Ann
    // is nudging you".
    m_pushNotificationClient->send(NudgePushPayload(context.serverId(), context.userId(), title,
                                       title + QStringLiteral(" is nudging you"), roomId, senderUserId),
        context);
}

void PushNotificationSenderImpl::sendVoIpPushNotification(
    qint64 roomId, qint64 callerUserId, const PushDeliveryContext &context)
{
    if (!isPushEnabled())
        return;
    // A caller who does not exist gives an empty name here, not the "Unknown User" of the other
    // pushes.
    m_pushNotificationClient->send(VoIpPushPayload(context.serverId(), context.userId(),
                                       displayName(callerUserId), callerUserId, roomId),
        context);
}

void PushNotificationSenderImpl::sendTestPushNotification(const PushDeliveryContext &context)
{
    if (!isPushEnabled())
        return;
    m_pushNotificationClient->send(TestPushPayload(context.serverId(), context.userId(),
                                       QStringLiteral("Test"), QStringLiteral("Test Push Notification")),
        context);
}

} // namespace push_notification_sender_impl
