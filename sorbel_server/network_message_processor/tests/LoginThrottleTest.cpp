// The login throttle's arithmetic with its real defaults, on a clock the test moves, and its
// effect on logins over frame clients: guesses are slowed, other users and other clients are not.

#include "LoginThrottle.h"
#include "Engine.h"
#include "NetworkMessageProcessor.h"
#include "SorbelServer.h"
#include "TcpConnection.h"
#include "User.h"
#include "UserEngine.h"
#include "UserStatus.h"
#include "diagnostics/TcpPingRequest.h"
#include "handshake_login_logout/LoginRequest.h"
#include "handshake_login_logout/LoginResponse.h"
#include "session/UserSessionPool.h"
#include "support/FrameTestClient.h"
#include "support/ProcessorTestServer.h"
#include "test_support/EventLoopWaiter.h"
#include "test_support/TemporaryFolder.h"

#include <QDateTime>
#include <QElapsedTimer>

#include <iostream>

#include <gtest/gtest.h>

namespace login_throttle_test {

namespace csp = client_server_protocol;
using csp::LoginResponseStatus;
using csp::NetworkMessageType;

const QHostAddress Peer(QStringLiteral("192.0.2.7"));

TEST(LoginThrottleTest, DefaultsStartAtTheFifthFailureOfANameAndDoubleToAMinute)
{
    qint64 now = 1000000;
    LoginThrottle throttle(LoginThrottle::Settings(), [&now] { return now; });
    // Four failures cost nothing; the fifth starts a delay of one second, each further one
    // doubles it up to a minute.
    const qint64 expected[] = {0, 0, 0, 0, 1000, 2000, 4000, 8000, 16000, 32000, 60000, 60000, 60000};
    for (const qint64 delay : expected) {
        throttle.recordFailure(QStringLiteral("alice"), Peer);
        EXPECT_EQ(throttle.delayMillis(QStringLiteral("alice"), QHostAddress()), delay);
    }
    // The delay runs out; names differing in case count together; another name is free.
    EXPECT_EQ(throttle.delayMillis(QStringLiteral("ALICE"), QHostAddress()), 60000);
    EXPECT_EQ(throttle.delayMillis(QStringLiteral("bob"), QHostAddress()), 0);
    now += 59999;
    EXPECT_EQ(throttle.delayMillis(QStringLiteral("alice"), QHostAddress()), 1);
    now += 1;
    EXPECT_EQ(throttle.delayMillis(QStringLiteral("alice"), QHostAddress()), 0);
    // A correct password forgets the name's failures.
    throttle.recordSuccess(QStringLiteral("alice"));
    for (int i = 0; i < 4; ++i)
        throttle.recordFailure(QStringLiteral("alice"), QHostAddress());
    EXPECT_EQ(throttle.delayMillis(QStringLiteral("alice"), QHostAddress()), 0);
}

TEST(LoginThrottleTest, AnAddressMayFailTwentyTimesAndFailuresAgeOutOfTheWindow)
{
    qint64 now = 0;
    LoginThrottle throttle(LoginThrottle::Settings(), [&now] { return now; });
    // 19 different names from one address: none is throttled, nor the address.
    for (int i = 0; i < 19; ++i)
        throttle.recordFailure(QStringLiteral("name%1").arg(i), Peer);
    EXPECT_EQ(throttle.delayMillis(QStringLiteral("bob"), Peer), 0);
    throttle.recordFailure(QStringLiteral("name19"), Peer);
    EXPECT_EQ(throttle.delayMillis(QStringLiteral("bob"), Peer), 1000);
    EXPECT_EQ(throttle.delayMillis(QStringLiteral("bob"), QHostAddress(QStringLiteral("192.0.2.8"))), 0);
    // The same address written as IPv6-mapped IPv4 is the same address.
    EXPECT_EQ(throttle.delayMillis(QString(), QHostAddress(QStringLiteral("::ffff:192.0.2.7"))), 1000);

    // Four failures of a name, then a quiet quarter of an hour: the count starts again.
    throttle.recordSuccess(QStringLiteral("carol"));
    for (int i = 0; i < 4; ++i)
        throttle.recordFailure(QStringLiteral("carol"), QHostAddress());
    now += 15 * 60 * 1000;
    throttle.recordFailure(QStringLiteral("carol"), QHostAddress());
    EXPECT_EQ(throttle.delayMillis(QStringLiteral("carol"), QHostAddress()), 0);
}

TEST(LoginThrottleTest, TheCountersAreBounded)
{
    qint64 now = 0;
    LoginThrottle::Settings settings;
    settings.capacity = 100;
    LoginThrottle throttle(settings, [&now] { return now; });
    for (int i = 0; i < 5; ++i)
        throttle.recordFailure(QStringLiteral("alice"), QHostAddress());
    EXPECT_GT(throttle.delayMillis(QStringLiteral("alice"), QHostAddress()), 0);
    for (int i = 0; i < 1000; ++i)
        throttle.recordFailure(QStringLiteral("name%1").arg(i), QHostAddress());
    EXPECT_EQ(throttle.entryCount(), 100);
    // The least recently failed entry gave way.
    EXPECT_EQ(throttle.delayMillis(QStringLiteral("alice"), QHostAddress()), 0);
}

class LoginThrottleFrameTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        for (const auto &[id, name] : {std::pair {10, "alice"}, std::pair {11, "bob"}}) {
            m_server.engine()->userEngine()->createUser(
                User(id, QString::fromLatin1(name), User::hashPassword(QStringLiteral("Pw-right-77")),
                    UserStatus::Active, false, UserProperties(), now, now));
        }
        m_server.finishTurn();
    }

    // The login's answer; *elapsedMs how long it took.
    csp::LoginResponse login(processor_test::FrameTestClient &client, const QString &name,
        const QString &password, qint64 *elapsedMs = nullptr)
    {
        client.clearReceived();
        QElapsedTimer timer;
        timer.start();
        client.send(csp::LoginRequest(7, name, password, ClientType::LinuxDesktop, QString(), true));
        test_support::runEventLoopUntil(
            [&] { return !client.receivedOf(NetworkMessageType::LoginResponse).isEmpty(); }, 30000);
        if (elapsedMs != nullptr)
            *elapsedMs = timer.elapsed();
        const auto answers = client.receivedOf(NetworkMessageType::LoginResponse);
        EXPECT_FALSE(answers.isEmpty());
        return answers.isEmpty() ? csp::LoginResponse() : *answers.first().staticCast<csp::LoginResponse>();
    }

    bool waitUntilFree(LoginThrottle *throttle, const QString &name)
    {
        return test_support::runEventLoopUntil(
            [&] { return throttle->delayMillis(name, QHostAddress(QStringLiteral("127.0.0.1"))) == 0; },
            30000);
    }

    test_support::TemporaryFolder m_folder;
    processor_test::ProcessorTestServer m_server {m_folder.path()};
};

TEST_F(LoginThrottleFrameTest, GuessesAreDelayedWhileOtherUsersLogInAndACorrectPasswordWorksAfterwards)
{
    LoginThrottle::Settings settings;
    settings.firstDelayMillis = 20;
    settings.maxDelayMillis = 80;
    LoginThrottle *throttle = LoginThrottle::install(m_server.server(), settings);
    processor_test::FrameTestClient guesser(&m_server);
    for (int attempt = 1; attempt <= 30; ++attempt) {
        SCOPED_TRACE(attempt);
        qint64 elapsed = 0;
        const csp::LoginResponse answer
            = login(guesser, QStringLiteral("alice"), QStringLiteral("wrong"), &elapsed);
        EXPECT_EQ(answer.status(), LoginResponseStatus::InvalidPasswordError);
        EXPECT_TRUE(answer.userSessionId().isEmpty());
        // From the fifth failure on, every answer waits at least the first delay.
        if (attempt >= 5) {
            EXPECT_GE(elapsed, settings.firstDelayMillis);
        }
        if (attempt == 6) {
            // Six failures for alice, six for the address: bob logs in from the same address.
            processor_test::FrameTestClient bobClient(&m_server);
            EXPECT_EQ(
                throttle->delayMillis(QStringLiteral("bob"), QHostAddress(QStringLiteral("127.0.0.1"))), 0);
            EXPECT_EQ(login(bobClient, QStringLiteral("bob"), QStringLiteral("Pw-right-77")).status(),
                LoginResponseStatus::Success);
        }
    }
    // Past twenty failures the address itself is throttled too; once its delay has passed a
    // correct password works, for bob and for alice.
    processor_test::FrameTestClient bobClient(&m_server);
    ASSERT_TRUE(waitUntilFree(throttle, QStringLiteral("bob")));
    EXPECT_EQ(login(bobClient, QStringLiteral("bob"), QStringLiteral("Pw-right-77")).status(),
        LoginResponseStatus::Success);
    ASSERT_TRUE(waitUntilFree(throttle, QStringLiteral("alice")));
    processor_test::FrameTestClient aliceClient(&m_server);
    EXPECT_EQ(login(aliceClient, QStringLiteral("alice"), QStringLiteral("Pw-right-77")).status(),
        LoginResponseStatus::Success);
}

TEST_F(LoginThrottleFrameTest, AHeldAnswerBlocksNoOtherClient)
{
    LoginThrottle::Settings settings;
    settings.firstDelayMillis = 4000;
    settings.maxDelayMillis = 4000;
    LoginThrottle::install(m_server.server(), settings);
    processor_test::FrameTestClient guesser(&m_server);
    for (int attempt = 1; attempt <= 4; ++attempt)
        login(guesser, QStringLiteral("alice"), QStringLiteral("wrong"));

    // The fifth failure's answer is held for its delay; meanwhile another client's pings are
    // answered one after the other.
    processor_test::FrameTestClient pinger(&m_server);
    guesser.clearReceived();
    QElapsedTimer held;
    held.start();
    guesser.send(csp::LoginRequest(
        7, QStringLiteral("alice"), QStringLiteral("wrong"), ClientType::LinuxDesktop, QString(), true));
    const auto loginAnswered
        = [&] { return !guesser.receivedOf(NetworkMessageType::LoginResponse).isEmpty(); };
    // Pings go back to back until the login's answer comes; those answered before it were
    // answered while it was held.
    int pingsAnsweredWhileHeld = 0;
    for (qint32 requestId = 20; !loginAnswered(); ++requestId) {
        ASSERT_LT(held.elapsed(), 60000) << "no answer to the login";
        pinger.clearReceived();
        pinger.send(csp::TcpPingRequest(requestId, QDateTime::currentMSecsSinceEpoch(), 0));
        ASSERT_TRUE(test_support::runEventLoopUntil(
            [&] { return !pinger.receivedOf(NetworkMessageType::TcpPingResponse).isEmpty(); }));
        if (!loginAnswered())
            ++pingsAnsweredWhileHeld;
    }
    EXPECT_GE(pingsAnsweredWhileHeld, 1);
    EXPECT_GE(held.elapsed(), settings.firstDelayMillis);
    std::cout << "pings answered while the login's answer was held: " << pingsAnsweredWhileHeld << std::endl;
}

} // namespace login_throttle_test
