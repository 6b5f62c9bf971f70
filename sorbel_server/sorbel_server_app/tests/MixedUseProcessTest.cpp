#include "MixedUseClients.h"
#include "ServerProcess.h"
#include "handshake_login_logout/LoginRequest.h"
#include "serialization/DataFrame.h"
#include "server_property/SetWebClientOptionsRequest.h"
#include "test_support/EventLoopWaiter.h"
#include "test_support/TemporaryFolder.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include <signal.h>

namespace {

namespace csp = client_server_protocol;
using namespace mixed_use;

// The run's length by default: the whole test stays within about three minutes on a sanitizer
// build with two processors. SORBEL_MIXED_USE_SECONDS sets another.
constexpr int DefaultMixedUseSeconds = 60;
constexpr int ConcurrentMixedUseClients = 10;

// Lines of the server that are faults whatever the traffic: sanitizer reports, failed
// assertions and the crash handler's report. A Critical line as such is not one: the run
// sends junk on purpose, and the server says so at Critical.
bool isFaultLine(const QByteArray &line)
{
    static const char *const faults[]
        = {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:", "UndefinedBehaviorSanitizer",
            "ASSERT", " FATAL ", "ExecutionMonitor::", "CoreCrashReporter"};
    for (const char *fault : faults) {
        if (line.contains(fault))
            return true;
    }
    return false;
}

// The server's output, read as it comes: fault lines and a tail, never the whole of it.
class MixedUseLogWatch
{
public:
    explicit MixedUseLogWatch(ServerProcess *server)
        : m_server(server)
    {
        // The whole output, for a run to be looked into: SORBEL_MIXED_USE_LOG names the file.
        const QString path = qEnvironmentVariable("SORBEL_MIXED_USE_LOG");
        if (!path.isEmpty()) {
            m_copy.setFileName(path);
            m_copy.open(QIODevice::WriteOnly | QIODevice::Truncate);
        }
    }

    // Reads what came; true while no fault line was seen.
    bool read()
    {
        scan(m_server->takeStandardOutput(), &m_outputRest);
        scan(m_server->takeStandardError(), &m_errorRest);
        return m_faults.isEmpty();
    }
    QString faults() const { return QString::fromUtf8(m_faults.join('\n')); }
    QString tail() const { return QString::fromUtf8(m_tail.join('\n')); }

private:
    void scan(const QByteArray &bytes, QByteArray *rest)
    {
        if (m_copy.isOpen())
            m_copy.write(bytes);
        *rest += bytes;
        qsizetype start = 0;
        for (;;) {
            const qsizetype end = rest->indexOf('\n', start);
            if (end < 0)
                break;
            const QByteArray line = rest->mid(start, end - start).trimmed();
            start = end + 1;
            // A fault brings the lines of its report along (the stack of a sanitizer).
            if (isFaultLine(line) || (!m_faults.isEmpty() && m_faults.size() < 80))
                m_faults.append(line);
            m_tail.append(line.left(400));
            if (m_tail.size() > 40)
                m_tail.removeFirst();
        }
        rest->remove(0, start);
    }

    ServerProcess *m_server;
    QFile m_copy;
    QByteArray m_outputRest;
    QByteArray m_errorRest;
    QByteArrayList m_faults;
    QByteArrayList m_tail;
};

quint32 mixedUseSeed()
{
    bool ok = false;
    const quint32 seed = qEnvironmentVariable("SORBEL_MIXED_USE_SEED").toUInt(&ok);
    return ok ? seed : std::random_device()();
}

int mixedUseSeconds()
{
    bool ok = false;
    const int seconds = qEnvironmentVariableIntValue("SORBEL_MIXED_USE_SECONDS", &ok);
    return ok && seconds > 0 ? seconds : DefaultMixedUseSeconds;
}

QString mixedUseSqlite(const QString &database, const QString &statement)
{
    QProcess shell;
    shell.start(QStringLiteral("sqlite3"),
        {QStringLiteral("-cmd"), QStringLiteral(".timeout 10000"), database, statement});
    if (!shell.waitForFinished(ServerProcess::DefaultTimeoutMillis))
        return QString();
    return QString::fromUtf8(shell.readAllStandardOutput()).trimmed();
}

// Logs in as the administrator and turns the web interface on, for the REST clients.
bool enableWebInterface(const MixedUseWorld &world, QString *why)
{
    QSslSocket socket;
    socket.setPeerVerifyMode(QSslSocket::VerifyNone);
    QByteArray buffer;
    QList<qint32> answered;
    QObject::connect(&socket, &QSslSocket::encrypted, &socket, [&] {
        socket.write(DataFrame(csp::LoginRequest(1, QStringLiteral("admin"), world.adminPassword,
                                   ClientType::LinuxDesktop, QString(), false)
                                   .toByteArray(false))
                         .toByteArray());
        socket.write(
            DataFrame(csp::SetWebClientOptionsRequest(2, WebClientOptions(true, true)).toByteArray(false))
                .toByteArray());
    });
    QObject::connect(&socket, &QSslSocket::readyRead, &socket, [&] {
        buffer += socket.readAll();
        for (DataFrame frame = DataFrame::readFrom(&buffer, 1 << 26); !frame.isNull();
             frame = DataFrame::readFrom(&buffer, 1 << 26)) {
            const std::unique_ptr<csp::NetworkMessage> message(
                csp::NetworkMessage::createFromByteArray(frame.data()));
            if (message != nullptr && message->isResponse()) {
                const auto &response = static_cast<const csp::Response &>(*message);
                if (response.error().isError())
                    *why = message->toString();
                answered.append(response.requestId());
            }
        }
    });
    socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), world.port);
    const bool done = test_support::runEventLoopUntil(
        [&] { return answered.contains(2) || socket.state() == QAbstractSocket::UnconnectedState; },
        ServerProcess::DefaultTimeoutMillis);
    return done && answered.contains(2) && why->isEmpty();
}

// Clients drawn from a seed use the server program as clients do, all at once: every request
// of both protocols, sizes at and around the bounds, compressed and plain frames, pipelined
// requests, reads paused until the server waits for memory, resets and closes at any point,
// from several addresses. The server must not die nor report a fault, and must answer every
// request that it answers at all.
TEST(MixedUseProcessTest, SeededMixedUseNeverStopsTheServer)
{
    const quint32 seed = mixedUseSeed();
    const int seconds = mixedUseSeconds();
    std::cout << "mixed-use seed " << seed << " (SORBEL_MIXED_USE_SEED), " << seconds
              << " s (SORBEL_MIXED_USE_SECONDS)" << std::endl;
    const QString repeat
        = QStringLiteral("mixed-use seed %1 (repeat with SORBEL_MIXED_USE_SEED=%1)").arg(seed);

    test_support::TemporaryFolder folder;
    const QString storage = folder.filePath("storage");
    ServerProcess server(folder.path());
    ASSERT_TRUE(server.start(QStringList {"--listen", "127.0.0.1:0", "--storage-dir", storage}
        + ServerProcess::certificateArguments(folder)));
    ASSERT_TRUE(server.waitForOutput("The password of the administrator account"))
        << server.allOutput().toStdString();
    const QRegularExpressionMatch port
        = QRegularExpression("waiting for incoming connections, address: 127\\.0\\.0\\.1:(\\d+)")
              .match(server.allOutput());
    ASSERT_TRUE(port.hasMatch()) << server.allOutput().toStdString();

    MixedUseWorld world;
    world.port = quint16(port.captured(1).toUInt());
    QFile passwordFile(storage + QStringLiteral("/initial-admin-password"));
    ASSERT_TRUE(passwordFile.open(QIODevice::ReadOnly));
    world.adminPassword = QString::fromUtf8(passwordFile.readAll()).trimmed();
    const QString database = storage + QStringLiteral("/sorbel_server_database_v9.db");
    // The first-start content is written in slices after the password: wait for the room.
    ASSERT_TRUE(test_support::runEventLoopUntil(
        [&] {
            world.roomId = mixedUseSqlite(database,
                "SELECT MIN(ROOM_ID) FROM USER_TO_ROOM_RELATION WHERE USER_ID = "
                "(SELECT USER_ID FROM USER WHERE USER_NAME = 'admin');")
                               .toLongLong();
            return world.roomId > 0;
        },
        ServerProcess::DefaultTimeoutMillis));
    world.bobUserId
        = mixedUseSqlite(database, "SELECT USER_ID FROM USER WHERE USER_NAME = 'bob';").toLongLong();
    QString why;
    ASSERT_TRUE(enableWebInterface(world, &why)) << why.toStdString();

    MixedUseLogWatch log(&server);
    QStringList failures;
    const MixedUseClient::FailureSink fail = [&failures](const QString &what) { failures.append(what); };
    std::mt19937 random(seed);
    std::vector<std::unique_ptr<MixedUseClient>> clients;
    int started = 0;
    QElapsedTimer clock;
    clock.start();
    QElapsedTimer sinceEnd;
    const auto failureText = [&](const QString &what) {
        return QStringLiteral(
            "%1, after %2 s and %3 connections: %4\nserver faults:\n%5\nserver log tail:\n%6")
            .arg(repeat)
            .arg(clock.elapsed() / 1000.0)
            .arg(started)
            .arg(what, log.faults(), log.tail())
            .toStdString();
    };

    for (;;) {
        test_support::runEventLoopUntil([] { return false; }, 20);
        const bool clean = log.read();
        if (!clean || !failures.isEmpty() || !server.isRunning())
            break;
        for (const auto &client : clients)
            client->tick();
        std::erase_if(
            clients, [](const std::unique_ptr<MixedUseClient> &client) { return client->isFinished(); });
        const bool running = clock.elapsed() < qint64(seconds) * 1000;
        while (running && clients.size() < size_t(ConcurrentMixedUseClients)) {
            const quint32 clientSeed = random();
            if (random() % 10 < 7)
                clients.push_back(std::make_unique<MixedFrameClient>(++started, world, clientSeed, fail));
            else
                clients.push_back(std::make_unique<MixedWebClient>(++started, world, clientSeed, fail));
        }
        if (running)
            continue;
        if (!sinceEnd.isValid())
            sinceEnd.start();
        if (clients.empty())
            break;
        // Every client ends by its plan, or fails by its own wait, which the server's progress
        // bounds; this bound is only for a client that neither ends nor waits.
        if (sinceEnd.elapsed() > 2 * MixedUseStallMillis) {
            QStringList open;
            for (const auto &client : clients)
                open.append(client->history().text() + QStringLiteral("\n  open: ") + client->openRequests());
            failures.append(QStringLiteral("clients did not end: ") + open.join(QLatin1Char('\n')));
            break;
        }
    }
    log.read();
    // A fault of the server is not tied to one connection: every open one is named.
    const auto openClients = [&clients] {
        QString last;
        for (const auto &client : clients)
            last += client->history().text() + QLatin1Char('\n');
        return last;
    };
    if (!server.isRunning()) {
        FAIL() << failureText(
            QStringLiteral("the server died (exit code %1); the open connections' last steps:\n%2")
                .arg(server.exitCode())
                .arg(openClients()));
    }
    ASSERT_TRUE(log.faults().isEmpty())
        << failureText(QStringLiteral("a fault line; the open connections' last steps:\n") + openClients());
    ASSERT_TRUE(failures.isEmpty()) << failureText(failures.join(QLatin1Char('\n')));
    clients.clear();

    ::kill(pid_t(server.processId()), SIGTERM);
    ASSERT_TRUE(server.waitForFinished());
    log.read();
    EXPECT_TRUE(log.faults().isEmpty()) << failureText(QStringLiteral("a fault line at the end"));
    EXPECT_EQ(server.exitCode(), 0) << failureText(QStringLiteral("the server's exit"));
    const MixedUseTally &tally = *world.tally;
    std::cout << "mixed-use: " << started << " connections in " << clock.elapsed() / 1000.0 << " s; "
              << tally.frameRequests << " frame requests (" << tally.compressedFrames << " compressed, "
              << tally.framesAtTheBound << " at or over the frame bound), " << tally.answersWaitedFor
              << " answers waited for, " << tally.pausedReads << " paused reads, " << tally.resets
              << " resets, " << tally.restAnswers << " REST answers, " << tally.eventStreams
              << " event streams" << std::endl;
}

} // namespace
