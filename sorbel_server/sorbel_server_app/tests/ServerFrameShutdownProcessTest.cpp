#include "ServerProcess.h"
#include "diagnostics/TcpPingRequest.h"
#include "serialization/DataFrame.h"
#include "test_support/EventLoopWaiter.h"
#include "test_support/TemporaryFolder.h"

#include <QRegularExpression>
#include <QSslSocket>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <signal.h>

namespace {

TEST(ServerFrameShutdownProcessTest, SigtermWithAHundredOpenFrameConnectionsEndsWithZero)
{
    constexpr int ClientCount = 100;
    test_support::TemporaryFolder folder;
    ServerProcess server(folder.path());
    ASSERT_TRUE(
        server.start(QStringList {"--listen", "127.0.0.1:0", "--storage-dir", folder.filePath("storage")}
            + ServerProcess::certificateArguments(folder)));
    ASSERT_TRUE(server.waitForOutput("TcpListener is waiting for incoming connections, address: "))
        << server.allOutput().toStdString();
    const QRegularExpressionMatch match
        = QRegularExpression("waiting for incoming connections, address: 127\\.0\\.0\\.1:(\\d+)")
              .match(server.allOutput());
    ASSERT_TRUE(match.hasMatch()) << server.allOutput().toStdString();
    const quint16 port = quint16(match.captured(1).toUInt());

    const QByteArray ping
        = DataFrame(client_server_protocol::TcpPingRequest(1, 0, 0).toByteArray(false)).toByteArray();
    std::vector<std::unique_ptr<QSslSocket>> clients;
    const auto createdCount = [&server] { return int(server.allOutput().count(" - TcpConnection created")); };
    // The clients' TLS handshakes all run on this thread, and the server drops a connection
    // that has not shown its protocol within its detection limit (10 s): a hundred at once
    // on a loaded machine pass it together. So they come in waves of ten, each wave a frame
    // connection of the server before the next starts. A wait goes on while the server makes
    // connections or a client's handshake ends, and ends when a client is closed.
    constexpr int WaveSize = 10;
    for (int wave = 0; wave < ClientCount; wave += WaveSize) {
        for (int i = wave; i < wave + WaveSize; ++i) {
            auto client = std::make_unique<QSslSocket>();
            client->setPeerVerifyMode(QSslSocket::VerifyNone);
            // From ten loopback addresses, within the server's limits per address before login.
            EXPECT_TRUE(client->bind(QHostAddress(QStringLiteral("127.0.0.%1").arg(1 + i % 10))));
            QSslSocket *socket = client.get();
            QObject::connect(socket, &QSslSocket::encrypted, socket, [socket, ping] { socket->write(ping); });
            socket->connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
            clients.push_back(std::move(client));
        }
        const auto closedClient = [&]() -> int {
            for (int i = 0; i < wave + WaveSize; ++i) {
                if (clients[size_t(i)]->state() == QAbstractSocket::UnconnectedState)
                    return i;
            }
            return -1;
        };
        // Not the server's output as a whole: it writes lines of its own meanwhile.
        const auto progress = [&] {
            qint64 figure = createdCount();
            for (int i = wave; i < wave + WaveSize; ++i)
                figure += clients[size_t(i)]->isEncrypted() ? 1 : 0;
            return figure;
        };
        // Every client so far is a frame connection of the server, or one is gone.
        EXPECT_TRUE(test_support::runEventLoopWhileProgressing(
            [&] { return createdCount() >= wave + WaveSize || closedClient() >= 0; }, progress,
            ServerProcess::DefaultIdleTimeoutMillis))
            << "the server stopped at " << createdCount() << " frame connections of " << wave + WaveSize
            << "\n"
            << server.allOutput().right(4000).toStdString();
        const int closed = closedClient();
        ASSERT_LT(closed, 0) << "client " << closed << " was closed ("
                             << clients[size_t(closed)]->errorString().toStdString() << ") with "
                             << createdCount() << " frame connections made\n"
                             << server.allOutput().right(4000).toStdString();
        ASSERT_GE(createdCount(), wave + WaveSize);
    }

    ::kill(pid_t(server.processId()), SIGTERM);
    ASSERT_TRUE(server.waitForFinished());
    EXPECT_FALSE(server.crashed());
    EXPECT_EQ(server.exitCode(), 0) << server.standardError().toStdString();
    // The server is gone: every connection ends as the system closes its sockets.
    for (const auto &client : clients) {
        EXPECT_TRUE(test_support::runEventLoopUntil(
            [&] { return client->state() == QAbstractSocket::UnconnectedState; }, 60000));
    }
}

} // namespace
