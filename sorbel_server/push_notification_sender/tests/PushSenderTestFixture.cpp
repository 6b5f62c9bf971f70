/*
 * Builds the world that the push sender tests run in: a sender with its access tokens already
 * fetched, a queue on a hand-moved clock, and three users in one room. SetUp() does this in a
 * fixed order, since the token rule must be in place before the sender is created. A test then
 * stores messages, moves the clock with tickAt(), and picks up what reached the local server with
 * waitForRequest() and sealedMessage().
 */
#include "PushSenderTestFixture.h"

#include "Engine.h"
#include "PushNotificationSender.h"
#include "Room.h"
#include "RoomEngine.h"
#include "TextMessage.h"
#include "TextMessageEngine.h"
#include "User.h"
#include "UserEngine.h"
#include "UserToRoomRelationSet.h"
#include "impl/PushNotificationSenderImpl.h"
#include "impl/PushTokenManager.h"
#include "impl/TextMessagePushQueue.h"

#include "test_support/EventLoopWaiter.h"

#include <QJsonDocument>

const QByteArray &PushSenderTestFixture::encryptionKey()
{
    // Made at the first call and kept, so the reference stays valid. context() hands out the same
    // key that sealedMessage() decrypts with.
    static const QByteArray key
        = QByteArray::fromHex("00112233445566778899aabbccddeeff0f1e2d3c4b5a69788796a5b4c3d2e1f0");
    return key;
}

void PushSenderTestFixture::SetUp()
{
    PushTestFixture::SetUp();
    // A failed ASSERT in the base SetUp() returns from that function only, so without this check
    // the setup would go on with a half-built fixture.
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(server().addRule({tokensPath, 200, tokensReply(3600, 3600)}));
    m_sender = static_cast<push_notification_sender_impl::PushNotificationSenderImpl *>(
        PushNotificationSender::create(engine(), settings(), m_owner.get()));
    push_notification_sender_impl::PushTokenManager *manager = m_sender->pushTokenManager();
    // Both tokens arrive through the event loop. Going on earlier would let a test tick the queue
    // while a token is still missing.
    ASSERT_TRUE(test_support::runEventLoopUntil([manager] {
        return !manager->pushTokens().apnsPushToken().isNull()
            && !manager->pushTokens().fcmPushToken().isNull();
    }));
    // The lambda reads m_now at each call, so a later change of the member moves the queue's
    // clock.
    queue()->setClock([this] { return m_now; });

    UserEngine *users = engine()->userEngine();
    UserProperties annProperties;
    // Only Ann gets a nickname; the other two have nothing but their login names, so tests can
    // tell the two kinds apart.
    annProperties.m_nickname = QStringLiteral("Ann");
    m_annId = users->nextUserId();
    users->createUser(User(m_annId, "ann.smith", User::hashPassword("a"), UserStatus::Active, false,
        annProperties, startMillis, startMillis));
    m_bobId = users->nextUserId();
    users->createUser(User(m_bobId, "bartholomew.longname", User::hashPassword("b"), UserStatus::Active,
        false, UserProperties(), startMillis, startMillis));
    m_carolId = users->nextUserId();
    users->createUser(User(m_carolId, "carol", User::hashPassword("c"), UserStatus::Active, false,
        UserProperties(), startMillis, startMillis));

    // The ID is drawn first because the relations below must already carry it when the room is
    // created.
    m_roomId = engine()->roomEngine()->nextRoomId();
    UserToRoomRelationSet members;
    for (qint64 userId : {m_annId, m_bobId, m_carolId})
        members.insert(UserToRoomRelation(userId, m_roomId, UserToRoomRelationProperties()));
    engine()->roomEngine()->createRoom(
        Room(m_roomId, RoomType::Public, "Lobby", RoomProperties(), startMillis, startMillis), members);
    // Drops the lines logged during the setup, so that a test sees its own.
    m_log.clear();
}

push_notification_sender_impl::TextMessagePushQueue *PushSenderTestFixture::queue() const
{
    return m_sender->textMessagePushQueue();
}

PushDeliveryContext PushSenderTestFixture::context(
    qint64 userId, ClientType clientType, const QString &deviceToken) const
{
    return PushDeliveryContext(QByteArray::fromHex("5eb0"), userId, clientType, deviceToken,
        QStringLiteral("voip-token-1"), false, encryptionKey());
}

TextMessage PushSenderTestFixture::storeTextMessage(
    qint64 authorUserId, const QString &text, TextMarkupType textMarkupType)
{
    TextMessageEngine *messages = engine()->textMessageEngine();
    const qint64 id = messages->createTextMessage(
        authorUserId, m_roomId, 0, TextMessageType::Regular, textMarkupType, text, TextMessageProperties());
    return messages->textMessageByTextMessageId(id);
}

void PushSenderTestFixture::tickAt(qint64 millisAfterStart)
{
    // Counted from the start, not from the last tick: tickAt(5000) then tickAt(6000) puts the
    // clock at 1700000005000 and then 1700000006000, one second apart.
    m_now = startMillis + millisAfterStart;
    queue()->sendPendingNotifications();
}

qsizetype PushSenderTestFixture::settledRequestCount()
{
    test_support::runEventLoopFor(150);
    return server().requests().size();
}

PushServiceServer::Request PushSenderTestFixture::waitForRequest(qsizetype count)
{
    EXPECT_TRUE(server().waitForRequests(count + 1));
    const QList<PushServiceServer::Request> requests = server().requests();
    // With a count of 2 this waits for three requests and gives the one at index 2. After a
    // timeout the expectation above has failed, and an empty request is returned instead of
    // reading past the end.
    return requests.size() > count ? requests.at(count) : PushServiceServer::Request();
}

QJsonObject PushSenderTestFixture::sealedMessage(const PushServiceServer::Request &request)
{
    // A missing step on the way down gives an empty object rather than an error, so a request of
    // another shape shows up as missing members in the test.
    const QJsonObject data
        = pushTestJsonBody(request.body).value("message").toObject().value("data").toObject();
    const QByteArray plain = pushTestDecrypt(data.value("sorbel.message").toString(), encryptionKey());
    return QJsonDocument::fromJson(plain).object();
}
