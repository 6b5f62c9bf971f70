#pragma once

#include "prime/HostPort.h"

#include <QAbstractSocket>
#include <QAuthenticator>
#include <QByteArray>
#include <QList>
#include <QNetworkProxy>
#include <QObject>
#include <QSslCertificate>
#include <QSslError>
#include <QTimer>

class QSslSocket;

namespace sorbel_server_control_executor_impl {

// The TLS client connection to the control server: frames out and in, and a new connection
// after every loss, 1 to 5 delay units later. A new connection starts on a frame boundary:
// bytes not written to the old socket go with it, and messages sent while there is no
// connection are dropped.
class ClientConnection : public QObject
{
    Q_OBJECT

public:
    struct Timings
    {
        qint64 reconnectionDelayUnitMilliseconds = 1000;
        qint64 flushRetryMilliseconds = 100;
    };

    ClientConnection(const HostPort &serverHostPort, const Timings &timings,
        const QList<QSslCertificate> &pinnedCertificates);
    ~ClientConnection() override;

    // The payload of the largest frame accepted from the control server.
    static constexpr int MaxFrameDataLength = 8 * 1024 * 1024;

signals:
    void connectedToServer();
    void disconnectedFromServer();
    void incomingMessage(const QByteArray &payload);

public slots:
    void start();
    void stop();
    // Frames the encoded message and writes it; dropped (with a Critical line) when there is
    // no connection.
    void sendToServer(const QByteArray &message);
    void renewSocket();
    void flushOutBuffer();

private slots:
    void onSocketSslErrors(const QList<QSslError> &errors);
    void onSocketConnected();
    void onSocketDisconnected();
    void onSocketError(QAbstractSocket::SocketError error);
    void onSocketHostFound();
    void onSocketProxyAuthenticationRequired(const QNetworkProxy &proxy, QAuthenticator *authenticator);
    void onSocketStateChanged(QAbstractSocket::SocketState state);
    void onSocketReadyRead();

private:
    void reconnectToServerWithDelay();
    // Disconnects, schedules the deletion of and forgets the current socket.
    void dropSocket();

    HostPort m_serverHostPort;
    Timings m_timings;
    QList<QSslCertificate> m_pinnedCertificates;
    QSslSocket *m_socket = nullptr;
    QByteArray m_inBuffer;
    QByteArray m_outBuffer;
    bool m_isReconnectPending = false;
    QTimer m_reconnectTimer;
    QTimer m_flushTimer;
};

} // namespace sorbel_server_control_executor_impl
