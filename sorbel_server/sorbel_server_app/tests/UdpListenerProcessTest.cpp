#include "ServerProcess.h"
#include "test_support/LoopbackPort.h"
#include "test_support/TemporaryFolder.h"

#include <QFileInfo>
#include <QHostAddress>
#include <QUdpSocket>

#include <gtest/gtest.h>

// The TCP port is free, but the same port is taken for UDP by a socket that shares it with
// nobody: the start ends with exit code 1 and the reason, before anything is created.
TEST(UdpListenerProcessTest, AnUnbindableUdpAddressEndsTheStartWithOne)
{
    // The port is chosen outside the ephemeral range: a port that bind(0) handed out would be
    // free for any other test to take over TCP before the server binds it.
    const quint16 port = test_support::loopbackPortOutsideEphemeralRange();
    ASSERT_NE(port, 0);
    QUdpSocket occupant;
    ASSERT_TRUE(occupant.bind(QHostAddress::LocalHost, port, QAbstractSocket::DontShareAddress));
    const QString address = QStringLiteral("127.0.0.1:") + QString::number(port);

    test_support::TemporaryFolder folder;
    ServerProcess server(folder.path());
    ASSERT_TRUE(server.run(QStringList {"--listen", address, "--storage-dir", folder.filePath("storage")}
        + ServerProcess::certificateArguments(folder)));
    EXPECT_FALSE(server.crashed());
    EXPECT_EQ(server.exitCode(), 1) << server.allOutput().toStdString();
    const QString output = server.allOutput();
    EXPECT_TRUE(
        output.contains("\"Invalid '--listen' option. The address cannot be bound: " + address + " (UDP): "))
        << output.toStdString();
    EXPECT_FALSE(QFileInfo::exists(folder.filePath("storage")));
}
