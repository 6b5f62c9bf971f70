/*
 * Runs a mail client against a scripted SMTP server on the loopback interface and checks what
 * becomes of its messages when the dialogue goes wrong. A test usually scripts the peer first,
 * then builds a client, attaches a probe that collects outcomes, and calls send(), which only
 * queues. The rest happens while the event loop runs, so tests wait on conditions before they read
 * the outcomes or the peer's session transcripts. The last test leaves out the client and its
 * queue and drives the socket and mail sender directly.
 */
#include <gtest/gtest.h>

#include "impl/MailHeaderFormat.h"
#include "impl/MailMessageQueueBackupper.h"
#include "impl/SmtpClientImpl.h"
#include "impl/SmtpMailSender.h"
#include "impl/SmtpSocket.h"
#include "support/ScriptedSmtpPeer.h"
#include "support/SmtpClientProbe.h"
#include "test_support/EventLoopWaiter.h"
#include "test_support/LogCapture.h"
#include "test_support/QtPrinters.h"
#include "test_support/TemporaryFolder.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>

#include <memory>

using email_kit_impl::SmtpClientImpl;
using email_kit_impl::SmtpTimings;
using email_kit_test::ScriptedSmtpPeer;
using email_kit_test::SmtpClientProbe;
using test_support::runEventLoopFor;
using test_support::runEventLoopUntil;
using Outcome = email_kit_test::SmtpClientProbe::Outcome;

namespace {

// Short, so that tests that need a second session stay quick, yet long enough to measure: the
// elapsed-time checks accept nine tenths of it, which is 180 ms.
constexpr qint64 ClientScriptedReconnectDelayMs = 200;
// Long enough for a TLS handshake of the sanitizer build on a loaded machine: a reply that
// times out there is tried again, which the tests of a single attempt would count.
constexpr qint64 ClientScriptedReplyTimeoutMs = 10000;

// The peer is a member while clients are locals of the test bodies, so a client is destroyed
// before the peer it talks to. Line handlers may therefore capture the fixture and look at m_peer
// for as long as a client is alive.
class SmtpClientScripted : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_peer.start()); }

    // A null peer means the fixture's own. Plain Smtp with unencrypted connections allowed keeps
    // TLS out of these tests. The client gets no QObject parent, so the returned pointer is its
    // sole owner and resetting it destroys the client at that moment, which the backup test relies
    // on.
    std::unique_ptr<SmtpClientImpl> createClient(const QString &sessionName = QString(),
        const QString &host = QStringLiteral("127.0.0.1"), ScriptedSmtpPeer *peer = nullptr)
    {
        const quint16 port = (peer != nullptr ? peer : &m_peer)->serverPort();
        const SmtpClientConfig config(SmtpClientConfig::Smtp, host, port, "user", "password", true);
        SmtpTimings timings;
        timings.m_reconnectDelayMs = ClientScriptedReconnectDelayMs;
        timings.m_replyTimeoutMs = ClientScriptedReplyTimeoutMs;
        return std::make_unique<SmtpClientImpl>(config, sessionName, timings, nullptr);
    }

    // The subject is repeated in the body, but as "Body of X" and without a header name, so the
    // body can't be mistaken for a subject by subjects() below.
    static EmailMessage message(const QString &subject, const QString &to = QStringLiteral("to@example.test"))
    {
        return EmailMessage(EmailAddress("from@example.test", "From"), {EmailAddress(to, "To")}, subject,
            QStringLiteral("Body of ") + subject, EmailMessage::PlainText);
    }

    // The encoded subjects of the messages a session carried, in order.
    static QStringList subjects(const ScriptedSmtpPeer::Session &session)
    {
        QStringList result;
        // The leading CR LF ties the match to the start of a header line, and the capture stops at
        // the next CR. A transcript holding "\r\nSubject: X\r\n" yields "X", still in its encoded
        // form, so tests compare with encodeHeaderWord() and not with the plain text.
        QRegularExpressionMatchIterator it = QRegularExpression(QStringLiteral("\r\nSubject: ([^\r]*)\r\n"))
                                                 .globalMatch(QString::fromUtf8(session.transcript));
        while (it.hasNext()) {
            result.append(it.next().captured(1));
        }
        return result;
    }

    ScriptedSmtpPeer m_peer;
};

} // namespace

TEST_F(SmtpClientScripted, ConnectionDroppedAfterDataSendsTheMessageAgainFromMailFrom)
{
    m_peer.setLineHandler([this](ScriptedSmtpPeer::Session &session, const QByteArray &line) {
        // The session count limits the fault to the first connection: the second session's DATA
        // falls through to the standard reply, so the repeated message can succeed. Handlers get
        // the line without its CR LF, whereas transcripts keep it.
        if (line == "DATA" && m_peer.sessionCount() == 1) {
            session.close();
        } else {
            m_peer.standardReply(session, line);
        }
    });
    auto client = createClient();
    SmtpClientProbe probe(client.get());
    ASSERT_TRUE(client->send(message("Dropped"), "dropped"));
    // The clock starts only once the peer has seen DATA, so the time for connecting and logging in
    // isn't counted as reconnection delay.
    ASSERT_TRUE(runEventLoopUntil(
        [this] { return m_peer.sessionCount() == 1 && m_peer.session(0).transcript.endsWith("DATA\r\n"); }));
    QElapsedTimer elapsed;
    elapsed.start();
    ASSERT_TRUE(probe.waitForOutcomes(1));
    // The delay is mostly over a timer that may fire slightly early, and the clock starts a little
    // after the drop, hence the tolerance of a tenth.
    EXPECT_GE(elapsed.elapsed(), ClientScriptedReconnectDelayMs * 9 / 10);
    EXPECT_EQ(probe.m_outcomes, QList<Outcome>({{"dropped", SmtpClientError::NoError}}));
    // Exactly two sessions: the drop costs one reconnection, and the message then goes through at
    // the first repetition.
    ASSERT_EQ(m_peer.sessionCount(), 2);
    // A new connection knows nothing of the old one's log-in or envelope. The client must
    // authenticate again and repeat MAIL FROM and RCPT TO before DATA; resuming at DATA would have
    // no transaction to belong to.
    const QByteArray second = m_peer.session(1).transcript;
    EXPECT_TRUE(second.contains("AUTH PLAIN ")
        && second.contains("\r\nMAIL FROM: <from@example.test>\r\n"
                           "RCPT TO: <to@example.test>\r\nDATA\r\n"))
        << second.toStdString();
    // A list with a single entry also shows that the message wasn't queued twice by the drop.
    EXPECT_EQ(subjects(m_peer.session(1)), QStringList({email_kit_impl::encodeHeaderWord("Dropped")}));
}

TEST_F(SmtpClientScripted, SilenceAfterDataQueuesTheMessageAgainAtTheTimeLimit)
{
    m_peer.setLineHandler([this](ScriptedSmtpPeer::Session &session, const QByteArray &line) {
        // Returning without a reply leaves the connection open, so the only thing that can end the
        // wait is the client's own time limit. This differs from the dropped connection above,
        // which the socket notices at once.
        if (line == "DATA" && m_peer.sessionCount() == 1) {
            return;
        }
        m_peer.standardReply(session, line);
    });
    test_support::LogCapture log;
    auto client = createClient();
    SmtpClientProbe probe(client.get());
    ASSERT_TRUE(client->send(message("Silence"), "silence"));
    ASSERT_TRUE(runEventLoopUntil(
        [this] { return m_peer.sessionCount() == 1 && m_peer.session(0).transcript.endsWith("DATA\r\n"); }));
    QElapsedTimer elapsed;
    elapsed.start();
    ASSERT_TRUE(probe.waitForOutcomes(1));
    // Both waits add up: 10000 ms until the reply is given up and 200 ms before reconnecting, of
    // which nine tenths, 9180 ms, must have passed.
    EXPECT_GE(elapsed.elapsed(), (ClientScriptedReplyTimeoutMs + ClientScriptedReconnectDelayMs) * 9 / 10);
    EXPECT_EQ(probe.m_outcomes, QList<Outcome>({{"silence", SmtpClientError::NoError}}));
    EXPECT_TRUE(log.contains(QtWarningMsg,
        QStringLiteral("SMTP server did not answer within %1 ms").arg(ClientScriptedReplyTimeoutMs)));
    ASSERT_EQ(m_peer.sessionCount(), 2);
    EXPECT_EQ(subjects(m_peer.session(1)), QStringList({email_kit_impl::encodeHeaderWord("Silence")}));
}

TEST_F(SmtpClientScripted, RefusalStandsWhenTheConnectionIsLostWhileResetting)
{
    // The refused recipient settles the message's fate, and the client then sends RSET to clear
    // the transaction. Closing at that point combines a final refusal with a lost connection,
    // which on its own would lead to another attempt.
    m_peer.setLineHandler([this](ScriptedSmtpPeer::Session &session, const QByteArray &line) {
        if (line.startsWith("RCPT")) {
            session.send("550 5.1.1 No such user\r\n");
        } else if (line == "RSET") {
            session.close();
        } else {
            m_peer.standardReply(session, line);
        }
    });
    auto client = createClient();
    SmtpClientProbe probe(client.get());
    ASSERT_TRUE(client->send(message("Refused"), "refused"));
    ASSERT_TRUE(probe.waitForOutcomes(1));
    // The server's 550 decides the outcome. Were the lost connection to win, the message would go
    // back to the queue and be refused again on each new session.
    EXPECT_EQ(probe.m_outcomes, QList<Outcome>({{"refused", SmtpClientError::SmtpServerError}}));
    // Not sent again on the next session.
    ASSERT_TRUE(runEventLoopUntil([this] { return m_peer.sessionCount() == 2; }));
    // The session count reaches two as soon as the peer has the connection, before greeting and
    // log-in are through. The extra time lets the session get far enough for a repeated MAIL FROM
    // or a second outcome to show.
    runEventLoopFor(100);
    EXPECT_FALSE(m_peer.session(1).transcript.contains("MAIL FROM"))
        << m_peer.session(1).transcript.toStdString();
    EXPECT_EQ(probe.m_outcomes.size(), 1);
}

TEST_F(SmtpClientScripted, UnresolvableHostFailsEveryMessage)
{
    // The top-level domain "invalid" is reserved and never resolves, so the failure doesn't depend
    // on the network the test runs in.
    auto client = createClient(QString(), QStringLiteral("no-such-host.invalid"));
    SmtpClientProbe probe(client.get());
    // send() returns true although neither message can be delivered: the result says that the
    // message was accepted for sending, and the failure comes later as an outcome.
    ASSERT_TRUE(client->send(message("One"), "one"));
    ASSERT_TRUE(client->send(message("Two"), "two"));
    ASSERT_TRUE(probe.waitForOutcomes(2));
    EXPECT_EQ(probe.m_outcomes,
        QList<Outcome>({{"one", SmtpClientError::InconsistentStateError},
            {"two", SmtpClientError::InconsistentStateError}}));
    // By now the client has already failed its queue. A message handed in afterwards must still
    // get its own outcome and not wait for a connection that will never come.
    ASSERT_TRUE(client->send(message("Three"), "three"));
    ASSERT_TRUE(probe.waitForOutcomes(3));
    EXPECT_EQ(probe.m_outcomes.last(), Outcome({"three", SmtpClientError::InconsistentStateError}));
}

// Follows messages across two clients that share a session name: the first is destroyed with two
// messages waiting and writes them to a file, and the second takes them over and sends them to a
// server that answers.
TEST_F(SmtpClientScripted, WaitingMessagesOutliveTheirClientThroughTheBackup)
{
    test_support::TemporaryFolder folder;
    // The session name is a path here, which puts the backup file into the temporary folder and
    // keeps test runs from finding each other's messages.
    const QString sessionName = folder.filePath(QStringLiteral("mailer"));
    // A server that never greets: the messages wait.
    ScriptedSmtpPeer silentPeer;
    ASSERT_TRUE(silentPeer.start());
    silentPeer.setGreeting(QByteArray());
    {
        auto client = createClient(sessionName, QStringLiteral("127.0.0.1"), &silentPeer);
        SmtpClientProbe probe(client.get());
        ASSERT_TRUE(client->send(message("one"), "t1"));
        ASSERT_TRUE(client->send(message("two"), "t2"));
        // Waiting for the connection makes sure that the client is destroyed in the middle of a
        // session, not before it has begun to connect.
        ASSERT_TRUE(runEventLoopUntil([&silentPeer] { return silentPeer.sessionCount() == 1; }));
        test_support::LogCapture log;
        // An explicit reset, since at the end of the block the probe would go first and miss
        // outcomes reported during destruction. Being saved isn't an outcome: neither sent nor
        // failed may be reported for these messages.
        client.reset();
        EXPECT_TRUE(log.contains(QtInfoMsg, QStringLiteral("Backupping 2 messages for session: ")));
        EXPECT_TRUE(probe.m_outcomes.isEmpty());
    }
    const QString backupPath = email_kit_impl::MailMessageQueueBackupper::backupFilePath(sessionName);
    ASSERT_TRUE(QFile::exists(backupPath));

    auto client = createClient(sessionName);
    // The file is already gone when the constructor returns, before the event loop has had a
    // chance to send anything. From here on the restored messages are held by the client alone.
    EXPECT_FALSE(QFile::exists(backupPath));
    SmtpClientProbe probe(client.get());
    ASSERT_TRUE(client->send(message("three"), "t3"));
    ASSERT_TRUE(probe.waitForOutcomes(3));
    // The restored messages report an empty tag: "t1" and "t2" belonged to the first client's
    // send() calls and don't survive the backup, whereas "t3" was given to this client and comes
    // back.
    EXPECT_EQ(probe.m_outcomes,
        QList<Outcome>({{"", SmtpClientError::NoError}, {"", SmtpClientError::NoError},
            {"t3", SmtpClientError::NoError}}));
    ASSERT_EQ(m_peer.sessionCount(), 1);
    // Restored messages keep their order and go ahead of the one added later, all within one
    // session.
    EXPECT_EQ(subjects(m_peer.session(0)),
        QStringList({email_kit_impl::encodeHeaderWord("one"), email_kit_impl::encodeHeaderWord("two"),
            email_kit_impl::encodeHeaderWord("three")}));
    // Nothing waits any more: destroying this client leaves no file.
    client.reset();
    EXPECT_FALSE(QFile::exists(backupPath));
}

TEST_F(SmtpClientScripted, RefusesMessagesThatCouldAddCommandsOrHeaders)
{
    // The address is placed between angle brackets in MAIL FROM, so a line end or a bracket inside
    // it would change the command itself. withTo does the same for RCPT TO.
    const auto withFrom = [](const QString &address) {
        return EmailMessage(EmailAddress(address, "From"), {EmailAddress("to@example.test", "To")}, "S", "T",
            EmailMessage::PlainText);
    };
    const auto withTo = [](const QList<EmailAddress> &to) {
        return EmailMessage(EmailAddress("from@example.test", "From"), to, "S", "T", EmailMessage::PlainText);
    };
    // An attachment's content type is written as a header value, so a CR LF inside it would begin
    // a header of its own, here Bcc.
    EmailMessage badContentType = message("Attachment");
    badContentType.addAttachment(EmailAttachment("data", "a.txt", "text/plain\r\nBcc: eve@example.test"));
    struct Case
    {
        const char *name;
        EmailMessage message;
        // Names the part of the message that was objected to, so a case that is refused for some
        // other reason fails instead of passing by accident.
        QString logFragment;
    };
    // In the CR LF case the address closes the bracket itself: put into "MAIL FROM: <...>" it
    // would read as a complete MAIL FROM followed by a complete RCPT TO. Recipients and
    // attachments are numbered from zero, so the empty second recipient is "recipient 1", which
    // also shows that the check goes past a good first one.
    const std::vector<Case> cases = {
        {"a null message", EmailMessage(), "Mail message is null"},
        {"no recipient", withTo({}), "no recipient"},
        {"an empty sender", withFrom(QString()), "sender's address"},
        {"a sender with CR LF", withFrom("a@example.test>\r\nRCPT TO: <eve@example.test"),
            "sender's address"},
        {"a sender with LF", withFrom("a@example.test\nX"), "sender's address"},
        {"a sender with NUL", withFrom(QStringLiteral("a@example.test") + QChar(0)), "sender's address"},
        {"a sender with 0x1F", withFrom(QStringLiteral("a\x1f@example.test")), "sender's address"},
        {"a sender with DEL", withFrom(QStringLiteral("a\x7f@example.test")), "sender's address"},
        {"a sender with <", withFrom("a<b@example.test"), "sender's address"},
        {"a sender with >", withFrom("a>b@example.test"), "sender's address"},
        {"an empty recipient", withTo({EmailAddress("to@example.test", "To"), EmailAddress(QString(), "X")}),
            "recipient 1"},
        {"a null recipient", withTo({EmailAddress()}), "recipient 0"},
        {"a recipient with CR", withTo({EmailAddress("to@example.test\rDATA", "To")}), "recipient 0"},
        {"a recipient with >", withTo({EmailAddress("to@example.test> NOTIFY=NEVER", "To")}), "recipient 0"},
        {"a content type with CR LF", badContentType, "content type of attachment 0"},
    };
    test_support::LogCapture log;
    auto client = createClient();
    SmtpClientProbe probe(client.get());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, so that the exact count below means one warning per refusal.
        log.clear();
        // A refused message is reported by the return value alone. The outcome list further down
        // holds only "accepted", so no outcome may follow for the tag "refused".
        EXPECT_FALSE(client->send(c.message, "refused"));
        ASSERT_EQ(log.lines().size(), 1);
        EXPECT_EQ(log.lines().at(0).type, QtWarningMsg);
        EXPECT_TRUE(log.lines().at(0).text.contains(c.logFragment)) << log.lines().at(0).text.toStdString();
    }
    // Display names, subjects and file names may hold anything: they are encoded words.
    EmailMessage encoded(EmailAddress("from@example.test", "A\r\nB"),
        {EmailAddress("to@example.test", "<C>\n")}, "S\r\n.\r\n", "T", EmailMessage::PlainText);
    // An empty content type is accepted, unlike one with a line end in it.
    encoded.addAttachment(EmailAttachment("data", "a\r\nb.txt", QString()));
    ASSERT_TRUE(client->send(encoded, "accepted"));
    ASSERT_TRUE(probe.waitForOutcomes(1));
    runEventLoopFor(100);
    EXPECT_EQ(probe.m_outcomes, QList<Outcome>({{"accepted", SmtpClientError::NoError}}));
    ASSERT_EQ(m_peer.sessionCount(), 1);
    // One MAIL FROM and one RCPT TO in the only session show that the line ends in names and
    // subject added no commands, and that none of the refused messages reached the server.
    EXPECT_EQ(m_peer.session(0).transcript.count("MAIL FROM"), 1);
    EXPECT_EQ(m_peer.session(0).transcript.count("RCPT TO"), 1);

    // A null configuration refuses even a good message; a null message is named first.
    const SmtpClientImpl unconfigured(SmtpClientConfig(), QString(), SmtpTimings(), nullptr);
    log.clear();
    EXPECT_FALSE(const_cast<SmtpClientImpl &>(unconfigured).send(message("Good"), "t"));
    EXPECT_TRUE(log.contains(QtCriticalMsg, QStringLiteral("SMTP config is is null")));
    log.clear();
    EXPECT_FALSE(const_cast<SmtpClientImpl &>(unconfigured).send(EmailMessage(), "t"));
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("Mail message is null")));
    EXPECT_FALSE(log.contains(QStringLiteral("SMTP config is is null")));
}

// A transfer that cannot go on once MAIL FROM is accepted (a message without recipients,
// which the queue never holds) resets the transaction, so the session stays usable.
TEST_F(SmtpClientScripted, ATransferWithoutRecipientsIsResetAfterMailFrom)
{
    const SmtpClientConfig config(
        SmtpClientConfig::Smtp, "127.0.0.1", m_peer.serverPort(), "user", "password", true);
    // The client refuses a message without recipients, so this state can only be reached by
    // handing one straight to the mail sender.
    email_kit_impl::SmtpSocket socket(config, SmtpTimings(), nullptr);
    // The sender is created only after the log-in is complete, because it starts with MAIL FROM
    // and leaves the session set-up to the socket.
    ASSERT_TRUE(runEventLoopUntil([&] { return socket.state() == email_kit_impl::SmtpSocket::Ready; }));
    const EmailMessage nobody(
        EmailAddress("from@example.test", "From"), {}, "Nobody", "Text", EmailMessage::PlainText);
    // Constructing the sender is enough to start the transfer. It is declared after the socket it
    // points to and so is destroyed before it.
    email_kit_impl::SmtpMailSender sender(
        &socket, email_kit_impl::MailMessageQueueItem(nobody, "n"), nullptr);
    ASSERT_TRUE(runEventLoopUntil([&] { return sender.state() == email_kit_impl::SmtpMailSender::Failed; }));
    EXPECT_TRUE(sender.isRefused());
    // RSET follows MAIL FROM directly: without a recipient, neither RCPT TO nor DATA is sent.
    EXPECT_TRUE(m_peer.session(0).transcript.endsWith("MAIL FROM: <from@example.test>\r\nRSET\r\n"))
        << m_peer.session(0).transcript.toStdString();
}
