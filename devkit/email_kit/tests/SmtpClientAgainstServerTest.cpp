#include <gtest/gtest.h>

#include "SmtpClient.h"
#include "impl/MailMessageQueueBackupper.h"
#include "impl/SmtpClientImpl.h"
#include "impl/SmtpSocket.h"
#include "support/AiosmtpdFixture.h"
#include "support/AiosmtpdServer.h"
#include "support/SmtpClientProbe.h"
#include "support/TestCertificates.h"
#include "test_support/EventLoopWaiter.h"
#include "test_support/LogCapture.h"
#include "test_support/QtPrinters.h"
#include "test_support/TemporaryFolder.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QSslSocket>

#include <memory>

using email_kit_impl::MailMessageQueueBackupper;
using email_kit_impl::MailMessageQueueItem;
using email_kit_test::AiosmtpdServer;
using email_kit_test::SmtpClientProbe;
using email_kit_test::TestCertificates;
using Outcome = email_kit_test::SmtpClientProbe::Outcome;

namespace {

class SmtpClientAgainstServer : public email_kit_test::AiosmtpdFixture
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(TestCertificates::trustTestCa())
            << TestCertificates::instance().errorText().toStdString();
    }

    static SmtpClientConfig configFor(const AiosmtpdServer &server)
    {
        return SmtpClientConfig(QStringLiteral("127.0.0.1"), server.port(), AiosmtpdServer::userName(),
            AiosmtpdServer::password());
    }

    // A message from the test sender to the given addresses; display names are the local parts.
    static EmailMessage message(const QString &subject, const QStringList &to, const QString &text = "Text")
    {
        QList<EmailAddress> recipients;
        for (const QString &address : to) {
            recipients.append(EmailAddress(address, address.section(QLatin1Char('@'), 0, 0)));
        }
        return EmailMessage(EmailAddress("sender@example.test", "Sender"), recipients, subject, text,
            EmailMessage::PlainText);
    }

    static QStringList strings(const QJsonValue &array)
    {
        QStringList result;
        for (const QJsonValue &value : array.toArray()) {
            result.append(value.toString());
        }
        return result;
    }
};

} // namespace

TEST_F(SmtpClientAgainstServer, QueuedMessagesArriveInOrderOverOneSessionAsSent)
{
    QString errorText;
    AiosmtpdServer *server = this->server(AiosmtpdServer::StartTls, &errorText);
    ASSERT_NE(server, nullptr) << errorText.toStdString();
    const int firstMessage = server->messageCount() + 1;
    const int session = server->sessionCount() + 1;

    QByteArray binary;
    for (int i = 0; i < 256; ++i) {
        binary.append(char(i));
    }
    const EmailMessage first(EmailAddress("sender@example.test", QStringLiteral("Zoë Sender")),
        {EmailAddress("anna@example.test", QStringLiteral("Anna Ångström"))}, QStringLiteral("Grüße, 1"),
        QStringLiteral("first line\r\n.dot line\r\n..two dots\nlast"), EmailMessage::PlainText);
    EmailMessage second(EmailAddress("sender@example.test", "Sender"),
        {EmailAddress("bob@example.test", "Bob")}, QStringLiteral("Two attachments"),
        QStringLiteral("<p>Hello</p>"), EmailMessage::Html);
    second.addAttachment(EmailAttachment(binary, QStringLiteral("bytes.bin"), QString()));
    second.addAttachment(EmailAttachment());
    second.addAttachment(EmailAttachment(QStringLiteral("Ünïcödé text").toUtf8(),
        QStringLiteral("Résumé – 2024.txt"), QStringLiteral("text/plain")));
    // Line breaks in a subject and a display name must not start headers of their own.
    const EmailMessage third(EmailAddress("sender@example.test", "Sender"),
        {EmailAddress("carol@example.test", QStringLiteral("Carol\r\nX-Injected: yes")),
            EmailAddress("dave@example.test", "Dave")},
        QStringLiteral("Three\r\nBcc: eve@example.test"), QStringLiteral("Third."), EmailMessage::PlainText);

    std::unique_ptr<SmtpClient> client(SmtpClient::create(configFor(*server), QString(), nullptr));
    SmtpClientProbe probe(client.get());
    ASSERT_TRUE(client->send(first, "t1"));
    ASSERT_TRUE(client->send(second, "t2"));
    ASSERT_TRUE(client->send(third, "t3"));
    EXPECT_TRUE(probe.m_outcomes.isEmpty());
    ASSERT_TRUE(probe.waitForOutcomes(3));
    EXPECT_EQ(probe.m_outcomes,
        QList<Outcome>({{"t1", SmtpClientError::NoError}, {"t2", SmtpClientError::NoError},
            {"t3", SmtpClientError::NoError}}));
    ASSERT_EQ(server->messageCount(), firstMessage + 2);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(server->messageEnvelope(firstMessage + i).value("session").toInt(), session);
    }

    const QStringList headerNames
        = {"From", "To", "Date", "Subject", "MIME-Version", "Content-Type", "Content-Transfer-Encoding"};

    const QJsonObject parsedFirst = server->parsedMessage(firstMessage);
    ASSERT_FALSE(parsedFirst.isEmpty());
    EXPECT_EQ(strings(parsedFirst.value("header_names")), headerNames);
    EXPECT_EQ(parsedFirst.value("subject").toString(), QStringLiteral("Grüße, 1"));
    EXPECT_EQ(strings(parsedFirst.value("from").toArray().at(0)),
        QStringList({QStringLiteral("Zoë Sender"), "sender@example.test"}));
    EXPECT_EQ(strings(parsedFirst.value("to").toArray().at(0)),
        QStringList({QStringLiteral("Anna Ångström"), "anna@example.test"}));
    const QJsonArray firstParts = parsedFirst.value("parts").toArray();
    ASSERT_EQ(firstParts.size(), 1);
    EXPECT_EQ(firstParts.at(0)["content_type"].toString(), QStringLiteral("text/plain"));
    EXPECT_EQ(firstParts.at(0)["charset"].toString(), QStringLiteral("utf-8"));
    // The parser gives line feeds; the content as received has the CR LF of the wire.
    EXPECT_EQ(QByteArray::fromBase64(firstParts.at(0)["data_base64"].toString().toLatin1()),
        QByteArray("first line\n.dot line\n..two dots\nlast\n"));
    EXPECT_TRUE(server->messageContent(firstMessage)
                    .endsWith("\r\n\r\nfirst line\r\n.dot line\r\n..two dots\r\nlast\r\n"));
    // Dot-stuffed on the wire, unstuffed by the server.
    const QByteArray wire = server->sessionBytes(session);
    EXPECT_TRUE(wire.contains("\r\n..dot line\r\n...two dots\r\n")) << wire.toStdString();

    const QJsonObject parsedSecond = server->parsedMessage(firstMessage + 1);
    EXPECT_TRUE(parsedSecond.value("is_multipart").toBool());
    EXPECT_EQ(parsedSecond.value("content_type").toString(), QStringLiteral("multipart/mixed"));
    EXPECT_TRUE(parsedSecond.value("defects").toArray().isEmpty());
    const QJsonArray secondParts = parsedSecond.value("parts").toArray();
    ASSERT_EQ(secondParts.size(), 3);
    EXPECT_EQ(secondParts.at(0)["content_type"].toString(), QStringLiteral("text/html"));
    EXPECT_EQ(secondParts.at(0)["disposition"].toString(), QStringLiteral("inline"));
    EXPECT_EQ(QByteArray::fromBase64(secondParts.at(0)["data_base64"].toString().toLatin1()),
        QByteArray("<p>Hello</p>"));
    EXPECT_EQ(secondParts.at(1)["content_type"].toString(), QStringLiteral("application/octet-stream"));
    EXPECT_EQ(secondParts.at(1)["disposition"].toString(), QStringLiteral("attachment"));
    EXPECT_EQ(secondParts.at(1)["filename"].toString(), QStringLiteral("bytes.bin"));
    EXPECT_EQ(QByteArray::fromBase64(secondParts.at(1)["data_base64"].toString().toLatin1()), binary);
    EXPECT_EQ(secondParts.at(2)["filename"].toString(), QStringLiteral("Résumé – 2024.txt"));
    EXPECT_EQ(QByteArray::fromBase64(secondParts.at(2)["data_base64"].toString().toLatin1()),
        QStringLiteral("Ünïcödé text").toUtf8());

    const QJsonObject parsedThird = server->parsedMessage(firstMessage + 2);
    EXPECT_EQ(strings(parsedThird.value("header_names")), headerNames);
    EXPECT_EQ(parsedThird.value("subject").toString(), QStringLiteral("Three\r\nBcc: eve@example.test"));
    const QJsonArray thirdTo = parsedThird.value("to").toArray();
    ASSERT_EQ(thirdTo.size(), 2);
    EXPECT_EQ(strings(thirdTo.at(0)),
        QStringList({QStringLiteral("Carol\r\nX-Injected: yes"), "carol@example.test"}));
    EXPECT_EQ(strings(thirdTo.at(1)), QStringList({"Dave", "dave@example.test"}));
    EXPECT_EQ(strings(server->messageEnvelope(firstMessage + 2).value("rcpt_tos")),
        QStringList({"carol@example.test", "dave@example.test"}));
}

TEST_F(SmtpClientAgainstServer, RefusedRecipientFailsOnlyItsMessage)
{
    QString errorText;
    AiosmtpdServer *server = this->server(AiosmtpdServer::StartTls, &errorText);
    ASSERT_NE(server, nullptr) << errorText.toStdString();
    const int messages = server->messageCount();
    const int session = server->sessionCount() + 1;

    test_support::LogCapture log;
    std::unique_ptr<SmtpClient> client(SmtpClient::create(configFor(*server), QString(), nullptr));
    SmtpClientProbe probe(client.get());
    ASSERT_TRUE(
        client->send(message("Refused", {"first@example.test", "refuse-me@example.test"}), "refused"));
    ASSERT_TRUE(client->send(message("Accepted", {"ok@example.test"}), "accepted"));
    ASSERT_TRUE(probe.waitForOutcomes(2));
    EXPECT_EQ(probe.m_outcomes,
        QList<Outcome>(
            {{"refused", SmtpClientError::SmtpServerError}, {"accepted", SmtpClientError::NoError}}));
    EXPECT_TRUE(log.contains(QtInfoMsg, QStringLiteral("SMTP Server RECEIPT TO command failed, code: 550")));
    ASSERT_EQ(server->messageCount(), messages + 1);
    EXPECT_EQ(
        strings(server->messageEnvelope(messages + 1).value("rcpt_tos")), QStringList({"ok@example.test"}));
    // No DATA for the refused message; its open transaction is reset before the next one.
    EXPECT_TRUE(server->sessionBytes(session).contains("RCPT TO: <first@example.test>\r\n"
                                                       "RCPT TO: <refuse-me@example.test>\r\n"
                                                       "RSET\r\n"
                                                       "MAIL FROM: <sender@example.test>\r\n"
                                                       "RCPT TO: <ok@example.test>\r\nDATA\r\n"))
        << server->sessionBytes(session).toStdString();
}

TEST_F(SmtpClientAgainstServer, RefusedLogInFailsEveryWaitingMessageAndEveryLaterOne)
{
    QString errorText;
    AiosmtpdServer *server = this->server(AiosmtpdServer::StartTls | AiosmtpdServer::RefuseAuth, &errorText);
    ASSERT_NE(server, nullptr) << errorText.toStdString();

    std::unique_ptr<SmtpClient> client(SmtpClient::create(configFor(*server), QString(), nullptr));
    SmtpClientProbe probe(client.get());
    ASSERT_TRUE(client->send(message("One", {"a@example.test"}), "one"));
    ASSERT_TRUE(client->send(message("Two", {"b@example.test"}), "two"));
    ASSERT_TRUE(probe.waitForOutcomes(2));
    EXPECT_EQ(probe.m_outcomes,
        QList<Outcome>({{"one", SmtpClientError::AuthError}, {"two", SmtpClientError::AuthError}}));

    // Later messages get the same answer, on the next turn rather than inside send.
    ASSERT_TRUE(client->send(message("Three", {"c@example.test"}), "three"));
    EXPECT_EQ(probe.m_outcomes.size(), 2);
    ASSERT_TRUE(probe.waitForOutcomes(3, 30000));
    EXPECT_EQ(probe.m_outcomes.last(), Outcome({"three", SmtpClientError::AuthError}));
    test_support::runEventLoopFor(100);
    EXPECT_EQ(probe.m_outcomes.size(), 3);
    EXPECT_EQ(server->messageCount(), 0);
}

TEST_F(SmtpClientAgainstServer, MessageInterruptedByADroppedConnectionIsSentAgainAfterReconnecting)
{
    QString errorText;
    AiosmtpdServer *server = this->server(AiosmtpdServer::StartTls, &errorText);
    ASSERT_NE(server, nullptr) << errorText.toStdString();
    const int messages = server->messageCount();
    const int session = server->sessionCount() + 1;

    email_kit_impl::SmtpTimings timings;
    timings.m_reconnectDelayMs = 200;
    email_kit_impl::SmtpClientImpl client(configFor(*server), QString(), timings, nullptr);
    SmtpClientProbe probe(&client);
    ASSERT_TRUE(client.send(message("Dropped once", {"drop-once@example.test"}), "dropped"));
    ASSERT_TRUE(probe.waitForOutcomes(1));
    EXPECT_EQ(probe.m_outcomes, QList<Outcome>({{"dropped", SmtpClientError::NoError}}));
    ASSERT_EQ(server->messageCount(), messages + 1);
    EXPECT_EQ(server->messageEnvelope(messages + 1).value("session").toInt(), session + 1);
    EXPECT_TRUE(server->sessionBytes(session).contains("Subject: "));
}

// A backup file altered since it was written: a message whose addresses would smuggle
// commands into the dialogue is dropped with a Warning, the sound one is still sent.
TEST_F(SmtpClientAgainstServer, TamperedBackupCannotInjectCommands)
{
    QString errorText;
    AiosmtpdServer *server = this->server(AiosmtpdServer::StartTls, &errorText);
    ASSERT_NE(server, nullptr) << errorText.toStdString();
    const int messages = server->messageCount();
    const int session = server->sessionCount() + 1;

    test_support::TemporaryFolder folder;
    const QString sessionName = folder.filePath(QStringLiteral("tampered"));
    const EmailMessage injecting(EmailAddress("sender@example.test", "Sender"),
        {EmailAddress("a@example.test>\r\nRCPT TO: <evil@example.test", "A")}, "Injected", "Text",
        EmailMessage::PlainText);
    const EmailMessage withoutRecipients(
        EmailAddress("sender@example.test", "Sender"), {}, "Nobody", "Text", EmailMessage::PlainText);
    MailMessageQueueBackupper::backup(sessionName,
        {MailMessageQueueItem(injecting, QString()), MailMessageQueueItem(withoutRecipients, QString()),
            MailMessageQueueItem(message("Sound", {"sound@example.test"}), QString())});

    test_support::LogCapture log;
    email_kit_impl::SmtpClientImpl client(
        configFor(*server), sessionName, email_kit_impl::SmtpTimings(), nullptr);
    SmtpClientProbe probe(&client);
    ASSERT_TRUE(probe.waitForOutcomes(1));
    test_support::runEventLoopFor(200);
    EXPECT_EQ(probe.m_outcomes, QList<Outcome>({{QString(), SmtpClientError::NoError}}));
    ASSERT_EQ(server->messageCount(), messages + 1);
    EXPECT_EQ(strings(server->messageEnvelope(messages + 1).value("rcpt_tos")),
        QStringList({"sound@example.test"}));
    EXPECT_FALSE(server->sessionBytes(session).contains("evil"))
        << server->sessionBytes(session).toStdString();
    const auto dropped = log.linesContaining(QStringLiteral("Restored mail message "));
    ASSERT_EQ(dropped.size(), 2);
    EXPECT_EQ(dropped.at(0).type, QtWarningMsg);
    EXPECT_TRUE(dropped.at(0).text.contains(QStringLiteral("recipient 0")));
    EXPECT_TRUE(dropped.at(1).text.contains(QStringLiteral("no recipient")));
}

// A line longer than SMTP allows would be refused by a strict server: the text goes
// quoted-printable and arrives unchanged.
TEST_F(SmtpClientAgainstServer, ALongLineGoesQuotedPrintable)
{
    QString errorText;
    AiosmtpdServer *server = this->server(AiosmtpdServer::StartTls, &errorText);
    ASSERT_NE(server, nullptr) << errorText.toStdString();
    const int messages = server->messageCount();

    QString text = QStringLiteral("Grüße = ");
    for (int i = 0; i < 2000; ++i) {
        text += QChar(u'a' + i % 26);
    }
    text += QStringLiteral("\n.second line ");
    std::unique_ptr<SmtpClient> client(SmtpClient::create(configFor(*server), QString(), nullptr));
    SmtpClientProbe probe(client.get());
    ASSERT_TRUE(client->send(message("Long line", {"long@example.test"}, text), "long"));
    ASSERT_TRUE(probe.waitForOutcomes(1));
    EXPECT_EQ(probe.m_outcomes, QList<Outcome>({{"long", SmtpClientError::NoError}}));
    ASSERT_EQ(server->messageCount(), messages + 1);
    const QByteArray content = server->messageContent(messages + 1);
    EXPECT_TRUE(content.contains("Content-Transfer-Encoding: quoted-printable\r\n"));
    for (const QByteArray &line : content.split('\n')) {
        EXPECT_LE(line.size(), 77);
    }
    const QJsonArray parts = server->parsedMessage(messages + 1).value("parts").toArray();
    ASSERT_EQ(parts.size(), 1);
    // The parser gives line feeds, and the line end that closes the text.
    EXPECT_EQ(QString::fromUtf8(QByteArray::fromBase64(parts.at(0)["data_base64"].toString().toLatin1())),
        text + QLatin1Char('\n'));
}

// Behind a slow link the upload of a large message takes longer than the data-end time limit:
// the limit counts from the last byte written, so the message goes through at the first
// attempt. A server that does not answer in time after the content is tried a bounded number
// of times, with growing delays, and the message then fails.
TEST_F(SmtpClientAgainstServer, SlowUploadsAreWaitedForAndRetriesAreBounded)
{
    QString errorText;
    AiosmtpdServer *server = this->server(AiosmtpdServer::SlowReader, &errorText);
    ASSERT_NE(server, nullptr) << errorText.toStdString();
    const SmtpClientConfig config(SmtpClientConfig::Smtp, QStringLiteral("127.0.0.1"), server->port(),
        AiosmtpdServer::userName(), AiosmtpdServer::password(), true);

    // About 60 KB: some 6 s at the peer's rate, 1.5 times the limit, while the system's
    // buffers hold a small part of it, which drains well within the limit.
    QString text;
    for (int i = 0; i < 1000; ++i) {
        text += QStringLiteral("Line %1 of a message that takes its time over a slow link.\n").arg(i, 4);
    }
    ASSERT_GT(text.size(), 5 * AiosmtpdServer::SlowReadRate);
    {
        const int messages = server->messageCount();
        const int sessions = server->sessionCount();
        email_kit_impl::SmtpTimings timings;
        timings.m_replyTimeoutMs = 4000;
        timings.m_dataEndReplyTimeoutMs = 4000;
        timings.m_reconnectDelayMs = 100;
        timings.m_sendBufferSize = 4096;
        email_kit_impl::SmtpClientImpl client(config, QString(), timings, nullptr);
        SmtpClientProbe probe(&client);
        ASSERT_TRUE(client.send(message("Slow", {"slow@example.test"}, text), "slow"));
        ASSERT_TRUE(probe.waitForOutcomes(1, 30000));
        EXPECT_EQ(probe.m_outcomes, QList<Outcome>({{"slow", SmtpClientError::NoError}}));
        EXPECT_EQ(server->messageCount(), messages + 1);
        EXPECT_EQ(server->sessionCount(), sessions + 1);
    }
    {
        // The system's buffers take a small message at once; the server never replies to its
        // end (however late the client's timer fires on a busy machine, no reply can beat it). The commands before it keep the default time: setting up a session
        // is not what is timed here, and a busy machine may take longer than the data-end
        // limit for it, which would end the connection before any transfer began.
        // A server of its own: it may still take in the copies that the client gave up on
        // after this test has ended, and no later test may count them as its own.
        AiosmtpdServer abandoned;
        ASSERT_TRUE(abandoned.start(AiosmtpdServer::SlowReader, &errorText)) << errorText.toStdString();
        const SmtpClientConfig abandonedConfig(SmtpClientConfig::Smtp, QStringLiteral("127.0.0.1"),
            abandoned.port(), AiosmtpdServer::userName(), AiosmtpdServer::password(), true);
        const int sessions = abandoned.sessionCount();
        test_support::LogCapture log;
        email_kit_impl::SmtpTimings timings;
        timings.m_dataEndReplyTimeoutMs = 100;
        timings.m_reconnectDelayMs = 50;
        email_kit_impl::SmtpClientImpl client(abandonedConfig, QString(), timings, nullptr);
        SmtpClientProbe probe(&client);
        // When each connection ended and the next began.
        auto *socket = client.findChild<email_kit_impl::SmtpSocket *>();
        ASSERT_NE(socket, nullptr);
        QElapsedTimer clock;
        clock.start();
        QList<qint64> ended;
        QList<qint64> started;
        // Destroyed before the lists, and the connection with it: destroying the client still
        // changes the socket's state.
        QObject context;
        QObject::connect(socket, &email_kit_impl::SmtpSocket::stateChanged, &context, [&] {
            if (socket->state() == email_kit_impl::SmtpSocket::Disconnected) {
                ended.append(clock.elapsed());
            } else if (socket->state() == email_kit_impl::SmtpSocket::Connecting) {
                started.append(clock.elapsed());
            }
        });
        ASSERT_TRUE(client.send(message("Never in time", {"silent@example.test"}, text.left(4000)), "late"));
        ASSERT_TRUE(probe.waitForOutcomes(1, 60000))
            << "sessions: " << abandoned.sessionCount() - sessions << ", connections ended: " << ended.size();
        // The delays before the retries grow: 50, 100, 200 and 400 ms (less the timers'
        // allowed slack).
        ASSERT_GE(ended.size(), 4);
        ASSERT_GE(started.size(), 5);
        for (int retry = 0; retry < 4; ++retry) {
            EXPECT_GE(started.at(retry + 1) - ended.at(retry), (timings.m_reconnectDelayMs << retry) * 9 / 10)
                << retry;
        }
        EXPECT_EQ(probe.m_outcomes, QList<Outcome>({{"late", SmtpClientError::ConnectionError}}));
        EXPECT_EQ(abandoned.sessionCount(), sessions + email_kit_impl::SmtpClientImpl::MaxTransferAttempts);
        EXPECT_EQ(
            log.linesContaining(QStringLiteral("Mail message given up after 5 interrupted transfers")).size(),
            1);
        const auto connects = log.linesContaining(QStringLiteral("Connecting to: "));
        EXPECT_EQ(connects.size(), email_kit_impl::SmtpClientImpl::MaxTransferAttempts);
        test_support::runEventLoopFor(300);
        EXPECT_EQ(probe.m_outcomes.size(), 1);
    }
}

// A server behind a slow link that takes a large message: the content is written through a
// bounded send buffer, so the wait for the reply to its end starts when the server has nearly
// all of it, and that wait is the data-end time (10 minutes by default), not the time allowed
// for a command. With the short command times of the test above the message arrives once, over
// one session, and is reported sent.
TEST_F(SmtpClientAgainstServer, ASlowServerReceivesALargeMessageExactlyOnce)
{
    QString errorText;
    AiosmtpdServer *server = this->server(AiosmtpdServer::SlowReader, &errorText);
    ASSERT_NE(server, nullptr) << errorText.toStdString();
    const SmtpClientConfig config(SmtpClientConfig::Smtp, QStringLiteral("127.0.0.1"), server->port(),
        AiosmtpdServer::userName(), AiosmtpdServer::password(), true);
    const int messages = server->messageCount();
    const int sessions = server->sessionCount();

    // About 300 KB: some 30 s at the peer's rate, far more than the command time.
    QString text;
    for (int i = 0; text.size() < 300 * 1000; ++i) {
        text += QStringLiteral("Line %1 of a large message that crawls over a slow link.\n").arg(i, 5);
    }
    email_kit_impl::SmtpTimings timings;
    timings.m_replyTimeoutMs = 4000;
    timings.m_reconnectDelayMs = 100;
    ASSERT_GE(timings.m_dataEndReplyTimeoutMs, 10 * 60 * 1000);
    email_kit_impl::SmtpClientImpl client(config, QString(), timings, nullptr);
    SmtpClientProbe probe(&client);
    ASSERT_TRUE(client.send(message("Large and slow", {"slow@example.test"}, text), "large"));
    ASSERT_TRUE(probe.waitForOutcomes(1, 180000));
    EXPECT_EQ(probe.m_outcomes, QList<Outcome>({{"large", SmtpClientError::NoError}}));
    EXPECT_EQ(server->messageCount(), messages + 1);
    EXPECT_EQ(server->sessionCount(), sessions + 1);
    EXPECT_EQ(server->messageEnvelope(messages + 1).value("session").toInt(), sessions + 1);
    EXPECT_GT(server->messageContent(messages + 1).size(), 300 * 1000);
    // The session is still up: the send buffer is the one that was set (the system may double
    // it for its bookkeeping), not the system's own.
    const auto *socket = client.findChild<email_kit_impl::SmtpSocket *>();
    ASSERT_NE(socket, nullptr);
    ASSERT_EQ(socket->state(), email_kit_impl::SmtpSocket::Ready);
    const qint64 sendBuffer
        = socket->sslSocket()->socketOption(QAbstractSocket::SendBufferSizeSocketOption).toLongLong();
    EXPECT_GE(sendBuffer, timings.m_sendBufferSize);
    EXPECT_LE(sendBuffer, 2 * timings.m_sendBufferSize);
}
