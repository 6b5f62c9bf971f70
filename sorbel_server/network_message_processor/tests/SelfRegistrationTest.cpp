/*
 * Drives the sign-up conversation of the server: asking for requirements, checking a name, mailing
 * a code, checking it and creating the account. The first fixture runs a processor server against
 * a local SMTP server. Its helpers change options through the engine, pass requests to handlers
 * and hand back the answers, while tests read the issued codes from the server's own code pool.
 * Options must be set before the request that depends on them, and the fixture ends a server turn
 * after each such change. The second fixture needs no server: it holds a pool by itself and moves
 * time by assigning a variable that the pool's clock reads.
 */
#include "Engine.h"
#include "LoginThrottle.h"
#include "NetworkMessageProcessor.h"
#include "SQLiteDatabase.h"
#include "ServerPropertyEngine.h"
#include "SmtpServerOptions.h"
#include "SorbelServer.h"
#include "User.h"
#include "UserEngine.h"
#include "UserSelfRegistrationOptions.h"
#include "UserStatus.h"
#include "handlers/registration/EmailAddressVerificationDataPool.h"
#include "handlers/registration/SendEmailAddressVerificationCodeRequestHandler.h"
#include "support/AiosmtpdFixture.h"
#include "support/FrameTestClient.h"
#include "support/HandlerRunner.h"
#include "support/ProcessorTestServer.h"
#include "support/UserTableReads.h"
#include "test_support/EventLoopWaiter.h"
#include "test_support/LogCapture.h"
#include "test_support/TemporaryFolder.h"
#include "user_registration/CheckEmailAddressVerificationCodeRequest.h"
#include "user_registration/CheckEmailAddressVerificationCodeResponse.h"
#include "user_registration/IsUserNameAvailableRequest.h"
#include "user_registration/IsUserNameAvailableResponse.h"
#include "user_registration/SendEmailAddressVerificationCodeRequest.h"
#include "user_registration/SendEmailAddressVerificationCodeResponse.h"
#include "user_registration/UserSelfRegistrationRequest.h"
#include "user_registration/UserSelfRegistrationRequirementsRequest.h"
#include "user_registration/UserSelfRegistrationRequirementsResponse.h"
#include "user_registration/UserSelfRegistrationResponse.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTimer>

#include <gtest/gtest.h>

#include <ctime>

namespace {

using client_server_protocol::SendEmailAddressVerificationCodeError;
using client_server_protocol::UserSelfRegistrationError;
using network_message_processor_impl::EmailAddressVerificationDataPool;

// Milliseconds. The wait for an answer over a client connection uses it as it stands; sendCode
// adds five seconds, so it gives a handler 20000 ms.
constexpr int MailWaitMs = 15000;

// Each test gets its own folder and server, so accounts, options and pool entries of one test
// don't reach the next. Tests start with registration open and verification required, and change
// that themselves where they need something else.
class SelfRegistrationTest : public email_kit_test::AiosmtpdFixture
{
protected:
    // The mail server has to run first, since its port goes into the server's options. The fatal
    // assertion matters here: googletest skips the test body after it, so no test runs on a null
    // m_smtp.
    void SetUp() override
    {
        QString error;
        m_smtp = server(email_kit_test::AiosmtpdServer::NoOption, &error);
        ASSERT_NE(m_smtp, nullptr) << error.toStdString();
        setSmtpPort(m_smtp->port());
        setRegistration(true, true);
    }

    Engine *engine() const { return m_server.engine(); }
    // The pool belongs to the server object, so this is the one the handlers fill. That lets a
    // test read a code which the response doesn't carry.
    EmailAddressVerificationDataPool *pool() const
    {
        return EmailAddressVerificationDataPool::instance(m_server.server());
    }

    // The two flags are independent: registration can be closed while verification is still
    // reported as required. Both are replaced at each call, so a caller states both even to change
    // one.
    void setRegistration(bool isEnabled, bool isVerificationRequired)
    {
        engine()->serverPropertyEngine()->setUserSelfRegistrationOptions(
            UserSelfRegistrationOptions(isEnabled, isVerificationRequired));
        m_server.finishTurn();
    }

    // Replaces the SMTP options as a whole and changes nothing but the port between calls.
    // Pointing it at another listener lets a test stage a mail server that misbehaves.
    void setSmtpPort(quint16 port)
    {
        engine()->serverPropertyEngine()->setSmtpServerOptions(SmtpServerOptions(QStringLiteral("127.0.0.1"),
            port, email_kit_test::AiosmtpdServer::userName(), email_kit_test::AiosmtpdServer::password(),
            QStringLiteral("server@example.org"), QString(), false, true));
        m_server.finishTurn();
    }

    // Runs a request as one that comes before login. The cast is unchecked, so Response must be
    // the type that answers this request. Ownership passes from the runner's pointer to the
    // returned one through release().
    template<typename Response> std::unique_ptr<Response> run(const client_server_protocol::Request &request)
    {
        auto response = processor_test::HandlerRunner(m_server.processor()).runPreLogin(request);
        m_server.finishTurn();
        EXPECT_NE(response, nullptr);
        return std::unique_ptr<Response>(static_cast<Response *>(response.release()));
    }

    // Builds the handler itself instead of going through run(), because the mail timeout has to be
    // set on it before it starts and its answers have to be counted. The response is returned by
    // value, so it outlives the pointer the runner gave back.
    client_server_protocol::SendEmailAddressVerificationCodeResponse sendCode(const QString &userName,
        const QString &emailAddress,
        int mailTimeoutMillis = network_message_processor_impl::
            SendEmailAddressVerificationCodeRequestHandler::DefaultMailTimeoutMillis)
    {
        auto *handler = new network_message_processor_impl::SendEmailAddressVerificationCodeRequestHandler(
            client_server_protocol::SendEmailAddressVerificationCodeRequest(5, userName, emailAddress));
        handler->init(-1, m_server.server(), QString(), QByteArray());
        handler->setMailTimeoutMillis(mailTimeoutMillis);
        // Counted by signal because the runner hands back one response and wouldn't show a second.
        // A mail that fails after its timeout was answered must not answer again.
        int answers = 0;
        QObject::connect(handler, &RequestHandler::responseCreated, [&answers] { ++answers; });
        // Waits longer than MailWaitMs, so that a handler using a short mail timeout reports that
        // timeout itself before the runner gives up.
        const auto response = processor_test::HandlerRunner::start(handler, MailWaitMs + 5000);
        EXPECT_EQ(answers, 1);
        EXPECT_NE(response, nullptr);
        if (response == nullptr)
            return {};
        return *static_cast<client_server_protocol::SendEmailAddressVerificationCodeResponse *>(
            response.get());
    }

    // Asks through the request rather than the pool, so the handler's own comparison is what gets
    // tested. Asking doesn't use the code up: tests check the same one repeatedly.
    bool check(const QString &userName, const QString &emailAddress, const QString &code)
    {
        return run<client_server_protocol::CheckEmailAddressVerificationCodeResponse>(
            client_server_protocol::CheckEmailAddressVerificationCodeRequest(6, userName, emailAddress, code))
            ->isVerificationCodeValid();
    }

    // The default password is a fixed text on purpose: tests compare its hash with the stored one
    // and search the log for it. An empty address and code are fine while verification is off.
    UserSelfRegistrationError registerUser(const QString &userName, const QString &emailAddress,
        const QString &code, const QString &password = QStringLiteral("Secret-1"))
    {
        return run<client_server_protocol::UserSelfRegistrationResponse>(
            client_server_protocol::UserSelfRegistrationRequest(8, userName, password, emailAddress, code))
            ->userSelfRegistrationError();
    }

    // False covers both a name that has an account and one that no account may have, such as an
    // empty name.
    bool isAvailable(const QString &userName)
    {
        return run<client_server_protocol::IsUserNameAvailableResponse>(
            client_server_protocol::IsUserNameAvailableRequest(9, userName))
            ->isUserNameAvailable();
    }

    // Puts an account straight into the engine, past the registration's checks. The caller picks
    // the id, which is how a test can occupy an id that the counter has yet to hand out.
    void addUser(qint64 userId, const QString &userName, const QString &emailAddress)
    {
        UserProperties properties;
        properties.setEmailAddress(emailAddress);
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        engine()->userEngine()->createUser(User(userId, userName, User::hashPassword(QStringLiteral("pw")),
            UserStatus::Active, false, properties, now, now));
        m_server.finishTurn();
    }

    email_kit_test::AiosmtpdServer *m_smtp = nullptr;
    // Declared before m_server, whose constructor takes its path. Members are destroyed in reverse
    // order, so the server is gone before its folder is.
    test_support::TemporaryFolder m_folder;
    processor_test::ProcessorTestServer m_server {m_folder.path()};
};

// Walks through the two settings in which no code is mailed. With registration closed, requests
// are refused for that reason even though verification is required; with verification off, a code
// request is refused but the registration itself goes through.
TEST_F(SelfRegistrationTest, ClosedRegistrationAndRegistrationWithoutVerification)
{
    addUser(30, QStringLiteral("taken"), QStringLiteral("taken@example.org"));
    setRegistration(false, true);
    auto requirements = run<client_server_protocol::UserSelfRegistrationRequirementsResponse>(
        client_server_protocol::UserSelfRegistrationRequirementsRequest(1));
    EXPECT_FALSE(requirements->isUserSelfRegistrationEnabled());
    EXPECT_TRUE(requirements->isEmailVerificationRequired());
    EXPECT_EQ(sendCode(QStringLiteral("newbie"), QStringLiteral("newbie@example.org"))
                  .sendEmailAddressVerificationCodeError(),
        SendEmailAddressVerificationCodeError::UserSelfRegistrationDisabled);
    EXPECT_EQ(registerUser(QStringLiteral("newbie"), QString(), QString()),
        UserSelfRegistrationError::UserSelfRegistrationDisabled);
    // The availability check answers whether registration is open or not.
    EXPECT_TRUE(isAvailable(QStringLiteral("newbie")));
    // Names are compared by exact letter case, so "Taken" is free beside "taken". A name of bad
    // form is reported as unavailable, not as an error.
    EXPECT_FALSE(isAvailable(QStringLiteral("taken")));
    EXPECT_TRUE(isAvailable(QStringLiteral("Taken")));
    EXPECT_FALSE(isAvailable(QStringLiteral("with space")));
    EXPECT_FALSE(isAvailable(QString()));

    setRegistration(true, false);
    EXPECT_EQ(sendCode(QStringLiteral("newbie"), QStringLiteral("newbie@example.org"))
                  .sendEmailAddressVerificationCodeError(),
        SendEmailAddressVerificationCodeError::EmailAddressVerificationDisabled);
    // A refused code request must leave no entry behind in the pool.
    EXPECT_EQ(pool()->entryCount(), 0);
    // No code was ever issued, yet "X" is accepted: with verification off the code isn't looked
    // at.
    EXPECT_EQ(
        registerUser(QStringLiteral("newbie"), QStringLiteral("newbie@example.org"), QStringLiteral("X")),
        UserSelfRegistrationError::NoError);
    const User user = engine()->userEngine()->userByUserName(QStringLiteral("newbie"));
    ASSERT_FALSE(user.isNull());
    // The address sent along was never verified, so it is dropped instead of being stored with the
    // account.
    EXPECT_TRUE(user.properties().m_emailAddresses.isEmpty());
    EXPECT_EQ(user.status(), UserStatus::Active);
    EXPECT_FALSE(user.isAdmin());
    EXPECT_EQ(user.passwordHash(), User::hashPassword(QStringLiteral("Secret-1")));
    EXPECT_EQ(m_smtp->messageCount(), 0);

    struct Case
    {
        const char *name;
        QString userName;
        QString password;
        UserSelfRegistrationError error;
    };
    // The rows share one store with the accounts made above, so their order counts. "other" is
    // still free in the fourth row because the third was refused, and "Taken" can register beside
    // "taken". Only the form of a password is judged: "a" passes, while an empty one or one with a
    // space doesn't.
    const std::vector<Case> cases = {
        {"taken name", "taken", "Secret-1", UserSelfRegistrationError::InvalidUserName},
        {"name with a space", "new user", "Secret-1", UserSelfRegistrationError::InvalidUserName},
        {"empty password", "other", "", UserSelfRegistrationError::InvalidPassword},
        {"password with a space", "other", "two words", UserSelfRegistrationError::InvalidPassword},
        {"weak password passes", "Taken", "a", UserSelfRegistrationError::NoError},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(registerUser(c.userName, QString(), QString(), c.password), c.error);
    }
}

// A registration can pass its own checks and still fail when the engine creates the user. The
// answer must then carry the failure, and the account that holds the id must stay as it was.
TEST_F(SelfRegistrationTest, RegistrationThatTheEngineRefusedIsNotReportedAsDone)
{
    setRegistration(true, false);
    // The id the counter hands out next belongs to an account already.
    const qint64 takenUserId = engine()->userEngine()->nextUserId() + 1;
    // nextUserId() takes an id from the counter as it returns it. If it gave 31, the holder gets
    // 32, and the registration below is handed 32 as well.
    addUser(takenUserId, QStringLiteral("holder"), QStringLiteral("holder@example.org"));
    // A copy of the whole record, compared after the attempt, so that an overwrite of any compared
    // field shows and not just a changed name.
    const User holder = engine()->userEngine()->userByUserId(takenUserId);
    EXPECT_EQ(registerUser(QStringLiteral("newcomer"), QString(), QString()),
        UserSelfRegistrationError::CannotCreateUserInDatabase);
    EXPECT_EQ(engine()->userEngine()->userByUserId(takenUserId), holder);
    EXPECT_TRUE(engine()->userEngine()->userByUserName(QStringLiteral("newcomer")).isNull());
}

// Each refusal comes before a code is made or a mail is sent, which the pool and message counts at
// the end confirm. Names and addresses that are in use have errors of their own; input of bad form
// shares EmailSendingError and is told apart by its text.
TEST_F(SelfRegistrationTest, SendingRefusesTakenNamesAndAddressesAndBadAddresses)
{
    addUser(30, QStringLiteral("taken"), QStringLiteral("taken@example.org"));
    struct Case
    {
        const char *name;
        QString userName;
        QString emailAddress;
        SendEmailAddressVerificationCodeError error;
        QString errorString;
    };
    // The line breaks stand for an attempt to add SMTP commands or mail headers through a field.
    // The long address has 260 letters plus the 12 characters of "@example.org", 272 in all. In
    // each row with a bad name the address is good, so the error can come from the name alone.
    const std::vector<Case> cases = {
        {"taken name", "taken", "free@example.org",
            SendEmailAddressVerificationCodeError::UsernameIsAlreadyInUse, {}},
        {"taken address", "free", "taken@example.org",
            SendEmailAddressVerificationCodeError::EmailAddressIsAlreadyInUse, {}},
        {"not an address", "free", "free-at-example.org",
            SendEmailAddressVerificationCodeError::EmailSendingError, "Invalid email address format"},
        {"address with a line break", "free", "free@example.org\r\nRCPT TO:<x@example.org>",
            SendEmailAddressVerificationCodeError::EmailSendingError, "Invalid email address format"},
        {"address longer than a mail path", "free", QString(260, QLatin1Char('a')) + "@example.org",
            SendEmailAddressVerificationCodeError::EmailSendingError, "Invalid email address format"},
        // The name goes into the mail's header: it is checked as the registration checks it.
        {"name of 256 KiB", QString(256 * 1024, QLatin1Char('n')), "free@example.org",
            SendEmailAddressVerificationCodeError::EmailSendingError, "Invalid user name format"},
        {"name of 129 characters", QString(129, QLatin1Char('n')), "free@example.org",
            SendEmailAddressVerificationCodeError::EmailSendingError, "Invalid user name format"},
        {"name with a blank", "free name", "free@example.org",
            SendEmailAddressVerificationCodeError::EmailSendingError, "Invalid user name format"},
        {"name with a line break", "free\r\nBcc: x@example.org", "free@example.org",
            SendEmailAddressVerificationCodeError::EmailSendingError, "Invalid user name format"},
        {"empty name", "", "free@example.org", SendEmailAddressVerificationCodeError::EmailSendingError,
            "Invalid user name format"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto response = sendCode(c.userName, c.emailAddress);
        EXPECT_EQ(response.sendEmailAddressVerificationCodeError(), c.error);
        EXPECT_EQ(response.errorString(), c.errorString);
    }
    // Counted once after all the rows: a single entry or mail from any of them would show.
    EXPECT_EQ(pool()->entryCount(), 0);
    EXPECT_EQ(m_smtp->messageCount(), 0);
}

// "Already in use" answers tell which names and addresses have accounts: they count against the
// peer's limit of failed logins, and a peer past it is told nothing more.
TEST_F(SelfRegistrationTest, TakenNameAnswersCountAgainstThePeersLoginLimit)
{
    addUser(30, QStringLiteral("taken"), QStringLiteral("taken@example.org"));
    // The throttle's time in milliseconds. It stands still unless the test moves it, so the twenty
    // failures below fall at one moment however slow the machine is.
    qint64 now = 0;
    LoginThrottle::Settings settings;
    settings.maxFailuresPerAddress = 20;
    LoginThrottle *throttle = LoginThrottle::install(m_server.server(), settings, [&now] { return now; });
    processor_test::FrameTestClient client(&m_server);
    // Goes through a client connection, unlike sendCode, because the limit is counted by the
    // peer's address. Old answers are cleared first, so the one found belongs to this request. If
    // none arrives in time, the failure is recorded and an empty response is returned.
    const auto ask = [&client](const QString &userName, const QString &emailAddress) {
        client.clearReceived();
        client.send(
            client_server_protocol::SendEmailAddressVerificationCodeRequest(5, userName, emailAddress));
        test_support::runEventLoopUntil(
            [&] {
                return !client
                            .receivedOf(client_server_protocol::NetworkMessageType::
                                    SendEmailAddressVerificationCodeResponse)
                            .isEmpty();
            },
            MailWaitMs);
        const auto answers = client.receivedOf(
            client_server_protocol::NetworkMessageType::SendEmailAddressVerificationCodeResponse);
        EXPECT_FALSE(answers.isEmpty());
        return answers.isEmpty()
            ? client_server_protocol::SendEmailAddressVerificationCodeResponse()
            : *answers.first().staticCast<client_server_protocol::SendEmailAddressVerificationCodeResponse>();
    };
    // Twenty requests, matching maxFailuresPerAddress: the ten even ones use the taken name, the
    // ten odd ones the taken address. The other field changes with i and is free, so each answer
    // has one cause. Both kinds must count, or the limit wouldn't be reached.
    for (int i = 0; i < 20; ++i) {
        const bool byName = i % 2 == 0;
        const auto answer = byName
            ? ask(QStringLiteral("taken"), QStringLiteral("free%1@example.org").arg(i))
            : ask(QStringLiteral("free%1").arg(i), QStringLiteral("taken@example.org"));
        EXPECT_EQ(answer.sendEmailAddressVerificationCodeError(),
            byName ? SendEmailAddressVerificationCodeError::UsernameIsAlreadyInUse
                   : SendEmailAddressVerificationCodeError::EmailAddressIsAlreadyInUse)
            << i;
    }
    // The empty name leaves just the address to be judged, which shows that the failures were
    // booked on the peer and not on a user name.
    EXPECT_GT(throttle->delayMillis(QString(), QHostAddress(QStringLiteral("127.0.0.1"))), 0);
    const auto refused = ask(QStringLiteral("taken"), QStringLiteral("other@example.org"));
    // The name is still taken, but the peer gets the general error now, so the answer no longer
    // tells whether the account exists.
    EXPECT_EQ(refused.sendEmailAddressVerificationCodeError(),
        SendEmailAddressVerificationCodeError::EmailSendingError);
    EXPECT_EQ(refused.errorString(), QStringLiteral("Too many requests"));
    // One second on, the delay has run out and the same question gets its plain answer again. The
    // limit slows a peer down and doesn't shut it out for good.
    now += 1000;
    EXPECT_EQ(ask(QStringLiteral("taken"), QStringLiteral("other@example.org"))
                  .sendEmailAddressVerificationCodeError(),
        SendEmailAddressVerificationCodeError::UsernameIsAlreadyInUse);
    EXPECT_EQ(m_smtp->messageCount(), 0);
}

// Follows one code from the mail to the account: what was sent and to whom, what the code is bound
// to, and what is left of it after use.
TEST_F(SelfRegistrationTest, MailedCodeVerifiesTheAddressAndRegistersOnce)
{
    // Opened before the first request, so that the lines of sending, checking and registering are
    // all in the capture searched at the end.
    test_support::LogCapture log;
    const int mailsBefore = m_smtp->messageCount();
    const auto response = sendCode(QStringLiteral("newbie"), QStringLiteral("newbie@example.org"));
    EXPECT_EQ(
        response.sendEmailAddressVerificationCodeError(), SendEmailAddressVerificationCodeError::NoError);
    EXPECT_TRUE(response.errorString().isEmpty());
    // The response says only that the mail went out. The pool is where the test gets the code, and
    // the mail's text is compared with it below.
    const QString code = pool()->find(QStringLiteral("newbie")).verificationCode();
    ASSERT_EQ(code.size(), 16);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{16}$")).match(code).hasMatch());
    ASSERT_EQ(m_smtp->messageCount(), mailsBefore + 1);
    // Messages are numbered from 1, so with mailsBefore mails already there the new one has the
    // number mailsBefore + 1.
    const QJsonObject mail = m_smtp->parsedMessage(mailsBefore + 1);
    const QJsonObject body = mail.value(QStringLiteral("parts")).toArray().first().toObject();
    EXPECT_EQ(body.value(QStringLiteral("content_type")).toString(), QStringLiteral("text/plain"));
    // The part's content arrives as base64 of the raw bytes. It is trimmed because a mail body
    // ends with a line break that isn't part of the text.
    EXPECT_EQ(
        QByteArray::fromBase64(body.value(QStringLiteral("data_base64")).toString().toLatin1()).trimmed(),
        (QStringLiteral("Your verification code is: ") + code).toUtf8())
        << QJsonDocument(mail).toJson().toStdString();
    EXPECT_EQ(
        mail.value(QStringLiteral("subject")).toString(), QStringLiteral("Email Address Verification Code"));
    // The envelope holds the recipient given in the SMTP dialogue, which decides where the mail
    // goes, whatever its headers say.
    EXPECT_EQ(m_smtp->messageEnvelope(mailsBefore + 1)
                  .value(QStringLiteral("rcpt_tos"))
                  .toArray()
                  .first()
                  .toString(),
        QStringLiteral("newbie@example.org"));

    // A code counts only together with the exact name and address it was issued for. Lower case in
    // the code, another address or a different case in the name each make it fail, and failed
    // checks don't spoil it for the registration below.
    EXPECT_TRUE(check(QStringLiteral("newbie"), QStringLiteral("newbie@example.org"), code));
    EXPECT_FALSE(check(QStringLiteral("newbie"), QStringLiteral("newbie@example.org"), code.toLower()));
    EXPECT_FALSE(check(QStringLiteral("newbie"), QStringLiteral("other@example.org"), code));
    EXPECT_FALSE(check(QStringLiteral("Newbie"), QStringLiteral("newbie@example.org"), code));
    // Registration checks the binding itself and doesn't rely on an earlier successful check: a
    // verified code can't bring in another address.
    EXPECT_EQ(registerUser(QStringLiteral("newbie"), QStringLiteral("other@example.org"), code),
        UserSelfRegistrationError::EmailAddressVerificationFailed);

    EXPECT_EQ(registerUser(QStringLiteral("newbie"), QStringLiteral("newbie@example.org"), code),
        UserSelfRegistrationError::NoError);
    EXPECT_EQ(
        engine()->userEngine()->userByUserName(QStringLiteral("newbie")).properties().firstEmailAddress(),
        QStringLiteral("newbie@example.org"));
    // The code stays until it expires, but the name is taken now.
    EXPECT_TRUE(check(QStringLiteral("newbie"), QStringLiteral("newbie@example.org"), code));
    EXPECT_EQ(registerUser(QStringLiteral("newbie"), QStringLiteral("newbie@example.org"), code),
        UserSelfRegistrationError::InvalidUserName);

    // A name that differs in letter case only is another name.
    ASSERT_EQ(sendCode(QStringLiteral("Newbie"), QStringLiteral("second@example.org"))
                  .sendEmailAddressVerificationCodeError(),
        SendEmailAddressVerificationCodeError::NoError);
    // Its code is stored under "Newbie", apart from the entry for "newbie", since the pool's names
    // are case-sensitive too.
    EXPECT_EQ(registerUser(QStringLiteral("Newbie"), QStringLiteral("second@example.org"),
                  pool()->find(QStringLiteral("Newbie")).verificationCode()),
        UserSelfRegistrationError::NoError);

    // Neither the code nor the password reached a log line.
    for (const test_support::CapturedLogLine &line : log.lines()) {
        // The first code is the one searched for; the passwords are the user's and the one for the
        // SMTP server.
        EXPECT_FALSE(line.text.contains(code)) << line.text.toStdString();
        EXPECT_FALSE(line.text.contains(QStringLiteral("Secret-1"))) << line.text.toStdString();
        EXPECT_FALSE(line.text.contains(email_kit_test::AiosmtpdServer::password()))
            << line.text.toStdString();
    }
}

// A mail that fails or hangs must give exactly one answer, which sendCode counts. The code is in
// the pool before the outcome of the mail is known and isn't taken back.
TEST_F(SelfRegistrationTest, MailFailuresAnswerOnceAndKeepTheCode)
{
    // A refused recipient.
    const auto refused = sendCode(QStringLiteral("refusee"), QStringLiteral("refuse@example.org"));
    EXPECT_EQ(refused.sendEmailAddressVerificationCodeError(),
        SendEmailAddressVerificationCodeError::EmailSendingError);
    // The SMTP client's error number is passed on in the text, which sets a failed send apart from
    // a request refused for its form or for the limits.
    EXPECT_EQ(refused.errorString(), QStringLiteral("SmtpClient::ErrorCode: 3"));
    EXPECT_FALSE(pool()->find(QStringLiteral("refusee")).isNull());

    // A server that accepts the connection and never answers.
    QTcpServer silent;
    // Listening must come before setSmtpPort, as the port is chosen here. Connections succeed, but
    // nobody sends the greeting an SMTP client waits for, so the mail's timeout alone can end the
    // wait.
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    setSmtpPort(silent.serverPort());
    // 300 ms instead of the handler's default keeps the test short and stays far below the time
    // the runner waits.
    const auto timedOut = sendCode(QStringLiteral("patient"), QStringLiteral("patient@example.org"), 300);
    EXPECT_EQ(
        timedOut.sendEmailAddressVerificationCodeError(), SendEmailAddressVerificationCodeError::TimedOut);
    EXPECT_TRUE(timedOut.errorString().isEmpty());
    EXPECT_FALSE(pool()->find(QStringLiteral("patient")).isNull());
}

// A burst to one recipient: the first codes are mailed (the server's SMTP peer receives exactly
// them), the rest are answered as failed sends and mail nothing; the limits per recipient and
// per peer follow their windows, IPv6 peers counting by their /64.
TEST_F(SelfRegistrationTest, CodesPerAddressAndPerPeerAreLimited)
{
    // The limits as decided, written out so that a change of the pool's constants shows here:
    // 3 codes per recipient address in 15 minutes, 20 codes per peer in an hour.
    constexpr int CodesPerRecipient = 3;
    // 900000 ms, counted from the first request for a recipient.
    constexpr qint64 RecipientWindowMillis = 15 * 60 * 1000;
    constexpr int CodesPerPeer = 20;
    // 3600000 ms, four times the recipient's window. That is why a peer below is still refused
    // after a recipient is free again.
    constexpr qint64 PeerWindowMillis = 60 * 60 * 1000;

    const int mailsBefore = m_smtp->messageCount();
    // Six requests under six names for one mailbox, written in two letter cases. Requests 0 to 2
    // are mailed and 3 to 5 refused. If the case made a difference, each spelling would have three
    // requests and none would be refused.
    for (int i = 0; i < CodesPerRecipient + 3; ++i) {
        SCOPED_TRACE(i);
        const auto response = sendCode(QStringLiteral("burst%1").arg(i),
            i % 2 == 0 ? QStringLiteral("limited@example.org") : QStringLiteral("Limited@example.org"));
        if (i < CodesPerRecipient) {
            EXPECT_EQ(response.sendEmailAddressVerificationCodeError(),
                SendEmailAddressVerificationCodeError::NoError);
        } else {
            EXPECT_EQ(response.sendEmailAddressVerificationCodeError(),
                SendEmailAddressVerificationCodeError::EmailSendingError);
            EXPECT_EQ(response.errorString(), QStringLiteral("Too many requests"));
            // A refused request must not store a code either, since nobody would ever receive it.
            EXPECT_TRUE(pool()->find(QStringLiteral("burst%1").arg(i)).isNull());
        }
    }
    EXPECT_EQ(m_smtp->messageCount() - mailsBefore, CodesPerRecipient);
    // The last code mailed is the one that stands.
    EXPECT_FALSE(pool()->find(QStringLiteral("burst%1").arg(CodesPerRecipient - 1)).isNull());

    // The limits over time, with the pool's clock; each window starts with its first request.
    const qint64 start = 1000000000;
    qint64 now = start;
    // The clock reads the variable at each call, so assigning to now moves the pool's time without
    // waiting. From here on admitCodeRequest is called directly, which lets the test name any
    // peer.
    pool()->setClock([&now] { return now; });
    const QHostAddress peerOne(QStringLiteral("10.0.0.1"));
    // Each request has a recipient of its own, so the limit per peer is the only one that can be
    // reached.
    for (int i = 0; i < CodesPerPeer; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(pool()->admitCodeRequest(QStringLiteral("a%1@example.org").arg(i), peerOne));
    }
    // The twenty-first request of this peer. Its refusal must not use up anything of b's
    // allowance: the loop below still gets three codes for b.
    EXPECT_FALSE(pool()->admitCodeRequest(QStringLiteral("b@example.org"), peerOne));
    // Three different peers, so that none of them comes near its own limit and the next refusal is
    // due to the recipient.
    for (int i = 0; i < CodesPerRecipient; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(pool()->admitCodeRequest(
            QStringLiteral("b@example.org"), QHostAddress(QStringLiteral("10.0.1.%1").arg(i))));
    }
    EXPECT_FALSE(
        pool()->admitCodeRequest(QStringLiteral("b@example.org"), QHostAddress(QStringLiteral("10.0.2.1"))));
    // The last millisecond of the window, start + 899999, still refuses; the first one after it,
    // start + 900000, admits. The capital letter shows again that the recipient's case makes no
    // difference.
    now = start + RecipientWindowMillis - 1;
    EXPECT_FALSE(
        pool()->admitCodeRequest(QStringLiteral("B@example.org"), QHostAddress(QStringLiteral("10.0.2.1"))));
    now = start + RecipientWindowMillis;
    EXPECT_TRUE(
        pool()->admitCodeRequest(QStringLiteral("b@example.org"), QHostAddress(QStringLiteral("10.0.2.1"))));
    // c has had no code yet, so this refusal comes from the peer, whose hour is still running.
    EXPECT_FALSE(pool()->admitCodeRequest(QStringLiteral("c@example.org"), peerOne));
    now = start + PeerWindowMillis - 1;
    EXPECT_FALSE(pool()->admitCodeRequest(QStringLiteral("c@example.org"), peerOne));
    // The peer's window ends in the same way, at exactly start + 3600000.
    now = start + PeerWindowMillis;
    EXPECT_TRUE(pool()->admitCodeRequest(QStringLiteral("c@example.org"), peerOne));

    // One /64 is one peer, whatever address of it asks.
    for (int i = 0; i < CodesPerPeer; ++i) {
        SCOPED_TRACE(i);
        // The last group is written in hexadecimal: i + 1 runs from ::1 to ::14, which is 20.
        // These are twenty addresses with the same first 64 bits, and together they use up one
        // peer's allowance.
        EXPECT_TRUE(pool()->admitCodeRequest(QStringLiteral("v6-%1@example.org").arg(i),
            QHostAddress(QStringLiteral("2001:db8:7:7::%1").arg(i + 1, 0, 16))));
    }
    // Differs from the addresses above in its lower 64 bits alone, so it falls under the full
    // count. The next address has 8 instead of 7 in the fourth group, which makes it another peer.
    EXPECT_FALSE(pool()->admitCodeRequest(
        QStringLiteral("v6-x@example.org"), QHostAddress(QStringLiteral("2001:db8:7:7:ffff::1"))));
    EXPECT_TRUE(pool()->admitCodeRequest(
        QStringLiteral("v6-x@example.org"), QHostAddress(QStringLiteral("2001:db8:7:8::1"))));
}

// The address is looked for among the accounts a slice at a time: on a store of a few
// thousand accounts read back after a cache clear, no read of the user table hands out more
// than a slice, and the address of the last account is found whatever its case.
TEST_F(SelfRegistrationTest, AddressIsLookedForASliceOfAccountsAtATime)
{
    using processor_test::UserTableReads;
    constexpr int AccountCount = 3000;
    sqlite3 *database = m_server.database()->handle();
    // Ids 100 to 3099 go straight into the database. The account added next gets 3100, so it comes
    // last in order of id and is found only after the others were passed.
    ASSERT_TRUE(UserTableReads::insertAccounts(database, 100, AccountCount, 100));
    addUser(100 + AccountCount, QStringLiteral("last"), QStringLiteral("last@example.org"));
    const int mailsBefore = m_smtp->messageCount();
    struct Case
    {
        const char *name;
        QString emailAddress;
        SendEmailAddressVerificationCodeError error;
    };
    const Case cases[] = {
        {"the last account's address", "Last@Example.org",
            SendEmailAddressVerificationCodeError::EmailAddressIsAlreadyInUse},
        {"a free address", "free@example.org", SendEmailAddressVerificationCodeError::NoError},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the accounts could be answered from memory, and the reads being counted
        // wouldn't take place.
        engine()->clearStorageCache();
        // Made anew for each case and after the cache was cleared, so its figures cover this one
        // request.
        const UserTableReads reads(database);
        EXPECT_EQ(sendCode(QStringLiteral("newbie"), c.emailAddress).sendEmailAddressVerificationCodeError(),
            c.error);
        EXPECT_LE(reads.mostRows(), 1000) << "a read of the user table took more than a slice";
        // There are 3001 accounts, so slices of 1000 need four reads: three full ones and one with
        // the last account. Fewer would mean that the search stopped early or took larger slices.
        EXPECT_GE(reads.countOf(UserTableReads::SliceSql), 4);
    }
    // One mail, for the free address; the address in use was refused before sending.
    EXPECT_EQ(m_smtp->messageCount(), mailsBefore + 1);
}

// The pool on its own, with its clock in the test's hands.
class VerificationCodePoolTest : public ::testing::Test
{
protected:
    // The clock is replaced before a test creates a code, so the time of issue and the later
    // checks use the same m_now.
    void SetUp() override
    {
        m_pool = EmailAddressVerificationDataPool::instance(&m_owner);
        m_pool->setClock([this] { return m_now; });
    }

    // A plain QObject is enough as owner: the pool is looked up by the object it belongs to and
    // needs no server for these tests.
    QObject m_owner;
    EmailAddressVerificationDataPool *m_pool = nullptr;
    // An arbitrary start. Tests work with differences from it, so the value itself carries no
    // meaning.
    qint64 m_now = 1000000000;
};

// An entry is unique by name and by address alike. Creating one removes an earlier entry with the
// same name or the same address, so at most one code is valid for either.
TEST_F(VerificationCodePoolTest, OnePoolPerOwnerAndANewCodeReplacesThoseOfItsNameAndAddress)
{
    EXPECT_EQ(EmailAddressVerificationDataPool::instance(&m_owner), m_pool);
    const QString first
        = m_pool->create(QStringLiteral("ann"), QStringLiteral("ann@example.org")).verificationCode();
    const QString second
        = m_pool->create(QStringLiteral("ann"), QStringLiteral("other@example.org")).verificationCode();
    EXPECT_NE(first, second);
    // The entry found under ann is the second one by now, so the first code fails on the address
    // as well as on the code.
    EXPECT_FALSE(m_pool->find(QStringLiteral("ann"))
                     .matches(QStringLiteral("ann"), QStringLiteral("ann@example.org"), first));
    EXPECT_TRUE(m_pool->find(QStringLiteral("ann"))
                    .matches(QStringLiteral("ann"), QStringLiteral("other@example.org"), second));
    // Another name with ann's address takes her code away.
    m_pool->create(QStringLiteral("ben"), QStringLiteral("other@example.org"));
    EXPECT_TRUE(m_pool->find(QStringLiteral("ann")).isNull());
    EXPECT_EQ(m_pool->entryCount(), 1);
    // The text form of an entry leaves the code out, so printing an entry to a log doesn't reveal
    // it.
    EXPECT_FALSE(m_pool->find(QStringLiteral("ben"))
                     .toString()
                     .contains(m_pool->find(QStringLiteral("ben")).verificationCode()));
}

// Expiry and removal are two things: find judges the age of an entry itself, while the sweep
// merely frees the space. A late sweep therefore never prolongs a code's life.
TEST_F(VerificationCodePoolTest, CodeLivesItsLifetimeAndTheSweepRunsOnItsOwnTimer)
{
    const qint64 issued = m_now;
    m_pool->create(QStringLiteral("ann"), QStringLiteral("ann@example.org"));
    m_now = issued + 299000;
    // A sweep run by hand at 299 seconds must leave a code alone that is still within its
    // lifetime.
    m_pool->service();
    EXPECT_FALSE(m_pool->find(QStringLiteral("ann")).isNull());
    // The lifetime includes its last millisecond: at exactly this age the code is found, one
    // millisecond later it isn't.
    m_now = issued + EmailAddressVerificationDataPool::DefaultCodeLifetimeMillis;
    EXPECT_FALSE(m_pool->find(QStringLiteral("ann")).isNull());
    m_now += 1;
    // Gone for find before any sweep, and removed by the next sweep of the timer.
    EXPECT_TRUE(m_pool->find(QStringLiteral("ann")).isNull());
    // entryCount counts what is stored, expired entries included, which is how the test sees that
    // no sweep has run yet.
    EXPECT_EQ(m_pool->entryCount(), 1);
    // The interval is real time and runs on the event loop, while m_now decides what has expired.
    // The test's clock stays put here; the timer alone brings the count down.
    m_pool->setSweepIntervalMillis(20);
    EXPECT_TRUE(test_support::runEventLoopUntil([this] { return m_pool->entryCount() == 0; }, 30000));
}

// The pool from SetUp keeps its default sweep interval here. The event loop runs for half a
// second, and the thread's processor time shows whether the timer let it sleep.
TEST_F(VerificationCodePoolTest, MainThreadStaysIdleBetweenSweeps)
{
    const auto threadCpuMillis = [] {
        timespec time {};
        // This clock advances only while the calling thread is running, so time spent waiting in
        // the event loop doesn't add to it, nor does the work of other threads.
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
        return qint64(time.tv_sec) * 1000 + time.tv_nsec / 1000000;
    };
    const qint64 cpuBefore = threadCpuMillis();
    QElapsedTimer wall;
    wall.start();
    QEventLoop loop;
    QTimer::singleShot(500, &loop, &QEventLoop::quit);
    loop.exec();
    // Compared with the time that really passed, not with the 500 ms asked for, since the loop may
    // end later. After 500 ms the thread may have used less than 250 ms.
    const qint64 cpu = threadCpuMillis() - cpuBefore;
    // A timer firing on every pass of the event loop would keep the thread busy all along.
    EXPECT_LT(cpu, wall.elapsed() / 2) << cpu << " ms of CPU in " << wall.elapsed() << " ms";
}

} // namespace
