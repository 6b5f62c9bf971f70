#include "listener/ListenSockets.h"

#include <QTcpServer>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// What a descriptor is: "tcp listening 127.0.0.1:5000", "udp 127.0.0.1:5000"; empty for none.
QString listenSocketsTestDescribe(qintptr descriptor)
{
    if (descriptor < 0)
        return {};
    const int fd = static_cast<int>(descriptor);
    int type = 0;
    int listening = 0;
    socklen_t length = sizeof(type);
    ::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length);
    length = sizeof(listening);
    ::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &length);
    sockaddr_storage local {};
    length = sizeof(local);
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&local), &length);
    QHostAddress address(reinterpret_cast<const sockaddr *>(&local));
    const quint16 port
        = ntohs(local.ss_family == AF_INET6 ? reinterpret_cast<const sockaddr_in6 *>(&local)->sin6_port
                                            : reinterpret_cast<const sockaddr_in *>(&local)->sin_port);
    const QString kind = type == SOCK_STREAM
        ? (listening != 0 ? QStringLiteral("tcp listening") : QStringLiteral("tcp"))
        : QStringLiteral("udp");
    return kind + QLatin1Char(' ') + ListenSockets::addressText(address, port);
}

} // namespace

// The first address of the list on which TCP listens and UDP binds on the same port is bound;
// each address before it is told with its reason, and nothing stays bound of an address that
// could not be bound whole (TCP listening, UDP refused).
TEST(ListenSocketsTest, TheFirstAddressThatBindsWholeIsBoundAndTheOthersAreTold)
{
    // A UDP port taken without sharing it, and a TCP port taken.
    QUdpSocket udpOccupant;
    ASSERT_TRUE(udpOccupant.bind(QHostAddress::LocalHost, 0, QAbstractSocket::DontShareAddress));
    const quint16 udpTaken = udpOccupant.localPort();
    QTcpServer tcpOccupant;
    ASSERT_TRUE(tcpOccupant.listen(QHostAddress::LocalHost, 0));
    const quint16 tcpTaken = tcpOccupant.serverPort();

    const QHostAddress loopback(QHostAddress::LocalHost);
    const QHostAddress notOwn(QStringLiteral("192.0.2.1"));
    struct Case
    {
        const char *name;
        QList<QHostAddress> addresses;
        quint16 port;
        // The address bound (empty: none), and the addresses told as not bound, in order.
        QString bound;
        QStringList failed;
    };
    const QList<Case> cases = {
        {"one address", {loopback}, 0, "127.0.0.1", {}},
        {"the first of two", {loopback, QHostAddress(QHostAddress::LocalHostIPv6)}, 0, "127.0.0.1", {}},
        {"past one not owned", {notOwn, loopback}, 0, "127.0.0.1", {"192.0.2.1:0: "}},
        {"none", {notOwn}, 0, {}, {"192.0.2.1:0: "}},
        {"no address at all", {}, 0, {}, {}},
        {"TCP port taken", {loopback}, tcpTaken, {}, {"127.0.0.1:" + QString::number(tcpTaken) + ": "}},
        {"UDP port taken", {loopback}, udpTaken, {}, {"127.0.0.1:" + QString::number(udpTaken) + " (UDP): "}},
    };
    for (const Case &c : cases) {
        QStringList failures = {QStringLiteral("left from before")};
        ListenSockets sockets = ListenSockets::bind(c.addresses, c.port, 16, &failures);
        ASSERT_EQ(failures.size(), c.failed.size()) << c.name << ": " << failures.join("; ").toStdString();
        for (qsizetype i = 0; i < failures.size(); ++i) {
            EXPECT_TRUE(
                failures.at(i).startsWith(c.failed.at(i)) && failures.at(i).size() > c.failed.at(i).size())
                << c.name << ": " << failures.at(i).toStdString();
        }
        EXPECT_EQ(sockets.isBound(), !c.bound.isEmpty()) << c.name;
        if (c.bound.isEmpty()) {
            EXPECT_TRUE(sockets.hostPort().isNull()) << c.name;
            EXPECT_EQ(sockets.takeTcpDescriptor(), -1) << c.name;
            EXPECT_EQ(sockets.takeUdpDescriptor(), -1) << c.name;
            continue;
        }
        // TCP and UDP on one port, the one the system picked for 0.
        const quint16 port = sockets.port();
        EXPECT_NE(port, 0) << c.name;
        EXPECT_EQ(sockets.hostPort(), HostPort(c.bound, port)) << c.name;
        const qintptr tcp = sockets.takeTcpDescriptor();
        const qintptr udp = sockets.takeUdpDescriptor();
        const QString where = c.bound + QLatin1Char(':') + QString::number(port);
        EXPECT_EQ(listenSocketsTestDescribe(tcp), "tcp listening " + where) << c.name;
        EXPECT_EQ(listenSocketsTestDescribe(udp), "udp " + where) << c.name;
        // Taken descriptors are the caller's.
        EXPECT_EQ(sockets.takeTcpDescriptor(), -1) << c.name;
        ::close(static_cast<int>(tcp));
        ::close(static_cast<int>(udp));
    }
}

// Descriptors not taken are closed with the object, and moving hands them over.
TEST(ListenSocketsTest, DescriptorsNotTakenAreClosed)
{
    QString tcpWhere;
    {
        ListenSockets moved;
        {
            ListenSockets sockets
                = ListenSockets::bind({QHostAddress(QHostAddress::LocalHost)}, 0, 16, nullptr);
            ASSERT_TRUE(sockets.isBound());
            moved = std::move(sockets);
            EXPECT_FALSE(sockets.isBound());
        }
        tcpWhere = ListenSockets::addressText(moved.address(), moved.port());
        // Still listening after the first object went.
        QTcpServer other;
        EXPECT_FALSE(other.listen(moved.address(), moved.port()));
    }
    // The port is free again for TCP and UDP alike.
    const quint16 port = quint16(tcpWhere.section(QLatin1Char(':'), -1).toUInt());
    QTcpServer tcp;
    EXPECT_TRUE(tcp.listen(QHostAddress::LocalHost, port)) << tcp.errorString().toStdString();
    QUdpSocket udp;
    EXPECT_TRUE(udp.bind(QHostAddress::LocalHost, port, QAbstractSocket::DontShareAddress))
        << udp.errorString().toStdString();
}
