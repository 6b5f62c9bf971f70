#pragma once

#include "prime/HostPort.h"

#include <QHostAddress>
#include <QList>
#include <QString>
#include <QStringList>

// The server's listening TCP socket and its UDP socket, bound on one address and one port
// before anything else of the server is made, so that an address the machine cannot bind ends
// the start before a folder or a file exists. The server's first listeners take the two
// descriptors over (see SorbelServer::adoptListenSockets); those not taken are closed with the
// object. Move only.
class ListenSockets
{
public:
    // Nothing bound.
    ListenSockets() = default;
    ListenSockets(ListenSockets &&other) noexcept;
    ListenSockets &operator=(ListenSockets &&other) noexcept;
    ListenSockets(const ListenSockets &) = delete;
    ListenSockets &operator=(const ListenSockets &) = delete;
    ~ListenSockets();

    // Binds the first of the addresses, in their order, on which both a TCP socket listens
    // (with the given backlog) and a UDP socket binds on the TCP socket's port: the port given,
    // or the one the system picks for 0. Nothing bound when none can be. *failures (when
    // given) tells why each address tried before was not bound, one line each
    // ("127.0.0.2:7777: The address is not available").
    static ListenSockets bind(
        const QList<QHostAddress> &addresses, quint16 port, int backlogSize, QStringList *failures);

    // Whether bind found an address (its descriptors may have been taken since).
    bool isBound() const { return !m_address.isNull(); }
    // The address and port bound; null when nothing is.
    HostPort hostPort() const;
    QHostAddress address() const { return m_address; }
    quint16 port() const { return m_port; }

    // The descriptors, handed over with their ownership; -1 once taken or when nothing is bound.
    qintptr takeTcpDescriptor();
    qintptr takeUdpDescriptor();

    // An address and port as an operator writes them: "127.0.0.1:7777", "[::1]:7777",
    // "[fe80::1%eth0]:7777".
    static QString addressText(const QHostAddress &address, quint16 port);

private:
    void close();

    QHostAddress m_address;
    quint16 m_port = 0;
    qintptr m_tcpDescriptor = -1;
    qintptr m_udpDescriptor = -1;
};
