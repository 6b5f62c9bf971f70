#pragma once

#include "impl/websockets/JsonEventCache.h"
#include "impl/websockets/WebSocketServerSettings.h"

#include "peers/PeerKey.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QTcpSocket>
#include <QTimer>
#include <QWebSocketServer>
#include <QtWebSockets/QWebSocketProtocol>

#include <memory>

class PeerLogLimiter;
class PeerOutputLedger;
class QWebSocket;
class SorbelServer;
class UserSession;

namespace http_request_processor_impl {

class WebSocketConnection;

// The WebSocket end of the server: completes the handshake on encrypted sockets that the
// server core hands over (it never listens itself), lets in only upgrades from the server's
// own pages (an "Origin" header, when there is one, must be "https://" + the request's
// "Host") that carry the cookie of a logged-in session, and gives each a WebSocketConnection
// that streams the user's events. Every socket, let in or refused, is deleted once it has
// closed. Main thread only.
class WebSocketServer : public QWebSocketServer
{
    Q_OBJECT

public:
    explicit WebSocketServer(SorbelServer *server, QObject *parent = nullptr);
    ~WebSocketServer() override;

    // Applies to sockets handed over from now on.
    void setSettings(const WebSocketServerSettings &settings);
    const WebSocketServerSettings &settings() const { return m_settings; }
    // The streams of sockets handed over from now on count what waits to go out in this
    // ledger (the HTTP server's), for their peer and their user.
    void setOutputLedger(const std::shared_ptr<PeerOutputLedger> &ledger) { m_outputLedger = ledger; }

    // Runs the handshake on an encrypted socket of the server core and takes it over; a
    // socket that is not encrypted is closed (the web front end answers those as HTTP).
    void acceptSocket(QTcpSocket *socket);
    static bool isEncrypted(const QTcpSocket *socket);

    // The logged-in session named by the handshake's "SorbelUserSessionId" cookie, or null.
    UserSession *authenticate(QWebSocket *socket);

    const QSet<WebSocketConnection *> &connections() const { return m_connections; }
    // Bounds the lines that peers make the WebSocket end log about their behaviour: the
    // process's table (PeerLogLimiter::processWide).
    PeerLogLimiter *peerLogLimiter() const { return m_peerLogLimiter.get(); }
    // Another table for the streams opened from now on (tests); null: the process's again.
    void setPeerLogLimiter(std::shared_ptr<PeerLogLimiter> limiter);
    // Sockets not deleted yet: in the handshake, streaming or closing.
    int socketCount();
    // Cuts off every stream whose browser has taken nothing of its waiting output for the
    // stall time-out; runs at the settings' interval while streams are open.
    void closeStalledStreams();

    // Sends the close frame and cuts the connection off when the peer does not end it in time;
    // the socket is deleted once it has disconnected.
    static void closeSocket(
        QWebSocket *socket, QWebSocketProtocol::CloseCode code, const QString &reason, int timeoutMillis);

private slots:
    void onNewConnection();

private:
    bool isOriginAllowed(QWebSocket *socket) const;
    void refuse(QWebSocket *socket, const QString &reason);
    // The server core's socket under an upgraded QWebSocket, deleted after it.
    QTcpSocket *takeUpgradedSocket(QWebSocket *webSocket);
    void deleteSocketLater(QTcpSocket *socket);
    // Makes room for a new stream of the user: closes the oldest open ones beyond the bound.
    void makeRoomForStreamOf(qint64 userId);
    void forgetStream(WebSocketConnection *connection, const PeerKey &peer, qint64 userId);

    SorbelServer *m_server;
    QSet<WebSocketConnection *> m_connections;
    JsonEventCache m_eventCache;
    // Every socket handed over and not deleted yet, and those of them still in the handshake.
    QList<QPointer<QTcpSocket>> m_sockets;
    QList<QPointer<QTcpSocket>> m_handshakingSockets;
    WebSocketServerSettings m_settings;
    std::shared_ptr<PeerLogLimiter> m_peerLogLimiter;
    // The open streams of each user, oldest first (those closed to make room are gone from
    // here already), and the streams of each peer until they have disconnected.
    QHash<qint64, QList<WebSocketConnection *>> m_streamsByUser;
    QHash<PeerKey, int> m_streamCountByPeer;
    QTimer m_stallCheckTimer;
    std::shared_ptr<PeerOutputLedger> m_outputLedger;
};

} // namespace http_request_processor_impl
