/*
 * Exercises the server's diagnostic requests: pings and their statistics, session settings, cache
 * clearing, crash reports and simulated crashes. A request arrives either through a
 * FrameTestClient, where the connection and the event loop matter, or through a HandlerRunner,
 * which takes the request with a user id and a session id and returns the response. The fixtures
 * build a new server over a temporary folder for each test. The crash report tests also redirect
 * the logger's process-wide data folder and have to put it back. The last test ends a real
 * process, so its server runs in a child and only the report files come back to the parent.
 */
#include "ApplicationLogger.h"
#include "ClientType.h"
#include "CoreCrashReporter.h"
#include "ExecutionMonitor.h"
#include "PingScore.h"
#include "PingTimes.h"
#include "TcpConnection.h"
#include "core/NetworkMessageType.h"
#include "core/Response.h"
#include "diagnostics/ClearStorageCacheRequest.h"
#include "diagnostics/ClearStorageCacheResponse.h"
#include "diagnostics/DeleteServerCrashReportsRequest.h"
#include "diagnostics/PingScoresRequest.h"
#include "diagnostics/PingScoresResponse.h"
#include "diagnostics/PingTimesRequest.h"
#include "diagnostics/PingTimesResponse.h"
#include "diagnostics/ServerCrashReportsRequest.h"
#include "diagnostics/ServerCrashReportsResponse.h"
#include "diagnostics/SetUserSessionDiagnosticSettingsRequest.h"
#include "diagnostics/SimulateServerCrashRequest.h"
#include "diagnostics/TcpPingRequest.h"
#include "diagnostics/TcpPingResponse.h"
#include "handlers/diagnostics/CrashReportCollector.h"
#include "impl/CrashWatchdog.h"
#include "impl/LogFolders.h"
#include "session/UserSession.h"
#include "support/FrameTestClient.h"
#include "support/HandlerRunner.h"
#include "support/ProcessorTestServer.h"
#include "test_support/EventLoopWaiter.h"
#include "test_support/TemporaryFolder.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

using client_server_protocol::NetworkMessageType;

// Users 10, 11 and 12 share room 100; user 13 shares no room.
class DiagnosticsHandlerTest : public ::testing::Test
{
protected:
    // The users exist before the room that names them as members. User 10 alone is created with
    // the administrator flag, and most requests below are made in that user's name.
    DiagnosticsHandlerTest()
    {
        for (const qint64 userId : {10, 11, 12, 13})
            m_server.createUser(userId, userId == 10);
        m_server.createRoom(100, {10, 11, 12});
        m_server.finishTurn();
    }

    // The order of the members matters: the server needs the folder's path and the runner needs
    // the server's processor. They are destroyed the other way round, so the folder outlives the
    // server that uses it.
    test_support::TemporaryFolder m_folder;
    processor_test::ProcessorTestServer m_server {m_folder.path()};
    processor_test::HandlerRunner m_runner {m_server.processor()};
};

TEST_F(DiagnosticsHandlerTest, PingBeforeLoginIsAnsweredAndRecordsNothing)
{
    processor_test::FrameTestClient client(&m_server);
    // This clock reading and the one taken after the answer bracket the server's timestamp, so no
    // exact time has to be known.
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    client.send(client_server_protocol::TcpPingRequest(21, 1234567, 77));
    ASSERT_TRUE(client.waitForReceived(1));
    ASSERT_EQ(client.received().first()->type(), NetworkMessageType::TcpPingResponse);
    // staticCast checks nothing at run time, which is why the type is asserted first.
    const auto pong = client.received().first().staticCast<client_server_protocol::TcpPingResponse>();
    EXPECT_EQ(pong->requestId(), 21);
    EXPECT_EQ(pong->clientTimestampUtcInMillis(), 1234567);
    EXPECT_GE(pong->serverTimestampUtcInMillis(), before);
    EXPECT_LE(pong->serverTimestampUtcInMillis(), QDateTime::currentMSecsSinceEpoch());

    // Logged in later, the session starts without ping times.
    UserSession *session = m_server.createSession(11);
    // The connection that sent the early ping now belongs to a session, so a ping time of 77 kept
    // on the connection and handed over would show here.
    client.bindTo(session);
    EXPECT_TRUE(session->pingTimes().isEmpty());
}

TEST_F(DiagnosticsHandlerTest, SeventyPingsAfterLoginKeepTheLastSixtyFour)
{
    UserSession *session = m_server.createSession(11);
    processor_test::FrameTestClient client(&m_server);
    client.bindTo(session);
    // Request id, client timestamp and ping time are all i, so the stored list tells exactly which
    // pings were kept.
    for (int i = 1; i <= 70; ++i)
        client.send(client_server_protocol::TcpPingRequest(i, i, qint16(i)));
    // The answer to the last ping, which comes after those to the others (an answer the
    // client's first frame drew may still arrive among them, so the count alone says nothing).
    ASSERT_TRUE(test_support::runEventLoopUntil(
        [&client] {
            const auto pongs = client.receivedOf(NetworkMessageType::TcpPingResponse);
            return std::any_of(pongs.begin(), pongs.end(), [](const auto &pong) {
                return static_cast<const client_server_protocol::Response &>(*pong).requestId() == 70;
            });
        },
        60000));
    QList<qint16> expected;
    // Of 70 ping times the first 6 are dropped: 7 to 70 are 64 values. The comparison also fixes
    // their order, oldest first.
    for (int i = 7; i <= 70; ++i)
        expected.append(qint16(i));
    EXPECT_EQ(session->pingTimes(), expected);
}

// Qt takes a plain function as message handler, which cannot capture a local list, so the lines
// are gathered in a variable outside the test.
QStringList capturedLogLines;

// Nothing is passed on to the handler it replaces, so messages logged in the meantime appear only
// in the list, which the test prints when its expectation fails.
void captureLogLine(QtMsgType, const QMessageLogContext &, const QString &message)
{
    capturedLogLines.append(message);
}

TEST_F(DiagnosticsHandlerTest, APingOfAConnectionWhoseSessionHasEndedIsAnsweredAndLogsTheSessionByItsHash)
{
    processor_test::FrameTestClient client(&m_server);
    // No session is created for this id. Setting it on the connection by hand gives the state left
    // behind when a session ends while its connection stays open.
    const QByteArray goneSessionId(32, 's');
    client.connection()->setClientProtocolVersion(21);
    client.connection()->setUserSessionId(goneSessionId);

    capturedLogLines.clear();
    const QtMessageHandler previousHandler = qInstallMessageHandler(captureLogLine);
    client.send(client_server_protocol::TcpPingRequest(31, 5, 6));
    const bool answered = test_support::runEventLoopUntil(
        [&] { return !client.receivedOf(NetworkMessageType::TcpPingResponse).isEmpty(); });
    // The former handler is put back before the assertion, because a failing ASSERT returns at
    // once and would leave the capture installed for the tests that follow.
    qInstallMessageHandler(previousHandler);
    ASSERT_TRUE(answered);

    const QString expected = QStringLiteral("UserSession not found by userSessionId=")
        + QString::fromLatin1(UserSession::hashOfUserSessionId(goneSessionId).toHex());
    EXPECT_TRUE(capturedLogLines.contains(expected))
        << capturedLogLines.join(QLatin1Char('\n')).toStdString();
    // The id must not show in any captured line, neither as hex nor as plain text. The hash is
    // enough to tell sessions apart in the log.
    for (const QString &line : std::as_const(capturedLogLines)) {
        EXPECT_FALSE(line.contains(QString::fromLatin1(goneSessionId.toHex()))) << line.toStdString();
        EXPECT_FALSE(line.contains(QString::fromLatin1(goneSessionId))) << line.toStdString();
    }
}

TEST_F(DiagnosticsHandlerTest, PingScoresOfConnectedSessionsAndPingTimesOfAllSessionsOfCoMembers)
{
    // One session for each case: no ping times, a single one, several, and ping times without a
    // connection. The session of user 13 must turn up in neither answer to user 10.
    UserSession *none = m_server.createSession(11);
    UserSession *one = m_server.createSession(11);
    UserSession *several = m_server.createSession(12);
    UserSession *unconnected = m_server.createSession(12, ClientType::Android);
    m_server.createSession(13);
    one->appendPingTime(40);
    for (const qint16 time : {10, 30, 20})
        several->appendPingTime(time);
    unconnected->appendPingTime(99);
    // The clients are held until the test ends, so that their three sessions are still connected
    // when the scores are requested.
    std::vector<std::unique_ptr<processor_test::FrameTestClient>> clients;
    for (UserSession *session : {none, one, several}) {
        clients.push_back(std::make_unique<processor_test::FrameTestClient>(&m_server));
        clients.back()->bindTo(session);
    }

    const auto scores = m_runner.run(client_server_protocol::PingScoresRequest(1), 10, {});
    ASSERT_NE(scores, nullptr);
    const QMultiMap<qint64, PingScore> &byUser
        = static_cast<const client_server_protocol::PingScoresResponse &>(*scores).pingScores();
    // A QMultiMap holds one value per session under the same user id. The expectations look for
    // values and not positions, so they do not depend on the order in which the sessions were
    // visited.
    const QList<PingScore> ofUser11 = byUser.values(11);
    EXPECT_EQ(ofUser11.size(), 2);
    // A session without ping times still gets a score, of zeros. A single ping time of 40 is its
    // own average and has no neighbour to differ from, hence 40 and 0.
    EXPECT_TRUE(ofUser11.contains(PingScore(0, 0)));
    EXPECT_TRUE(ofUser11.contains(PingScore(40, 0)));
    // (10 + 30 + 20) / 3 and (|30 - 10| + |20 - 30|) / 2; the unconnected session is left out.
    EXPECT_EQ(byUser.values(12), QList<PingScore>({PingScore(20, 15)}));
    EXPECT_FALSE(byUser.contains(13));

    // The second argument limits the ping times of each session, not of each user. With 2, the
    // times 10, 30, 20 shrink to the last two, 30 and 20, while the unconnected session keeps its
    // only one, 99.
    const auto times = m_runner.run(client_server_protocol::PingTimesRequest(2, 2), 10, {});
    ASSERT_NE(times, nullptr);
    const QMultiMap<qint64, QList<qint16>> &timesByUser
        = static_cast<const client_server_protocol::PingTimesResponse &>(*times)
              .pingTimes()
              .pingTimesByUserId();
    const QList<QList<qint16>> ofUser12 = timesByUser.values(12);
    EXPECT_EQ(ofUser12.size(), 2);
    EXPECT_TRUE(ofUser12.contains(QList<qint16>({30, 20})));
    EXPECT_TRUE(ofUser12.contains(QList<qint16>({99})));
    // Both sessions of user 11 are listed, including the one that has no ping times.
    EXPECT_EQ(timesByUser.values(11).size(), 2);
    EXPECT_FALSE(timesByUser.contains(13));

    // A limit of 0 means no ping times, not an unlimited number: whatever lists come back have to
    // be empty.
    const auto noTimes = m_runner.run(client_server_protocol::PingTimesRequest(3, 0), 10, {});
    ASSERT_NE(noTimes, nullptr);
    for (const QList<qint16> &list : static_cast<const client_server_protocol::PingTimesResponse &>(*noTimes)
                                         .pingTimes()
                                         .pingTimesByUserId())
        EXPECT_TRUE(list.isEmpty());

    // User 13 shares no room: both maps are empty.
    const auto lonelyScores = m_runner.run(client_server_protocol::PingScoresRequest(4), 13, {});
    const auto lonelyTimes = m_runner.run(client_server_protocol::PingTimesRequest(5, 10), 13, {});
    ASSERT_NE(lonelyScores, nullptr);
    ASSERT_NE(lonelyTimes, nullptr);
    EXPECT_TRUE(static_cast<const client_server_protocol::PingScoresResponse &>(*lonelyScores)
                    .pingScores()
                    .isEmpty());
    EXPECT_TRUE(static_cast<const client_server_protocol::PingTimesResponse &>(*lonelyTimes)
                    .pingTimes()
                    .pingTimesByUserId()
                    .isEmpty());
}

TEST_F(DiagnosticsHandlerTest, DiagnosticSettingsAreStoredInTheSession)
{
    UserSession *session = m_server.createSession(11);
    const auto response = m_runner.run(client_server_protocol::SetUserSessionDiagnosticSettingsRequest(
                                           1, UserSessionDiagnosticSettings(true, false, true)),
        11, session->userSessionId());
    ASSERT_NE(response, nullptr);
    EXPECT_FALSE(response->error().isError());
    EXPECT_EQ(session->userSessionDiagnosticSettings(), UserSessionDiagnosticSettings(true, false, true));

    // No session has this id, so there is nowhere to store the settings. The request is
    // nevertheless answered, and without an error.
    const auto withoutSession = m_runner.run(client_server_protocol::SetUserSessionDiagnosticSettingsRequest(
                                                 2, UserSessionDiagnosticSettings(true, true, true)),
        11, QByteArray(32, 'x'));
    ASSERT_NE(withoutSession, nullptr);
    EXPECT_FALSE(withoutSession->error().isError());
}

TEST_F(DiagnosticsHandlerTest, CacheResetReportsTheMemoryUseBeforeAndAfter)
{
    // Stores a message first, so that the server has handled some data before its caches are
    // cleared.
    m_server.createTextMessage(10, 100, QStringLiteral("cached"));
    m_server.finishTurn();
    const auto response = m_runner.run(client_server_protocol::ClearStorageCacheRequest(1), 10, {});
    ASSERT_NE(response, nullptr);
    const auto &sizes = static_cast<const client_server_protocol::ClearStorageCacheResponse &>(*response);
    // Both figures only have to be positive. The test does not require the second to be the
    // smaller one.
    EXPECT_GT(sizes.ramUseInBytesBefore(), 0);
    EXPECT_GT(sizes.ramUseInBytesAfter(), 0);
}

// Crash reports in a folder of their own: the logger's application data folder points there.
class CrashReportHandlerTest : public DiagnosticsHandlerTest
{
protected:
    // The base class has built its server by now, and m_dataFolder exists before this body runs.
    // The setting is static and so holds for the whole process, not just for this fixture.
    CrashReportHandlerTest()
    {
        application_logger_impl::LogFolders::setApplicationDataDir(m_dataFolder.path());
    }
    ~CrashReportHandlerTest() override
    {
        // A destructor's body runs before the members are destroyed, so the setting stops naming
        // the folder before the folder goes.
        application_logger_impl::LogFolders::setApplicationDataDir(QString());
    }

    // A report file whose name and modification time order it as the index-th.
    QString writeReport(int index, const QByteArray &content)
    {
        // The index is padded to two digits, so that names sort like numbers: 3 gives
        // crash-01-02-2026-10-00-03.log.
        const QString path = ApplicationLogger::instance()->crashReportsDirPath().filePath(
            QStringLiteral("crash-01-02-2026-10-00-%1.log").arg(index, 2, 10, QLatin1Char('0')));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        // Files written in quick succession could share a modification time, so it is set by hand.
        // The index serves as the seconds and must stay below 60; setFileTime needs the file to be
        // open.
        file.setFileTime(
            QDateTime(QDate(2026, 2, 1), QTime(10, 0, index), Qt::UTC), QFileDevice::FileModificationTime);
        return path;
    }

    // Builds the text expected for one report: a line with the path, an empty line, then the
    // content decoded as UTF-8.
    static QString textOf(const QString &path, const QByteArray &content)
    {
        return QStringLiteral("File: ") + path + QStringLiteral("\r\n\r\n") + QString::fromUtf8(content);
    }

    test_support::TemporaryFolder m_dataFolder;
};

TEST_F(CrashReportHandlerTest, TheNewestReportsComeFirstWithinTheLimitAndAreDeletedOnRequest)
{
    QStringList paths;
    for (int i = 1; i <= 5; ++i)
        paths.append(writeReport(i, QStringLiteral("report %1 \u00e9").arg(i).toUtf8()));

    // Of five reports, a limit of 2 gives the two newest, and 9 gives all five because there are
    // no more. Zero and a negative limit both give an empty list, not an error.
    struct Case
    {
        qint32 limit;
        QList<int> expectedIndexes;
    };
    for (const Case &c : {Case {2, {5, 4}}, Case {9, {5, 4, 3, 2, 1}}, Case {0, {}}, Case {-1, {}}}) {
        SCOPED_TRACE(c.limit);
        const auto response
            = m_runner.run(client_server_protocol::ServerCrashReportsRequest(1, c.limit), 10, {});
        ASSERT_NE(response, nullptr);
        QStringList expected;
        // Report indexes start at 1 and the list of paths at 0, so report 5 is found at position
        // 4. The accented letter takes two bytes in UTF-8 and would expose a wrong decoding.
        for (const int index : c.expectedIndexes)
            expected.append(
                textOf(paths.at(index - 1), QStringLiteral("report %1 \u00e9").arg(index).toUtf8()));
        EXPECT_EQ(
            static_cast<const client_server_protocol::ServerCrashReportsResponse &>(*response).crashReports(),
            expected);
    }

    const auto deleted = m_runner.run(client_server_protocol::DeleteServerCrashReportsRequest(2), 10, {});
    ASSERT_NE(deleted, nullptr);
    EXPECT_FALSE(deleted->error().isError());
    EXPECT_TRUE(ApplicationLogger::instance()->crashReportFilePaths().isEmpty());
}

TEST_F(CrashReportHandlerTest, UnreadableFilesAreSkippedAndTheBudgetEndsTheList)
{
    const QString a = writeReport(1, "oldest");
    const QString b = writeReport(2, QByteArray(100, 'b'));
    const QString c = writeReport(3, "newest");
    QFileInfoList files = ApplicationLogger::instance()->crashReportFilePaths();
    ASSERT_EQ(files.size(), 3);
    // A report that went between listing and reading cannot be opened.
    files.insert(
        2, QFileInfo(m_dataFolder.path() + QStringLiteral("/crash_reports/crash-01-02-2026-10-00-09.log")));

    // The byte budget of 1048576 is far more than needed, so the limit of 2 is what ends this
    // list. The missing file yields neither an entry nor an empty text.
    EXPECT_EQ(network_message_processor_impl::CrashReportCollector::collect(files, 2, 1 << 20),
        QStringList({textOf(c, "newest"), textOf(b, QByteArray(100, 'b'))}));

    // Room for the newest and not for the 100 bytes of the next: the list ends there, even
    // though the oldest would fit.
    const qint64 newestSize = 4 + textOf(c, "newest").toUtf8().size();
    EXPECT_EQ(network_message_processor_impl::CrashReportCollector::collect(files, 5, newestSize + 60),
        QStringList({textOf(c, "newest")}));

    // The newest alone passes the budget: it is cut to fit, at a character boundary.
    const QString d = writeReport(4, QString(40, QChar(0x00e9)).toUtf8());
    // Lists the files afresh: the entry inserted by hand is gone and the new report, now the
    // newest, is included.
    files = ApplicationLogger::instance()->crashReportFilePaths();
    const QByteArray header = (QStringLiteral("File: ") + d + QStringLiteral("\r\n\r\n")).toUtf8();
    // After the 4 bytes and the header, 11 bytes remain. Five letters use 10 of them, and the
    // eleventh would be half of the sixth letter, so the text ends after five.
    const QStringList cut
        = network_message_processor_impl::CrashReportCollector::collect(files, 5, 4 + header.size() + 11);
    ASSERT_EQ(cut.size(), 1);
    EXPECT_EQ(cut.first(), QString::fromUtf8(header) + QString(5, QChar(0x00e9)));
    Q_UNUSED(a)
}

TEST_F(DiagnosticsHandlerTest, ACrashTypeOtherThanZeroOrOneDoesNothing)
{
    // The values lie just above the valid types, further above, and below zero. A crash would take
    // the whole test program down, so getting a response at all is part of the check.
    for (const qint8 type : {qint8(2), qint8(7), qint8(-1)}) {
        const auto response
            = m_runner.run(client_server_protocol::SimulateServerCrashRequest(3, type), 10, {});
        ASSERT_NE(response, nullptr);
        EXPECT_EQ(response->type(), NetworkMessageType::SimulateServerCrashResponse);
        EXPECT_FALSE(response->error().isError());
    }
}

// The crashes run in a child process (a death test): a server whose administrator asks for
// the crash over its frame connection; the crash reports go to the folder.
void crashServerWithReportsIn(const QString &folder, qint8 crashType)
{
    // The folder is set before the logger is first asked for here, and the report handler before
    // the monitored code runs, so that both are in place when the crash comes. Nothing is
    // restored, since the process does not outlive this function.
    application_logger_impl::LogFolders::setApplicationDataDir(folder);
    // The report is written however long a loaded machine takes over it (symbolising in a
    // sanitizer build is slow): the watchdog's production limit is not what is tested here.
    execution_monitor_impl::CrashWatchdog::setTimeoutSeconds(600);
    ApplicationLogger::instance();
    ExecutionMonitor::setCrashReportHandler(&CoreCrashReporter::onCrashReport);
    ExecutionMonitor::execute([crashType] {
        test_support::TemporaryFolder storageFolder;
        processor_test::ProcessorTestServer server(storageFolder.path());
        server.createUser(10, true);
        server.finishTurn();
        processor_test::FrameTestClient client(&server);
        client.bindTo(server.createSession(10));
        // The request travels through the event loop, so the crash happens while the loop below
        // runs, not inside this call.
        client.send(client_server_protocol::SimulateServerCrashRequest(1, crashType));
        // The crash ends the process meanwhile.
        test_support::runEventLoopFor(600000);
    });
    // Reached only when no crash has ended the process. Status 0 is not what endedAfterCrashReport
    // accepts, so a crash that fails to happen fails the test.
    std::_Exit(0);
}

// Accepts only a process that exited by itself with status 7. Death by a signal is refused, and
// WEXITSTATUS has a meaning only once WIFEXITED is true.
bool endedAfterCrashReport(int status)
{
    return WIFEXITED(status) && WEXITSTATUS(status) == 7;
}

TEST(SimulateServerCrashDeathTest, CrashTypesZeroAndOneWriteACrashReportAndEndTheProcess)
{
    // The child runs this test anew up to the crash: it finds the parent's folder in the
    // environment.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const char *const folderVariable = "SORBEL_CRASH_TEST_FOLDER";
    // Set only in the parent. The child finds the variable filled, leaves this pointer null and so
    // never owns the folder whose reports the parent has yet to read.
    std::unique_ptr<test_support::TemporaryFolder> ownFolder;
    QString baseFolder = qEnvironmentVariable(folderVariable);
    if (baseFolder.isEmpty()) {
        ownFolder = std::make_unique<test_support::TemporaryFolder>();
        baseFolder = ownFolder->path();
        qputenv(folderVariable, QFile::encodeName(baseFolder));
    }
    for (const qint8 crashType : {qint8(0), qint8(1)}) {
        SCOPED_TRACE(int(crashType));
        // Each crash type has a folder of its own, so that exactly one report can be expected in
        // each.
        const QString folder = baseFolder + QStringLiteral("/type%1").arg(crashType);
        QDir().mkpath(folder);
        // The child for the second type also passes through the first round of this loop, where it
        // skips the crash but still runs the checks below. They hold there because the shared
        // folder already contains the first report; in a folder of its own the child would return
        // before reaching its crash. The empty pattern accepts any error output.
        EXPECT_EXIT(crashServerWithReportsIn(folder, crashType), endedAfterCrashReport, "");
        QStringList reports;
        QDirIterator iterator(
            folder + QStringLiteral("/crash_reports"), {QStringLiteral("crash-*.log")}, QDir::Files);
        while (iterator.hasNext()) {
            QFile file(iterator.next());
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            reports.append(QString::fromUtf8(file.readAll()));
        }
        ASSERT_EQ(reports.size(), 1);
        // The report has to name the thread that crashed: the main thread for type 0, the
        // simulator's worker thread for type 1.
        EXPECT_TRUE(reports.first().contains(crashType == 0
                ? QStringLiteral("Thread: Main Thread")
                : QStringLiteral("ExecutionMonitorCrashSimulatorWorkerThread")))
            << reports.first().toStdString();
    }
    // The folder is removed when the test returns. Were the variable left set, a repeated run in
    // this process would take itself for a child and look for a folder that is gone.
    qunsetenv(folderVariable);
}

} // namespace
