/*
 * Drives the sender's four operations (text message, nudge, call, test) and checks what comes out
 * at two points: the entries waiting in the queue and the requests that reach the local server. A
 * text message passes through the queue and needs a tick, while the other three go out without
 * one. The fixture supplies the server, engine, queue, users, log and the clock m_now, which a
 * tick uses and the tests set back to startMillis before queueing again.
 */
#include "PushNotificationSender.h"
#include "PushSenderTestFixture.h"

#include "Engine.h"
#include "TextMessage.h"
#include "User.h"
#include "UserEngine.h"
#include "impl/PushNotificationSenderImpl.h"
#include "impl/PushTokenManager.h"
#include "impl/TextMessagePushQueue.h"

#include "test_support/EventLoopWaiter.h"
#include "test_support/QtPrinters.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>

using push_notification_sender_impl::PushTokenManager;

namespace {

// Selects both the sender call that a table row makes and the set of checks applied to its
// request.
enum class SenderTestKind { TextMessage, Nudge, Call, Test };

class PushNotificationSenderTest : public PushSenderTestFixture
{
protected:
    // Builds a regular message in the fixture's room with both time arguments at startMillis, so a
    // test varies only id, author, text and markup.
    TextMessage textMessage(qint64 id, qint64 authorUserId, const QString &text, TextMarkupType markupType)
    {
        return TextMessage(id, authorUserId, m_roomId, 0, TextMessageType::Regular, markupType, text,
            TextMessageProperties(), startMillis, startMillis);
    }
};

} // namespace

// The four operations against the real engine and the local FCM server: the texts that the
// device shows, read from the encrypted member of the request. Text-message pushes leave only
// when the queue's tick finds them due.
TEST_F(PushNotificationSenderTest, ComposesTheTextsOfEveryOperation)
{
    const QString plain300(300, 'p');
    // One character on screen but two UTF-16 units in a QString, so a cut counted in units can
    // fall inside it. After 255 letters it occupies units 256 and 257 and must be dropped whole;
    // after 254 it ends exactly at 256 and stays.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    const QString mention = QStringLiteral("@user#%1").arg(m_bobId);
    // Sized so that the padding, the raw mention and four more characters make exactly 256. With a
    // one-digit id the mention has 7 characters and the padding 245. The rendered name has 21, so
    // the expected body grows to 270, which shows that the cut is made on the raw text and not on
    // the rendered one.
    const QString beforeMention(256 - mention.size() - 4, 'x');
    const qint64 missingUserId = 9999;

    struct Case
    {
        const char *name;
        SenderTestKind kind;
        qint64 authorUserId;
        QString text;
        TextMarkupType markupType;
        // For a call this is the expected caller name, where empty means that the member must be
        // absent. The expected body is not read for calls.
        QString expectedTitle;
        QString expectedBody;
    };
    // In the HTML row the opening tag leaves a space, while the closing tag and the space after it
    // count as one: "<b>x</b> y" gives " x y". Plain, LaTeX and the out-of-list type 9 keep their
    // markup characters. A missing author gets a placeholder name in messages and nudges, but none
    // in calls.
    const QList<Case> cases = {
        {"HTML", SenderTestKind::TextMessage, m_annId, "<b>x</b> y", TextMarkupType::TextHtml, "Ann", " x y"},
        {"Markdown", SenderTestKind::TextMessage, m_carolId, "Some **bold** and `code`",
            TextMarkupType::TextMarkdown, "carol", " Some bold and code "},
        {"300 plain characters", SenderTestKind::TextMessage, m_annId, plain300, TextMarkupType::TextPlain,
            "Ann", plain300.left(256)},
        {"code and LaTeX stay as written", SenderTestKind::TextMessage, m_annId, "<i>a</i> $x^2$",
            TextMarkupType::TextLatex, "Ann", "<i>a</i> $x^2$"},
        {"emoji across the cut", SenderTestKind::TextMessage, m_annId, QString(255, 'e') + emoji + "tail",
            TextMarkupType::TextPlain, "Ann", QString(255, 'e')},
        {"emoji just before the cut", SenderTestKind::TextMessage, m_annId,
            QString(254, 'e') + emoji + "tail", TextMarkupType::TextPlain, "Ann", QString(254, 'e') + emoji},
        {"markup type 9", SenderTestKind::TextMessage, m_annId, "<b>raw</b> **text**",
            TextMarkupType(static_cast<TextMarkupType::Value>(9)), "Ann", "<b>raw</b> **text**"},
        {"mentions rendered after the cut", SenderTestKind::TextMessage, m_annId,
            beforeMention + mention + QString(10, 'y'), TextMarkupType::TextPlain, "Ann",
            beforeMention + "@bartholomew.longname" + QString(4, 'y')},
        {"author missing", SenderTestKind::TextMessage, missingUserId, "hello", TextMarkupType::TextPlain,
            "Unknown User", "hello"},
        {"nudge from Ann", SenderTestKind::Nudge, m_annId, {}, {}, "Ann", "Ann is nudging you"},
        {"nudge from a missing user", SenderTestKind::Nudge, missingUserId, {}, {}, "Unknown User",
            "Unknown User is nudging you"},
        {"call from Ann", SenderTestKind::Call, m_annId, {}, {}, "Ann", {}},
        {"call from a missing user", SenderTestKind::Call, missingUserId, {}, {}, "", {}},
        {"test", SenderTestKind::Test, 0, {}, {}, "Test", "Test Push Notification"},
    };

    // Raised before each text message, so the first is 501. A fresh id makes every row a new
    // message, as texts already composed for one message are reused.
    qint64 textMessageId = 500;
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Taken before the send, so that the wait below is for a request beyond those already
        // received.
        const qsizetype count = server().requests().size();
        const PushDeliveryContext target = context(m_bobId);
        switch (testCase.kind) {
        case SenderTestKind::TextMessage:
            ++textMessageId;
            sender()->sendTextMessagePushNotification(
                textMessage(textMessageId, testCase.authorUserId, testCase.text, testCase.markupType),
                target);
            // Stops the test here if nothing was queued, since the wait for a request would then
            // have nothing to wait for.
            ASSERT_EQ(queue()->pendingNotifications().size(), 1u);
            tickAt(5000);
            m_now = startMillis;
            break;
        case SenderTestKind::Nudge:
            sender()->sendNudgePushNotification(testCase.authorUserId, m_roomId, target);
            break;
        case SenderTestKind::Call:
            sender()->sendVoIpPushNotification(m_roomId, testCase.authorUserId, target);
            break;
        case SenderTestKind::Test:
            sender()->sendTestPushNotification(target);
            break;
        }
        // Holds for every kind: the tick has drained the text message, and the other operations
        // never enter the queue.
        EXPECT_TRUE(queue()->pendingNotifications().empty());
        const PushServiceServer::Request request = waitForRequest(count);
        const QJsonObject data
            = pushTestJsonBody(request.body).value("message").toObject().value("data").toObject();
        const char *recipientName
            = testCase.kind == SenderTestKind::Call ? "calleeUserId" : "recipientUserId";
        EXPECT_EQ(data.value(recipientName).toString(), QString::number(m_bobId));
        EXPECT_EQ(data.value("serverId").toString(), "5eb0");

        if (testCase.kind == SenderTestKind::Call) {
            const QJsonObject call = QJsonDocument::fromJson(
                pushTestDecrypt(data.value("sorbel.call").toString(), encryptionKey()))
                                         .object();
            // The id is sent even when the user does not exist, as "9999" without a name. It has
            // to be a JSON string, because toString() gives an empty string for a number.
            EXPECT_EQ(call.value("callerUserId").toString(), QString::number(testCase.authorUserId));
            EXPECT_EQ(call.value("roomId").toString(), QString::number(m_roomId));
            // A caller without a name sends no name member at all.
            EXPECT_EQ(call.contains("callerUserName"), !testCase.expectedTitle.isEmpty());
            EXPECT_EQ(call.value("callerUserName").toString(), testCase.expectedTitle);
            continue;
        }
        const QJsonObject sealed = sealedMessage(request);
        EXPECT_EQ(sealed.value("title").toString(), testCase.expectedTitle);
        EXPECT_EQ(sealed.value("body").toString(), testCase.expectedBody);
        if (testCase.kind == SenderTestKind::TextMessage) {
            EXPECT_EQ(sealed.value("textMessageId").toString(), QString::number(textMessageId));
            EXPECT_EQ(sealed.value("roomId").toString(), QString::number(m_roomId));
        }
    }
    // Missing users and the unlisted markup type are handled silently too, since this covers all
    // rows.
    EXPECT_TRUE(m_log.lines().isEmpty());
}

// With pushes disabled for both platforms no operation queues or sends anything, and nothing
// is logged; switched on again, the same calls go out.
TEST_F(PushNotificationSenderTest, DisabledPushesDoNothing)
{
    const std::function<void()> sendAll = [this] {
        sender()->sendTextMessagePushNotification(
            textMessage(77, m_annId, "hi", TextMarkupType::TextPlain), context(m_bobId));
        sender()->sendNudgePushNotification(m_annId, m_roomId, context(m_bobId));
        sender()->sendVoIpPushNotification(m_roomId, m_annId, context(m_bobId));
        sender()->sendTestPushNotification(context(m_bobId));
    };
    setOptions(options(false, false));
    const qsizetype count = settledRequestCount();
    // Drops whatever the change of options may have logged, so that the later check sees only the
    // sends and the tick.
    m_log.clear();
    sendAll();
    EXPECT_TRUE(queue()->pendingNotifications().empty());
    // Later than the 5000 at which a queued message is due elsewhere, so a push queued by mistake
    // would leave now and raise the count.
    tickAt(6000);
    EXPECT_EQ(settledRequestCount(), count);
    EXPECT_TRUE(m_log.lines().isEmpty());

    setOptions(options(true, false));
    const PushTokenManager *manager = sender()->pushTokenManager();
    // The sends must wait until the token has arrived, which happens while the event loop runs.
    ASSERT_TRUE(test_support::runEventLoopUntil(
        [manager] { return !manager->pushTokens().fcmPushToken().isNull(); }));
    m_now = startMillis;
    sendAll();
    // Only the text message waits here; the nudge, call and test pushes bypass the queue.
    EXPECT_EQ(queue()->pendingNotifications().size(), 1u);
    tickAt(5000);
    // One request for each operation. The number covers the whole test, so pushes from the
    // disabled phase would count as well.
    EXPECT_TRUE(
        test_support::runEventLoopUntil([this] { return server().requestsTo("/v1/projects/").size() == 4; }));
}

// The texts of one message are composed once for all its sessions, and anew after a change that
// the engine announces: a new nickname of the author reaches the next message's pushes.
TEST_F(PushNotificationSenderTest, ComposedTextsFollowTheEngine)
{
    const TextMessage message = textMessage(88, m_annId, "<b>hi</b>", TextMarkupType::TextHtml);
    sender()->sendTextMessagePushNotification(message, context(m_bobId));
    sender()->sendTextMessagePushNotification(message, context(m_carolId));

    User ann = engine()->userEngine()->userByUserId(m_annId);
    UserProperties properties = ann.properties();
    properties.m_nickname = QStringLiteral("Annie");
    ann.setProperties(properties);
    engine()->userEngine()->updateUser(ann);
    // The message is the same as before, so a new title can come only from composing its texts
    // again.
    sender()->sendTextMessagePushNotification(message, context(m_carolId));

    QStringList titles;
    // No tick has run, so all three entries are still queued. Their payloads were fixed when
    // queued, which is why the first two keep the old name.
    for (const auto &[due, entry] : queue()->pendingNotifications()) {
        EXPECT_EQ(entry.payload.body(), " hi ");
        titles.append(entry.payload.title());
    }
    // The latest first: all three share one due time.
    EXPECT_EQ(titles, QStringList({"Annie", "Ann", "Ann"}));
}
