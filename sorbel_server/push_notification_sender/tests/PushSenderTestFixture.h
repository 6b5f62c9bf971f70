#pragma once

#include "PushTestFixture.h"
#include "TextMarkupType.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

class TextMessage;

namespace push_notification_sender_impl {
class PushNotificationSenderImpl;
class TextMessagePushQueue;
} // namespace push_notification_sender_impl

// The push sender over the real engine, with its access tokens fetched from the local server,
// and its queue on a clock that only the test moves. The engine holds three users, Ann (by her
// nickname), bob and carol, who are the members of one room.
class PushSenderTestFixture : public PushTestFixture
{
public:
    static constexpr qint64 startMillis = 1700000000000;
    // 32 bytes: every context of the fixture carries it, so the texts travel encrypted.
    static const QByteArray &encryptionKey();

protected:
    void SetUp() override;

    push_notification_sender_impl::PushNotificationSenderImpl *sender() const { return m_sender; }
    push_notification_sender_impl::TextMessagePushQueue *queue() const;

    // A session of the user, Android unless told, with the fixture's key.
    PushDeliveryContext context(qint64 userId, ClientType clientType = ClientType::Android,
        const QString &deviceToken = QStringLiteral("device-token-1")) const;
    // A stored message of the user in the fixture's room.
    TextMessage storeTextMessage(
        qint64 authorUserId, const QString &text, TextMarkupType textMarkupType = TextMarkupType::TextPlain);

    // Moves the queue's clock to that many milliseconds after the start and lets it tick once.
    void tickAt(qint64 millisAfterStart);
    // The request count after a short wait for any request under way.
    qsizetype settledRequestCount();
    // Waits for the next request after the first `count`, and gives it.
    PushServiceServer::Request waitForRequest(qsizetype count);
    // The encrypted "sorbel.message" member of an FCM request, opened with the key.
    static QJsonObject sealedMessage(const PushServiceServer::Request &request);

    qint64 m_now = startMillis;
    qint64 m_annId = 0;
    qint64 m_bobId = 0;
    qint64 m_carolId = 0;
    qint64 m_roomId = 0;

private:
    push_notification_sender_impl::PushNotificationSenderImpl *m_sender = nullptr;
};
