/*
 * Sends payloads of the different kinds through a push client to a test server and checks the
 * requests that arrive and the log lines written. SetUp prepares a token manager that has its
 * tokens, a client on it and an empty log; a test uses these or makes a manager and client with
 * changed settings. The server's request list also holds the token requests, so tests count from a
 * number taken before sending. Answers and log lines come through the event loop, so a test that
 * expects nothing more lets the loop run a little longer before it looks.
 */
#include "impl/PushNotificationClient.h"
#include "PushTestFixture.h"
#include "TestCertificateAuthority.h"
#include "impl/PushRequestPoster.h"
#include "impl/PushTokenManager.h"
#include "payload/NudgePushPayload.h"
#include "payload/TestPushPayload.h"
#include "payload/TextMessagePushPayload.h"
#include "payload/VoIpPushPayload.h"

#include "test_support/EventLoopWaiter.h"
#include "test_support/QtPrinters.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>

using push_notification_sender_impl::PushNotificationClient;
using push_notification_sender_impl::PushTokenManager;

namespace {

// Names the push that a test sends, so that loops can run over the kinds. AnonymousCall is a call
// with an empty caller name; its payload type is the same as that of Call, so the type alone could
// not tell the two apart.
enum class ClientTestKind { Test, TextMessage, Nudge, Call, AnonymousCall };

// The leading zero digit and the letters are deliberate test data for the text form: it must come
// out as "0aff", so a dropped zero or upper-case digits would fail the comparisons.
const QByteArray clientTestServerId = QByteArray::fromHex("0aff");
// The key is 32 bytes long. ShortKeyGivesAnEmptyMember shows what happens with one of 16 bytes.
const QByteArray clientTestKey
    = QByteArray::fromHex("8f1e2d3c4b5a69788796a5b4c3d2e1f00112233445566778899aabbccddeeff0");

const char *clientTestKindName(ClientTestKind kind)
{
    switch (kind) {
    case ClientTestKind::Test:
        return "test";
    case ClientTestKind::TextMessage:
        return "text message";
    case ClientTestKind::Nudge:
        return "nudge";
    case ClientTestKind::Call:
        return "call";
    case ClientTestKind::AnonymousCall:
        return "call without caller name";
    }
    return "";
}

bool clientTestIsCall(ClientTestKind kind)
{
    return kind == ClientTestKind::Call || kind == ClientTestKind::AnonymousCall;
}

// Objects at namespace scope are initialised in the order they stand in the file, so these
// payloads must stay below clientTestServerId, which they copy. The markup in the text message's
// body has to arrive unchanged in the encrypted member, because a payload carries its body as
// given.
const TestPushPayload clientTestPayload(clientTestServerId, 5, "Test", "Test Push Notification");
const TextMessagePushPayload clientTextPayload(clientTestServerId, 5, "Ann", "Hello <b>there</b>", 7, 9001);
const NudgePushPayload clientNudgePayload(clientTestServerId, 5, "Ann", "Ann is nudging you", 7, 3);
// The negative room id shows that the sign survives as the string "-7". The anonymous call uses
// room 7 instead, and the expected objects below choose between the two by kind.
const VoIpPushPayload clientCallPayload(clientTestServerId, 5, "Ann", 3, -7);
const VoIpPushPayload clientAnonymousCallPayload(clientTestServerId, 5, QString(), 3, 7);

// Gives the payload as its base class, so that the expected JSON can be read through the virtual
// methods. It must pick the same object as clientTestSend, or a test would compare a push with
// another payload's content.
const PushPayload &clientTestPayloadOf(ClientTestKind kind)
{
    switch (kind) {
    case ClientTestKind::Test:
        return clientTestPayload;
    case ClientTestKind::TextMessage:
        return clientTextPayload;
    case ClientTestKind::Nudge:
        return clientNudgePayload;
    case ClientTestKind::Call:
        return clientCallPayload;
    case ClientTestKind::AnonymousCall:
        break;
    }
    return clientAnonymousCallPayload;
}

// Calls send with each payload in its own class, not through the base reference of
// clientTestPayloadOf. A new kind needs a case in both functions.
void clientTestSend(PushNotificationClient *client, ClientTestKind kind, const PushDeliveryContext &context)
{
    switch (kind) {
    case ClientTestKind::Test:
        client->send(clientTestPayload, context);
        break;
    case ClientTestKind::TextMessage:
        client->send(clientTextPayload, context);
        break;
    case ClientTestKind::Nudge:
        client->send(clientNudgePayload, context);
        break;
    case ClientTestKind::Call:
        client->send(clientCallPayload, context);
        break;
    case ClientTestKind::AnonymousCall:
        client->send(clientAnonymousCallPayload, context);
        break;
    }
}

// The two default device tokens differ, so a request shows which of them was used. An empty key
// means a session without one, whose pushes carry no encrypted member.
PushDeliveryContext clientTestContext(ClientType clientType, const QByteArray &key = QByteArray(),
    bool isProduction = false, const QString &deviceToken = "device-token-1",
    const QString &voIpDeviceToken = "voip-token-1")
{
    return PushDeliveryContext(
        clientTestServerId, 5, clientType, deviceToken, voIpDeviceToken, isProduction, key);
}

// The object without the encrypted members.
QJsonObject clientTestWithoutSealed(QJsonObject object)
{
    object.remove("sorbel.message");
    object.remove("sorbel.call");
    return object;
}

// Objects are compared as text so that a failure prints readable JSON. QJsonObject keeps its
// members sorted by name, so the order in which a test inserts them does not matter.
QString clientTestCompact(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// Checks that the member opens with the key to exactly the compact form of the object.
void clientTestExpectSealed(const QJsonValue &member, const QJsonObject &expected)
{
    // A fatal failure here ends just this function; the calling test goes on with its next check.
    ASSERT_TRUE(member.isString());
    const QByteArray compact = QJsonDocument(expected).toJson(QJsonDocument::Compact);
    // The decoded member must be exactly 16 bytes longer than the compact JSON, so an object of
    // 100 bytes gives 116. Indented JSON, or padding that varies with the length, would fail here
    // before the content is compared.
    EXPECT_EQ(QByteArray::fromBase64(member.toString().toLatin1()).size(), compact.size() + 16);
    EXPECT_EQ(
        QString::fromUtf8(pushTestDecrypt(member.toString(), clientTestKey)), QString::fromUtf8(compact));
}

class PushNotificationClientTest : public PushTestFixture
{
protected:
    // The order counts: the tokens must be there before the requests are counted and the log is
    // cleared, so that what the preparation sent and logged is not taken for a test's own.
    void SetUp() override
    {
        PushTestFixture::SetUp();
        // A fatal failure inside the base SetUp returns from that function alone. Without this
        // check the lines below would run on a fixture that is half set up.
        if (HasFatalFailure())
            return;
        m_manager = createTokenManagerWithTokens();
        m_client = new PushNotificationClient(m_manager, m_owner.get());
        m_baseRequestCount = server().requests().size();
        m_log.clear();
    }

    // Sends and waits for the request that it makes.
    PushServiceServer::Request sendAndReceive(ClientTestKind kind, const PushDeliveryContext &context)
    {
        // Taken before the push, this count is also the index of the request to come: after 3
        // earlier requests the new one is requests.at(3).
        const qsizetype count = server().requests().size();
        clientTestSend(m_client, kind, context);
        // ASSERT cannot be used in a function that returns a value, so a missing request is
        // recorded as a failure and an empty Request is returned in place of a read past the
        // list's end.
        EXPECT_TRUE(server().waitForRequests(count + 1));
        const QList<PushServiceServer::Request> requests = server().requests();
        return requests.size() > count ? requests.at(count) : PushServiceServer::Request();
    }

    // Every push of the list dropped: a request sent after them is the only one that arrives.
    void expectNoRequestBefore(const std::function<void()> &pushes)
    {
        const qsizetype count = server().requests().size();
        pushes();
        // That nothing arrives cannot be waited for, so a push that does arrive marks the end. Its
        // token "sentinel" is looked for in the body, which works because an Android push carries
        // its device token there.
        const PushServiceServer::Request request = sendAndReceive(
            ClientTestKind::Test, clientTestContext(ClientType::Android, {}, false, "sentinel"));
        // Gives a request that should have been dropped, but was only slower than the marker, the
        // time to arrive and spoil the count.
        test_support::runEventLoopFor(100);
        EXPECT_EQ(server().requests().size(), count + 1);
        EXPECT_TRUE(request.body.contains("sentinel"));
    }

    PushTokenManager *m_manager = nullptr;
    PushNotificationClient *m_client = nullptr;
    // The number of requests made by the end of SetUp. A test that creates another token manager
    // waits for one more than this to know that the manager has asked for its tokens.
    qsizetype m_baseRequestCount = 0;
};

} // namespace

// Every payload kind to an Android and an iOS session, with a key and without one: the
// URLs, the protocol, the headers and the bodies, the encrypted members opened with the key.
// A successful push logs nothing, and no access token or device token reaches the log.
TEST_F(PushNotificationClientTest, SendsEveryPayloadToFcmAndApns)
{
    struct Case
    {
        ClientTestKind kind;
        ClientType clientType;
        bool hasKey;
    };
    // Four kinds, two platforms and two key states give 16 cases; the two anonymous calls make 18.
    // These are run with a key because the caller's name matters in the encrypted member.
    QList<Case> cases;
    for (ClientTestKind kind :
        {ClientTestKind::Test, ClientTestKind::TextMessage, ClientTestKind::Nudge, ClientTestKind::Call}) {
        for (ClientType clientType : {ClientType::Android, ClientType::iOS}) {
            for (bool hasKey : {false, true})
                cases.append({kind, clientType, hasKey});
        }
    }
    cases.append({ClientTestKind::AnonymousCall, ClientType::Android, true});
    cases.append({ClientTestKind::AnonymousCall, ClientType::iOS, true});

    const QStringList apnsHeaderOrder {"content-type", "authorization", "apns-id", "apns-push-type",
        "apns-expiration", "apns-priority", "apns-topic"};
    // Kept across all cases, so that an id used for two pushes is noticed.
    QSet<QString> apnsIds;
    for (const Case &testCase : cases) {
        const bool isIos = testCase.clientType == ClientType::iOS;
        // The production certificate's flag alternates with the key.
        const bool isProduction = testCase.hasKey;
        SCOPED_TRACE(std::string(clientTestKindName(testCase.kind)) + (isIos ? " to iOS" : " to Android")
            + (testCase.hasKey ? " with key" : " without key"));
        const PushPayload &payload = clientTestPayloadOf(testCase.kind);
        const bool isCall = clientTestIsCall(testCase.kind);
        // Calls go to the VoIP token on both platforms, the other kinds to the ordinary device
        // token.
        const QString deviceToken = isCall ? "voip-token-1" : "device-token-1";
        const PushServiceServer::Request request = sendAndReceive(testCase.kind,
            clientTestContext(
                testCase.clientType, testCase.hasKey ? clientTestKey : QByteArray(), isProduction));

        EXPECT_EQ(request.method, "POST");
        // A line break followed by four spaces occurs in the indented form of QJsonDocument and
        // not in the compact one.
        EXPECT_TRUE(request.body.contains("\n    ")) << "indented";
        const QJsonObject body = pushTestJsonBody(request.body);
        const QString channelId = testCase.kind == ClientTestKind::Nudge ? "nudge" : "default";
        const QString sound = testCase.kind == ClientTestKind::Nudge ? "nudge.wav" : "default";

        if (!isIos) {
            EXPECT_EQ(request.path, "/v1/projects/sorbel-messenger/messages:send");
            EXPECT_EQ(request.header("content-type"), "application/json; UTF-8");
            EXPECT_EQ(request.header("authorization"), QString("Bearer ") + fcmAccessToken);
            const QJsonObject message = body.value("message").toObject();
            // The sizes catch additional members that none of the checks by name would notice.
            EXPECT_EQ(body.size(), 1);
            EXPECT_EQ(message.size(), 3);
            EXPECT_EQ(message.value("token").toString(), deviceToken);
            EXPECT_EQ(message.value("android").toObject(), QJsonObject({{"priority", "high"}}));
            const QJsonObject data = message.value("data").toObject();
            // The clear data is the plain payload object, to which the kinds other than calls add
            // the channel and the sound as flat members.
            QJsonObject expectedData = payload.toJsonObject();
            if (!isCall) {
                expectedData.insert("channel_id", channelId);
                expectedData.insert("sound", sound);
            }
            // The comparison leaves out both encrypted members, whichever name they have. The
            // checks after it make up for this: the right name must be there exactly when there is
            // a key, and the size shows whether the wrong one came along as well.
            EXPECT_EQ(clientTestCompact(clientTestWithoutSealed(data)), clientTestCompact(expectedData));
            const QString sealedName = isCall ? "sorbel.call" : "sorbel.message";
            EXPECT_EQ(data.contains(sealedName), testCase.hasKey);
            EXPECT_EQ(data.size(), expectedData.size() + (testCase.hasKey ? 1 : 0));
            if (testCase.hasKey && isCall) {
                // For a call the encrypted object is not the payload's extended form: the names
                // lack the "callkit." prefix, and the type and "recipientUserId" are missing. So
                // it is written out here by hand, with the caller's name only for the call that
                // has one.
                QJsonObject call {{"serverId", "0aff"}, {"callerUserId", "3"}, {"calleeUserId", "5"},
                    {"roomId", testCase.kind == ClientTestKind::Call ? "-7" : "7"}};
                if (testCase.kind == ClientTestKind::Call)
                    call.insert("callerUserName", "Ann");
                clientTestExpectSealed(data.value(sealedName), call);
            } else if (testCase.hasKey) {
                // The other kinds encrypt the extended payload together with the channel. The
                // sound is expected in the clear data alone, so it is not added here.
                QJsonObject extended = payload.toExtendedJsonObject();
                extended.insert("channel_id", channelId);
                clientTestExpectSealed(data.value(sealedName), extended);
            }
            continue;
        }

        const QString prefix = isProduction ? productionPrefix : developmentPrefix;
        EXPECT_EQ(request.path, prefix + "/3/device/" + deviceToken);
        EXPECT_EQ(request.httpVersion, "2.0");
        QStringList names = request.headerNames();
        // Headers that the network layer adds itself are dropped from the list before it is
        // compared. What remains must hold the expected names in exactly this order, so a missing
        // header fails as well as a misplaced one.
        names.removeIf([&](const QString &name) { return !apnsHeaderOrder.contains(name); });
        EXPECT_EQ(names, apnsHeaderOrder);
        EXPECT_EQ(request.header("content-type"), "application/json");
        // The scheme is written in lower case for APNs and as "Bearer" for FCM; the comparison is
        // exact, so the two must not be unified.
        EXPECT_EQ(request.header("authorization"), QString("bearer ") + apnsAccessToken);
        const QString apnsId = request.header("apns-id");
        // The id has to be a UUID in lower case without braces; the anchors at both ends rule out
        // anything around it.
        EXPECT_TRUE(QRegularExpression("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$")
                        .match(apnsId)
                        .hasMatch())
            << apnsId.toStdString();
        EXPECT_FALSE(apnsIds.contains(apnsId));
        apnsIds.insert(apnsId);
        EXPECT_EQ(request.header("apns-push-type"), isCall ? "voip" : "alert");
        EXPECT_EQ(request.header("apns-expiration"), "0");
        EXPECT_EQ(request.header("apns-priority"), "10");
        EXPECT_EQ(
            request.header("apns-topic"), isCall ? "org.example.messenger.voip" : "org.example.messenger");

        // As for Android, the clear part starts from the plain object. What is added differs: an
        // "aps" object for the kinds other than calls, and nothing for a call.
        QJsonObject expectedBody = payload.toJsonObject();
        if (!isCall) {
            const QString text = testCase.kind == ClientTestKind::Nudge ? "Someone is nudging you"
                : testCase.kind == ClientTestKind::Test                 ? "Test Push Notification"
                                                                        : "You have a new message";
            // The alert in clear shows a fixed title and the fixed text of the kind. The payload's
            // own title and body, such as "Ann" and her message, are expected in the encrypted
            // member alone.
            expectedBody.insert("aps",
                QJsonObject {{"alert", QJsonObject {{"title", "Sorbel"}, {"body", text}}}, {"sound", sound},
                    {"mutable-content", 1}});
            // Looked at apart from the comparison of the whole body, so that true or "1" in place
            // of the number 1 is named directly in the failure.
            const QJsonValue mutableContent = body.value("aps").toObject().value("mutable-content");
            EXPECT_TRUE(mutableContent.isDouble());
            EXPECT_EQ(mutableContent.toDouble(), 1.0);
        }
        EXPECT_EQ(clientTestCompact(clientTestWithoutSealed(body)), clientTestCompact(expectedBody));
        const QString sealedName = isCall ? "sorbel.call" : "sorbel.message";
        EXPECT_EQ(body.contains(sealedName), testCase.hasKey);
        EXPECT_EQ(body.size(), expectedBody.size() + (testCase.hasKey ? 1 : 0));
        if (testCase.hasKey && isCall) {
            // Unlike the Android form, the encrypted call for iOS has no caller name, even for the
            // call whose payload has one.
            clientTestExpectSealed(body.value(sealedName),
                QJsonObject {{"serverId", "0aff"}, {"callerUserId", "3"}, {"calleeUserId", "5"},
                    {"roomId", testCase.kind == ClientTestKind::Call ? "-7" : "7"}});
        } else if (testCase.hasKey) {
            // Here the extended payload is encrypted as it is, without the channel that the
            // Android form adds.
            clientTestExpectSealed(body.value(sealedName), payload.toExtendedJsonObject());
        }
    }

    // The test has so far waited for the requests, not for what the client does with the answers.
    // A warning about an answer could still follow, so the loop runs on before the log is read.
    test_support::runEventLoopFor(200);
    for (const test_support::CapturedLogLine &line : m_log.lines()) {
        EXPECT_NE(line.type, QtWarningMsg) << line.text.toStdString();
        EXPECT_NE(line.type, QtCriticalMsg) << line.text.toStdString();
        EXPECT_FALSE(line.text.contains("secret-access-token")) << line.text.toStdString();
        EXPECT_FALSE(line.text.contains("device-token")) << line.text.toStdString();
        EXPECT_FALSE(line.text.contains("voip-token")) << line.text.toStdString();
    }
}

// A service that answers with an error status gives exactly one Warning with the error text
// and the answer in quotes, for FCM and for APNs; of a longer answer the first MiB is shown.
TEST_F(PushNotificationClientTest, ErrorAnswerGivesOneWarningWithTheAnswer)
{
    ASSERT_TRUE(server().addRule(
        {QString(developmentPrefix) + "/3/device/unknown", 400, R"({"reason":"BadDeviceToken"})"}));
    ASSERT_TRUE(server().addRule({"/v1/projects/", 404, R"({"error":{"status":"NOT_FOUND"}})"}));
    // The long answer is four bytes over the limit and ends in "bbbb". The expected line ends in
    // the last "a", so a cut that came too late would show a "b".
    const qint64 longSize = push_notification_sender_impl::PushRequestPoster::maxReplyBodySize;
    ASSERT_TRUE(server().addRule(
        {QString(developmentPrefix) + "/3/device/long", 500, QByteArray(longSize, 'a') + "bbbb"}));
    struct Case
    {
        const char *name;
        ClientType clientType;
        QString deviceToken;
        QString expectedEnd;
    };
    // The raw strings show the line as logged: the quotes inside the answer appear there with a
    // backslash before them. For FCM the device token plays no part in the match, since the rule
    // covers the path of every project.
    const QList<Case> cases = {
        {"APNs", ClientType::iOS, "unknown", R"(; "{\"reason\":\"BadDeviceToken\"}")"},
        {"FCM", ClientType::Android, "unknown", R"(; "{\"error\":{\"status\":\"NOT_FOUND\"}}")"},
        {"answer over 1 MiB", ClientType::iOS, "long", "; \"" + QString(longSize, 'a') + "\""},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        m_log.clear();
        sendAndReceive(
            ClientTestKind::Nudge, clientTestContext(testCase.clientType, {}, false, testCase.deviceToken));
        // sendAndReceive returns when the request has reached the server; the answer and its
        // warning come later, so they need a wait of their own.
        ASSERT_TRUE(test_support::runEventLoopUntil(
            [this] { return !m_log.linesContaining("Cannot send").isEmpty(); }));
        // Leaves time for a second warning, which the count below would then show.
        test_support::runEventLoopFor(200);
        const auto warnings = m_log.linesContaining("Cannot send push notification:");
        ASSERT_EQ(warnings.size(), 1);
        EXPECT_EQ(warnings.first().type, QtWarningMsg);
        EXPECT_TRUE(warnings.first().text.startsWith("Cannot send push notification: \""));
        EXPECT_TRUE(warnings.first().text.endsWith(testCase.expectedEnd))
            << warnings.first().text.right(200).toStdString();
        // The log was cleared before the push, so this also rules out lines with other wording.
        EXPECT_EQ(m_log.lines().size(), 1);
    }
}

// A run of failing pushes (a message to many members that the service refuses, or whose
// certificate it does not trust) is told in a few lines, not one per push: the first failure at
// once, in full, and the rest in one line with their count and the last answer when no request
// is under way any more. The next run tells its first failure at once again.
TEST_F(PushNotificationClientTest, ARunOfFailuresIsToldInAFewLines)
{
    ASSERT_TRUE(server().addRule({"/v1/projects/", 404, R"({"error":{"status":"NOT_FOUND"}})"}));
    const TestCertificateAuthority &authority = TestCertificateAuthority::instance();
    PushServiceServer untrusted(authority.untrustedCertificatePath(), authority.untrustedKeyPath());
    ASSERT_TRUE(untrusted.start());
    PushNotificationSenderSettings untrustedSettings = settings();
    // Only the origin for APNs development pushes is changed. The tokens still come from where the
    // fixture's settings point, so the wait below can succeed although every push to the new
    // origin fails.
    untrustedSettings.apnsDevelopmentOrigin = untrusted.origin();
    auto *untrustedManager = createTokenManager(untrustedSettings);
    ASSERT_TRUE(test_support::runEventLoopUntil(
        [untrustedManager] { return !untrustedManager->pushTokens().apnsPushToken().isNull(); }));
    PushNotificationClient untrustedClient(untrustedManager, nullptr);
    constexpr int Pushes = 40;
    // The first failure has a line of its own, so of 40 pushes this line counts 39.
    const QString more
        = QStringLiteral("Cannot send %1 more push notifications, the last: \"").arg(Pushes - 1);
    struct Case
    {
        const char *name;
        PushNotificationClient *client;
        ClientType clientType;
        // How the lines of a run begin, in order; a line of the TLS errors not told yet may
        // come before the last (the network layer reports them per connection it tries).
        QStringList expectedBeginnings;
    };
    const QList<Case> cases = {
        {"refused by FCM", m_client, ClientType::Android, {"Cannot send push notification: \"", more}},
        {"untrusted APNs", &untrustedClient, ClientType::iOS,
            {"{QSslError[error=", "Cannot send push notification: \"", more}},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // The second run shows that the count starts afresh: it must again give a first line in
        // full and then 39, not a total over both runs.
        for (int run = 0; run < 2; ++run) {
            SCOPED_TRACE(run == 0 ? "first run" : "next run");
            m_log.clear();
            // The pushes are sent without a turn of the event loop between them, so all 40 are
            // under way before the first can fail and they make one run.
            for (int i = 0; i < Pushes; ++i)
                testCase.client->send(clientNudgePayload, clientTestContext(testCase.clientType));
            // The line with the count comes last in a run, so once it is there the lines before it
            // can be checked too.
            ASSERT_TRUE(waitWhileServing([this] {
                return !m_log.linesContaining(" more push notifications").isEmpty();
            })) << "the run's untold failures were not told";
            test_support::runEventLoopFor(100);
            QStringList texts;
            for (const test_support::CapturedLogLine &line : m_log.lines()) {
                // Whether such a line appears depends on the connections the network layer tries,
                // so it is left out of the exact comparison. The check after the loop still allows
                // no more than one of them.
                if (!line.text.startsWith("TLS errors of"))
                    texts.append(line.text);
            }
            // This has to be a fatal check, because the loop below uses the index of one list in
            // the other.
            ASSERT_EQ(texts.size(), testCase.expectedBeginnings.size()) << texts.join('\n').toStdString();
            for (qsizetype i = 0; i < texts.size(); ++i)
                EXPECT_TRUE(texts.at(i).startsWith(testCase.expectedBeginnings.at(i)))
                    << texts.at(i).toStdString();
            EXPECT_LE(m_log.lines().size(), texts.size() + 1);
        }
    }
}

// A service that never answers ends in the one Warning after the request's time-out. Played by
// the test, the time-out passes once the request has reached the silent service, and nothing
// is logged before. On the network layer's transfer time-out (400 ms), which may pass before
// a loaded machine brings the request there, it ends in the same one Warning.
TEST_F(PushNotificationClientTest, SilentServiceEndsAfterTheTimeout)
{
    const QString silentPath = QString(developmentPrefix) + "/3/device/silent";
    ASSERT_TRUE(server().addRule({silentPath, 200, {}, 0, true}));
    for (const bool isPlayed : {true, false}) {
        SCOPED_TRACE(isPlayed ? "time-out played by the test" : "transfer time-out");
        PushNotificationSenderSettings timedSettings = settings();
        timedSettings.pushRequestTimeoutMillis = 400;
        QList<qint64> limits;
        std::function<void()> endRequest;
        if (isPlayed) {
            // The client hands over the limit and the function that ends the request. The test
            // keeps both and calls the function itself, so this half does not depend on how fast
            // the machine is.
            timedSettings.timeLimitScheduler = [&](qint64 limitMillis, std::function<void()> end) {
                limits.append(limitMillis);
                endRequest = std::move(end);
            };
        } else {
            timedSettings.timeLimitScheduler = nullptr;
        }
        auto *manager = createTokenManager(timedSettings);
        ASSERT_TRUE(waitWhileServing([manager] { return !manager->pushTokens().apnsPushToken().isNull(); }));
        PushNotificationClient client(manager, nullptr);
        m_log.clear();
        const qsizetype silentBefore = server().requestsTo(silentPath).size();
        // Taken once the tokens have arrived, so limits set for requests up to then are not
        // counted as the push's own.
        const qsizetype limitsBefore = limits.size();
        const auto warnings = [this] { return m_log.linesContaining("Cannot send push notification:"); };

        QElapsedTimer timer;
        timer.start();
        client.send(clientTestPayload, clientTestContext(ClientType::iOS, {}, false, "silent"));
        if (isPlayed) {
            // The order makes the check meaningful: first the request must be at the server, then
            // 100 ms must pass without a warning, and only then is it ended. Ending it sooner
            // could not show that it had been waiting for the answer.
            ASSERT_TRUE(waitWhileServing([&] {
                return server().requestsTo(silentPath).size() > silentBefore;
            })) << "the request did not reach the silent service";
            ASSERT_EQ(limits.size(), limitsBefore + 1) << "the request has no time limit";
            EXPECT_EQ(limits.last(), 400);
            test_support::runEventLoopFor(100);
            EXPECT_TRUE(warnings().isEmpty()) << "the request ended before its time-out";
            endRequest();
        }
        ASSERT_TRUE(waitWhileServing([&] { return !warnings().isEmpty(); })) << "the request never ended";
        // The lower bound shows that the request waited and did not fail at once for another
        // reason; 350 leaves some slack below the limit of 400.
        if (!isPlayed)
            EXPECT_GE(timer.elapsed(), 350);
        test_support::runEventLoopFor(100);
        ASSERT_EQ(warnings().size(), 1);
        EXPECT_EQ(warnings().first().type, QtWarningMsg);
        // With the real time-out the request may end before it reaches the server, so none or one
        // is right. The played time-out waits for its arrival, so there it must be exactly one.
        // More than one would mean that the push was sent again.
        const qsizetype silentRequests = server().requestsTo(silentPath).size() - silentBefore;
        if (isPlayed)
            EXPECT_EQ(silentRequests, 1);
        else
            EXPECT_LE(silentRequests, 1);
    }
}

// A push service whose certificate is not trusted: the Critical list of the TLS errors, then
// the Warning of the failed request; nothing reaches that server's handler.
TEST_F(PushNotificationClientTest, UntrustedCertificateIsLoggedAndFails)
{
    const TestCertificateAuthority &authority = TestCertificateAuthority::instance();
    PushServiceServer untrusted(authority.untrustedCertificatePath(), authority.untrustedKeyPath());
    ASSERT_TRUE(untrusted.start());
    PushNotificationSenderSettings untrustedSettings = settings();
    untrustedSettings.apnsDevelopmentOrigin = untrusted.origin();
    auto *manager = createTokenManager(untrustedSettings);
    // Without a token the push would be dropped before any connection is made, and the test would
    // see no TLS error.
    ASSERT_TRUE(test_support::runEventLoopUntil(
        [manager] { return !manager->pushTokens().apnsPushToken().isNull(); }));
    PushNotificationClient client(manager, nullptr);
    m_log.clear();

    client.send(clientTestPayload, clientTestContext(ClientType::iOS));
    ASSERT_TRUE(test_support::runEventLoopUntil(
        [this] { return !m_log.linesContaining("Cannot send push notification:").isEmpty(); }, 60000));
    const QList<test_support::CapturedLogLine> lines = m_log.lines();
    // Both the number and the order are fixed here: the list of TLS errors comes first, then the
    // failed push. A fatal check, since the lines below read both entries.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines.at(0).type, QtCriticalMsg);
    EXPECT_TRUE(lines.at(0).text.startsWith("{QSslError[error=")) << lines.at(0).text.toStdString();
    EXPECT_TRUE(lines.at(0).text.endsWith("]}")) << lines.at(0).text.toStdString();
    EXPECT_EQ(lines.at(1).type, QtWarningMsg);
    // The connection is given up during the TLS handshake, before any HTTP request is sent on it.
    EXPECT_TRUE(untrusted.requests().isEmpty());
}

// A device token from a client stays one path segment: it reaches neither the query, the
// fragment nor another path.
TEST_F(PushNotificationClientTest, DeviceTokenStaysInsideThePathSegment)
{
    // The tokens hold characters that would end a path segment or start a query or fragment.
    // "a%2Fb" already looks escaped: its percent sign must be escaped again, as in "a%252Fb", or
    // decoding would give "a/b" and not the token.
    const QStringList tokens {"a/b", "a?b=c", "a#b", "../../../v1/x", "a%2Fb", "a b"};
    for (const QString &token : tokens) {
        SCOPED_TRACE(token.toStdString());
        // A call is sent because it uses the VoIP token, the last argument; "d" is the ordinary
        // device token and must not appear in the path.
        const PushServiceServer::Request request
            = sendAndReceive(ClientTestKind::Call, clientTestContext(ClientType::iOS, {}, false, "d", token));
        const QString start = QString(developmentPrefix) + "/3/device/";
        ASSERT_TRUE(request.path.startsWith(start)) << request.path.toStdString();
        const QString segment = request.path.mid(start.size());
        EXPECT_FALSE(segment.contains('/'));
        EXPECT_FALSE(segment.contains('?'));
        EXPECT_FALSE(segment.contains('#'));
        // Decoding the segment must give back the token exactly, which also shows that nothing was
        // cut off or replaced.
        EXPECT_EQ(QUrl::fromPercentEncoding(segment.toLatin1()), token);
    }
}

// Pushes that end before a request: client types without a push service, a platform switched
// off, a missing device token (Critical) and a missing access token (Warning).
TEST_F(PushNotificationClientTest, DropsWithoutARequest)
{
    const QList<ClientTestKind> kinds {
        ClientTestKind::Test, ClientTestKind::TextMessage, ClientTestKind::Nudge, ClientTestKind::Call};
    expectNoRequestBefore([&] {
        // Five client types with four kinds each make 20 pushes, all sent before the marker push.
        for (ClientType clientType : {ClientType::Unknown, ClientType::Windows, ClientType::MacOS,
                 ClientType::LinuxDesktop, ClientType::Web}) {
            for (ClientTestKind kind : kinds)
                clientTestSend(m_client, kind, clientTestContext(clientType, clientTestKey));
        }
    });
    // These pushes are dropped without a word, and the successful marker push logs nothing either.
    EXPECT_TRUE(m_log.lines().isEmpty());

    for (ClientType clientType : {ClientType::Android, ClientType::iOS}) {
        for (ClientTestKind kind : kinds) {
            SCOPED_TRACE(clientTestKindName(kind));
            m_log.clear();
            expectNoRequestBefore([&] {
                // The ordinary token is missing in all of these pushes. For the kinds that need it
                // the VoIP token is filled with "v", so the test also shows that it is not used as
                // a replacement; for calls the VoIP token is empty too.
                clientTestSend(m_client, kind,
                    clientTestContext(
                        clientType, clientTestKey, false, QString(), clientTestIsCall(kind) ? "" : "v"));
            });
            const QString expected
                = clientTestIsCall(kind) ? "Empty voIpDeviceToken" : "Empty clientDeviceToken";
            // The marker push has a token of its own and logs nothing, so the single line belongs
            // to the dropped push.
            ASSERT_EQ(m_log.lines().size(), 1);
            EXPECT_EQ(m_log.lines().first().type, QtCriticalMsg);
            EXPECT_TRUE(m_log.lines().first().text.contains(expected));
        }
    }
}

// With one platform enabled at a time, a push to the other must make no request and the enabled
// one must still work.
TEST_F(PushNotificationClientTest, SwitchedOffPlatformIsDropped)
{
    for (bool isAndroidEnabled : {false, true}) {
        SCOPED_TRACE(isAndroidEnabled ? "iOS off" : "Android off");
        setOptions(options(isAndroidEnabled, !isAndroidEnabled));
        // The options have just changed, so the test waits for tokens before it sends; without
        // them the push to the enabled platform would be dropped as well.
        ASSERT_TRUE(test_support::runEventLoopUntil([this] { return !m_manager->pushTokens().isNull(); }));
        const ClientType on = isAndroidEnabled ? ClientType::Android : ClientType::iOS;
        const ClientType off = isAndroidEnabled ? ClientType::iOS : ClientType::Android;
        const qsizetype count = server().requests().size();
        // Sent first, so that its request, if there were one, would probably arrive before the
        // other and be caught by the check of the device token as well as by the count.
        clientTestSend(m_client, ClientTestKind::Nudge, clientTestContext(off, {}, false, "off"));
        const PushServiceServer::Request request
            = sendAndReceive(ClientTestKind::Nudge, clientTestContext(on, {}, false, "on"));
        test_support::runEventLoopFor(100);
        EXPECT_EQ(server().requests().size(), count + 1);
        // The device token stands in the path for iOS and in the body for Android, so one of the
        // two must hold it.
        EXPECT_TRUE(request.path.contains("/on") || request.body.contains("\"on\""));
    }
}

// No access token yet (the service handed out none): no request, and one Warning per service
// and turn of the event loop, with the count of the pushes lost in it when there were more
// than one (a call to many members makes many in one turn).
TEST_F(PushNotificationClientTest, MissingAccessTokenGivesOneWarningPerTurn)
{
    // The token request succeeds, but its answer has no access token in it, so the manager made
    // next has none to offer.
    ASSERT_TRUE(server().addRule({tokensPath, 200, "{}"}));
    auto *manager = createTokenManager(settings());
    // Waits for the new manager's token request; the short run of the loop after it lets the
    // answer be handled before the first push.
    ASSERT_TRUE(server().waitForRequests(m_baseRequestCount + 1));
    test_support::runEventLoopFor(100);
    PushNotificationClient client(manager, nullptr);
    const qsizetype count = server().requests().size();
    m_log.clear();
    for (int i = 0; i < 300; ++i) {
        client.send(clientNudgePayload, clientTestContext(ClientType::Android));
        client.send(clientCallPayload, clientTestContext(ClientType::iOS));
    }
    // The count goes by service and not by kind: 300 calls and this test push make 301 for APNs,
    // beside 300 nudges for FCM.
    client.send(clientTestPayload, clientTestContext(ClientType::iOS));
    // The event loop has not run since the first push, so the losses are still being counted and
    // no line may have been written.
    EXPECT_TRUE(m_log.lines().isEmpty()) << "told before the turn's end";
    test_support::runEventLoopFor(100);
    // A single loss in a later turn is told as it always was.
    client.send(clientCallPayload, clientTestContext(ClientType::Android));
    test_support::runEventLoopFor(200);
    EXPECT_EQ(server().requests().size(), count);
    QStringList lines;
    for (const test_support::CapturedLogLine &line : m_log.lines()) {
        EXPECT_EQ(line.type, QtWarningMsg);
        lines.append(line.text);
    }
    // The exact list fixes the order as well, FCM before APNs. The last line has no count, because
    // a single push was lost in its turn.
    EXPECT_EQ(lines,
        QStringList({"FCM access token is empty, cannot send push notification; pushes not sent: 300",
            "APNs access token is empty, cannot send push notification; pushes not sent: 301",
            "FCM access token is empty, cannot send push notification"}));
}

// A 16-byte session key: the push still goes out, with the encrypted member empty, and one
// Critical line per push.
TEST_F(PushNotificationClientTest, ShortKeyGivesAnEmptyMember)
{
    const QByteArray shortKey(16, 'k');
    struct Case
    {
        ClientTestKind kind;
        ClientType clientType;
    };
    // For each platform there is one call and one other kind, since the two use different names
    // for the encrypted member.
    const QList<Case> cases
        = {{ClientTestKind::TextMessage, ClientType::Android}, {ClientTestKind::Call, ClientType::Android},
            {ClientTestKind::Nudge, ClientType::iOS}, {ClientTestKind::Call, ClientType::iOS}};
    for (const Case &testCase : cases) {
        SCOPED_TRACE(clientTestKindName(testCase.kind));
        m_log.clear();
        const PushServiceServer::Request request
            = sendAndReceive(testCase.kind, clientTestContext(testCase.clientType, shortKey));
        const QJsonObject body = pushTestJsonBody(request.body);
        // The encrypted member lies in the message's "data" object for Android and at the top
        // level of the body for iOS.
        const QJsonObject holder = testCase.clientType == ClientType::Android
            ? body.value("message").toObject().value("data").toObject()
            : body;
        const QString name = clientTestIsCall(testCase.kind) ? "sorbel.call" : "sorbel.message";
        // A missing member would also read as an empty string below, so its type is checked first
        // to show that it is really there.
        ASSERT_TRUE(holder.value(name).isString());
        EXPECT_EQ(holder.value(name).toString(), "");
        ASSERT_EQ(m_log.lines().size(), 1);
        EXPECT_EQ(m_log.lines().first().type, QtCriticalMsg);
        EXPECT_EQ(m_log.lines().first().text, "Invalid crypt key size.");
    }
}

// Custom Android options send to the organisation's own project, with the FCM token of its own
// token endpoint; without a project id the push fails with the Critical line and the poster's
// Warning.
TEST_F(PushNotificationClientTest, CustomProjectGetsItsOwnSendUrl)
{
    const QString oauthPath = "/oauth/token";
    ASSERT_TRUE(server().addRule({oauthPath, 200, R"({"access_token":"custom-fcm","expires_in":3600})"}));
    struct Case
    {
        const char *name;
        QString projectId;
    };
    for (const Case &testCase : {Case {"custom project", "custom-project"}, Case {"no project id", ""}}) {
        SCOPED_TRACE(testCase.name);
        setOptions(options(true, false, true, server().origin() + oauthPath, testCase.projectId));
        // The token must come from the organisation's endpoint before the push is sent, as the
        // authorization header is checked against it.
        ASSERT_TRUE(test_support::runEventLoopUntil(
            [this] { return m_manager->pushTokens().fcmPushToken().accessToken() == "custom-fcm"; }));
        m_log.clear();
        const qsizetype count = server().requests().size();
        clientTestSend(m_client, ClientTestKind::Test, clientTestContext(ClientType::Android));
        if (!testCase.projectId.isEmpty()) {
            ASSERT_TRUE(server().waitForRequests(count + 1));
            const PushServiceServer::Request request = server().requests().at(count);
            EXPECT_EQ(request.path, "/v1/projects/custom-project/messages:send");
            EXPECT_EQ(request.header("authorization"), "Bearer custom-fcm");
            continue;
        }
        ASSERT_TRUE(test_support::runEventLoopUntil(
            [this] { return !m_log.linesContaining("Cannot send push notification:").isEmpty(); }));
        // Two lines tell of this failure: a Critical one with the cause, and the warning that the
        // wait above looked for.
        EXPECT_TRUE(m_log.contains(QtCriticalMsg, "Empty projectId in CustomPushOptionsForAndroid"));
        EXPECT_EQ(m_log.linesContaining("Cannot send push notification:").first().type, QtWarningMsg);
        // The push fails before anything is sent, so the server's count stays as it was.
        EXPECT_EQ(server().requests().size(), count);
    }
}
