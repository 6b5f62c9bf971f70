// The login throttle's policy on a clock the test moves, and its effect on logins over frame
// clients from several loopback addresses: a guesser is slowed on its own address only, other
// users and other addresses are not, nothing is held, and a flood costs a bounded number of
// checks and logins under way.

#include "LoginThrottle.h"
#include "Engine.h"
#include "NetworkMessageProcessor.h"
#include "SorbelServer.h"
#include "SorbelServerConfig.h"
#include "TcpConnection.h"
#include "User.h"
#include "UserEngine.h"
#include "UserStatus.h"
#include "diagnostics/TcpPingRequest.h"
#include "handlers/handshake_login/LoginRequestHandler.h"
#include "handshake_login_logout/LoginRequest.h"
#include "handshake_login_logout/LoginResponse.h"
#include "serialization/DataFrame.h"
#include "session/UserSessionPool.h"
#include "support/FrameTestClient.h"
#include "support/ProcessorTestServer.h"
#include "test_support/EventLoopWaiter.h"
#include "test_support/TemporaryFolder.h"

#include <QDateTime>
#include <QSslSocket>
#include <QTimer>

#include <algorithm>
#include <numeric>
#include <vector>

#include <gtest/gtest.h>

namespace login_throttle_test {

namespace csp = client_server_protocol;
using csp::LoginResponseStatus;
using csp::NetworkMessageType;

const QHostAddress Home(QStringLiteral("192.0.2.7"));
const QHostAddress Attacker(QStringLiteral("198.51.100.9"));

// One step of a script over one throttle: an outcome to record, or the delay expected for an
// attempt, after moving the clock.
struct Step
{
    enum Kind { Fail, Succeed, Expect } kind;
    QString userName;
    QHostAddress peer;
    qint64 expectedDelay = 0;
    qint64 advanceMillis = 0;
};

Step fail(const QString &name, const QHostAddress &peer, qint64 advance = 0)
{
    return {Step::Fail, name, peer, 0, advance};
}
Step succeed(const QString &name, const QHostAddress &peer, qint64 advance = 0)
{
    return {Step::Succeed, name, peer, 0, advance};
}
Step expect(const QString &name, const QHostAddress &peer, qint64 delay, qint64 advance = 0)
{
    return {Step::Expect, name, peer, delay, advance};
}
QList<Step> repeat(int times, const Step &step)
{
    return QList<Step>(times, step);
}
// Failures of `times` different names from the peer.
QList<Step> guesses(int times, const QHostAddress &peer)
{
    QList<Step> steps;
    for (int i = 0; i < times; ++i)
        steps.append(fail(QStringLiteral("guess%1").arg(i), peer));
    return steps;
}

struct Script
{
    const char *name;
    QList<Step> steps;
};

TEST(LoginThrottleTest, ScriptsOverTheDefaults)
{
    const QHostAddress office(QStringLiteral("203.0.113.5"));
    const qint64 minute = 60000;
    const qint64 hour = 60 * minute;
    const QList<Script> scripts = {
        {"a name is delayed from the fifth failure on one address, doubling to 30 s",
            repeat(4, fail("bob", Attacker))
                + QList<Step> {expect("bob", Attacker, 0), fail("bob", Attacker),
                    expect("bob", Attacker, 1000), fail("bob", Attacker), expect("bob", Attacker, 2000)}
                + repeat(5, fail("bob", Attacker))
                + QList<Step> {expect("bob", Attacker, 30000), expect("BOB", Attacker, 30000),
                    expect("bob", Attacker, 1, 29999), expect("bob", Attacker, 0, 1)}},
        {"the attacker's failures for bob never delay bob from his own address",
            repeat(40, fail("bob", Attacker))
                + QList<Step> {expect("bob", Attacker, 30000), expect("bob", Home, 0),
                    expect("alice", Attacker, 0)}},
        {"a correct password clears the name's count on its address only",
            repeat(4, fail("bob", Home)) + repeat(4, fail("bob", Attacker))
                + QList<Step> {succeed("bob", Home), fail("bob", Home), expect("bob", Home, 0),
                    fail("bob", Attacker), expect("bob", Attacker, 1000)}},
        {"failures age out of the window",
            repeat(4, fail("bob", Home))
                + QList<Step> {fail("bob", Home, 15 * minute), expect("bob", Home, 0)}},
        {"guessing many names from one address is delayed at the hundredth failure",
            guesses(99, Attacker)
                + QList<Step> {expect("carol", Attacker, 0), fail("guess99", Attacker),
                    expect("carol", Attacker, 1000), expect(QString(), Attacker, 1000),
                    expect("carol", Home, 0)}},
        {"an office's users who logged in lately pass its address's count",
            QList<Step> {succeed("dave", office, 0)} + guesses(120, office)
                + QList<Step> {expect("dave", office, 0), expect("DAVE", office, 0),
                    expect("erin", office, 30000),
                    // A name that logged in lately still has its own count.
                    fail("dave", office)}
                + repeat(4, fail("dave", office)) + QList<Step> {expect("dave", office, 1000)}},
        {"the pass of a name that logged in lasts twelve hours",
            QList<Step> {succeed("frank", office), fail("guess", office, 11 * hour)} + guesses(99, office)
                + QList<Step> {expect("frank", office, 0), expect("erin", office, 1000),
                    succeed("gina", office), fail("guess", office, hour)}
                + guesses(99, office)
                + QList<Step> {expect("frank", office, 1000), expect("gina", office, 0)}},
        {"a name's typos leave its address's count when the name logs in",
            guesses(97, office) + repeat(2, fail("hank", office))
                + QList<Step> {succeed("hank", office), fail("guess97", office), expect("ivy", office, 0),
                    fail("guess98", office), expect("ivy", office, 0), fail("guess99", office),
                    expect("ivy", office, 1000)}},
        {"a login that takes its typos out ends the address's delay once it is below the limit",
            guesses(98, office) + repeat(2, fail("hank", office))
                + QList<Step> {expect("ivy", office, 1000), succeed("hank", office), expect("ivy", office, 0),
                    // Guesses that never got in stay counted.
                    fail("guess98", office), expect("ivy", office, 0), fail("guess99", office),
                    expect("ivy", office, 1000)}},
        {"typos of an earlier window are not taken from the current one",
            repeat(3, fail("hank", office)) + QList<Step> {fail("guess", office, 15 * minute)}
                + guesses(99, office) + QList<Step> {succeed("hank", office), expect("ivy", office, 1000)}},
        {"the same IPv4 address written IPv6-mapped counts together; IPv6 counts by /64",
            repeat(5, fail("bob", QHostAddress(QStringLiteral("::ffff:198.51.100.9"))))
                + repeat(5, fail("bob", QHostAddress(QStringLiteral("2001:db8:1:2::10"))))
                + QList<Step> {expect("bob", Attacker, 1000),
                    expect("bob", QHostAddress(QStringLiteral("2001:db8:1:2:ffff::1")), 1000),
                    expect("bob", QHostAddress(QStringLiteral("2001:db8:1:3::10")), 0)}},
        {"a null address is neither counted nor delayed",
            repeat(10, fail("bob", QHostAddress())) + QList<Step> {expect("bob", QHostAddress(), 0)}},
    };
    for (const Script &script : scripts) {
        SCOPED_TRACE(script.name);
        qint64 now = 1000000;
        LoginThrottle throttle(LoginThrottle::Settings(), [&now] { return now; });
        int index = 0;
        for (const Step &step : script.steps) {
            SCOPED_TRACE(index++);
            now += step.advanceMillis;
            if (step.kind == Step::Fail)
                throttle.recordFailure(step.userName, step.peer);
            else if (step.kind == Step::Succeed)
                throttle.recordSuccess(step.userName, step.peer);
            else
                EXPECT_EQ(throttle.delayMillis(step.userName, step.peer), step.expectedDelay);
        }
    }
}

// An office behind one address: 300 users come in over three minutes, 40 % of them mistype
// their password one to three times before typing it right, each attempt 5 s after the last.
// Every correct password is checked and lets its user in, because the typos of users who then
// log in leave the address's count. Ten stale clients that retry an old password every 5 s
// add guesses that never succeed: with the defaults they delay the users who have not logged
// in from the address before (the known limit), and an administrator who raises the
// address's threshold for the office lets everyone in again.
TEST(LoginThrottleTest, AnOfficeBehindOneAddressIsNotLockedOutByItsOwnTypos)
{
    struct Office
    {
        const char *name;
        int staleClients;
        int maxFailuresPerAddress;
        int expectedRefusedCorrectPasswords; // -1: some
    };
    const Office offices[] = {
        {"typos only, the defaults", 0, LoginThrottleSettings::DefaultMaxFailuresPerAddress, 0},
        {"typos and ten stale clients, the defaults", 10, LoginThrottleSettings::DefaultMaxFailuresPerAddress,
            -1},
        {"typos and ten stale clients, a raised threshold", 10, 1000, 0},
    };
    const QHostAddress address(QStringLiteral("203.0.113.80"));
    const int users = 300;
    const qint64 retryMillis = 5000;
    const qint64 arrivalSpreadMillis = 180000;
    for (const Office &office : offices) {
        SCOPED_TRACE(office.name);
        qint64 now = 1000000;
        LoginThrottle::Settings settings;
        settings.maxFailuresPerAddress = office.maxFailuresPerAddress;
        LoginThrottle throttle(settings, [&now] { return now; });

        struct Attempt
        {
            qint64 at;
            int user; // -1 - n: stale client n
            int typosLeft;
        };
        std::vector<Attempt> queue;
        for (int user = 0; user < users; ++user) {
            // 40 % mistype, one to three times.
            const int typos = user % 5 < 2 ? 1 + user % 3 : 0;
            queue.push_back({1000000 + arrivalSpreadMillis * user / users, user, typos});
        }
        for (int stale = 0; stale < office.staleClients; ++stale)
            queue.push_back({1000000 + stale * 500, -1 - stale, 0});
        const qint64 end = 1000000 + arrivalSpreadMillis + 10 * 60000;
        int loggedIn = 0;
        int refusedCorrectPasswords = 0;
        while (!queue.empty()) {
            const auto next = std::min_element(
                queue.begin(), queue.end(), [](const Attempt &a, const Attempt &b) { return a.at < b.at; });
            Attempt attempt = *next;
            queue.erase(next);
            if (attempt.at > end)
                continue;
            now = attempt.at;
            const bool stale = attempt.user < 0;
            const QString name = stale ? QStringLiteral("stale%1").arg(-1 - attempt.user)
                                       : QStringLiteral("user%1").arg(attempt.user);
            const bool correct = !stale && attempt.typosLeft == 0;
            if (throttle.delayMillis(name, address) > 0) {
                // Refused unchecked: the client tries again later, typing what it typed.
                refusedCorrectPasswords += correct ? 1 : 0;
            } else if (correct) {
                throttle.recordSuccess(name, address);
                ++loggedIn;
                continue;
            } else {
                throttle.recordFailure(name, address);
                if (!stale)
                    --attempt.typosLeft;
            }
            attempt.at += retryMillis;
            queue.push_back(attempt);
        }
        if (office.expectedRefusedCorrectPasswords < 0) {
            EXPECT_GT(refusedCorrectPasswords, 0);
        } else {
            EXPECT_EQ(loggedIn, users);
            EXPECT_EQ(refusedCorrectPasswords, office.expectedRefusedCorrectPasswords);
        }
    }
}

TEST(LoginThrottleTest, NoDelayPassesThirtySecondsWhateverTheSettings)
{
    qint64 now = 0;
    LoginThrottle::Settings settings;
    settings.maxDelayMillis = 10 * 60 * 1000;
    settings.firstDelayMillis = 5 * 60 * 1000;
    LoginThrottle throttle(settings, [&now] { return now; });
    for (int i = 0; i < 50; ++i) {
        throttle.recordFailure(QStringLiteral("bob"), Attacker);
        EXPECT_LE(throttle.delayMillis(QStringLiteral("bob"), Attacker), 30000);
    }
}

TEST(LoginThrottleTest, TablesAreBoundedAndLoginsUnderWayAreLimited)
{
    qint64 now = 0;
    LoginThrottle::Settings settings;
    settings.maxUserNameAndAddressEntries = 100;
    settings.maxAddressEntries = 50;
    settings.maxRecentSuccessEntries = 10;
    settings.maxPendingLoginsPerAddress = 3;
    LoginThrottle throttle(settings, [&now] { return now; });
    for (int i = 0; i < 5; ++i)
        throttle.recordFailure(QStringLiteral("alice"), Home);
    EXPECT_GT(throttle.delayMillis(QStringLiteral("alice"), Home), 0);
    // Names long and many, from many addresses, successes too.
    const QString longName(100000, QLatin1Char('x'));
    for (int i = 0; i < 1000; ++i) {
        const QHostAddress peer(quint32(0xC6336400 + i));
        throttle.recordFailure(longName + QString::number(i), peer);
        throttle.recordSuccess(QStringLiteral("name%1").arg(i), peer);
    }
    // The pairs, the addresses, the successes and the warnings' table.
    EXPECT_LE(throttle.entryCount(), 100 + 50 + 10 + 50);
    // The least recently failed entries gave way.
    EXPECT_EQ(throttle.delayMillis(QStringLiteral("alice"), Home), 0);

    // One login under way per connection, three per address.
    using Admission = LoginThrottle::Admission;
    EXPECT_EQ(throttle.admitLogin(QStringLiteral("c1"), Home), Admission::Admitted);
    EXPECT_EQ(throttle.admitLogin(QStringLiteral("c1"), Home), Admission::ConnectionBusy);
    EXPECT_EQ(throttle.admitLogin(QStringLiteral("c2"), Home), Admission::Admitted);
    EXPECT_EQ(throttle.admitLogin(QString(), Home), Admission::Admitted);
    EXPECT_EQ(throttle.admitLogin(QStringLiteral("c3"), Home), Admission::AddressBusy);
    EXPECT_EQ(throttle.admitLogin(QStringLiteral("c3"), Attacker), Admission::Admitted);
    EXPECT_EQ(throttle.pendingLoginCount(), 4);
    throttle.releaseLogin(QStringLiteral("c1"), Home);
    EXPECT_EQ(throttle.admitLogin(QStringLiteral("c1"), Home), Admission::Admitted);
    EXPECT_EQ(throttle.peakPendingLoginCount(), 4);
}

class LoginThrottleFrameTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        for (const auto &[id, name] :
            {std::pair {10, "alice"}, std::pair {11, "bob"}, std::pair {12, "carol"}}) {
            m_server.engine()->userEngine()->createUser(
                User(id, QString::fromLatin1(name), User::hashPassword(QStringLiteral("Pw-right-77")),
                    UserStatus::Active, false, UserProperties(), now, now));
        }
        m_server.finishTurn();
        // The clock stands still unless the test moves it: no delay ends by itself.
        m_throttle
            = LoginThrottle::install(m_server.server(), LoginThrottle::Settings(), [this] { return m_now; });
    }

    static csp::LoginRequest loginRequest(const QString &name, const QString &password, qint32 requestId = 7)
    {
        return csp::LoginRequest(requestId, name, password, ClientType::LinuxDesktop, QString(), true);
    }

    csp::LoginResponse login(
        processor_test::FrameTestClient &client, const QString &name, const QString &password)
    {
        client.clearReceived();
        client.send(loginRequest(name, password));
        test_support::runEventLoopUntil(
            [&] { return !client.receivedOf(NetworkMessageType::LoginResponse).isEmpty(); }, 30000);
        const auto answers = client.receivedOf(NetworkMessageType::LoginResponse);
        EXPECT_FALSE(answers.isEmpty());
        return answers.isEmpty() ? csp::LoginResponse() : *answers.first().staticCast<csp::LoginResponse>();
    }

    test_support::TemporaryFolder m_folder;
    // The flood's connections log in never, and a busy machine may take minutes over them.
    processor_test::ProcessorTestServer m_server {m_folder.path(), [](SorbelServerConfig &config) {
                                                      config.listenerSettings.frameLoginTimeLimitMillis
                                                          = 30 * 60 * 1000;
                                                  }};
    qint64 m_now = 1000000;
    LoginThrottle *m_throttle = nullptr;
};

// The attack that kept a user out: another address keeps bob's name failing. Bob logs in from
// his own address on his first try; the attacker's own attempts for bob are refused at once,
// even with the right password, and so is its guessing across names, while a user who logged
// in from the guesser's address lately still gets in.
TEST_F(LoginThrottleFrameTest, AnAttackersFailuresDelayOnlyTheAttacker)
{
    const QString right = QStringLiteral("Pw-right-77");
    processor_test::FrameTestClient carolAtTheAttackers(&m_server, QHostAddress(QStringLiteral("127.0.0.2")));
    EXPECT_EQ(
        login(carolAtTheAttackers, QStringLiteral("carol"), right).status(), LoginResponseStatus::Success);

    processor_test::FrameTestClient attacker(&m_server, QHostAddress(QStringLiteral("127.0.0.2")));
    for (int attempt = 1; attempt <= 30; ++attempt) {
        SCOPED_TRACE(attempt);
        const csp::LoginResponse answer = login(attacker, QStringLiteral("bob"), QStringLiteral("wrong"));
        EXPECT_EQ(answer.status(), LoginResponseStatus::InvalidPasswordError);
        EXPECT_TRUE(answer.userSessionId().isEmpty());
        EXPECT_EQ(answer.userId(), -1);
    }
    // Five were checked; the rest were refused unchecked.
    EXPECT_EQ(m_throttle->recordedFailureCount(), 5);
    EXPECT_EQ(
        login(attacker, QStringLiteral("bob"), right).status(), LoginResponseStatus::InvalidPasswordError);

    processor_test::FrameTestClient bob(&m_server);
    const csp::LoginResponse bobsAnswer = login(bob, QStringLiteral("bob"), right);
    EXPECT_EQ(bobsAnswer.status(), LoginResponseStatus::Success);
    EXPECT_EQ(bobsAnswer.userId(), 11);

    // Guessing across names from the attacker's address: once it has failed a hundred times
    // in all, alice (who never logged in there) is refused there, carol is not, and alice
    // still logs in from elsewhere.
    for (int i = 0; i < 95; ++i)
        login(attacker, QStringLiteral("nobody%1").arg(i), QStringLiteral("x"));
    EXPECT_EQ(m_throttle->recordedFailureCount(), 100);
    EXPECT_EQ(
        login(attacker, QStringLiteral("alice"), right).status(), LoginResponseStatus::InvalidPasswordError);
    processor_test::FrameTestClient carolAgain(&m_server, QHostAddress(QStringLiteral("127.0.0.2")));
    EXPECT_EQ(login(carolAgain, QStringLiteral("carol"), right).status(), LoginResponseStatus::Success);
    processor_test::FrameTestClient alice(&m_server, QHostAddress(QStringLiteral("127.0.0.3")));
    EXPECT_EQ(login(alice, QStringLiteral("alice"), right).status(), LoginResponseStatus::Success);
    // The delay passes: alice gets in from the guesser's address too.
    m_now += 1000;
    EXPECT_EQ(login(attacker, QStringLiteral("alice"), right).status(), LoginResponseStatus::Success);
}

// A login waits for the next turn of the event loop (a directory login longer): a second one
// on the same connection meanwhile is refused at once, unchecked, and creates no session.
TEST_F(LoginThrottleFrameTest, ASecondLoginOnAConnectionWithOneUnderWayIsRefusedAtOnce)
{
    processor_test::FrameTestClient client(&m_server);
    ASSERT_NE(client.connection(), nullptr);
    const QString connectionId = client.connection()->connectionId();
    const auto startLogin
        = [&](const QString &name, qint32 requestId, std::unique_ptr<csp::Response> *answer) {
              auto *handler = new network_message_processor_impl::LoginRequestHandler(
                  loginRequest(name, QStringLiteral("Pw-right-77"), requestId));
              handler->init(-1, m_server.server(), connectionId, QByteArray());
              QObject::connect(handler, &RequestHandler::responseCreated, handler,
                  [answer](csp::Response *response) { answer->reset(response); });
              handler->startAndDeleteLater();
          };
    std::unique_ptr<csp::Response> first;
    std::unique_ptr<csp::Response> second;
    startLogin(QStringLiteral("alice"), 1, &first);
    EXPECT_EQ(m_throttle->pendingLoginCount(), 1);
    startLogin(QStringLiteral("bob"), 2, &second);
    // Answered within the call.
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->requestId(), 2);
    EXPECT_EQ(static_cast<csp::LoginResponse &>(*second).status(), LoginResponseStatus::UnknownError);
    EXPECT_EQ(first, nullptr);
    ASSERT_TRUE(test_support::runEventLoopUntil([&] { return first != nullptr; }, 30000));
    EXPECT_EQ(static_cast<csp::LoginResponse &>(*first).status(), LoginResponseStatus::Success);
    EXPECT_EQ(m_throttle->pendingLoginCount(), 0);
    EXPECT_EQ(m_server.pool()->userSessionsByUserId(11).size(), 0);
    // Neither the refusal nor the success counts as a failure.
    EXPECT_EQ(m_throttle->recordedFailureCount(), 0);
}

// 150,000 login frames from 20 connections of one address, all sent at once, beside a member
// who is logged in from another address. Every frame is answered as a failure; only as many
// passwords are checked as the limit allows, at most one login per connection is ever under
// way, the throttle's tables hold a handful of entries, and the member's connection serves on.
TEST_F(LoginThrottleFrameTest, AFloodOfLoginFramesCostsBoundedChecksAndLoginsUnderWay)
{
    constexpr int ConnectionCount = 20;
    constexpr int FramesPerConnection = 7500;
    const QHostAddress flooder(QStringLiteral("127.0.0.4"));

    processor_test::FrameTestClient member(&m_server);
    ASSERT_EQ(login(member, QStringLiteral("alice"), QStringLiteral("Pw-right-77")).status(),
        LoginResponseStatus::Success);

    // Raw sockets: the answers are counted by their frames, not decoded one by one.
    std::vector<std::unique_ptr<QSslSocket>> sockets;
    std::vector<qsizetype> answered(ConnectionCount, 0);
    std::vector<QByteArray> buffers(ConnectionCount);
    QByteArray burst;
    for (int i = 0; i < FramesPerConnection; ++i)
        burst += DataFrame(
            loginRequest(QStringLiteral("bob"), QStringLiteral("wrong"), i + 1).toByteArray(false))
                     .toByteArray();
    for (int index = 0; index < ConnectionCount; ++index) {
        auto socket = std::make_unique<QSslSocket>();
        socket->setPeerVerifyMode(QSslSocket::VerifyNone);
        ASSERT_TRUE(socket->bind(flooder));
        QSslSocket *raw = socket.get();
        QObject::connect(raw, &QSslSocket::readyRead, raw, [raw, index, &answered, &buffers] {
            QByteArray &buffer = buffers[size_t(index)];
            buffer += raw->readAll();
            for (DataFrame frame = DataFrame::readFrom(&buffer, DataFrame::DefaultMaxDataLength);
                 !frame.isNull(); frame = DataFrame::readFrom(&buffer, DataFrame::DefaultMaxDataLength)) {
                // The type code, little-endian, leads the payload.
                const QByteArray payload = frame.data();
                if (payload.size() >= 2
                    && quint8(payload[0]) == quint8(int(NetworkMessageType::LoginResponse))
                    && payload[1] == 0)
                    ++answered[size_t(index)];
            }
        });
        raw->connectToHostEncrypted(QStringLiteral("127.0.0.1"), m_server.port());
        sockets.push_back(std::move(socket));
    }
    ASSERT_TRUE(test_support::runEventLoopUntil(
        [&] {
            return std::all_of(
                sockets.begin(), sockets.end(), [](const auto &s) { return s->isEncrypted(); });
        },
        30000));
    for (const auto &socket : sockets)
        socket->write(burst);
    // On a busy machine the backlog may take longer than the ping time-out: every connection
    // keeps pinging meanwhile (its pings reach the server behind its own logins).
    QTimer keepAlive;
    const QByteArray ping = DataFrame(csp::TcpPingRequest(1, 0, 0).toByteArray(false)).toByteArray();
    QObject::connect(&keepAlive, &QTimer::timeout, &keepAlive, [&] {
        for (const auto &socket : sockets)
            socket->write(ping);
        member.send(csp::TcpPingRequest(2, 0, 0));
    });
    keepAlive.start(5000);

    const qint64 total = qint64(ConnectionCount) * FramesPerConnection;
    const auto answeredInAll = [&] { return std::accumulate(answered.begin(), answered.end(), qint64(0)); };
    // Every answer costs the main thread its share of a loaded machine: the wait goes on while
    // answers come, and gives up only when none has come for two ping time-outs.
    for (qint64 before = -1; answeredInAll() < total && answeredInAll() > before;) {
        before = answeredInAll();
        test_support::runEventLoopUntil([&] { return answeredInAll() > before; }, 90000);
    }
    EXPECT_EQ(answeredInAll(), total);
    keepAlive.stop();
    for (int index = 0; index < ConnectionCount; ++index)
        EXPECT_EQ(answered[size_t(index)], FramesPerConnection) << index;

    // Five passwords were checked for the pair (bob, the flooder's address), no more.
    EXPECT_EQ(m_throttle->recordedFailureCount(), m_throttle->settings().maxFailuresPerUserNameAndAddress);
    EXPECT_LE(m_throttle->peakPendingLoginCount(), ConnectionCount + 1);
    EXPECT_EQ(m_throttle->pendingLoginCount(), 0);
    EXPECT_LE(m_throttle->entryCount(), 4);
    EXPECT_EQ(m_server.pool()->userSessionsByUserId(11).size(), 0);

    // The member's connection serves on, and bob logs in from his own address at once.
    member.clearReceived();
    member.send(csp::TcpPingRequest(99, 0, 0));
    EXPECT_TRUE(test_support::runEventLoopUntil(
        [&] { return !member.receivedOf(NetworkMessageType::TcpPingResponse).isEmpty(); }, 30000));
    processor_test::FrameTestClient bob(&m_server, QHostAddress(QStringLiteral("127.0.0.5")));
    EXPECT_EQ(login(bob, QStringLiteral("bob"), QStringLiteral("Pw-right-77")).status(),
        LoginResponseStatus::Success);
}

// The server's settings (taken from the command line) are the throttle's: with one failure
// allowed per name and address and one login under way per address, the second wrong password
// starts the delay, and the throttle the server makes for itself has those thresholds.
TEST(LoginThrottleServerSettingsTest, TheServersSettingsAreTheThrottles)
{
    test_support::TemporaryFolder folder;
    processor_test::ProcessorTestServer server(folder.path(), [](SorbelServerConfig &config) {
        config.loginThrottleSettings.maxFailuresPerUserNameAndAddress = 1;
        config.loginThrottleSettings.maxFailuresPerAddress = 7;
        config.loginThrottleSettings.windowMillis = 6000;
        config.loginThrottleSettings.maxPendingLoginsPerAddress = 1;
        // Long enough for a busy machine.
        config.loginThrottleSettings.firstDelayMillis = 30000;
    });
    server.createUser(1);
    server.finishTurn();
    LoginThrottle *throttle = LoginThrottle::of(server.server());
    ASSERT_NE(throttle, nullptr);
    EXPECT_EQ(throttle->settings().maxFailuresPerUserNameAndAddress, 1);
    EXPECT_EQ(throttle->settings().maxFailuresPerAddress, 7);
    EXPECT_EQ(throttle->settings().windowMillis, 6000);
    EXPECT_EQ(throttle->settings().maxPendingLoginsPerAddress, 1);

    processor_test::FrameTestClient client(&server);
    const auto login = [&client](const QString &password) {
        client.clearReceived();
        client.send(csp::LoginRequest(
            7, QStringLiteral("user1"), password, ClientType::LinuxDesktop, QString(), true));
        test_support::runEventLoopUntil(
            [&] { return !client.receivedOf(NetworkMessageType::LoginResponse).isEmpty(); }, 30000);
        const auto answers = client.receivedOf(NetworkMessageType::LoginResponse);
        return answers.isEmpty() ? LoginResponseStatus(LoginResponseStatus::UnknownError)
                                 : answers.first().staticCast<csp::LoginResponse>()->status();
    };
    EXPECT_EQ(login(QStringLiteral("wrong")), LoginResponseStatus::InvalidPasswordError);
    EXPECT_GT(throttle->delayMillis(QStringLiteral("user1"), QHostAddress(QStringLiteral("127.0.0.1"))), 0);
    EXPECT_EQ(throttle->recordedFailureCount(), 1);
    EXPECT_EQ(login(QStringLiteral("wrong")), LoginResponseStatus::InvalidPasswordError);
    EXPECT_EQ(throttle->recordedFailureCount(), 1);
}

} // namespace login_throttle_test
