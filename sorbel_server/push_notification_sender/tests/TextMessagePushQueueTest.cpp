#include "impl/TextMessagePushQueue.h"
#include "PushSenderTestFixture.h"

#include "Engine.h"
#include "TextMessage.h"
#include "TextMessageEngine.h"
#include "impl/PushNotificationSenderImpl.h"

#include "test_support/QtPrinters.h"

#include <QMap>
#include <QSet>

#include <functional>

#include <gtest/gtest.h>

namespace {

class TextMessagePushQueueTest : public PushSenderTestFixture
{
protected:
    // The device tokens of the waiting pushes, in queue order.
    QStringList pendingTokens() const
    {
        QStringList tokens;
        for (const auto &[due, entry] : queue()->pendingNotifications())
            tokens.append(entry.context.clientDeviceToken());
        return tokens;
    }

    // The device tokens of the FCM requests after the first `count`.
    QStringList sentTokens(qsizetype count)
    {
        QStringList tokens;
        const QList<PushServiceServer::Request> requests = server().requests();
        for (qsizetype i = count; i < requests.size(); ++i)
            tokens.append(
                pushTestJsonBody(requests.at(i).body).value("message").toObject().value("token").toString());
        return tokens;
    }
};

} // namespace

// A push queued at T waits through T + 4999 and leaves at the first tick from T + 5000; an
// empty queue's ticks send nothing.
TEST_F(TextMessagePushQueueTest, LeavesAfterTheDelay)
{
    const qsizetype count = settledRequestCount();
    tickAt(0);
    tickAt(100000);
    EXPECT_EQ(settledRequestCount(), count);

    m_now = startMillis;
    sender()->sendTextMessagePushNotification(storeTextMessage(m_annId, "hello"), context(m_bobId));
    ASSERT_EQ(queue()->pendingNotifications().size(), 1u);
    EXPECT_EQ(queue()->pendingNotifications().begin()->first, startMillis + 5000);
    tickAt(4999);
    EXPECT_EQ(settledRequestCount(), count);
    EXPECT_EQ(queue()->pendingNotifications().size(), 1u);

    tickAt(5000);
    EXPECT_TRUE(queue()->pendingNotifications().empty());
    waitForRequest(count);
    tickAt(20000);
    EXPECT_EQ(settledRequestCount(), count + 1);
}

// Pushes queued in the same millisecond leave in one tick, the latest queued first; one queued
// a millisecond earlier leaves before both.
TEST_F(TextMessagePushQueueTest, SameMillisecondLeavesLatestFirst)
{
    const TextMessage message = storeTextMessage(m_annId, "hello");
    m_now = startMillis - 1;
    sender()->sendTextMessagePushNotification(message, context(m_bobId, ClientType::Android, "earlier"));
    m_now = startMillis;
    sender()->sendTextMessagePushNotification(message, context(m_bobId, ClientType::Android, "first"));
    sender()->sendTextMessagePushNotification(message, context(m_carolId, ClientType::Android, "second"));
    EXPECT_EQ(pendingTokens(), QStringList({"earlier", "second", "first"}));

    const qsizetype count = settledRequestCount();
    tickAt(5000);
    EXPECT_TRUE(queue()->pendingNotifications().empty());
    ASSERT_TRUE(server().waitForRequests(count + 3));
    const QStringList sent = sentTokens(count);
    EXPECT_EQ(QSet<QString>(sent.begin(), sent.end()), QSet<QString>({"earlier", "second", "first"}));
}

// Which updates and announcements of a message drop its waiting pushes: read timestamps of the
// recipient drop that recipient's pushes on all its sessions and keep everyone else's; an edit
// keeps the push with the texts it was queued with; a deletion and a mark-as-read keep it.
TEST_F(TextMessagePushQueueTest, ReadTimestampsDropTheRecipientsPushes)
{
    struct Case
    {
        const char *name;
        std::function<void(const TextMessage &)> change;
        QStringList expectedTokens;
    };
    const QList<Case> cases = {
        {"read by bob",
            [this](const TextMessage &message) {
                engine()->textMessageEngine()->setTextMessageReadTimestamps(
                    m_bobId, {{message.textMessageId(), startMillis}});
            },
            {"carol-phone"}},
        {"read by bob, another message",
            [this](const TextMessage &) {
                const TextMessage other = storeTextMessage(m_annId, "other");
                engine()->textMessageEngine()->setTextMessageReadTimestamps(
                    m_bobId, {{other.textMessageId(), startMillis}});
            },
            {"carol-phone", "bob-tablet", "bob-phone"}},
        {"edited",
            [this](const TextMessage &message) {
                TextMessage edited = message;
                edited.setText("edited");
                engine()->textMessageEngine()->updateTextMessage(edited);
            },
            {"carol-phone", "bob-tablet", "bob-phone"}},
        {"deleted",
            [this](const TextMessage &message) {
                engine()->textMessageEngine()->deleteTextMessageByTextMessageId(message.textMessageId());
            },
            {"carol-phone", "bob-tablet", "bob-phone"}},
        {"marked as read",
            [this](const TextMessage &message) {
                engine()->textMessageEngine()->markTextMessagesAsRead(
                    FlatSet<qint64>({message.textMessageId()}), m_bobId);
            },
            {"carol-phone", "bob-tablet", "bob-phone"}},
    };

    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        m_now = startMillis;
        const TextMessage message = storeTextMessage(m_annId, "<b>hello</b>", TextMarkupType::TextHtml);
        sender()->sendTextMessagePushNotification(
            message, context(m_bobId, ClientType::Android, "bob-phone"));
        sender()->sendTextMessagePushNotification(message, context(m_bobId, ClientType::iOS, "bob-tablet"));
        sender()->sendTextMessagePushNotification(
            message, context(m_carolId, ClientType::Android, "carol-phone"));
        testCase.change(message);
        EXPECT_EQ(pendingTokens(), testCase.expectedTokens);
        for (const auto &[due, entry] : queue()->pendingNotifications()) {
            EXPECT_EQ(entry.payload.title(), "Ann");
            EXPECT_EQ(entry.payload.body(), " hello ");
        }

        // What stays leaves when due, to FCM and APNs.
        const qsizetype count = settledRequestCount();
        tickAt(5000);
        EXPECT_TRUE(queue()->pendingNotifications().empty());
        EXPECT_TRUE(server().waitForRequests(count + testCase.expectedTokens.size()));
        EXPECT_EQ(settledRequestCount() - count, testCase.expectedTokens.size());
    }
}

// When only Android is enabled, a push for an iOS session still waits in the queue; the push
// client drops it when it comes due, without a request.
TEST_F(TextMessagePushQueueTest, IosPushQueuedWhileOnlyAndroidIsEnabledIsDroppedWhenDue)
{
    setOptions(options(true, false));
    // The options change also refetches the access tokens, whenever that request settles:
    // only requests to APNs count here.
    const auto apnsRequestCount = [this] {
        settledRequestCount();
        qsizetype count = 0;
        for (const PushServiceServer::Request &request : server().requests())
            count += request.path.contains("/3/device/") ? 1 : 0;
        return count;
    };
    const qsizetype count = apnsRequestCount();
    sender()->sendTextMessagePushNotification(
        storeTextMessage(m_annId, "hello"), context(m_bobId, ClientType::iOS, "bob-tablet"));
    EXPECT_EQ(pendingTokens(), QStringList({"bob-tablet"}));
    tickAt(5000);
    EXPECT_TRUE(queue()->pendingNotifications().empty());
    EXPECT_EQ(apnsRequestCount(), count);
}
