/*
 * Binds through the framework's socket classes, then keeps only duplicates of their descriptors,
 * so the sockets stay open when those objects go. Ownership of each descriptor moves by exchanging
 * it for -1, whether to another object, to a caller or to the final close, so each is closed or
 * handed over once.
 */
#include "listener/ListenSockets.h"

#include <QNetworkProxy>
#include <QTcpServer>
#include <QUdpSocket>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <utility>

namespace {

// A descriptor of the socket that outlives the framework's object, which closes its own.
qintptr listenSocketsDuplicate(qintptr descriptor)
{
    // Takes the lowest free descriptor and marks it close-on-exec, so that programs the process
    // starts do not inherit the socket. Gives -1 on failure.
    return ::fcntl(static_cast<int>(descriptor), F_DUPFD_CLOEXEC, 0);
}

} // namespace

ListenSockets::ListenSockets(ListenSockets &&other) noexcept
    : m_address(std::move(other.m_address))
    , m_port(other.m_port)
    , m_tcpDescriptor(std::exchange(other.m_tcpDescriptor, -1))
    , m_udpDescriptor(std::exchange(other.m_udpDescriptor, -1))
{ }

ListenSockets &ListenSockets::operator=(ListenSockets &&other) noexcept
{
    // Moving an object onto itself would otherwise close the descriptors it is about to keep.
    if (this != &other) {
        close();
        m_address = std::move(other.m_address);
        m_port = other.m_port;
        m_tcpDescriptor = std::exchange(other.m_tcpDescriptor, -1);
        m_udpDescriptor = std::exchange(other.m_udpDescriptor, -1);
    }
    return *this;
}

ListenSockets::~ListenSockets()
{
    close();
}

ListenSockets ListenSockets::bind(
    const QList<QHostAddress> &addresses, quint16 port, int backlogSize, QStringList *failures)
{
    QStringList ignored;
    QStringList &notBound = failures != nullptr ? *failures : ignored;
    // Lines the caller's list held before are dropped, also when the first address binds.
    notBound.clear();
    for (const QHostAddress &address : addresses) {
        // Bound on the server's own address: never through a proxy of the host's settings.
        QTcpServer server;
        server.setProxy(QNetworkProxy::NoProxy);
        // Has to come before listen, which passes the backlog to the system.
        server.setListenBacklogSize(backlogSize);
        if (!server.listen(address, port)) {
            notBound.append(addressText(address, port) + QStringLiteral(": ") + server.errorString());
            continue;
        }
        // UDP shares the port, also one that the system picked.
        const quint16 boundPort = server.serverPort();
        QUdpSocket udpSocket;
        udpSocket.setProxy(QNetworkProxy::NoProxy);
        if (!udpSocket.bind(address, boundPort, QAbstractSocket::ShareAddress)) {
            notBound.append(
                addressText(address, boundPort) + QStringLiteral(" (UDP): ") + udpSocket.errorString());
            // Leaving this round destroys the TCP server too, which releases its port before the
            // next address is tried. With port 0 the system picks a new port for that address.
            continue;
        }
        ListenSockets sockets;
        sockets.m_address = address;
        sockets.m_port = boundPort;
        sockets.m_tcpDescriptor = listenSocketsDuplicate(server.socketDescriptor());
        sockets.m_udpDescriptor = listenSocketsDuplicate(udpSocket.socketDescriptor());
        // One of the two may have been duplicated; the local object's destructor closes it on the
        // way to the next address.
        if (sockets.m_tcpDescriptor < 0 || sockets.m_udpDescriptor < 0) {
            notBound.append(addressText(address, boundPort) + QStringLiteral(": ")
                + QString::fromLocal8Bit(std::strerror(errno)));
            continue;
        }
        return sockets;
    }
    // Also the result for an empty list of addresses, with no failure noted.
    return {};
}

HostPort ListenSockets::hostPort() const
{
    if (!isBound())
        return HostPort();
    return HostPort(m_address.toString(), m_port);
}

qintptr ListenSockets::takeTcpDescriptor()
{
    // A second call gives -1, and the destructor leaves a taken descriptor alone: closing it is up
    // to the caller. The address and port stay, so the object still counts as bound.
    return std::exchange(m_tcpDescriptor, -1);
}

qintptr ListenSockets::takeUdpDescriptor()
{
    return std::exchange(m_udpDescriptor, -1);
}

QString ListenSockets::addressText(const QHostAddress &address, quint16 port)
{
    // The brackets keep the colons of an IPv6 address apart from the one before the port.
    const QString host = address.protocol() == QAbstractSocket::IPv6Protocol
        ? QLatin1Char('[') + address.toString() + QLatin1Char(']')
        : address.toString();
    return host + QLatin1Char(':') + QString::number(port);
}

void ListenSockets::close()
{
    for (qintptr *descriptor : {&m_tcpDescriptor, &m_udpDescriptor}) {
        // 0 is a valid descriptor, so only negative values count as none. Each is set to -1 as it
        // is closed, which makes a further call do nothing.
        if (*descriptor >= 0)
            ::close(static_cast<int>(std::exchange(*descriptor, -1)));
    }
}
