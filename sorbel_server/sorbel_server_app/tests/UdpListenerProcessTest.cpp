#include "ServerProcess.h"
#include "test_support/TemporaryFolder.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QUdpSocket>

#include <gtest/gtest.h>

// The TCP listener binds, but the same port is taken for UDP by a socket that shares it with
// nobody: the server logs the failure and ends with exit code 1.
TEST(UdpListenerProcessTest, AnUnbindableUdpAddressEndsTheRunWithOne)
{
    QUdpSocket occupant;
    quint16 port = 0;
    for (int attempt = 0; attempt < 20 && port == 0; ++attempt) {
        occupant.close();
        ASSERT_TRUE(occupant.bind(QHostAddress::LocalHost, 0, QAbstractSocket::DontShareAddress));
        QTcpServer probe;
        if (probe.listen(QHostAddress::LocalHost, occupant.localPort()))
            port = occupant.localPort();
    }
    ASSERT_NE(port, 0);
    const QString address = QStringLiteral("127.0.0.1:") + QString::number(port);

    test_support::TemporaryFolder folder;
    ServerProcess server(folder.path());
    ASSERT_TRUE(server.run(QStringList {"--listen", address, "--storage-dir", folder.filePath("storage")}
        + ServerProcess::certificateArguments(folder.path())));
    EXPECT_FALSE(server.crashed());
    EXPECT_EQ(server.exitCode(), 1) << server.allOutput().toStdString();
    const QString output = server.allOutput();
    EXPECT_TRUE(output.contains("TcpListener is waiting for incoming connections, address: " + address))
        << output.toStdString();
    EXPECT_TRUE(output.contains("Failed to bind UDP socket to: " + address)) << output.toStdString();
}
