/*
 * Tests the executor's link from the control server's side: pings, answers, administrator
 * commands, reconnection and refusal to connect. Each test starts an executor, waits for the first
 * ping as proof of a working connection, then sends messages through the double and checks what
 * comes back, what was logged or what the user store holds. Negative checks need an event that is
 * known to come later, or a fixed wait, before they mean anything.
 */
#include "ControlExecutorFixture.h"

#include "Engine.h"
#include "User.h"
#include "UserEngine.h"
#include "prime/HostPort.h"
#include "server_control_protocol/CreateOrUpdateAdminAccountCommand.h"
#include "server_control_protocol/PingRequest.h"
#include "server_control_protocol/PingResponse.h"
#include "server_control_protocol/ServerErrorEvent.h"
#include "server_control_protocol/ServerInitialInfoRequest.h"
#include "server_control_protocol/ServerInitialInfoResponse.h"
#include "test_support/EventLoopWaiter.h"
#include "test_support/LoopbackPort.h"
#include "test_support/QtPrinters.h"

#include <QCoreApplication>
#include <QDir>

namespace scp = sorbel_server_control_protocol;

TEST_F(ControlExecutorFixture, PingsFirstAndThenAtTheInterval)
{
    SorbelServerControlExecutorSettings settings = shortSettings();
    settings.pingIntervalMilliseconds = 300;
    startExecutor(settings);
    // Four messages are the ping sent on connecting and three from the timer.
    ASSERT_TRUE(waitForReceived(4));

    const QList<ControlServerDouble::Received> &received = m_double->received();
    qint32 previousId = 0;
    for (qsizetype i = 0; i < 4; ++i) {
        const auto *ping = dynamic_cast<const scp::PingRequest *>(received[i].message.get());
        ASSERT_NE(ping, nullptr) << i;
        // Request ids must grow from one ping to the next, though not necessarily by one, as the
        // counter is shared by the whole process.
        EXPECT_GT(ping->requestId(), previousId);
        previousId = ping->requestId();
        EXPECT_EQ(ping->processId(), QCoreApplication::applicationPid());
        EXPECT_NEAR(
            double(ping->clientTimestampUtcMillis()), double(QDateTime::currentMSecsSinceEpoch()), 10000.0);
    }
    // The timer's pings follow the interval counted from the executor's construction (just
    // after the double's clock started), whether or not the connection came later; the
    // framework's coarse timers may fire up to 5 % early.
    for (qsizetype i = 1; i < 4; ++i)
        EXPECT_GE(received[i].elapsedMilliseconds, 300 * i - 60) << i;
    EXPECT_EQ(m_double->connectionCount(), 1);
}

TEST_F(ControlExecutorFixture, AnswersTheInitialInfoRequestWithItsOwnIdAndLocation)
{
    test_support::LogCapture log;
    startExecutor(shortSettings());
    ASSERT_TRUE(waitForReceived(1));
    // With a ping interval of a minute, the first message answers the connection.
    EXPECT_NE(dynamic_cast<const scp::PingRequest *>(m_double->received()[0].message.get()), nullptr);
    // The id 9 is chosen by the asking side, and the answer has to carry it back instead of taking
    // a new one.
    ASSERT_TRUE(m_double->send(scp::ServerInitialInfoRequest(9)));
    ASSERT_TRUE(waitForReceived(2));

    const auto *response
        = dynamic_cast<const scp::ServerInitialInfoResponse *>(m_double->received()[1].message.get());
    ASSERT_NE(response, nullptr);
    EXPECT_EQ(response->requestId(), 9);
    EXPECT_EQ(response->processId(), QCoreApplication::applicationPid());
    EXPECT_EQ(response->workingDirectory(), QDir::currentPath());
    // Host and port are the listen address given by the fixture, not the address of the socket in
    // use.
    EXPECT_EQ(response->host(), "10.9.8.7");
    EXPECT_EQ(response->port(), 8443);
    EXPECT_TRUE(log.linesContaining(QStringLiteral("Unexpected")).isEmpty());
}

TEST_F(ControlExecutorFixture, RefusesMessagesWithoutHandlerAndLogsErrorEvents)
{
    test_support::LogCapture log;
    startExecutor(shortSettings());
    ASSERT_TRUE(waitForReceived(1));
    // This message and the next normally travel from the executor to the control server, so here
    // they arrive in the wrong direction.
    ASSERT_TRUE(m_double->send(scp::PingRequest(3, 1, 2)));
    ASSERT_TRUE(
        m_double->send(scp::ServerInitialInfoResponse(4, 1, QStringLiteral("/"), QStringLiteral("h"), 1)));
    ASSERT_TRUE(m_double->send(scp::PingResponse(1, 5)));
    ASSERT_TRUE(m_double->send(scp::ServerErrorEvent(QStringLiteral("Subscription ends tomorrow"))));
    // Sent last on purpose: messages are handled in order, so once its decoding error is logged,
    // the four before it have been dealt with.
    ASSERT_TRUE(m_double->sendPayload(QByteArray::fromHex("0500")));

    ASSERT_TRUE(test_support::runEventLoopUntil(
        [&log] { return log.contains(QStringLiteral("Cannot create Message from QByteArray")); }));
    EXPECT_TRUE(log.contains(QtCriticalMsg, QStringLiteral("Unexpected NetworkMessageType: 10")));
    EXPECT_TRUE(log.contains(QtCriticalMsg, QStringLiteral("Unexpected NetworkMessageType: 13")));
    // Exactly two of the four decodable messages may be refused; the error event shows up as a
    // warning with its text instead.
    EXPECT_EQ(log.linesContaining(QStringLiteral("Unexpected NetworkMessageType: ")).size(), 2);
    EXPECT_TRUE(log.contains(QtWarningMsg, QStringLiteral("Subscription ends tomorrow")));
    // The link stays up.
    EXPECT_EQ(m_double->connectionCount(), 1);
    EXPECT_TRUE(log.linesContaining(QStringLiteral("Socket disconnected.")).isEmpty());
}

// The rule under test is that a command changes an existing account only if its time is later than
// the account's last modification. An unknown name creates an administrator, while an existing
// account keeps its id, properties, creation time and administrator flag.
TEST_F(ControlExecutorFixture, AdministratorCommandCreatesAndUpdatesByTime)
{
    UserEngine *users = m_engine->userEngine();
    const qint64 plainUserId = users->nextUserId();
    // The account is no administrator and has the times 1000 and 5000, so the command with time
    // 6000 in the last step is later than both.
    users->createUser(User(plainUserId, QStringLiteral("operator"), User::hashPassword(QStringLiteral("old")),
        UserStatus::Active, false, UserProperties(), 1000, 5000));

    test_support::LogCapture log;
    startExecutor(shortSettings());
    ASSERT_TRUE(waitForReceived(1));

    const QString hashA = User::hashPassword(QStringLiteral("first secret"));
    const QString hashB = User::hashPassword(QStringLiteral("second secret"));
    const QString hashC = User::hashPassword(QStringLiteral("third secret"));
    struct Step
    {
        const char *name;
        QString userName;
        QString hash;
        qint64 time;
        QString expectedHash;
        bool expectedAdmin;
        bool changes;
    };
    // The steps build on each other: the first creates root, the next two must leave hashA in
    // place and the fourth replaces it by hashB. A new account is stamped with the current time
    // rather than the command's 100, so the times of the second and fourth step can be known only
    // while running.
    const Step steps[] = {
        {"new name", QStringLiteral("root"), hashA, 100, hashA, true, true},
        {"same time", QStringLiteral("root"), hashB, -1, hashA, true, false},
        {"earlier time", QStringLiteral("root"), hashB, 50, hashA, true, false},
        {"later time", QStringLiteral("root"), hashB, -2, hashB, true, true},
        {"existing non-administrator", QStringLiteral("operator"), hashC, 6000, hashC, false, true},
    };
    qint64 rootCreated = 0;
    for (const Step &step : steps) {
        // A copy taken before the command, from which the relative times are derived and against
        // which unchanged values are compared.
        const User before = users->userByUserName(step.userName);
        // -1: the stored account's own time; -2: one second after it.
        qint64 time = step.time;
        if (time == -1)
            time = before.lastModifiedUtcMillis();
        if (time == -2)
            time = before.lastModifiedUtcMillis() + 1000;
        const int changesBefore = log.linesContaining(QStringLiteral("Admin account created")).size();
        ASSERT_TRUE(m_double->send(scp::CreateOrUpdateAdminAccountCommand(step.userName, step.hash, time)));
        // A ping answer round trip orders the command before the check.
        ASSERT_TRUE(m_double->send(scp::ServerInitialInfoRequest(77)));
        // Counting after the sends is sound, because no event loop turn has run since then and the
        // answer cannot be in the list yet. The wait is therefore for exactly that answer.
        const qsizetype count = m_double->received().size();
        ASSERT_TRUE(waitForReceived(int(count) + 1)) << step.name;

        const User after = users->userByUserName(step.userName);
        ASSERT_FALSE(after.isNull()) << step.name;
        EXPECT_EQ(after.passwordHash(), step.expectedHash) << step.name;
        EXPECT_EQ(after.isAdmin(), step.expectedAdmin) << step.name;
        EXPECT_EQ(after.status().value(), UserStatus::Active) << step.name;
        // True for the first step alone, as root does not exist before it.
        if (before.isNull()) {
            EXPECT_EQ(after.properties().m_nickname, "Administrator");
            EXPECT_EQ(after.createdUtcMillis(), after.lastModifiedUtcMillis());
            EXPECT_NEAR(
                double(after.createdUtcMillis()), double(QDateTime::currentMSecsSinceEpoch()), 10000.0);
            EXPECT_EQ(log.linesContaining(QStringLiteral("Admin account created: User name: root")).size(),
                changesBefore + 1);
            rootCreated = after.createdUtcMillis();
            continue;
        }
        // An update or an ignored command must not be logged as a creation.
        EXPECT_EQ(log.linesContaining(QStringLiteral("Admin account created")).size(), changesBefore)
            << step.name;
        EXPECT_EQ(after.userId(), before.userId()) << step.name;
        EXPECT_EQ(after.properties(), before.properties()) << step.name;
        EXPECT_EQ(after.createdUtcMillis(), before.createdUtcMillis()) << step.name;
        // An applied update stores the command's time exactly, so that sending the same command
        // again would change nothing. An ignored one leaves the old time.
        EXPECT_EQ(after.lastModifiedUtcMillis(), step.changes ? time : before.lastModifiedUtcMillis())
            << step.name;
    }
    EXPECT_GT(rootCreated, 0);
    EXPECT_EQ(users->userByUserName(QStringLiteral("operator")).userId(), plainUserId);
    // Password hashes must not reach the log at any level, in whichever step they were sent.
    for (const test_support::CapturedLogLine &line : log.lines()) {
        for (const QString &hash : {hashA, hashB, hashC})
            EXPECT_FALSE(line.text.contains(hash)) << line.text.toStdString();
    }
}

TEST_F(ControlExecutorFixture, LostConnectionIsRenewedOnceAndStartsWithAPing)
{
    test_support::LogCapture log;
    startExecutor(shortSettings());
    ASSERT_TRUE(waitForReceived(1));
    m_double->closeClient();
    // The ping interval is a minute, so the second message can come this soon just from the new
    // connection.
    ASSERT_TRUE(waitForReceived(2));

    EXPECT_EQ(m_double->connectionCount(), 2);
    const ControlServerDouble::Received &renewed = m_double->received()[1];
    EXPECT_EQ(renewed.connectionNumber, 2);
    EXPECT_NE(dynamic_cast<const scp::PingRequest *>(renewed.message.get()), nullptr);
    // The peer's close reports a disconnection and errors: one renewal.
    EXPECT_EQ(log.linesContaining(QStringLiteral("Socket disconnected.")).size(), 1);
    EXPECT_GE(log.linesContaining(QStringLiteral("Socket Error: RemoteHostClosedError")).size(), 1);
    // More than one wait would mean that the disconnection and the error had each scheduled a
    // renewal.
    EXPECT_EQ(log.linesContaining(QStringLiteral("Next connection attempt will occur in ~")).size(), 1);
    // The first attempt and the renewal.
    EXPECT_EQ(log.linesContaining(QStringLiteral("Connecting to: 127.0.0.1:")).size(), 2);
}

TEST_F(ControlExecutorFixture, MessagesWhileDisconnectedAreDropped)
{
    test_support::LogCapture log;
    SorbelServerControlExecutorSettings settings = shortSettings();
    settings.pingIntervalMilliseconds = 50;
    // Nobody listens on the port.
    m_double.reset();
    const quint16 port = test_support::loopbackPortOutsideEphemeralRange();
    ASSERT_NE(port, 0);
    startExecutor(HostPort(QStringLiteral("127.0.0.1"), port), settings);
    // Pings go nowhere while there is no connection, and each refusal is followed by a wait.
    ASSERT_TRUE(test_support::runEventLoopUntil([&log] {
        // Two of each show that both the retries and the ping timer keep going after a first
        // failure.
        return log.linesContaining(QStringLiteral("Next connection attempt will occur in ~")).size() >= 2
            && log.linesContaining(QStringLiteral("m_socket is not connected")).size() >= 2;
    }));
    EXPECT_TRUE(log.contains(QtDebugMsg, QStringLiteral("Socket Error: ConnectionRefusedError")));
    EXPECT_TRUE(log.contains(QtCriticalMsg, QStringLiteral("m_socket is not connected")));
}

// Port zero is treated as a wrong parameter, not as a failed connection, so no retry may follow.
TEST_F(ControlExecutorFixture, PortZeroLogsOnceAndNeverConnects)
{
    test_support::LogCapture log;
    startExecutor(HostPort(QStringLiteral("127.0.0.1"), 0), shortSettings());
    // Nothing is expected to happen, so there is no event to wait for. With a delay unit of 40 ms,
    // 300 ms leave room for an unwanted retry to show itself.
    test_support::runEventLoopFor(300);

    const QList<test_support::CapturedLogLine> critical
        = log.linesContaining(QStringLiteral("Wrong params provided"));
    ASSERT_EQ(critical.size(), 1);
    EXPECT_EQ(critical.first().type, QtCriticalMsg);
    EXPECT_EQ(critical.first().text,
        "Wrong params provided: m_serverHostPort=HostPort[m_host=127.0.0.1, m_port=0]");
    EXPECT_TRUE(log.linesContaining(QStringLiteral("Connecting to")).isEmpty());
    EXPECT_TRUE(log.linesContaining(QStringLiteral("Next connection attempt")).isEmpty());
    EXPECT_EQ(m_double->connectionCount(), 0);
}
