#pragma once

#include "AttachmentFileStorageOwner.h"
#include "SorbelServerConfig.h"
#include "listener/ListenSockets.h"
#include "prime/HostPort.h"

#include <QObject>

class CommitReleaseGate;
class Engine;
class IntercomSummaryManager;
class PresenceStatusManager;
class PushNotificationSender;
class QTcpSocket;
class SorbelServerHealthProbe;
class SslCertificateManager;
class TcpConnection;
class TcpConnectionPool;
class TcpListener;
class UdpDatagramProcessor;
class UserSession;
class UserSessionPool;
class UserSessionPreserver;

namespace client_server_protocol {
class NetworkMessage;
}

// The hub of the server core, on the main thread. It owns the listener and the components of
// the server core, forwards every decoded client message of every frame-protocol connection
// as networkMessage, and hands HTTP and WebSocket sockets over by newHttpConnection and
// newWebSocketConnection. Nothing is accepted before the first restartTcpUdpListeners.
//
// Members that belong to components not built yet stay null.
class SorbelServer : public QObject, public AttachmentFileStorageOwner
{
    Q_OBJECT

public:
    SorbelServer(const SorbelServerConfig &config, Engine *engine, QObject *parent = nullptr);
    ~SorbelServer() override;

    const SorbelServerConfig &config() const { return m_config; }
    // UTC milliseconds since the epoch at construction; the uptime is now minus this.
    qint64 startTimestampInMillis() const { return m_startTimestampInMillis; }
    Engine *engine() const override { return m_engine; }
    // The attachment file store (AttachmentFileStorage::instance) keeps its files here.
    QString attachmentsFolder() const override { return m_config.attachmentsFolderPath; }
    void sendToRoomMembers(qint64 roomId, const client_server_protocol::NetworkMessage &message) override;
    TcpConnectionPool *tcpConnectionPool() const { return m_tcpConnectionPool; }
    // Every message to a frame-protocol client passes it: held while the engine's turn is not
    // committed.
    CommitReleaseGate *commitReleaseGate() const { return m_commitReleaseGate; }
    UserSessionPool *userSessionPool() const { return m_userSessionPool; }
    PresenceStatusManager *presenceStatusManager() const { return m_presenceStatusManager; }
    IntercomSummaryManager *intercomSummaryManager() const { return m_intercomSummaryManager; }
    UdpDatagramProcessor *udpDatagramProcessor() const { return m_udpDatagramProcessor; }
    // Null until the first restartTcpUdpListeners.
    TcpListener *tcpListener() const { return m_tcpListener; }
    PushNotificationSender *pushNotificationSender() const { return m_pushNotificationSender; }
    // Request handlers hand their pushes to this sender from now on (not owned; it must outlive
    // its use). Tests put a recording sender here.
    void setPushNotificationSender(PushNotificationSender *pushNotificationSender);
    SorbelServerHealthProbe *healthProbe() const { return m_healthProbe; }
    SslCertificateManager *sslCertificateManager() const { return m_sslCertificateManager; }

    // The address (as text) and port the current listener is bound to; null while there is
    // no listener or it is not listening.
    HostPort listeningHostPort() const;

    // The sockets bound at start-up on the configured address: the first restartTcpUdpListeners
    // takes them over instead of binding it.
    void adoptListenSockets(ListenSockets sockets) { m_listenSockets = std::move(sockets); }

public slots:
    // Replaces the listener by a new one with the current certificate, bound where the old
    // one was (the configured address, or the adopted sockets, at the first call), and restarts the UDP
    // listener on the same port. The new listener takes over the listening socket; the old one accepts
    // nothing more, but the connections it has in protocol detection or in a TLS handshake
    // finish on it (with its certificate) and are handed over as ever; it goes once they have.
    // Established connections go on. A certificate change restarts the listener only when the
    // certificate or key differs from the listener's. While the self-signed certificate is
    // still being made, the listener starts once it is in place. A listener that cannot bind
    // logs it and ends the event loop with -1.
    void restartTcpUdpListeners();
    // Told by the web server that takes the HTTP connections when it redirects every plain
    // request to TLS: from the next restart of the listeners, the plain requests whose answer is
    // only that redirect are answered where they are detected (see PlainHttpRedirect).
    void setPlainHttpRedirectedToTls(bool isRedirected) { m_isPlainHttpRedirectedToTls = isRedirected; }

signals:
    // One decoded client message; it lives only during the emission (a receiver that keeps
    // it clones it).
    void networkMessage(
        const client_server_protocol::NetworkMessage &networkMessage, TcpConnection *connection);
    // A socket classified as HTTP or as a WebSocket upgrade, handed over with its ownership;
    // its first bytes are still unread. A socket that nobody receives is closed and deleted.
    void newHttpConnection(QTcpSocket *tcpSocket);
    void newWebSocketConnection(QTcpSocket *tcpSocket);

private slots:
    void onNetworkMessage(
        const client_server_protocol::NetworkMessage &networkMessage, TcpConnection *connection);
    void onListenerHttpConnection(QTcpSocket *tcpSocket);
    void onListenerWebSocketConnection(QTcpSocket *tcpSocket);
    // Sends the session's new UDP key to its first connection.
    void onUserSessionUdpCryptKeyChanged(UserSession *session);

private:
    // Deletes a replaced listener at once when nothing is in flight on it, else once its last
    // connection in detection has been handed over or has timed out.
    void retireListener(TcpListener *listener);

    SorbelServerConfig m_config;
    qint64 m_startTimestampInMillis = 0;
    Engine *m_engine = nullptr;
    TcpConnectionPool *m_tcpConnectionPool = nullptr;
    CommitReleaseGate *m_commitReleaseGate = nullptr;
    UserSessionPool *m_userSessionPool = nullptr;
    UserSessionPreserver *m_userSessionPreserver = nullptr;
    PresenceStatusManager *m_presenceStatusManager = nullptr;
    IntercomSummaryManager *m_intercomSummaryManager = nullptr;
    UdpDatagramProcessor *m_udpDatagramProcessor = nullptr;
    TcpListener *m_tcpListener = nullptr;
    // Bound at start-up, until the first listeners take them over.
    ListenSockets m_listenSockets;
    PushNotificationSender *m_pushNotificationSender = nullptr;
    SorbelServerHealthProbe *m_healthProbe = nullptr;
    SslCertificateManager *m_sslCertificateManager = nullptr;
    // Set by the first restartTcpUdpListeners; certificate changes restart the listener from then on.
    bool m_isListeningWanted = false;
    bool m_isPlainHttpRedirectedToTls = false;
};
