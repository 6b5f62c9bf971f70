#include "impl/TextMessagePushQueue.h"
#include "EventLoopPassWatcher.h"
#include "PushSenderTestFixture.h"

#include "Engine.h"
#include "TextMessage.h"
#include "TextMessageEngine.h"
#include "impl/PushNotificationSenderImpl.h"
#include "impl/PushTokenManager.h"
#include "timers/GreenTimer.h"

#include "test_support/EventLoopWaiter.h"
#include "test_support/QtPrinters.h"

#include <QMap>
#include <QSet>

#include <algorithm>
#include <functional>
#include <optional>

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

// A burst of due pushes (a message to a room of many phones) leaves from queued calls, a slice
// per pass of the event loop, earliest first, without waiting for the next tick between the
// slices, and each of them reaches the service once.
TEST_F(TextMessagePushQueueTest, ABurstLeavesASlicePerTurnEarliestFirst)
{
    constexpr int Pushes = 1000;
    const int slice = settings().textMessagePushSlicePushes;
    ASSERT_LT(3 * slice, Pushes);
    const TextMessage message = storeTextMessage(m_annId, "hello all");
    for (int i = 0; i < Pushes; ++i) {
        // Ten due times, a hundred pushes each.
        m_now = startMillis + i / 100;
        sender()->sendTextMessagePushNotification(message,
            context(i % 2 == 0 ? m_bobId : m_carolId, ClientType::Android, QStringLiteral("p%1").arg(i)));
    }
    const QStringList order = pendingTokens();
    ASSERT_EQ(order.size(), Pushes);
    const qsizetype count = settledRequestCount();

    // At each pass of the event loop: how many left since the last, and whether what waits is
    // still the end of the order.
    qsizetype waiting = order.size();
    qsizetype largestPass = 0;
    int passes = 0;
    bool isOrderKept = true;
    const auto look = [&] {
        const qsizetype now = qsizetype(queue()->pendingNotifications().size());
        if (now == waiting)
            return;
        largestPass = std::max(largestPass, waiting - now);
        waiting = now;
        ++passes;
        isOrderKept = isOrderKept && pendingTokens() == order.mid(order.size() - now);
    };
    std::optional<EventLoopPassWatcher> watcher(std::in_place, look);
    // The tick itself hands on nothing: in the pass of a tick that came after a queued slice,
    // a slice of its own would make two.
    auto *timer = queue()->findChild<GreenTimer *>();
    ASSERT_NE(timer, nullptr);
    m_now = startMillis + 5010;
    emit timer->timeout();
    EXPECT_EQ(queue()->pendingNotifications().size(), std::size_t(Pushes)) << "the tick handed on pushes";
    ASSERT_TRUE(test_support::runEventLoopUntil([this] { return queue()->pendingNotifications().empty(); }))
        << queue()->pendingNotifications().size() << " pushes still wait";
    look();
    watcher.reset();
    EXPECT_LE(largestPass, slice) << "a turn handed on more than a slice";
    EXPECT_GE(passes, Pushes / slice);
    EXPECT_TRUE(isOrderKept) << "pushes left out of their order";

    ASSERT_TRUE(server().waitForRequests(count + Pushes));
    const QStringList sent = sentTokens(count);
    EXPECT_EQ(sent.size(), Pushes);
    EXPECT_EQ(QSet<QString>(sent.begin(), sent.end()), QSet<QString>(order.begin(), order.end()));
}

// Without access tokens the pushes are lost as before, but neither built nor told one by one:
// each message's losses are told in one line per service, with their count, once none of its
// pushes waits any more, however many slices that took. No request is made.
TEST_F(TextMessagePushQueueTest, MissingAccessTokensAreToldOncePerMessageWithTheirCount)
{
    // The token service falls silent, and an options change clears both tokens.
    ASSERT_TRUE(server().addRule({tokensPath, 200, {}, 0, true}));
    setOptions(options(true, true, false));
    ServerPushNotificationOptions changed = options(true, true, false);
    ServerPushNotificationOptions::replaceAndroidPrivateKey("k", &changed);
    setOptions(changed);
    ASSERT_TRUE(sender()->pushTokenManager()->pushTokens().fcmPushToken().accessToken().isEmpty());
    ASSERT_TRUE(sender()->pushTokenManager()->pushTokens().apnsPushToken().accessToken().isEmpty());

    const TextMessage first = storeTextMessage(m_annId, "first");
    const TextMessage second = storeTextMessage(m_annId, "second");
    m_now = startMillis;
    for (int i = 0; i < 1500; ++i)
        sender()->sendTextMessagePushNotification(
            first, context(m_bobId, ClientType::Android, QStringLiteral("a%1").arg(i)));
    for (int i = 0; i < 700; ++i)
        sender()->sendTextMessagePushNotification(
            first, context(m_carolId, ClientType::iOS, QStringLiteral("i%1").arg(i)));
    sender()->sendTextMessagePushNotification(second, context(m_bobId, ClientType::Android, "a"));
    sender()->sendTextMessagePushNotification(second, context(m_carolId, ClientType::iOS, "i"));
    // A desktop session is dropped silently, as ever.
    sender()->sendTextMessagePushNotification(second, context(m_carolId, ClientType::Windows, "w"));
    const auto pushRequestCount = [this] {
        qsizetype pushes = 0;
        for (const PushServiceServer::Request &request : server().requests())
            pushes += request.path.startsWith(QLatin1String(tokensPath)) ? 0 : 1;
        return pushes;
    };
    const qsizetype count = pushRequestCount();
    m_log.clear();

    tickAt(5000);
    ASSERT_TRUE(test_support::runEventLoopUntil([this] { return queue()->pendingNotifications().empty(); }));
    test_support::runEventLoopFor(100);
    EXPECT_EQ(pushRequestCount(), count);
    const auto lossLine = [](const char *service, const TextMessage &message, int pushes) {
        return QStringLiteral("%1 access token is empty, cannot send push notification; pushes of text "
                              "message %2 not sent: %3")
            .arg(QLatin1String(service))
            .arg(message.textMessageId())
            .arg(pushes);
    };
    QStringList lines;
    for (const test_support::CapturedLogLine &line : m_log.lines()) {
        EXPECT_EQ(line.type, QtWarningMsg) << line.text.toStdString();
        lines.append(line.text);
    }
    std::sort(lines.begin(), lines.end());
    QStringList expected = {lossLine("APNs", first, 700), lossLine("APNs", second, 1),
        lossLine("FCM", first, 1500), lossLine("FCM", second, 1)};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(lines, expected);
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
        // The readers come to outnumber the waiting pushes: the last read drops bob's two.
        {"read by ann, carol and bob",
            [this](const TextMessage &message) {
                for (const qint64 reader : {m_annId, m_carolId, m_bobId})
                    engine()->textMessageEngine()->setTextMessageReadTimestamps(
                        reader, {{message.textMessageId(), startMillis}});
            },
            {}},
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
