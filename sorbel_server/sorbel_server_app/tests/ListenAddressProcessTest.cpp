#include "ServerProcess.h"
#include "test_support/LoopbackPort.h"
#include "test_support/TemporaryFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QRegularExpression>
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
// one of the parsers would read ("0x7f.1", "0177.0.0.1", "+127.1"), an IPv4-mapped address, a port
// with a sign or leading zero and white space are refused at start-up with exit code 1 and a line
// naming the option, before anything is created, never bound (as the any-address or another).
TEST(ListenAddressProcessTest, TheListenHostBindsExactlyWhatItNamesOrIsRefused)
{
    struct Case
    {
        QString host;
        // The port as written: %1 stands for a free port.
        QString port;
        // The address bound ("loopback": one of the machine's loopback addresses); empty: refused.
        QString bound;
        QString error;
    };
    const QString badHost = QStringLiteral(
        "\"Invalid '--listen' option. The host %1 is no IPv4 or IPv6 address and no host name "
        "that resolves.\"");
    const QString noAddressOrName = QStringLiteral(
        "\"Invalid '--listen' option. The host %1 is no IPv4 or IPv6 address and no host name of letters, "
        "digits, hyphens and dots.\"");
    const QString nonStandardNumber = QStringLiteral(
        "\"Invalid '--listen' option. The host %1 is no IPv4 address in its standard form, four "
        "decimal numbers without leading zeros.\"");
    const QString mapped = QStringLiteral(
        "\"Invalid '--listen' option. The host %1 is an IPv4-mapped IPv6 address: write the IPv4 "
        "address itself.\"");
    const QString badPort = QStringLiteral(
        "\"Invalid '--listen' option. The port %1 is no decimal number from 0 to 65535 without sign "
        "or leading zeros.\"");
    const QString badScope = QStringLiteral(
        "\"Invalid '--listen' option. The host %1 has a scope that is not the name or decimal index of "
        "an interface of this system, or is not a link-local address.\"");
    const QString badFormat = QStringLiteral("\"Invalid '--listen' option. HOST:PORT format is expected.\"");
    const QString anyAddress = QStringLiteral(
        "\"Invalid '--listen' option. The host %1 names the any-address: every interface is listened on only "
        "when 0.0.0.0 or [::] is written.\"");
    // The system's reason follows.
    const QString notBound = QStringLiteral("\"Invalid '--listen' option. The address cannot be bound: %1: ");
    const QString fullWidth = QString::fromUtf8("\xef\xbc\x91\xef\xbc\x92\xef\xbc\x97.0.0.1");
    const QString port = QStringLiteral("%1");
    const QList<Case> cases = {
        {"127.0.0.1", port, "127.0.0.1", {}},
        {"[::1]", port, "::1", {}},
        {"::1", port, "::1", {}},
        {"0.0.0.0", port, "0.0.0.0", {}},
        {"[::]", port, "::", {}},
        {"localhost", port, "loopback", {}},
        // Port 0: the system picks one, and TCP and UDP share it.
        {"127.0.0.1", "0", "127.0.0.1", {}},
        {"[::1]", "0", "::1", {}},
        {"localhost", "0", "loopback", {}},
        {"no-such-host.invalid", port, {}, badHost.arg("no-such-host.invalid")},
        {"[127.0.0.1]", port, {}, noAddressOrName.arg("[127.0.0.1]")},
        {"::g", port, {}, noAddressOrName.arg("::g")},
        // What Qt's parser reads as ::1, inet_pton as nothing.
        {"::+1", port, {}, noAddressOrName.arg("::+1")},
        {"[::0x1]", port, {}, noAddressOrName.arg("[::0x1]")},
        // The any-address in other spellings.
        {"[::0]", port, {}, anyAddress.arg("[::0]")},
        {"0:0:0:0:0:0:0:0", port, {}, anyAddress.arg("0:0:0:0:0:0:0:0")},
        {"no-host!", port, {}, noAddressOrName.arg("no-host!")},
        // Looks like hexadecimal, but is a name: looked up.
        {"cafe.example", port, {}, badHost.arg("cafe.example")},
        // Numbers the resolver reads in its legacy forms: 0.0.0.0, 127.0.0.1, 8.0.0.1.
        {"0x0", port, {}, nonStandardNumber.arg("0x0")},
        {"0x0.0", port, {}, nonStandardNumber.arg("0x0.0")},
        {"0x7f.1", port, {}, nonStandardNumber.arg("0x7f.1")},
        {"00.0.0.0", port, {}, nonStandardNumber.arg("00.0.0.0")},
        {"0177.0.0.1", port, {}, nonStandardNumber.arg("0177.0.0.1")},
        {"010.0.0.1", port, {}, nonStandardNumber.arg("010.0.0.1")},
        {"127.1", port, {}, nonStandardNumber.arg("127.1")},
        {"10.1", port, {}, nonStandardNumber.arg("10.1")},
        // Numbers Qt's parser reads as 127.0.0.1.
        {"+127.1", port, {}, nonStandardNumber.arg("+127.1")},
        {"127.+1", port, {}, nonStandardNumber.arg("127.+1")},
        {"+0177.0.0.1", port, {}, nonStandardNumber.arg("+0177.0.0.1")},
        {"+0x7f.1", port, {}, nonStandardNumber.arg("+0x7f.1")},
        {"0b1111111.1", port, {}, nonStandardNumber.arg("0b1111111.1")},
        {"127.0.0b1", port, {}, nonStandardNumber.arg("127.0.0b1")},
        {"+2130706433", port, {}, nonStandardNumber.arg("+2130706433")},
        // Full-width digits: no number and no host name (a lookup that maps names to ASCII first
        // would read 127.0.0.1).
        {fullWidth, port, {}, noAddressOrName.arg(fullWidth)},
        // IPv4-mapped addresses.
        {"[::ffff:127.0.0.1]", port, {}, mapped.arg("[::ffff:127.0.0.1]")},
        {"::ffff:127.0.0.1", port, {}, mapped.arg("::ffff:127.0.0.1")},
        {"[::ffff:7f00:1]", port, {}, mapped.arg("[::ffff:7f00:1]")},
        // Ports with a sign or a leading zero ("00" read as a number would bind port 0, which
        // any port takes).
        {"127.0.0.1", "+%1", {}, badPort.arg("+%1")},
        {"127.0.0.1", "00", {}, badPort.arg("00")},
        // IPv6 as inet_pton reads it: [::] with an empty scope, ::1 with a space, a scope index
        // with a sign.
        {"[::%]", port, {}, badScope.arg("[::%]")},
        {"fe80::1%+1", port, {}, badScope.arg("fe80::1%+1")},
        {"[:: 1]", port, {}, badFormat},
        {" 127.0.0.1", port, {}, badFormat},
        {"no host!", port, {}, badFormat},
        // Addresses read well that the machine cannot bind: not its own, a link-local one without
        // its interface, IPv4-compatible and NAT64 forms of a loopback address, a link-local one
        // the loopback interface does not hold. The address is told as the system reads it.
        {"1.2.3.4", port, {}, notBound.arg("1.2.3.4:%1")},
        {"[fe80::fc:ff:fe00:1]", port, {}, notBound.arg("[fe80::fc:ff:fe00:1]:%1")},
        {"[::127.0.0.1]", port, {}, notBound.arg("[::127.0.0.1]:%1")},
        {"[64:ff9b::127.0.0.1]", port, {}, notBound.arg("[64:ff9b::7f00:1]:%1")},
        {"[fe80::1%lo]", port, {}, notBound.arg("[fe80::1%lo]:%1")},
    };
    for (const Case &c : cases) {
        const quint16 freePort = test_support::loopbackPortOutsideEphemeralRange();
        ASSERT_NE(freePort, 0);
        const QString portText = c.port.contains(QLatin1String("%1")) ? c.port.arg(freePort) : c.port;
        const QString listen = c.host + QLatin1Char(':') + portText;
        const std::string text = listen.toStdString();
        test_support::TemporaryFolder folder;
        ServerProcess server(folder.path());
        const QStringList arguments = QStringList {"--listen", listen, "--storage-dir",
                                          folder.filePath("storage"), "--log-dir", folder.filePath("logs")}
            + ServerProcess::certificateArguments(folder);
        if (c.bound.isEmpty()) {
            ASSERT_TRUE(server.start(arguments)) << text;
            // A server that binds after all is told at once, and stopped.
            if (server.waitForOutput("Waiting for incoming datagrams.")) {
                ADD_FAILURE() << text << " was bound: "
                              << listenAddressTestBindingsOf(server.processId(), freePort)
                                     .join(QStringLiteral(", "))
                                     .toStdString();
                ::kill(pid_t(server.processId()), SIGTERM);
                EXPECT_TRUE(server.waitForFinished());
                continue;
            }
            ASSERT_TRUE(server.waitForFinished()) << text;
            EXPECT_FALSE(server.crashed()) << text;
            EXPECT_EQ(server.exitCode(), 1) << text << server.allOutput().toStdString();
            const QString error = c.error.contains(QLatin1String("%1")) ? c.error.arg(freePort) : c.error;
            EXPECT_TRUE(server.allOutput().contains(error))
                << text << ": " << server.allOutput().toStdString();
            EXPECT_FALSE(QDir(folder.filePath("storage")).exists()) << text;
            EXPECT_FALSE(QDir(folder.filePath("logs")).exists()) << text;
            continue;
        }
        ASSERT_TRUE(server.start(arguments)) << text;
        ASSERT_TRUE(server.waitForOutput("Waiting for incoming datagrams."))
            << text << ": " << server.allOutput().toStdString();
        // The port bound: the one written, or the one the system picked for port 0.
        const QRegularExpressionMatch bound
            = QRegularExpression(QStringLiteral("TcpListener is waiting for incoming connections, address: "
                                                "(\\S+):(\\d+)\\.\\.\\."))
                  .match(server.allOutput());
        ASSERT_TRUE(bound.hasMatch()) << text << ": " << server.allOutput().toStdString();
        const quint16 boundPort = quint16(bound.captured(2).toUInt());
        EXPECT_EQ(QString::number(boundPort), portText == QLatin1String("0") ? bound.captured(2) : portText)
            << text;
        EXPECT_NE(boundPort, 0) << text;
        const QStringList bindings = listenAddressTestBindingsOf(server.processId(), boundPort);
        const QString address = c.bound == QLatin1String("loopback") ? bound.captured(1) : c.bound;
        if (c.bound == QLatin1String("loopback")) {
            EXPECT_TRUE(QHostAddress(address).isLoopback()) << text << ": " << address.toStdString();
        }
        EXPECT_EQ(bindings.join(QStringLiteral(", ")).toStdString(),
            ("tcp " + address + ", udp " + address).toStdString())
            << text;
        ::kill(pid_t(server.processId()), SIGTERM);
        ASSERT_TRUE(server.waitForFinished());
        EXPECT_EQ(server.exitCode(), 0) << text << ": " << server.allOutput().toStdString();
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
