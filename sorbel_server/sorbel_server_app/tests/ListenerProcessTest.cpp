#include "ServerProcess.h"
#include "test_support/EventLoopWaiter.h"
#include "test_support/TemporaryFolder.h"

#include <QFileInfo>
#include <QHostAddress>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// The port that the listener reports in its start line; 0 while there is none.
quint16 listenerProcessTestPort(const QString &output)
{
    static const QRegularExpression line(QStringLiteral(
        "TcpListener is waiting for incoming connections, address: 127\\.0\\.0\\.1:(\\d+)\\.\\.\\."));
    const QRegularExpressionMatch match = line.match(output);
    return match.hasMatch() ? quint16(match.captured(1).toUInt()) : 0;
}

} // namespace

// The run command of the README: a server on loopback that a TLS client reaches, ended by SIGTERM.
TEST(ListenerProcessTest, RunCommandServesTlsUntilSigterm)
{
    test_support::TemporaryFolder folder;
    ServerProcess server(folder.path());
    ASSERT_TRUE(server.start({"--listen", "127.0.0.1:0", "--storage-dir", folder.filePath("storage")}));
    ASSERT_TRUE(server.waitForOutput("TcpListener is waiting for incoming connections"))
        << server.allOutput().toStdString();
    const quint16 port = listenerProcessTestPort(server.allOutput());
    ASSERT_NE(port, 0) << server.allOutput().toStdString();
    EXPECT_TRUE(server.allOutput().contains("A new self-signed SSL certificate created successfully."));

    const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    ASSERT_FALSE(openssl.isEmpty()) << "openssl is missing: run scripts/install-dependencies.sh";
    QProcess client;
    client.start(openssl, {"s_client", "-connect", "127.0.0.1:" + QString::number(port)});
    ASSERT_TRUE(client.waitForStarted());
    client.closeWriteChannel();
    ASSERT_TRUE(client.waitForFinished(60000));
    EXPECT_EQ(client.exitCode(), 0) << client.readAllStandardError().toStdString();
    EXPECT_TRUE(client.readAllStandardOutput().contains("SSL handshake has read"));

    ::kill(pid_t(server.processId()), SIGTERM);
    ASSERT_TRUE(server.waitForFinished());
    EXPECT_FALSE(server.crashed());
    EXPECT_EQ(server.exitCode(), 0) << server.allOutput().toStdString();
}

// A listen address that is taken ends the start with 1 before anything is created.
TEST(ListenerProcessTest, AddressInUseEndsTheStartWithOneAndCreatesNothing)
{
    QTcpServer occupant;
    ASSERT_TRUE(occupant.listen(QHostAddress::LocalHost, 0));
    const QString address = QStringLiteral("127.0.0.1:") + QString::number(occupant.serverPort());

    test_support::TemporaryFolder folder;
    ServerProcess server(folder.path());
    ASSERT_TRUE(server.run({"--listen", address, "--storage-dir", folder.filePath("storage"), "--log-dir",
        folder.filePath("logs")}));
    EXPECT_FALSE(server.crashed());
    EXPECT_EQ(server.exitCode(), 1) << server.allOutput().toStdString();
    EXPECT_TRUE(server.allOutput().contains(
        "\"Invalid '--listen' option. The address cannot be bound: " + address + ": "))
        << server.allOutput().toStdString();
    EXPECT_FALSE(QFileInfo::exists(folder.filePath("storage")));
    EXPECT_FALSE(QFileInfo::exists(folder.filePath("logs")));
}

// The listener's limit per address comes from the command line: with two sockets in protocol
// detection allowed per address, a third from the same address is closed at once while the
// first two stay.
TEST(ListenerProcessTest, TheLimitPerAddressOfTheCommandLineReachesTheListener)
{
    test_support::TemporaryFolder folder;
    ServerProcess server(folder.path());
    ASSERT_TRUE(server.start(QStringList {"--listen", "127.0.0.1:0", "--storage-dir",
                                 folder.filePath("storage"), "--max-undecided-sockets-per-address", "2"}
        + ServerProcess::certificateArguments(folder)));
    ASSERT_TRUE(server.waitForOutput("TcpListener is waiting for incoming connections"))
        << server.allOutput().toStdString();
    const quint16 port = listenerProcessTestPort(server.allOutput());
    ASSERT_NE(port, 0) << server.allOutput().toStdString();

    // Declared before the sockets: a socket still open when the test ends is closed as it goes,
    // and its disconnected signal counts here.
    int closed = 0;
    std::vector<std::unique_ptr<QTcpSocket>> sockets;
    for (int i = 0; i < 3; ++i) {
        auto socket = std::make_unique<QTcpSocket>();
        QObject::connect(socket.get(), &QTcpSocket::disconnected, socket.get(), [&closed] { ++closed; });
        socket->connectToHost(QHostAddress::LocalHost, port);
        // The closed one may be gone as soon as it is there.
        ASSERT_TRUE(test_support::runEventLoopUntil(
            [&] { return socket->state() == QAbstractSocket::ConnectedState || closed > 0; },
            ServerProcess::DefaultTimeoutMillis));
        sockets.push_back(std::move(socket));
    }
    ASSERT_TRUE(
        test_support::runEventLoopUntil([&] { return closed > 0; }, ServerProcess::DefaultTimeoutMillis));
    // One of the three was closed and the other two wait for their first bytes. Which one is
    // not told by the order of the connects: all three wait in the system's queue, and the
    // accept threads take them in any order.
    const auto connectedCount = std::count_if(sockets.cbegin(), sockets.cend(),
        [](const auto &socket) { return socket->state() == QAbstractSocket::ConnectedState; });
    EXPECT_EQ(connectedCount, 2);
    EXPECT_EQ(closed, 1);

    ::kill(pid_t(server.processId()), SIGTERM);
    ASSERT_TRUE(server.waitForFinished());
    EXPECT_EQ(server.exitCode(), 0) << server.allOutput().toStdString();
}
