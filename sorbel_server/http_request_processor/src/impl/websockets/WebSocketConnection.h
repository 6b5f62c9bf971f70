#pragma once

#include "TransactionOutcome.h"
#include "impl/websockets/JsonEventBuilder.h"
#include "impl/websockets/WebSocketServerSettings.h"
#include "release/CommitReleaseGate.h"
#include "session/UserSession.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTcpSocket>
#include <QtWebSockets/QWebSocketProtocol>

class Engine;
class EngineEvent;
class QWebSocket;

namespace http_request_processor_impl {

// One browser's event stream: turns every engine event into the events its user sees and
// sends each as one text frame. A frame leaves only once the change it tells of is stored:
// while the engine's turn has an open transaction, frames are held in order and released
// when its COMMIT has returned; when the turn is rolled back they are dropped and the
// stream is closed with 1011, so that the page loads its data again. A browser that lets
// more than the output limit wait (held or unwritten) is closed with 1008. Nothing the
// browser sends is read. The connection owns its socket.
class WebSocketConnection : public QObject
{
    Q_OBJECT

public:
    WebSocketConnection(QWebSocket *socket, UserSession *session, QObject *parent);
    WebSocketConnection(
        QWebSocket *socket, UserSession *session, const WebSocketServerSettings &settings, QObject *parent);

    QWebSocket *webSocket() const { return m_webSocket; }
    // The TLS socket under the WebSocket, whose unwritten bytes count into the output limit.
    // What the library answers by itself (pongs to the browser's pings) counts too: a peer
    // that sends without reading is closed once the limit waits to be written.
    void setTcpSocket(QTcpSocket *socket);
    // What the streams share while one engine event is announced.
    void setEventCache(JsonEventCache *cache)
    {
        m_eventCache = cache;
        m_eventBuilder.setCache(cache);
    }
    UserSession *userSession() const { return m_userSession.data(); }
    // Frames held for the commit of the current turn.
    int heldFrameCount() const { return int(m_heldFrames.size()); }
    // What waits to go out: held frames and what the socket has not written yet.
    qint64 pendingOutputBytes() const;
    bool isClosing() const { return m_isClosing; }

    // Closes the stream (see WebSocketServer::closeSocket); nothing is sent afterwards.
    void close(QWebSocketProtocol::CloseCode code, const QString &reason);

public slots:
    void onEngineEvent(const EngineEvent &event);

signals:
    void disconnected();

private:
    // Sends the held frames once the turn is committed; drops them and closes the stream when
    // it is rolled back.
    void onTransactionOutcome(TransactionOutcome outcome);
    void send(const QString &frameText);
    void write(const QString &frameText);
    qint64 unwrittenBytes() const;
    void onPeerDataProcessed();

    QWebSocket *m_webSocket;
    QPointer<QTcpSocket> m_tcpSocket;
    QPointer<UserSession> m_userSession;
    UserSession *m_userSessionPointer;
    WebSocketServerSettings m_settings;
    Engine *m_engine = nullptr;
    QPointer<CommitReleaseGate> m_commitReleaseGate;
    JsonEventBuilder m_eventBuilder;
    JsonEventCache *m_eventCache = nullptr;
    QList<QString> m_heldFrames;
    qint64 m_heldBytes = 0;
    bool m_isReleaseScheduled = false;
    bool m_isClosing = false;
};

} // namespace http_request_processor_impl
