/*
 * Connects the SMTP socket to an aiosmtpd server and compares the bytes the server received with
 * the exact command sequence expected for each kind of connection and log-in. Each case picks a
 * server by its options, waits for the session to settle, then destroys the socket, which ends the
 * session with QUIT and lets the server's record be read. It also checks that the account stays
 * out of the log.
 */
#include <gtest/gtest.h>

#include "impl/SmtpSocket.h"
#include "support/AiosmtpdFixture.h"
#include "support/AiosmtpdServer.h"
#include "support/SmtpSocketProbe.h"
#include "support/TestCertificates.h"
#include "test_support/LogCapture.h"
#include "test_support/QtPrinters.h"

#include <QSslSocket>

#include <memory>

using email_kit_impl::SmtpSocket;
using email_kit_impl::SmtpTimings;
using email_kit_test::AiosmtpdServer;
using email_kit_test::SmtpSocketProbe;
using email_kit_test::TestCertificates;

namespace {

class SmtpSessionAgainstServer : public email_kit_test::AiosmtpdFixture
{
};

} // namespace

TEST_F(SmtpSessionAgainstServer, SetsUpTheSessionAsConfiguredAndSendsExactlyTheExpectedCommands)
{
    // Must come before the first connection: without the test CA among the trusted ones, the
    // handshakes of the TLS cases would fail.
    ASSERT_TRUE(TestCertificates::trustTestCa()) << TestCertificates::instance().errorText().toStdString();
    const QByteArray user = AiosmtpdServer::userName().toUtf8();
    const QByteArray password = AiosmtpdServer::password().toUtf8();
    const QByteArray ehlo = "EHLO [127.0.0.1]\r\n";
    // PLAIN sends one Base64 string of three fields separated by NUL, the first left empty. The
    // '\0' has to be a char: as a string literal it would add nothing. LOGIN sends name and
    // password on lines of their own.
    const QByteArray authPlain = "AUTH PLAIN " + ('\0' + user + '\0' + password).toBase64() + "\r\n";
    const QByteArray authLogin = "AUTH LOGIN\r\n" + user.toBase64() + "\r\n" + password.toBase64() + "\r\n";

    struct Case
    {
        const char *name;
        AiosmtpdServer::Options serverOptions;
        SmtpClientConfig::Protocol protocol;
        // When true, STARTTLS isn't used even if the server offers it, as the last case shows.
        bool isUnencryptedConnectionAllowed;
        QByteArray expected;
    };
    // After STARTTLS the client says EHLO again, because what the server announced before
    // encryption no longer counts. With SMTPS the connection is encrypted from the start, so one
    // EHLO is enough.
    const std::vector<Case> cases = {
        {"STARTTLS, then AUTH PLAIN", AiosmtpdServer::StartTls, SmtpClientConfig::Smtp, false,
            ehlo + "STARTTLS\r\n" + ehlo + authPlain},
        {"SMTPS", AiosmtpdServer::ImplicitTls, SmtpClientConfig::Smtps, false, ehlo + authPlain},
        {"a server offering only LOGIN", AiosmtpdServer::StartTls | AiosmtpdServer::ExcludePlain,
            SmtpClientConfig::Smtp, false, ehlo + "STARTTLS\r\n" + ehlo + authLogin},
        {"unencrypted allowed, STARTTLS offered and not used", AiosmtpdServer::StartTls,
            SmtpClientConfig::Smtp, true, ehlo + authPlain},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QString errorText;
        AiosmtpdServer *smtpServer = server(c.serverOptions, &errorText);
        ASSERT_NE(smtpServer, nullptr) << errorText.toStdString();
        // Sessions are counted from one, and a server may already have served earlier ones. The
        // number has to be taken before the socket connects.
        const int session = smtpServer->sessionCount() + 1;

        test_support::LogCapture log;
        const SmtpClientConfig config(c.protocol, QStringLiteral("127.0.0.1"), smtpServer->port(),
            AiosmtpdServer::userName(), AiosmtpdServer::password(), c.isUnencryptedConnectionAllowed);
        auto socket = std::make_unique<SmtpSocket>(config, SmtpTimings(), nullptr);
        SmtpSocketProbe probe(socket.get());
        ASSERT_TRUE(probe.waitUntilSettled());
        ASSERT_EQ(socket->state(), SmtpSocket::Ready) << socket->error().toString().toStdString();
        // The whole list is compared, so a disconnection and second attempt on the way to Ready
        // would fail the test.
        EXPECT_EQ(probe.m_states,
            QList<SmtpSocket::State>({SmtpSocket::Connecting, SmtpSocket::Connected, SmtpSocket::Ready}));
        // The send buffer is bounded on every kind of connection (the system may double what
        // is set for its bookkeeping; its own starts lower and grows to megabytes).
        const qint64 sendBuffer
            = socket->sslSocket()->socketOption(QAbstractSocket::SendBufferSizeSocketOption).toLongLong();
        EXPECT_GE(sendBuffer, SmtpTimings().m_sendBufferSize);
        EXPECT_LE(sendBuffer, 2 * SmtpTimings().m_sendBufferSize);
        // Destroying the ready socket is what sends QUIT; the wait below would find no ending
        // without it.
        socket.reset();

        ASSERT_TRUE(smtpServer->waitForSessionEnding(session, "QUIT\r\n"))
            << smtpServer->sessionBytes(session).data();
        EXPECT_EQ(smtpServer->sessionBytes(session), c.expected + "QUIT\r\n");

        // The account never reaches the log, in clear or in Base64.
        for (const test_support::CapturedLogLine &line : log.lines()) {
            // The name and password are looked for singly and joined as in AUTH PLAIN, since
            // Base64 of the joined string contains neither of the separate encodings in general.
            for (const QByteArray &secret : {user, password, user.toBase64(), password.toBase64(),
                     ('\0' + user + '\0' + password).toBase64()}) {
                EXPECT_FALSE(line.text.contains(QString::fromUtf8(secret))) << line.text.toStdString();
            }
        }
        // Also shows that the capture was working, without which the search for secrets would pass
        // on an empty log.
        EXPECT_TRUE(log.contains(QtInfoMsg, QStringLiteral("SMTP session ready..")));
    }
}
