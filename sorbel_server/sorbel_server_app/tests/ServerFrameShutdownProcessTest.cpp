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

// A P-256 certificate for 127.0.0.1 with its key, as the files an administrator gives.
constexpr char ServerFrameShutdownCertificatePem[] = R"(-----BEGIN CERTIFICATE-----
MIIBfjCCASWgAwIBAgIUPrK8RCyF5hqUMJrOohG3F6rLkJ0wCgYIKoZIzj0EAwIw
FDESMBAGA1UEAwwJMTI3LjAuMC4xMCAXDTI2MTIxMjExMTMyMloYDzIxMjYxMTE4
MTExMzIyWjAUMRIwEAYDVQQDDAkxMjcuMC4wLjEwWTATBgcqhkjOPQIBBggqhkjO
PQMBBwNCAAR3ULlnmusP1J3QVbB/QoG1QB+4e8Ll6byVQX/GppuSh64j3/AEPgXM
KYw3+39xdOcKOtRPvbmRp8qDh/ymPrDao1MwUTAdBgNVHQ4EFgQUBsyrzsUMQcdk
T/XCFYZTfm0q92kwHwYDVR0jBBgwFoAUBsyrzsUMQcdkT/XCFYZTfm0q92kwDwYD
VR0TAQH/BAUwAwEB/zAKBggqhkjOPQQDAgNHADBEAiAEqJiNk6Kw3DuSfGvlJfB0
QCiWhPadGb+9tPvFCAPhwwIgRYeeRDjEjul0iaNT3gqMhlbi80JQ0RYu4bJ2xLsy
1i8=
-----END CERTIFICATE-----
)";

constexpr char ServerFrameShutdownPrivateKeyPem[] = R"(-----BEGIN PRIVATE KEY-----
MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQgNq9R7gs2SV6JVV1I
PEJ+q8VjwNSI8c0L3Y0EE7byramhRANCAAR3ULlnmusP1J3QVbB/QoG1QB+4e8Ll
6byVQX/GppuSh64j3/AEPgXMKYw3+39xdOcKOtRPvbmRp8qDh/ymPrDa
-----END PRIVATE KEY-----
)";

TEST(ServerFrameShutdownProcessTest, SigtermWithAHundredOpenFrameConnectionsEndsWithZero)
{
    constexpr int ClientCount = 100;
    test_support::TemporaryFolder folder;
    const QString certificate = folder.writeFile("tls/cert.pem", ServerFrameShutdownCertificatePem);
    const QString key = folder.writeFile("tls/key.pem", ServerFrameShutdownPrivateKeyPem);
    ServerProcess server(folder.path());
    ASSERT_TRUE(server.start({"--listen", "127.0.0.1:0", "--storage-dir", folder.filePath("storage"),
        "--ssl-certificate", certificate, "--ssl-private-key", key}));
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
    for (int i = 0; i < ClientCount; ++i) {
        auto client = std::make_unique<QSslSocket>();
        client->setPeerVerifyMode(QSslSocket::VerifyNone);
        QSslSocket *socket = client.get();
        QObject::connect(socket, &QSslSocket::encrypted, socket, [socket, ping] { socket->write(ping); });
        socket->connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
        clients.push_back(std::move(client));
    }
    // Every client became a frame connection of the server.
    ASSERT_TRUE(test_support::runEventLoopUntil(
        [&] { return server.allOutput().count(" - TcpConnection created") >= ClientCount; }, 20000))
        << server.allOutput().count(" - TcpConnection created");

    ::kill(pid_t(server.processId()), SIGTERM);
    ASSERT_TRUE(server.waitForFinished(20000));
    EXPECT_FALSE(server.crashed());
    EXPECT_EQ(server.exitCode(), 0) << server.standardError().toStdString();
    for (const auto &client : clients) {
        EXPECT_TRUE(test_support::runEventLoopUntil(
            [&] { return client->state() == QAbstractSocket::UnconnectedState; }, 5000));
    }
}

} // namespace
