#include "SorbelServer.h"

#include "Engine.h"
#include "PushNotificationSender.h"
#include "SorbelServerHealthProbe.h"
#include "SslCertificateManager.h"
#include "TcpConnection.h"
#include "TcpConnectionList.h"
#include "TcpConnectionPool.h"
#include "UdpDatagramProcessor.h"
#include "allocator/FreedMemoryReturn.h"
#include "core/NetworkMessage.h"
#include "directory/DirectoryServerSynchronizer.h"
#include "engine_events/CanUsersChangePasswordChangeWatcher.h"
#include "engine_events/EngineEventHandler.h"
#include "engine_events/UsersIntercomPermissionsChangeWatcher.h"
#include "intercom/IntercomSummaryManager.h"
#include "listener/FrameLoginGuard.h"
#include "listener/PlainHttpRedirect.h"
#include "listener/TcpListener.h"
#include "presence/PresenceStatusManager.h"
#include "release/CommitReleaseGate.h"
#include "session/TcpConnectionFinder.h"
#include "session/UserSession.h"
#include "session/UserSessionPool.h"
#include "session_info/UserSessionInfoWatcher.h"
#include "session_info/UserSessionPreserver.h"
#include "udp/UdpDatagramProcessorHandler.h"
#include "user_session/UdpCryptKeyChangedEvent.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QMetaMethod>
#include <QSharedPointer>
#include <QTcpSocket>
#include <QTimer>

#include <unistd.h>

#include <utility>

SorbelServer::SorbelServer(const SorbelServerConfig &config, Engine *engine, QObject *parent)
    : QObject(parent)
    , m_config(config)
    , m_startTimestampInMillis(QDateTime::currentMSecsSinceEpoch())
    , m_engine(engine)
{
    // Frames and history pages of several megabytes come and go: what they leave free goes back.
    new FreedMemoryReturn(this);
    m_tcpConnectionPool = new TcpConnectionPool(this);
    // What the server tells clients reaches them once the turn's changes are stored.
    m_commitReleaseGate = new CommitReleaseGate(m_engine, m_tcpConnectionPool, this);
    m_userSessionPool = new UserSessionPool(this);
    new FrameLoginGuard(m_tcpConnectionPool, m_config.listenerSettings, this);
    m_presenceStatusManager = new PresenceStatusManager(this);
    m_intercomSummaryManager = new IntercomSummaryManager(this);
    m_pushNotificationSender
        = PushNotificationSender::create(m_engine, m_config.pushNotificationSenderSettings, this);
    m_healthProbe = new SorbelServerHealthProbe(m_engine, m_config.attachmentsFolderPath, this);
    m_sslCertificateManager = new SslCertificateManager(m_config.sslArgs, m_engine, this,
        SslCertificateManager::DefaultFileWatchIntervalMillis, m_config.listenHostPort.host());

    // Shared messages travel between the socket worker threads and the main thread.
    qRegisterMetaType<QSharedPointer<client_server_protocol::NetworkMessage>>();

    // The listeners of the session pool that tell a user's devices about each other and keep
    // resumable sessions across restarts.
    new UserSessionInfoWatcher(this);
    m_userSessionPreserver = new UserSessionPreserver(this);
    // Every stored change reaches the connections that must see it; the permission change
    // watchers follow it.
    new EngineEventHandler(this);
    new UsersIntercomPermissionsChangeWatcher(this);
    new CanUsersChangePasswordChangeWatcher(this);

    // The UDP audio relay on its own thread, and the listener that keeps the relay's copy of the
    // sessions and room memberships current.
    m_udpDatagramProcessor = new UdpDatagramProcessor(this);
    new UdpDatagramProcessorHandler(m_udpDatagramProcessor, this);

    // Users from the directory server; created after every other component of the server core.
    new DirectoryServerSynchronizer(m_engine, this);

    connect(m_tcpConnectionPool, &TcpConnectionPool::networkMessage, this, &SorbelServer::onNetworkMessage);
    connect(m_userSessionPool, &UserSessionPool::userSessionUdpCryptKeyChanged, this,
        &SorbelServer::onUserSessionUdpCryptKeyChanged);
    connect(m_sslCertificateManager, &SslCertificateManager::changed, this, [this] {
        // Before the first restart nothing listens, and a new certificate does not change it.
        if (!m_isListeningWanted)
            return;
        // A listener that already has this certificate and key has nothing to restart for.
        const SslCertificate &certificate = m_sslCertificateManager->sslCertificate();
        if (m_tcpListener != nullptr && m_tcpListener->isListening()
            && m_tcpListener->certificate() == certificate.certificate()
            && m_tcpListener->privateKey() == certificate.privateKey())
            return;
        restartTcpUdpListeners();
    });
}

SorbelServer::~SorbelServer()
{
    // What the periodic save has not written yet is written before the sessions go. The user
    // session pool goes first and the connection pool next, so that sessions end while their
    // connections still exist; the other children follow in creation order.
    if (m_userSessionPreserver != nullptr)
        m_userSessionPreserver->saveBeforeStop();
    delete std::exchange(m_userSessionPool, nullptr);
    delete m_tcpConnectionPool;
    m_tcpConnectionPool = nullptr;
}

void SorbelServer::setPushNotificationSender(PushNotificationSender *pushNotificationSender)
{
    m_pushNotificationSender = pushNotificationSender;
}

HostPort SorbelServer::listeningHostPort() const
{
    if (m_tcpListener == nullptr || !m_tcpListener->isListening())
        return HostPort();
    return HostPort(m_tcpListener->serverAddress().toString(), m_tcpListener->serverPort());
}

void SorbelServer::restartTcpUdpListeners()
{
    m_isListeningWanted = true;
    if (m_sslCertificateManager->isCreatingSelfSigned()) {
        // The certificate's changed() restarts the listener once it is made.
        qDebug() << "The listener starts once the self-signed SSL certificate is made";
        return;
    }
    HostPort hostPort = m_config.listenHostPort;
    qintptr listeningDescriptor = -1;
    qintptr udpDescriptor = -1;
    if (m_tcpListener != nullptr) {
        // A restart listens exactly where the previous listener did, also on a port that the
        // system chose, and on the same socket: connections waiting to be accepted stay, and
        // the port is never free for a moment in which another socket of the host could take
        // it and leave the server without its listener.
        if (m_tcpListener->isListening()) {
            hostPort = listeningHostPort();
            listeningDescriptor = m_tcpListener->duplicateListeningDescriptor();
        }
        retireListener(std::exchange(m_tcpListener, nullptr));
    } else if (m_listenSockets.isBound()) {
        // The first listeners take over the sockets bound before the server was made.
        hostPort = m_listenSockets.hostPort();
        listeningDescriptor = m_listenSockets.takeTcpDescriptor();
        udpDescriptor = m_listenSockets.takeUdpDescriptor();
        m_listenSockets = ListenSockets();
    }

    const SslCertificate &certificate = m_sslCertificateManager->sslCertificate();
    TcpListenerSettings settings = m_config.listenerSettings;
    // The web server redirects every plain request to TLS; those whose answer is nothing else
    // are answered where they are detected, with the same bytes.
    if (settings.redirectsPlainHttpWhereDetected && m_isPlainHttpRedirectedToTls) {
        settings.plainHttpRedirect
            = std::make_shared<const PlainHttpRedirect>(m_config.listenHostPort, certificate.certificate());
    }
    m_tcpListener = new TcpListener(
        hostPort, certificate.certificate(), certificate.privateKey(), this, settings, listeningDescriptor);
    if (!m_tcpListener->isListening()) {
        if (udpDescriptor >= 0)
            ::close(static_cast<int>(udpDescriptor));
        // The event loop ends with -1 once this turn is over, so that its writes are committed.
        QTimer::singleShot(0, QCoreApplication::instance(), [] { QCoreApplication::exit(-1); });
        return;
    }

    connect(m_tcpListener, &TcpListener::newDataFrameConnection, m_tcpConnectionPool,
        &TcpConnectionPool::createConnection);
    connect(m_tcpListener, &TcpListener::newHttpConnection, this, &SorbelServer::onListenerHttpConnection);
    connect(m_tcpListener, &TcpListener::newWebSocketConnection, this,
        &SorbelServer::onListenerWebSocketConnection);

    // UDP listens on the TCP listener's address and port, also on a port the system chose.
    m_udpDatagramProcessor->restartUdpListener(listeningHostPort(), udpDescriptor);
}

void SorbelServer::retireListener(TcpListener *listener)
{
    // Accepting ends first: a connection its accept thread has taken is in detection once
    // retire() returns, so an idle listener has nothing left to lose.
    listener->retire();
    if (listener->isIdle()) {
        delete listener;
        return;
    }
    // Connections in detection or in a TLS handshake finish with the listener (and the
    // certificate) they started with; its signals stay connected, so they are handed over as
    // ever. It goes once the last of them is handed over or has timed out.
    connect(listener, &TcpListener::drained, listener, &QObject::deleteLater);
}

void SorbelServer::sendToRoomMembers(qint64 roomId, const client_server_protocol::NetworkMessage &message)
{
    // A member receives server messages on the first connection of each logged-in session.
    TcpConnectionFinder(this).connectionsByRoomId(roomId).sendToAll(message);
}

void SorbelServer::onNetworkMessage(
    const client_server_protocol::NetworkMessage &networkMessage, TcpConnection *connection)
{
    emit this->networkMessage(networkMessage, connection);
}

void SorbelServer::onUserSessionUdpCryptKeyChanged(UserSession *session)
{
    // Only the session's first connection hears of the key; without a connection it is
    // dropped.
    const TcpConnectionList connections
        = m_tcpConnectionPool->connectionsByUserSessionId(session->userSessionId());
    if (!connections.isEmpty())
        connections.first()->sendToClient(
            client_server_protocol::UdpCryptKeyChangedEvent(session->udpCryptKey()));
}

void SorbelServer::onListenerHttpConnection(QTcpSocket *tcpSocket)
{
    if (isSignalConnected(QMetaMethod::fromSignal(&SorbelServer::newHttpConnection))) {
        emit newHttpConnection(tcpSocket);
        return;
    }
    qDebug().noquote() << "HTTP is not served; closing the connection of"
                       << tcpSocket->peerAddress().toString();
    tcpSocket->abort();
    tcpSocket->deleteLater();
}

void SorbelServer::onListenerWebSocketConnection(QTcpSocket *tcpSocket)
{
    if (isSignalConnected(QMetaMethod::fromSignal(&SorbelServer::newWebSocketConnection))) {
        emit newWebSocketConnection(tcpSocket);
        return;
    }
    qDebug().noquote() << "WebSocket is not served; closing the connection of"
                       << tcpSocket->peerAddress().toString();
    tcpSocket->abort();
    tcpSocket->deleteLater();
}
