#include "ServerProcess.h"
#include "test_support/LoopbackPort.h"
#include "test_support/TemporaryFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QHostInfo>
#include <QSet>

#include <gtest/gtest.h>

#include <signal.h>

namespace {

// A socket of the system's tables (/proc/net/tcp and its kin).
struct BoundSocket
{
    QHostAddress address;
    quint16 port = 0;
    QByteArray state;
    QByteArray inode;
};

// The address of a table: 8 hex digits (IPv4) or 32 (IPv6), each group of four bytes written
// as the number it is in the machine's order.
QHostAddress listenAddressTestAddressOf(const QByteArray &hex)
{
    const QByteArray raw = QByteArray::fromHex(hex);
    QByteArray bytes;
    for (qsizetype group = 0; group + 4 <= raw.size(); group += 4) {
        for (qsizetype i = 3; i >= 0; --i) {
            bytes.append(raw.at(group + i));
        }
    }
    if (bytes.size() == 4) {
        return QHostAddress(quint32((quint8(bytes[0]) << 24) | (quint8(bytes[1]) << 16)
            | (quint8(bytes[2]) << 8) | quint8(bytes[3])));
    }
    return bytes.size() == 16 ? QHostAddress(reinterpret_cast<const quint8 *>(bytes.constData()))
                              : QHostAddress();
}

// The sockets of a table that the process holds.
QList<BoundSocket> listenAddressTestSocketsOf(qint64 pid, const QString &table)
{
    QSet<QByteArray> inodes;
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const QString &fd : fds.entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System)) {
        const QString target = QFileInfo(fds.filePath(fd)).symLinkTarget();
        const QString name = target.section(QLatin1Char('/'), -1);
        if (name.startsWith(QLatin1String("socket:["))) {
            inodes.insert(name.mid(8, name.size() - 9).toLatin1());
        }
    }
    QList<BoundSocket> sockets;
    QFile file(QStringLiteral("/proc/%1/net/%2").arg(pid).arg(table));
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot read " << file.fileName().toStdString();
        return sockets;
    }
    file.readLine();
    while (!file.atEnd()) {
        const QList<QByteArray> fields = file.readLine().simplified().split(' ');
        if (fields.size() < 10 || !inodes.contains(fields.at(9))) {
            continue;
        }
        const QList<QByteArray> local = fields.at(1).split(':');
        if (local.size() != 2) {
            continue;
        }
        BoundSocket socket;
        socket.address = listenAddressTestAddressOf(local.at(0));
        socket.port = quint16(local.at(1).toUInt(nullptr, 16));
        socket.state = fields.at(3);
        socket.inode = fields.at(9);
        sockets.append(socket);
    }
    return sockets;
}

// What the process holds on the port: "tcp 127.0.0.1" for a listening TCP socket, "udp ::1"
// for a bound UDP socket.
QStringList listenAddressTestBindingsOf(qint64 pid, quint16 port)
{
    QStringList bindings;
    for (const char *table : {"tcp", "tcp6", "udp", "udp6"}) {
        const bool isTcp = qstrncmp(table, "tcp", 3) == 0;
        for (const BoundSocket &socket : listenAddressTestSocketsOf(pid, QString::fromLatin1(table))) {
            // TCP: listening (0A); UDP: bound, not connected (07).
            if (socket.port == port && socket.state == (isTcp ? "0A" : "07")) {
                bindings.append(
                    (isTcp ? QStringLiteral("tcp ") : QStringLiteral("udp ")) + socket.address.toString());
            }
        }
    }
    bindings.sort();
    return bindings;
}

} // namespace

// The listen address as it is written: IPv4 addresses in their standard form, IPv6 addresses
// (with or without brackets) and host names that resolve bind exactly that, TCP and UDP, the
// any-addresses only when written; a host that names no address, a number in another form that
// the resolver would read ("0x7f.1", "0177.0.0.1") and white space are refused at start-up with
// exit code 1 and a line naming the option, never bound (as the any-address or another).
TEST(ListenAddressProcessTest, TheListenHostBindsExactlyWhatItNamesOrIsRefused)
{
    const QList<QHostAddress> localhost = QHostInfo::fromName(QStringLiteral("localhost")).addresses();
    ASSERT_FALSE(localhost.isEmpty()) << "localhost does not resolve on this machine";
    ASSERT_TRUE(localhost.constFirst().isLoopback()) << localhost.constFirst().toString().toStdString();
    struct Case
    {
        QString host;
        // The address bound; empty: refused.
        QString bound;
        QString error;
    };
    const QString badHost = QStringLiteral(
        "\"Invalid '--listen' option. The host %1 is no IPv4 or IPv6 address and no host name "
        "that resolves.\"");
    const QString nonStandardNumber = QStringLiteral(
        "\"Invalid '--listen' option. The host %1 is no IPv4 address in its standard form, four "
        "decimal numbers without leading zeros.\"");
    const QString badFormat = QStringLiteral("\"Invalid '--listen' option. HOST:PORT format is expected.\"");
    const QList<Case> cases = {
        {"127.0.0.1", "127.0.0.1", {}},
        {"[::1]", "::1", {}},
        {"::1", "::1", {}},
        {"0.0.0.0", "0.0.0.0", {}},
        {"[::]", "::", {}},
        {"localhost", localhost.constFirst().toString(), {}},
        {"no-such-host.invalid", {}, badHost.arg("no-such-host.invalid")},
        {"[127.0.0.1]", {}, badHost.arg("[127.0.0.1]")},
        {"::g", {}, badHost.arg("::g")},
        {"no-host!", {}, badHost.arg("no-host!")},
        // Looks like hexadecimal, but is a name: looked up.
        {"cafe.example", {}, badHost.arg("cafe.example")},
        // Numbers the resolver reads in its legacy forms: 0.0.0.0, 127.0.0.1, 8.0.0.1.
        {"0x0", {}, nonStandardNumber.arg("0x0")},
        {"0x0.0", {}, nonStandardNumber.arg("0x0.0")},
        {"0x7f.1", {}, nonStandardNumber.arg("0x7f.1")},
        {"00.0.0.0", {}, nonStandardNumber.arg("00.0.0.0")},
        {"0177.0.0.1", {}, nonStandardNumber.arg("0177.0.0.1")},
        {"010.0.0.1", {}, nonStandardNumber.arg("010.0.0.1")},
        {"127.1", {}, nonStandardNumber.arg("127.1")},
        {"10.1", {}, nonStandardNumber.arg("10.1")},
        // IPv6 as inet_pton reads it: [::] with an empty scope, ::1 with a space.
        {"[::%]", {}, badHost.arg("[::%]")},
        {"[:: 1]", {}, badFormat},
        {" 127.0.0.1", {}, badFormat},
        {"no host!", {}, badFormat},
    };
    for (const Case &c : cases) {
        const quint16 port = test_support::loopbackPortOutsideEphemeralRange();
        ASSERT_NE(port, 0);
        const QString listen = c.host + QLatin1Char(':') + QString::number(port);
        test_support::TemporaryFolder folder;
        ServerProcess server(folder.path());
        const QStringList arguments
            = QStringList {"--listen", listen, "--storage-dir", folder.filePath("storage")}
            + ServerProcess::certificateArguments(folder);
        if (c.bound.isEmpty()) {
            ASSERT_TRUE(server.start(arguments)) << listen.toStdString();
            // A server that binds after all is told at once, and stopped.
            if (server.waitForOutput("Waiting for incoming datagrams.")) {
                ADD_FAILURE() << listen.toStdString() << " was bound: "
                              << listenAddressTestBindingsOf(server.processId(), port)
                                     .join(QStringLiteral(", "))
                                     .toStdString();
                ::kill(pid_t(server.processId()), SIGTERM);
                EXPECT_TRUE(server.waitForFinished());
                continue;
            }
            ASSERT_TRUE(server.waitForFinished()) << listen.toStdString();
            EXPECT_FALSE(server.crashed()) << listen.toStdString();
            EXPECT_EQ(server.exitCode(), 1) << listen.toStdString() << server.allOutput().toStdString();
            EXPECT_TRUE(server.allOutput().contains(c.error))
                << listen.toStdString() << ": " << server.allOutput().toStdString();
            EXPECT_FALSE(QDir(folder.filePath("storage")).exists()) << listen.toStdString();
            continue;
        }
        ASSERT_TRUE(server.start(arguments)) << listen.toStdString();
        ASSERT_TRUE(server.waitForOutput("Waiting for incoming datagrams."))
            << listen.toStdString() << ": " << server.allOutput().toStdString();
        EXPECT_EQ(
            listenAddressTestBindingsOf(server.processId(), port).join(QStringLiteral(", ")).toStdString(),
            ("tcp " + c.bound + ", udp " + c.bound).toStdString())
            << listen.toStdString();
        ::kill(pid_t(server.processId()), SIGTERM);
        ASSERT_TRUE(server.waitForFinished());
        EXPECT_EQ(server.exitCode(), 0) << listen.toStdString() << ": " << server.allOutput().toStdString();
    }
}

// The control server is a host to connect to, looked up when the link is made: a name that
// does not resolve at start-up still starts the server.
TEST(ListenAddressProcessTest, TheControlServerIsNotLookedUpAtStartUp)
{
    test_support::TemporaryFolder folder;
    ServerProcess server(folder.path());
    ASSERT_TRUE(
        server.start(QStringList {"--listen", "127.0.0.1:0", "--storage-dir", folder.filePath("storage"),
                         "--cloud", "--control-server", "no-such-host.invalid:1"}
            + ServerProcess::certificateArguments(folder)));
    ASSERT_TRUE(server.waitForOutput("Waiting for incoming datagrams.")) << server.allOutput().toStdString();
    ::kill(pid_t(server.processId()), SIGTERM);
    ASSERT_TRUE(server.waitForFinished());
    EXPECT_FALSE(server.crashed());
}
