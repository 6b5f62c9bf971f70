#pragma once

#include "PeerOutputHolding.h"
#include "TransactionOutcome.h"
#include "impl/websockets/JsonEventBuilder.h"
#include "impl/websockets/WebSocketFrameReader.h"
#include "impl/websockets/WebSocketServerSettings.h"
#include "release/CommitReleaseGate.h"
#include "session/UserSession.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTcpSocket>
#include <QTimer>
#include <QtWebSockets/QWebSocketProtocol>

#include <memory>

class Engine;
class EngineEvent;
class PeerLogLimiter;
class PeerOutputLedger;
class QWebSocket;

namespace http_request_processor_impl {

// One browser's event stream: turns every engine event into the events its user sees and
// sends each as one text frame. A frame leaves only once the change it tells of is stored:
// while the engine's turn has an open transaction, frames are held in order and released
// when its COMMIT has returned; when the turn is rolled back they are dropped and the
// stream is closed with 1011, so that the page loads its data again. A browser that lets
// more than the output limit wait (held or unwritten) is closed with 1008.
// What the browser sends is read here, frame by frame, before anything acts on it: a frame
// that a client may not send (unmasked, reserved bits or opcodes, broken fragments, invalid
// UTF-8, too large) closes the stream with its close code; pings are answered, a close frame
// is answered and ends the connection, data messages are dropped. While the stream is open
// it keeps its web session alive: the server pings the browser, and every answer counts as
// the session's activity, so a reader is not logged out while the page is open and a
// vanished one is. The connection owns its socket.
class WebSocketConnection : public QObject
{
    Q_OBJECT

public:
    WebSocketConnection(QWebSocket *socket, UserSession *session, QObject *parent);
    WebSocketConnection(
        QWebSocket *socket, UserSession *session, const WebSocketServerSettings &settings, QObject *parent);

    QWebSocket *webSocket() const { return m_webSocket; }
    // The TLS socket under the WebSocket: the connection reads the browser's frames from it
    // from now on, and its unwritten bytes count into the output limit. The pongs to the
    // browser's pings count too: a peer that sends without reading is closed once the limit
    // waits to be written.
    void setTcpSocket(QTcpSocket *socket);
    QTcpSocket *tcpSocket() const { return m_tcpSocket.data(); }
    // What the streams share while one engine event is announced.
    void setEventCache(JsonEventCache *cache)
    {
        m_eventCache = cache;
        m_eventBuilder.setCache(cache);
    }
    UserSession *userSession() const { return m_userSession.data(); }
    // Frames held for the commit of the current turn.
    int heldFrameCount() const { return int(m_heldFrames.size()); }
    // Events that wait for the display names of their rooms, with every later event.
    int eventsAwaitingNamesCount() const { return int(m_eventsAwaitingNames.size()); }
    // What waits to go out: held frames and what the socket has not written yet.
    qint64 pendingOutputBytes() const;
    bool isClosing() const { return m_isClosing; }
    // Since when (on the settings' clock) output has waited for the browser without a byte of
    // it being taken; -1 while nothing waits or the browser takes what is written. What waits
    // in the system's send queue unacknowledged counts too, and where the system tells, only
    // the browser's acknowledgements are progress: a browser that reads nothing leaves its
    // receive window full while the server's send queue still takes megabytes.
    qint64 outputStalledSince() const { return m_outputStalledSince; }
    // Cuts the stream off when that has lasted the output stall time-out at the given time;
    // true when it did. A stream that has been closing as long (its close frame not taken)
    // is cut off too. The WebSocket server asks every stream at its interval.
    bool closeIfOutputStalled(qint64 now);
    // Milliseconds of the settings' clock.
    qint64 now() const;

    // Closes the stream (see WebSocketServer::closeSocket); nothing is sent afterwards.
    void close(QWebSocketProtocol::CloseCode code, const QString &reason);
    // The same with any valid code (those of applications, 3000 to 4999, included).
    void closeWithCode(int code, const QString &reason);
    // What waits to go out counts in the ledger from now on, for the peer and the account; a
    // frame that would take either, or the server, past the settings' bounds closes the
    // stream with 1008.
    void setOutputLedger(
        const std::shared_ptr<PeerOutputLedger> &ledger, const PeerKey &peer, const QString &account);
    // Bounds the lines that the browser makes the stream log; none without one.
    void setPeerLogLimiter(PeerLogLimiter *limiter) { m_peerLogLimiter = limiter; }

    // Frames, and bytes, of the browser read in one turn of the event loop; the rest waits
    // for the next turn, so that one stream cannot hold the thread.
    static constexpr int MaxPeerFramesPerTurn = 64;
    static constexpr qint64 MaxPeerBytesPerTurn = 65536;
    // Pongs are handed to the socket while it holds less than this.
    static constexpr qint64 PongWindow = 16384;
    // The turns that handled frames of the browser, and the most frames one of them handled.
    int peerFrameTurnCount() const { return m_peerFrameTurnCount; }
    int mostPeerFramesInOneTurn() const { return m_mostPeerFramesInOneTurn; }

public slots:
    void onEngineEvent(const EngineEvent &event);

signals:
    void disconnected();
    // The stream has begun to close: nothing more is sent, and what waited to go out and had
    // not reached the socket is dropped.
    void closing();

private:
    // Sends the held frames once the turn is committed; drops them and closes the stream when
    // it is rolled back.
    // Events of one engine event that go once their rooms' display names are ready (and,
    // when made in a transaction, once it committed), in the order of the engine events.
    struct EventsAwaitingNames
    {
        quint64 serial = 0;
        JsonEventList events;
        QSet<qint64> roomIds;
        bool isCommitted = true;
        qint64 bytes = 0;
    };

    void onTransactionOutcome(TransactionOutcome outcome);
    void awaitNames(JsonEventList events, const QSet<qint64> &roomIds);
    void onAwaitedEventsOutcome(quint64 serial, TransactionOutcome outcome);
    // Sends the waiting events, first come first sent, as far as their names are ready.
    void sendEventsWithNames();
    void send(const QString &frameText);
    void write(const QString &frameText);
    qint64 unwrittenBytes() const;
    // Tells the ledger what waits to go out now.
    void reportOutput();
    // Whether the stream's account, its peer or the server would hold more than their bounds
    // with this many bytes more.
    bool passesSharedBounds(qint64 extra) const;
    // Closes the stream with 1008 when more than the output limit waits; true when it did.
    bool closeOverOutputLimit();
    // Drops what waits to go out, sends the 1008 close frame behind what the socket already
    // holds, reads nothing more, and ends the connection once the frame has gone; a peer
    // that takes nothing for the close time-out is cut off.
    void closeAtOutputLimit();
    // Ends a connection whose peer has not taken the close frame in the close time-out,
    // dropping what the system still holds for it.
    void cutOffAfterClose();
    // Writes queued pongs while the socket holds less than a window.
    void writeQueuedPongs();
    void onSocketBytesWritten();
    // Bytes of the stream reached the network: the browser takes what it is sent.
    void onOutputProgress();
    // What the browser is to take: frames and pongs written or queued for it, not those held
    // for a commit.
    qint64 owedToPeerBytes() const;
    // Starts the stall clock when output waits and it is not running yet.
    void noteOutputWaiting();
    // Adds what the system's send queue holds that the browser has not acknowledged; the
    // stall clock starts again when the browser has acknowledged bytes since the last look.
    void lookAtSystemSendQueue(qint64 *owed);
    // Marks the stream closing and drops what waits to go out; false when it was closing already.
    bool beginClosing();
    void onPeerDataProcessed();
    void readPeerData();
    void scheduleReadPeerData();
    void logAboutPeer(const QString &line, const QString &details);
    void handlePeerFrame(const WebSocketFrameReader::Result &frame);
    void sendPong(const QByteArray &payload);
    void onKeepAliveTimeout();
    void touchUserSession();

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
    QList<EventsAwaitingNames> m_eventsAwaitingNames;
    qint64 m_awaitingNamesBytes = 0;
    quint64 m_lastAwaitingSerial = 0;
    bool m_isReleaseScheduled = false;
    bool m_isClosing = false;
    WebSocketFrameReader m_frameReader;
    // Set once the peer has closed or broken the protocol: what it sends is dropped.
    bool m_isPeerDone = false;
    bool m_isReadingPeerData = false;
    // Pongs wait here, whole frames, until the socket has room: what has not reached the
    // socket yet can be dropped when the stream closes at its output limit.
    QList<QByteArray> m_queuedPongs;
    qint64 m_queuedPongBytes = 0;
    QTimer m_closeStallTimer;
    bool m_isPeerReadScheduled = false;
    int m_peerFrameTurnCount = 0;
    int m_mostPeerFramesInOneTurn = 0;
    // What was read from the socket and not parsed yet (less than one turn's bytes).
    QByteArray m_peerInput;
    PeerLogLimiter *m_peerLogLimiter = nullptr;
    QTimer m_keepAliveTimer;
    qint64 m_outputStalledSince = -1;
    // Since when (on the settings' clock) the stream has been closing; -1 while it is open.
    qint64 m_closingSince = -1;
    // What the browser had acknowledged of the stream at the last look.
    quint64 m_peerAcknowledgedBytes = 0;
    // The system tells what its send queue holds for the browser and what the browser has
    // acknowledged: these, not bytes handed to the system, tell whether the browser reads.
    bool m_isSystemSendQueueKnown = false;
    std::unique_ptr<PeerOutputHolding> m_output;
};

} // namespace http_request_processor_impl
