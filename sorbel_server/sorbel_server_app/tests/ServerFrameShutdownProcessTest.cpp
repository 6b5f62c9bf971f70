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
    // The clients' TLS handshakes all run on this thread, and the server drops a connection
    // that has not shown its protocol within its detection limit (10 s): a hundred at once
    // on a loaded machine pass it together. So they come in waves of ten, each wave
    // encrypted before the next starts.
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
        // Every client of the wave is encrypted, or gone (and the test fails below).
        for (int i = wave; i < wave + WaveSize; ++i) {
            QSslSocket *socket = clients[size_t(i)].get();
            EXPECT_TRUE(test_support::runEventLoopUntil(
                            [socket] {
                                return socket->isEncrypted()
                                    || socket->state() == QAbstractSocket::UnconnectedState;
                            },
                            ServerProcess::DefaultTimeoutMillis)
                && socket->isEncrypted())
                << "client " << i << ": " << socket->errorString().toStdString();
        }
    }
    // Every client became a frame connection of the server.
    ASSERT_TRUE(test_support::runEventLoopUntil(
        [&] { return server.allOutput().count(" - TcpConnection created") >= ClientCount; },
        ServerProcess::DefaultTimeoutMillis))
        << server.allOutput().count(" - TcpConnection created") << " connections\n"
        << server.allOutput().right(4000).toStdString();

    ::kill(pid_t(server.processId()), SIGTERM);
    ASSERT_TRUE(server.waitForFinished());
    EXPECT_FALSE(server.crashed());
    EXPECT_EQ(server.exitCode(), 0) << server.standardError().toStdString();
    for (const auto &client : clients) {
        EXPECT_TRUE(test_support::runEventLoopUntil(
            [&] { return client->state() == QAbstractSocket::UnconnectedState; }, 60000));
    }
}

} // namespace
