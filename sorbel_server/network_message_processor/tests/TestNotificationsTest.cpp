/*
 * Drives a chat server in a temporary folder through its two test notifications, email and push,
 * and checks both the answer and what reached the other end. Test emails run through a handler
 * started directly, which mails to local aiosmtpd servers whose session and message counts show
 * whether anything arrived. Test pushes go through the message processor to a recording sender.
 * The fixture supplies the server, two users and the session of user 1 under which each request is
 * made, and SMTP options must be set before a mail can succeed.
 */
#include "ClientType.h"
#include "Engine.h"
#include "NetworkMessageProcessor.h"
#include "PushDeliveryContext.h"
#include "PushNotificationSender.h"
#include "ServerPropertyEngine.h"
#include "SmtpServerOptions.h"
#include "SorbelServer.h"
#include "handlers/test_notifications/SendTestEmailRequestHandler.h"
#include "server_property/SendTestEmailRequest.h"
#include "server_property/SendTestEmailResponse.h"
#include "server_property/TestPushNotificationRequest.h"
#include "session/UserSession.h"
#include "session/UserSessionPool.h"
#include "support/AiosmtpdFixture.h"
#include "support/HandlerRunner.h"
#include "support/ProcessorTestServer.h"
#include "support/TestCertificates.h"
#include "test_support/LoopbackPort.h"
#include "test_support/TemporaryFolder.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

using email_kit_test::AiosmtpdServer;

// Records the test pushes it is handed, as "<user id> <client type> <device token>".
class TestPushRecorder : public PushNotificationSender
{
public:
    TestPushRecorder()
        : PushNotificationSender(nullptr)
    { }

    // The other kinds of push are dropped, so m_pushes holds test pushes and nothing else.
    void sendTextMessagePushNotification(const TextMessage &, const PushDeliveryContext &) override { }
    void sendNudgePushNotification(qint64, qint64, const PushDeliveryContext &) override { }
    void sendVoIpPushNotification(qint64, qint64, const PushDeliveryContext &) override { }
    void sendTestPushNotification(const PushDeliveryContext &context) override
    {
        // Name and token go in through one arg() call, so a token that itself contains a place
        // marker such as "%3" is not expanded again. A session without a token leaves a trailing
        // space, which the expected strings must have too.
        m_pushes.append(QStringLiteral("%1 %2 %3")
                            .arg(context.userId())
                            .arg(context.clientType().name(), context.clientDeviceToken()));
    }

    // Kept in the order of the calls and never emptied here; a test that makes several requests
    // clears it between them.
    QStringList m_pushes;
};

// GoogleTest builds a new fixture object for each test, so SMTP options, sessions and the push
// sender set in one test do not carry over to the next.
class TestNotificationsTest : public email_kit_test::AiosmtpdFixture
{
protected:
    void SetUp() override
    {
        m_server.createUser(1, true);
        m_server.createUser(2);
        m_server.finishTurn();
        // The push test counts on this session being a LinuxDesktop one without a device token.
        m_adminSession = m_server.createSession(1);
    }

    // The defaults describe a plain connection on which unencrypted mail is allowed. Each call
    // replaces the options as a whole, so a test can move from one SMTP server to the next.
    void setSmtpOptions(quint16 port, bool useSmtps = false, bool isUnencryptedAllowed = true,
        const QString &password = AiosmtpdServer::password())
    {
        m_server.engine()->serverPropertyEngine()->setSmtpServerOptions(
            SmtpServerOptions(QStringLiteral("127.0.0.1"), port, AiosmtpdServer::userName(), password,
                QStringLiteral("server@example.org"), QStringLiteral("Sorbel Test"), useSmtps,
                isUnencryptedAllowed));
        m_server.finishTurn();
    }

    AiosmtpdServer *smtp(AiosmtpdServer::Options options)
    {
        QString error;
        AiosmtpdServer *started = server(options, &error);
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value. A failed start therefore returns null, and callers have to check for it
        // before using the port.
        EXPECT_NE(started, nullptr) << error.toStdString();
        return started;
    }

    // Returns the error text of the answer, where an empty string means the mail was accepted. The
    // mail time-out has to stay below the 30000 given to the runner, so that the handler can still
    // report its own failure.
    QString sendTestEmail(const QString &recipient, int mailTimeoutMillis = 15000)
    {
        auto *handler = new network_message_processor_impl::SendTestEmailRequestHandler(
            client_server_protocol::SendTestEmailRequest(4, recipient));
        handler->init(1, m_server.server(), QString(), m_adminSession->userSessionId());
        handler->setMailTimeoutMillis(mailTimeoutMillis);
        const auto response = processor_test::HandlerRunner::start(handler, 30000);
        EXPECT_NE(response, nullptr);
        // A visible text instead of an empty string, so that a missing answer cannot pass for
        // success.
        if (response == nullptr)
            return QStringLiteral("<no answer>");
        EXPECT_EQ(
            response->type().value(), client_server_protocol::NetworkMessageType::SendTestEmailResponse);
        return static_cast<client_server_protocol::SendTestEmailResponse *>(response.get())->errorText();
    }

    // Declared before the server, since members are built in this order and destroyed in reverse:
    // the folder exists when the server opens it and goes only after the server has.
    test_support::TemporaryFolder m_folder;
    processor_test::ProcessorTestServer m_server {m_folder.path()};
    UserSession *m_adminSession = nullptr;
};

TEST_F(TestNotificationsTest, TestEmailRefusesMissingOptionsAndBadRecipientsWithoutMailing)
{
    AiosmtpdServer *plain = smtp(AiosmtpdServer::NoOption);
    ASSERT_NE(plain, nullptr);
    const int sessions = plain->sessionCount();
    // No options are set yet, so a good recipient is refused for the options alone.
    EXPECT_EQ(sendTestEmail(QStringLiteral("admin@example.org")), QStringLiteral("Invalid SMTP options"));
    setSmtpOptions(plain->port());
    // Empty, without an at sign, with a line break followed by an SMTP command, and two addresses
    // in one string.
    for (const QString recipient :
        {"", "admin", "admin@example.org\r\nDATA", "two@example.org, three@example.org"})
        EXPECT_EQ(sendTestEmail(recipient), QStringLiteral("Invalid SMTP Recipient Email address"))
            << recipient.toStdString();
    // Counting sessions, not messages, shows that the refusals came before any connection was
    // made.
    EXPECT_EQ(plain->sessionCount(), sessions);
}

TEST_F(TestNotificationsTest, TestEmailReportsHowTheSmtpDialogueEnded)
{
    AiosmtpdServer *plain = smtp(AiosmtpdServer::NoOption);
    ASSERT_NE(plain, nullptr);
    setSmtpOptions(plain->port());
    const int before = plain->messageCount();
    EXPECT_EQ(sendTestEmail(QStringLiteral("admin@example.org")), QString());
    ASSERT_EQ(plain->messageCount(), before + 1);
    // Messages are numbered from 1, so with none before, the new one is number 1. The ASSERT above
    // makes sure it exists.
    const QJsonObject mail = plain->parsedMessage(before + 1);
    EXPECT_EQ(
        mail.value(QStringLiteral("subject")).toString(), QStringLiteral("Test Email from Sorbel server"));
    EXPECT_EQ(mail.value(QStringLiteral("to")).toArray().first().toArray().last().toString(),
        QStringLiteral("admin@example.org"));

    AiosmtpdServer *refusing = smtp(AiosmtpdServer::RefuseAuth);
    ASSERT_NE(refusing, nullptr);
    setSmtpOptions(refusing->port());
    EXPECT_EQ(sendTestEmail(QStringLiteral("admin@example.org")),
        QStringLiteral("Authentication to SMTP server failed"));

    // A closed port: the mail client retries it, the handler's time-out answers.
    const quint16 closedPort = test_support::loopbackPortOutsideEphemeralRange();
    ASSERT_NE(closedPort, 0);
    setSmtpOptions(closedPort);
    // The short time-out keeps the test from waiting out the default 15 seconds.
    EXPECT_EQ(sendTestEmail(QStringLiteral("admin@example.org"), 500),
        QStringLiteral("Connection to SMTP server failed"));
}

TEST_F(TestNotificationsTest, TestEmailFollowsTheEncryptionOptions)
{
    // Done before the first encrypted mail, as the client has to accept the certificates of the
    // local servers.
    ASSERT_TRUE(email_kit_test::TestCertificates::trustTestCa());
    AiosmtpdServer *implicitTls = smtp(AiosmtpdServer::ImplicitTls);
    AiosmtpdServer *startTls = smtp(AiosmtpdServer::StartTls);
    AiosmtpdServer *plain = smtp(AiosmtpdServer::NoOption);
    ASSERT_TRUE(implicitTls != nullptr && startTls != nullptr && plain != nullptr);

    setSmtpOptions(implicitTls->port(), true, false);
    const int implicitBefore = implicitTls->messageCount();
    EXPECT_EQ(sendTestEmail(QStringLiteral("admin@example.org")), QString());
    EXPECT_EQ(implicitTls->messageCount(), implicitBefore + 1);

    // Neither TLS from the start nor unencrypted mail is allowed, so success requires an upgrade
    // by STARTTLS.
    setSmtpOptions(startTls->port(), false, false);
    const int startTlsSessions = startTls->sessionCount();
    EXPECT_EQ(sendTestEmail(QStringLiteral("admin@example.org")), QString());
    // Fatal, because the bytes of the next session are read below: with 2 sessions before, session
    // 3 must exist.
    ASSERT_GT(startTls->sessionCount(), startTlsSessions);
    EXPECT_TRUE(startTls->sessionBytes(startTlsSessions + 1).contains("STARTTLS"));

    // Encryption required and not offered: nothing is sent in the clear.
    setSmtpOptions(plain->port(), false, false);
    const int plainBefore = plain->messageCount();
    // Any error text will do here; what counts is that the message count stays the same.
    EXPECT_NE(sendTestEmail(QStringLiteral("admin@example.org"), 5000), QString());
    EXPECT_EQ(plain->messageCount(), plainBefore);
}

TEST_F(TestNotificationsTest, TestPushReachesTheRequestersSessionsOrEverySession)
{
    TestPushRecorder recorder;
    m_server.server()->setPushNotificationSender(&recorder);
    // Together with the desktop session from SetUp this makes two sessions for user 1 and one for
    // user 2, so the two targets give different results: two pushes or three.
    m_server.pool()->createUserSession(1, UserSession::newUserSessionId(), ClientType::Android,
        QStringLiteral("admin-phone"), QString(), QByteArray(), false);
    m_server.pool()->createUserSession(2, UserSession::newUserSessionId(), ClientType::iOS,
        QStringLiteral("user-phone"), QString(), QByteArray(), false);
    processor_test::HandlerRunner runner(m_server.processor());
    struct Case
    {
        qint32 target;
        QStringList pushes;
    };
    const QString desktop = QStringLiteral("1 %1 ").arg(ClientType(ClientType::LinuxDesktop).name());
    const QString adminPhone = QStringLiteral("1 %1 admin-phone").arg(ClientType(ClientType::Android).name());
    const QString userPhone = QStringLiteral("2 %1 user-phone").arg(ClientType(ClientType::iOS).name());
    for (const Case &c :
        {Case {client_server_protocol::TestPushNotificationRequest::SenderOnly, {desktop, adminPhone}},
            Case {client_server_protocol::TestPushNotificationRequest::AllUsers,
                {desktop, adminPhone, userPhone}}}) {
        recorder.m_pushes.clear();
        const auto response = runner.run(client_server_protocol::TestPushNotificationRequest(3, c.target), 1,
            m_adminSession->userSessionId());
        ASSERT_NE(response, nullptr);
        EXPECT_EQ(response->type().value(),
            client_server_protocol::NetworkMessageType::TestPushNotificationResponse);
        EXPECT_FALSE(response->error().isError());
        // Both lists are sorted, so the test does not depend on the order in which sessions are
        // visited.
        QStringList pushes = recorder.m_pushes;
        pushes.sort();
        QStringList expected = c.pushes;
        expected.sort();
        EXPECT_EQ(pushes, expected) << c.target;
    }
}

// A server without a push sender answers the test push and sends nothing.
TEST_F(TestNotificationsTest, TestPushWithoutAPushSenderIsAnswered)
{
    m_server.server()->setPushNotificationSender(nullptr);
    processor_test::HandlerRunner runner(m_server.processor());
    // With every user as target, the session from SetUp is there to be pushed to, so the request
    // is not answered merely for want of recipients.
    const auto response = runner.run(client_server_protocol::TestPushNotificationRequest(
                                         3, client_server_protocol::TestPushNotificationRequest::AllUsers),
        1, m_adminSession->userSessionId());
    ASSERT_NE(response, nullptr);
    EXPECT_EQ(
        response->type().value(), client_server_protocol::NetworkMessageType::TestPushNotificationResponse);
}

} // namespace
