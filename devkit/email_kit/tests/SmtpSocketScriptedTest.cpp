/*
 * Checks how the SMTP socket sets up a session, and above all which failures it treats as final
 * and which it retries after a delay. The peer is scripted before the socket is created; the
 * socket then connects by itself while the event loop runs, and a probe records its states and
 * errors. Tests wait for a state and then compare the peer's transcript, which shows exactly what
 * the client sent. Cases with their own peer create it inside the loop, so that nothing carries
 * over between them.
 */
#include <gtest/gtest.h>

#include "impl/SmtpSessionEstablisher.h"
#include "impl/SmtpSocket.h"
#include "support/ScriptedSmtpPeer.h"
#include "support/SmtpSocketProbe.h"
#include "support/TestCertificates.h"
#include "test_support/EventLoopWaiter.h"
#include "test_support/LogCapture.h"
#include "test_support/LoopbackPort.h"
#include "test_support/QtPrinters.h"

#include <QElapsedTimer>

#include <memory>

using email_kit_impl::SmtpSocket;
using email_kit_impl::SmtpSocketError;
using email_kit_impl::SmtpTimings;
using email_kit_test::ScriptedSmtpPeer;
using email_kit_test::SmtpSocketProbe;
using email_kit_test::TestCertificates;
using test_support::runEventLoopFor;
using test_support::runEventLoopUntil;

namespace {

// Kept small because several tests sit through it more than once; expectGivenUp waits three of
// these delays to be sure that no attempt follows.
constexpr qint64 ScriptedReconnectDelayMs = 200;
// Long enough for a TLS handshake of the sanitizer build on a loaded machine: a reply that
// times out there is tried again, which the tests of a single attempt would count.
constexpr qint64 ScriptedReplyTimeoutMs = 10000;

const QByteArray scriptedUser = "user@example.test";
const QByteArray scriptedPassword = "pa55word";
// Built from the two constants above. Within one source file such objects are initialised in the
// order of definition, so this one has to stay below them.
const QByteArray scriptedAuthPlain
    = "AUTH PLAIN " + ('\0' + scriptedUser + '\0' + scriptedPassword).toBase64() + "\r\n";

// The peer outlives the sockets, which are locals of the tests. m_probe belongs to the socket
// connected last.
class SmtpSocketScripted : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The test CA has to be trusted before a socket starts a handshake; otherwise the peer's
        // good certificate would be rejected like the untrusted one.
        ASSERT_TRUE(TestCertificates::trustTestCa())
            << TestCertificates::instance().errorText().toStdString();
        ASSERT_TRUE(m_peer.start());
    }

    // Smtp on the peer's port; by default no TLS is asked for.
    std::unique_ptr<SmtpSocket> connectSocket(SmtpClientConfig::Protocol protocol = SmtpClientConfig::Smtp,
        bool isUnencryptedConnectionAllowed = true, const QString &host = QStringLiteral("127.0.0.1"))
    {
        const SmtpClientConfig config(protocol, host, m_peer.serverPort(), QString::fromUtf8(scriptedUser),
            QString::fromUtf8(scriptedPassword), isUnencryptedConnectionAllowed);
        SmtpTimings timings;
        timings.m_reconnectDelayMs = ScriptedReconnectDelayMs;
        timings.m_replyTimeoutMs = ScriptedReplyTimeoutMs;
        auto socket = std::make_unique<SmtpSocket>(config, timings, nullptr);
        // Attached before the event loop runs again, so the progress of the connection isn't
        // missed. Each call replaces the probe: after a second connectSocket() only the new socket
        // is being watched.
        m_probe = std::make_unique<SmtpSocketProbe>(socket.get());
        return socket;
    }

    // The socket gave up with this kind after its first attempt and stays down: no new
    // attempt after several delays.
    void expectGivenUp(const SmtpSocket &socket, SmtpSocketError::Kind kind, int peerConnections = 1)
    {
        EXPECT_TRUE(socket.hasGivenUp());
        EXPECT_EQ(socket.error(), SmtpSocketError(kind)) << socket.error().toString().toStdString();
        // A retry would be due after 200 ms, so 600 ms without a new connection or Connecting
        // state show that none is scheduled.
        runEventLoopFor(3 * ScriptedReconnectDelayMs);
        // The peer's count is separate from the number of attempts, because an attempt that fails
        // at name lookup never reaches the peer and is expected to leave it at 0.
        EXPECT_EQ(m_peer.sessionCount(), peerConnections);
        EXPECT_EQ(m_probe->count(SmtpSocket::Connecting), 1);
        EXPECT_EQ(socket.state(), SmtpSocket::Disconnected);
    }

    ScriptedSmtpPeer m_peer;
    std::unique_ptr<SmtpSocketProbe> m_probe;
};

} // namespace

TEST_F(SmtpSocketScripted, TwoLineGreetingGetsOneEhlo)
{
    // The hyphen in "220-" marks a continuation. Answering each line would send two EHLOs and put
    // the replies out of step with the commands.
    m_peer.setGreeting("220-peer.test first line\r\n220 peer.test second line\r\n");
    auto socket = connectSocket();
    ASSERT_TRUE(m_probe->waitUntilSettled());
    ASSERT_EQ(socket->state(), SmtpSocket::Ready);
    EXPECT_EQ(m_peer.session(0).transcript, "EHLO [127.0.0.1]\r\n" + scriptedAuthPlain);
}

TEST_F(SmtpSocketScripted, ChoosesTheLogInFromTheEhloReply)
{
    struct Case
    {
        QByteArray ehloReply;
        QByteArray expectedCommand;
    };
    // PLAIN is preferred wherever it stands in the list, and the AUTH line is found whether or not
    // it is the last of the reply. Without a mechanism it knows, the client falls back on LOGIN.
    const std::vector<Case> cases = {
        {"250-peer.test\r\n250 AUTH LOGIN PLAIN\r\n", scriptedAuthPlain},
        {"250-peer.test\r\n250-AUTH PLAIN\r\n250 SIZE 100\r\n", scriptedAuthPlain},
        // Mechanism names are compared exactly.
        {"250-peer.test\r\n250 AUTH plain login\r\n", "AUTH LOGIN\r\n"},
        {"250-peer.test\r\n250 AUTH CRAM-MD5 LOGIN\r\n", "AUTH LOGIN\r\n"},
        // No AUTH line at all: LOGIN anyway.
        {"250 peer.test\r\n", "AUTH LOGIN\r\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ehloReply.toStdString());
        ScriptedSmtpPeer peer;
        ASSERT_TRUE(peer.start());
        // Only EHLO is answered, so the session halts after the client's first AUTH command and
        // the transcript ends exactly where the choice was made.
        peer.setLineHandler([&](ScriptedSmtpPeer::Session &session, const QByteArray &line) {
            if (line.startsWith("EHLO")) {
                session.send(c.ehloReply);
            }
        });
        const SmtpClientConfig config(
            SmtpClientConfig::Smtp, "127.0.0.1", peer.serverPort(), "user@example.test", "pa55word", true);
        SmtpSocket socket(config, SmtpTimings(), nullptr);
        ASSERT_TRUE(runEventLoopUntil(
            [&] { return peer.sessionCount() == 1 && peer.session(0).transcript.contains("AUTH"); }));
        EXPECT_EQ(peer.session(0).transcript, "EHLO [127.0.0.1]\r\n" + c.expectedCommand);
    }
}

TEST_F(SmtpSocketScripted, AnswersTheAuthLoginChallenges)
{
    struct Case
    {
        // In clear text here and sent as Base64. The wording varies on purpose: case doesn't
        // matter, and text after the keyword is tolerated.
        QList<QByteArray> challenges;
        bool isReady;
        QByteArray expectedAfterAuthLogin;
    };
    const std::vector<Case> cases = {
        {{"Username:", "Password:"}, true,
            scriptedUser.toBase64() + "\r\n" + scriptedPassword.toBase64() + "\r\n"},
        {{"username", "PASSWORD please"}, true,
            scriptedUser.toBase64() + "\r\n" + scriptedPassword.toBase64() + "\r\n"},
        {{"Code:"}, false, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.challenges.first().toStdString());
        ScriptedSmtpPeer peer;
        ASSERT_TRUE(peer.start());
        // Counts the challenges already sent. AUTH LOGIN draws the first, the line with the user
        // name draws the second, and the line with the password finds none left and gets the 235.
        int challenge = 0;
        peer.setLineHandler([&](ScriptedSmtpPeer::Session &session, const QByteArray &line) {
            if (line.startsWith("EHLO")) {
                session.send("250-peer.test\r\n250 AUTH LOGIN\r\n");
            } else if (challenge < c.challenges.size()) {
                session.send("334 " + c.challenges.at(challenge++).toBase64() + "\r\n");
            } else {
                session.send("235 2.7.0 Accepted\r\n");
            }
        });
        test_support::LogCapture log;
        const SmtpClientConfig config(SmtpClientConfig::Smtp, "127.0.0.1", peer.serverPort(),
            QString::fromUtf8(scriptedUser), QString::fromUtf8(scriptedPassword), true);
        SmtpTimings timings;
        timings.m_reconnectDelayMs = ScriptedReconnectDelayMs;
        SmtpSocket socket(config, timings, nullptr);
        SmtpSocketProbe probe(&socket);
        ASSERT_TRUE(probe.waitUntilSettled());
        // For "Code:" nothing follows AUTH LOGIN: faced with a question it doesn't know, the
        // client gives neither the name nor the password.
        EXPECT_EQ(
            peer.session(0).transcript, "EHLO [127.0.0.1]\r\nAUTH LOGIN\r\n" + c.expectedAfterAuthLogin);
        if (c.isReady) {
            EXPECT_EQ(socket.state(), SmtpSocket::Ready);
        } else {
            EXPECT_EQ(socket.error(), SmtpSocketError(SmtpSocketError::ProtocolError));
            EXPECT_TRUE(log.contains(QtWarningMsg,
                QStringLiteral(
                    "SMTP AUTH LOGIN procedure failed, server requested unknown credential: \"Code:\"")));
        }
    }
}

TEST_F(SmtpSocketScripted, RefusedLogInEndsForGood)
{
    m_peer.setLineHandler([this](ScriptedSmtpPeer::Session &session, const QByteArray &line) {
        // Everything up to the log-in gets the standard reply, so the 535 is the only thing that
        // goes wrong. Trying again would present the same account, hence no retry.
        if (line.startsWith("AUTH")) {
            session.send("535 5.7.8 Authentication credentials invalid\r\n");
        } else {
            m_peer.standardReply(session, line);
        }
    });
    test_support::LogCapture log;
    auto socket = connectSocket();
    ASSERT_TRUE(m_probe->waitUntilSettled());
    expectGivenUp(*socket, SmtpSocketError::AuthenticationFailed);
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("SMTP AUTH procedure failed, code: 535")));
}

TEST_F(SmtpSocketScripted, TlsRequiredWithoutStartTlsOfferedEndsForGood)
{
    test_support::LogCapture log;
    // False makes encryption mandatory. No certificate is set on the peer, and its EHLO reply
    // doesn't offer STARTTLS, so the client has to stop before the log-in.
    auto socket = connectSocket(SmtpClientConfig::Smtp, false);
    ASSERT_TRUE(m_probe->waitUntilSettled());
    expectGivenUp(*socket, SmtpSocketError::TlsError);
    EXPECT_TRUE(log.contains(QtWarningMsg,
        QStringLiteral(
            "SMTP Server doesn't support STARTTLS, but Client (config) requires encrypted connection")));
    // The account did not cross the plain connection.
    EXPECT_EQ(m_peer.session(0).transcript, "EHLO [127.0.0.1]\r\n");
}

TEST_F(SmtpSocketScripted, UntrustedCertificateEndsForGood)
{
    const TestCertificates &certificates = TestCertificates::instance();
    m_peer.setCertificate(certificates.untrustedCertificatePath(), certificates.untrustedKeyPath());
    // The peer begins with the handshake and not with a greeting, which is what a client set to
    // Smtps expects. Certificate and mode are set before the socket exists, so they are in place
    // when it connects.
    m_peer.setImmediateTls(true);
    test_support::LogCapture log;
    auto socket = connectSocket(SmtpClientConfig::Smtps, false);
    ASSERT_TRUE(m_probe->waitUntilSettled());
    expectGivenUp(*socket, SmtpSocketError::TlsError);
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("SSL Handshake failed: {QSslError[error=")));
    // The handshake failed before any SMTP line was exchanged; not even EHLO was sent.
    EXPECT_TRUE(m_peer.session(0).transcript.isEmpty());
}

TEST_F(SmtpSocketScripted, UnresolvableHostIsTriedOnce)
{
    test_support::LogCapture log;
    auto socket = connectSocket(SmtpClientConfig::Smtp, true, QStringLiteral("no-such-host.invalid"));
    ASSERT_TRUE(m_probe->waitUntilSettled());
    // No connection is expected at the peer, as the name has no address to connect to.
    expectGivenUp(*socket, SmtpSocketError::PermanentSocketError, 0);
    EXPECT_EQ(log.linesContaining(QStringLiteral("Connecting to: ")).size(), 1);
    EXPECT_TRUE(
        log.contains(QtWarningMsg, QStringLiteral("Socket Error: QAbstractSocket::HostNotFoundError")));
}

TEST_F(SmtpSocketScripted, ServerThatIsDownIsTriedAtEveryInterval)
{
    // The port is outside the range from which the system assigns ports by itself, so another
    // program's connection is unlikely to occupy it while the test expects refusals. A result of 0
    // means that none was found.
    const quint16 port = test_support::loopbackPortOutsideEphemeralRange();
    ASSERT_NE(port, 0);
    test_support::LogCapture log;
    const SmtpClientConfig config(SmtpClientConfig::Smtp, "127.0.0.1", port, "u", "p", true);
    SmtpTimings timings;
    timings.m_reconnectDelayMs = ScriptedReconnectDelayMs;
    SmtpSocket socket(config, timings, nullptr);
    SmtpSocketProbe probe(&socket);
    QElapsedTimer elapsed;
    elapsed.start();
    // Counts entries into Connecting, the first attempt included, so the fourth entry means three
    // reconnections.
    ASSERT_TRUE(probe.waitForState(SmtpSocket::Connecting, 4));
    // Three reconnection delays lie between the first attempt and the fourth (the framework's
    // coarse timers may fire up to 5 % early).
    EXPECT_GE(elapsed.elapsed(), 3 * ScriptedReconnectDelayMs * 9 / 10);
    // Minimums and not exact counts: the fourth attempt may still be under way, so only three
    // closed connections are certain.
    EXPECT_GE(log.linesContaining(QStringLiteral("Connecting to: \"127.0.0.1:")).size(), 4);
    EXPECT_GE(log.linesContaining(QStringLiteral("Connection closed: ")).size(), 3);
    EXPECT_TRUE(
        log.contains(QtWarningMsg, QStringLiteral("Socket Error: QAbstractSocket::ConnectionRefusedError")));
    for (const SmtpSocketError &error : probe.m_errors) {
        // Errors may be absent or transient. Any other kind would be one the socket gives up on,
        // and the attempts would have ended.
        EXPECT_TRUE(error.isNull() || error == SmtpSocketError(SmtpSocketError::TransientError));
    }
}

TEST_F(SmtpSocketScripted, IdleSessionClosedByTheServerIsSetUpAgain)
{
    auto socket = connectSocket();
    // The session must be fully set up before the peer closes it, so that the loss hits an idle
    // connection and not the log-in.
    ASSERT_TRUE(m_probe->waitForState(SmtpSocket::Ready));
    m_peer.session(0).close();
    ASSERT_TRUE(m_probe->waitForState(SmtpSocket::Disconnected));
    EXPECT_EQ(m_probe->m_errors.last(), SmtpSocketError(SmtpSocketError::TransientError));
    // The second Ready since the probe was attached, not merely the state still remembered from
    // the first.
    ASSERT_TRUE(m_probe->waitForState(SmtpSocket::Ready, 2));
    EXPECT_EQ(m_peer.sessionCount(), 2);
    // The new session goes through EHLO and log-in from the beginning.
    EXPECT_EQ(m_peer.session(1).transcript, "EHLO [127.0.0.1]\r\n" + scriptedAuthPlain);
}

TEST_F(SmtpSocketScripted, DestructionSaysQuitOnlyToAReadySession)
{
    auto ready = connectSocket();
    ASSERT_TRUE(m_probe->waitForState(SmtpSocket::Ready));
    ready.reset();
    // The socket object is gone, but its QUIT still has to travel to the peer, which reads it only
    // while the event loop runs.
    ASSERT_TRUE(runEventLoopUntil([this] { return m_peer.session(0).transcript.endsWith("QUIT\r\n"); }));
    EXPECT_EQ(m_peer.session(0).transcript, "EHLO [127.0.0.1]\r\n" + scriptedAuthPlain + "QUIT\r\n");

    // Without a greeting the next socket stays at Connected: the TCP connection stands, but it
    // isn't the client's turn to speak.
    m_peer.setGreeting(QByteArray());
    auto connected = connectSocket();
    ASSERT_TRUE(m_probe->waitForState(SmtpSocket::Connected));
    // The client can see the connection before the peer has accepted it. session(1) may only be
    // used once the count is two.
    ASSERT_TRUE(runEventLoopUntil([this] { return m_peer.sessionCount() == 2; }));
    connected.reset();
    // The peer must see the connection close, so the socket hangs up on destruction even though it
    // sends no QUIT.
    ASSERT_TRUE(runEventLoopUntil(
        [this] { return m_peer.session(1).socket->state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_TRUE(m_peer.session(1).transcript.isEmpty());
}

TEST_F(SmtpSocketScripted, LinesInjectedBeforeTheStartTlsHandshakeAreIgnored)
{
    const TestCertificates &certificates = TestCertificates::instance();
    // With a certificate set, the peer offers STARTTLS, which the client below requires.
    m_peer.setCertificate(certificates.serverCertificatePath(), certificates.serverKeyPath());
    m_peer.setLineHandler([this](ScriptedSmtpPeer::Session &session, const QByteArray &line) {
        if (line == "STARTTLS") {
            // A man in the middle's extra reply, in plain text behind the real one.
            session.sendAndStartTls("220 Go ahead\r\n220 injected\r\n250 AUTH PLAIN\r\n");
        } else {
            m_peer.standardReply(session, line);
        }
    });
    auto socket = connectSocket(SmtpClientConfig::Smtp, false);
    ASSERT_TRUE(m_probe->waitUntilSettled());
    ASSERT_EQ(socket->state(), SmtpSocket::Ready) << socket->error().toString().toStdString();
    // "[TLS]" marks the handshake in the transcript. What arrived in clear behind "220 Go ahead"
    // must be thrown away before it: "250 AUTH PLAIN" would otherwise pass for the reply to the
    // second EHLO. The log-in command appears once, after the encrypted EHLO.
    EXPECT_EQ(m_peer.session(0).transcript,
        "EHLO [127.0.0.1]\r\nSTARTTLS\r\n[TLS]\r\nEHLO [127.0.0.1]\r\n" + scriptedAuthPlain);
}

TEST_F(SmtpSocketScripted, OversizedReplyEndsTheConnectionAsAProtocolError)
{
    struct Case
    {
        const char *name;
        QByteArray greeting;
        QByteArray ehloReply;
    };
    // The first case sends 100000 bytes without a line end, the second 700000 bytes of short,
    // well-formed continuation lines. Both pass 65536 bytes, one within a line and the other
    // across lines, and both must end the same way.
    const std::vector<Case> cases = {
        {"a greeting that never ends", QByteArray(100000, 'x'), ""},
        {"an EHLO reply of 100,000 lines", "220 peer.test\r\n",
            QByteArray("250-X\r\n").repeated(100000) + "250 OK\r\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedSmtpPeer peer;
        ASSERT_TRUE(peer.start());
        peer.setGreeting(c.greeting);
        peer.setLineHandler(
            [&](ScriptedSmtpPeer::Session &session, const QByteArray &) { session.send(c.ehloReply); });
        test_support::LogCapture log;
        const SmtpClientConfig config(SmtpClientConfig::Smtp, "127.0.0.1", peer.serverPort(), "u", "p", true);
        SmtpSocket socket(config, SmtpTimings(), nullptr);
        SmtpSocketProbe probe(&socket);
        ASSERT_TRUE(probe.waitUntilSettled());
        EXPECT_EQ(socket.error(), SmtpSocketError(SmtpSocketError::ProtocolError));
        EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("SMTP reply longer than 65536 bytes")));
        // The reply to EHLO in the second case does finish with a proper last line, but the
        // connection has to be ended before that line can count.
        EXPECT_EQ(probe.count(SmtpSocket::Ready), 0);
    }
}

TEST_F(SmtpSocketScripted, SilentServerTimesOutAndIsTriedAgain)
{
    // The greeting is still sent, but the handler leaves every command unanswered, so the client
    // gets stuck after EHLO.
    m_peer.setLineHandler([](ScriptedSmtpPeer::Session &, const QByteArray &) {});
    test_support::LogCapture log;
    auto socket = connectSocket();
    QElapsedTimer elapsed;
    elapsed.start();
    ASSERT_TRUE(m_probe->waitForState(SmtpSocket::Disconnected));
    // Nine tenths of the reply time limit, 9000 ms, must have passed before the client hangs up.
    EXPECT_GE(elapsed.elapsed(), ScriptedReplyTimeoutMs * 9 / 10);
    // Silence counts as transient, unlike a refused log-in, so the socket connects again after the
    // delay.
    EXPECT_EQ(m_probe->m_errors.last(), SmtpSocketError(SmtpSocketError::TransientError));
    EXPECT_TRUE(log.contains(
        QtWarningMsg, QStringLiteral("SMTP server did not answer within %1 ms").arg(ScriptedReplyTimeoutMs)));
    EXPECT_EQ(m_peer.session(0).transcript, "EHLO [127.0.0.1]\r\n");
    ASSERT_TRUE(m_probe->waitForState(SmtpSocket::Connected, 2));
    // The client's Connected state can come before the peer has accepted the connection, so the
    // second session is waited for and not read at once.
    EXPECT_TRUE(runEventLoopUntil([this] { return m_peer.sessionCount() == 2; }));
}

// Calls the conversion alone, without a socket. A host name passes unchanged, an IPv4 address gets
// brackets, and an IPv6 address also gets the "IPv6:" tag that SMTP requires inside them.
TEST(SmtpEhloDomain, AnAddressGoesAsAnAddressLiteral)
{
    using email_kit_impl::SmtpSessionEstablisher;
    EXPECT_EQ(SmtpSessionEstablisher::ehloDomain(QStringLiteral("mail.example.test")),
        QStringLiteral("mail.example.test"));
    EXPECT_EQ(SmtpSessionEstablisher::ehloDomain(QStringLiteral("192.0.2.1")), QStringLiteral("[192.0.2.1]"));
    EXPECT_EQ(SmtpSessionEstablisher::ehloDomain(QStringLiteral("2001:db8::1")),
        QStringLiteral("[IPv6:2001:db8::1]"));
}
