#pragma once

#include "listener/PeerWarningLimiter.h"
#include "listener/TcpListenerSettings.h"
#include "prime/HostPort.h"

#include <QHash>
#include <QHostAddress>
#include <QSslCertificate>
#include <QSslKey>
#include <QTcpServer>

class QSslSocket;
class QTcpSocket;

// The server's one TCP listen address, on the main thread. Every accepted connection is
// classified by its first bytes: a TLS ClientHello starts server-side TLS with the given
// certificate and the decrypted stream is classified again; the frame magic (only over TLS),
// an HTTP request or a WebSocket upgrade hand the socket over through one of the three
// signals, with its ownership and with its first bytes still unread. Anything else, and any
// connection that does not show its protocol in time, is closed. The sockets in detection
// are limited in all and per peer address: a new one over a limit is closed at once.
class TcpListener : public QTcpServer
{
    Q_OBJECT

public:
    // Starts listening at once; a failure is logged at Critical (see isListening).
    TcpListener(const HostPort &hostPort, const QSslCertificate &certificate, const QSslKey &privateKey,
        QObject *parent = nullptr, const TcpListenerSettings &settings = TcpListenerSettings());
    ~TcpListener() override;

    // Sockets whose protocol is not known yet.
    int undecidedSocketCount() const { return int(m_undecidedSockets.size()); }

signals:
    // A socket handed over; a socket whose signal nobody receives is closed and deleted.
    void newDataFrameConnection(QTcpSocket *socket);
    void newHttpConnection(QTcpSocket *socket);
    void newWebSocketConnection(QTcpSocket *socket);

protected:
    void incomingConnection(qintptr socketDescriptor) override;

private slots:
    void onIncomingConnection(QSslSocket *qSslSocket);
    void onIncomingConnectionProtocolResolved();

private:
    bool isBlocked(quint32 ipv4Address) const;
    // Emits the signal when someone receives it, else closes and deletes the socket.
    void handOver(void (TcpListener::*signal)(QTcpSocket *), QTcpSocket *socket);
    // False, with the socket closed, when it would pass a limit of sockets in detection.
    bool admitUndecided(QSslSocket *socket);
    void forgetUndecided(QTcpSocket *socket);

    struct UndecidedSocket
    {
        QHostAddress peer;
        QMetaObject::Connection destroyedConnection;
    };

    QSslCertificate m_certificate;
    QSslKey m_privateKey;
    TcpListenerSettings m_settings;
    QHash<QTcpSocket *, UndecidedSocket> m_undecidedSockets;
    QHash<QHostAddress, int> m_undecidedPerAddress;
    PeerWarningLimiter m_warnings;
};
