#include "impl/websockets/WebSocketConnection.h"

#include "Engine.h"
#include "EngineEvent.h"
#include "PeerOutputLedger.h"
#include "RoomsDisplayNamesWatcher.h"
#include "SorbelServer.h"
#include "diagnostics/PeerLogLimiter.h"
#include "impl/websockets/JsonEventCache.h"
#include "impl/websockets/WebSocketSendQueue.h"
#include "impl/websockets/WebSocketServer.h"
#include "release/CommitReleaseGate.h"
#include "session/UserSession.h"
#include "session/UserSessionExpirer.h"

#include "ssl/SocketEncryption.h"
#include <QDebug>

#include <QSslSocket>
#include <QWebSocket>

#include <algorithm>
#include <chrono>
#include <utility>

namespace http_request_processor_impl {

namespace {

Engine *engineOfWebSocketSession(UserSession *session)
{
    return session != nullptr && session->server() != nullptr ? session->server()->engine() : nullptr;
}

} // namespace

WebSocketConnection::WebSocketConnection(QWebSocket *socket, UserSession *session, QObject *parent)
    : WebSocketConnection(socket, session, WebSocketServerSettings(), parent)
{ }

WebSocketConnection::WebSocketConnection(
    QWebSocket *socket, UserSession *session, const WebSocketServerSettings &settings, QObject *parent)
    : QObject(parent)
    , m_webSocket(socket)
    , m_userSession(session)
    , m_userSessionPointer(session)
    , m_settings(settings)
    , m_engine(engineOfWebSocketSession(session))
    , m_eventBuilder(m_engine, session != nullptr ? session->userId() : -1)
    , m_frameReader(settings.maxIncomingFrameSize, settings.maxIncomingMessageSize)
{
    if (session != nullptr && session->server() != nullptr) {
        m_commitReleaseGate = session->server()->commitReleaseGate();
    }
    m_webSocket->setParent(this);
    connect(m_webSocket, &QWebSocket::disconnected, this, &WebSocketConnection::disconnected);
    if (m_engine != nullptr) {
        // Direct: an engine event lives only while it is emitted.
        connect(
            m_engine, &Engine::engineEvent, this, &WebSocketConnection::onEngineEvent, Qt::DirectConnection);
        connect(RoomsDisplayNamesWatcher::instance(m_engine), &RoomsDisplayNamesWatcher::roomDisplayNameReady,
            this, [this] {
                if (!m_eventsAwaitingNames.isEmpty()) {
                    sendEventsWithNames();
                }
            });
    }
    // Opening the stream is an activity of the session, like a request.
    touchUserSession();
    const UserSessionExpirer *expirer = session != nullptr ? session->userSessionExpirer() : nullptr;
    const qint64 expireTimeout = expirer != nullptr ? expirer->expireTimeoutInMillis() : -1;
    if (expireTimeout > 0 && settings.keepAliveIntervalMillis > 0) {
        m_keepAliveTimer.setInterval(
            int(qMax<qint64>(1, qMin<qint64>(settings.keepAliveIntervalMillis, expireTimeout / 3))));
        connect(&m_keepAliveTimer, &QTimer::timeout, this, &WebSocketConnection::onKeepAliveTimeout);
        m_keepAliveTimer.start();
    }
}

void WebSocketConnection::setTcpSocket(QTcpSocket *socket)
{
    if (m_tcpSocket != nullptr) {
        m_tcpSocket->disconnect(this);
    }
    m_tcpSocket = socket;
    if (socket != nullptr) {
        // The library would act on every frame it reads, unmasked ones included: it reads
        // nothing from here on, and each frame is checked before it counts. What the browser
        // sends ahead of the stream's reading waits in a bounded buffer.
        socket->setReadBufferSize(MaxPeerBytesPerTurn);
        QObject::disconnect(socket, &QIODevice::readyRead, nullptr, nullptr);
        connect(socket, &QIODevice::readyRead, this, &WebSocketConnection::readPeerData);
        connect(socket, &QIODevice::bytesWritten, this, &WebSocketConnection::onSocketBytesWritten);
        if (auto *sslSocket = qobject_cast<QSslSocket *>(socket)) {
            connect(sslSocket, &QSslSocket::encryptedBytesWritten, this,
                &WebSocketConnection::onSocketBytesWritten);
            // A TLS socket announces bytesWritten as soon as it has encrypted what it is given,
            // whether the browser reads or not: only bytes on the network are progress.
            connect(
                sslSocket, &QSslSocket::encryptedBytesWritten, this, &WebSocketConnection::onOutputProgress);
        } else {
            connect(socket, &QIODevice::bytesWritten, this, &WebSocketConnection::onOutputProgress);
        }
        m_isSystemSendQueueKnown = WebSocketSendQueue::ofSocket(socket).isKnown;
        // What came right after the upgrade request is read as well.
        scheduleReadPeerData();
    }
}

void WebSocketConnection::setOutputLedger(
    const std::shared_ptr<PeerOutputLedger> &ledger, const PeerKey &peer, const QString &account)
{
    m_output = std::make_unique<PeerOutputHolding>(ledger, peer);
    m_output->setAccount(account);
    reportOutput();
}

void WebSocketConnection::reportOutput()
{
    if (m_output) {
        m_output->report(pendingOutputBytes());
    }
}

bool WebSocketConnection::passesSharedBounds(qint64 extra) const
{
    const PeerOutputLedger *ledger = m_output ? m_output->ledger() : nullptr;
    if (ledger == nullptr) {
        return false;
    }
    // Held by others as reported, and by this stream as it stands now.
    const qint64 mine = pendingOutputBytes() + extra - m_output->held();
    return ledger->total() + mine > m_settings.maxPendingOutputForServer
        || ledger->byPeer(m_output->peer()) + mine > m_settings.maxPendingOutputPerPeer
        || (!m_output->account().isEmpty()
            && ledger->byAccount(m_output->account()) + mine > m_settings.maxPendingOutputPerAccount);
}

void WebSocketConnection::readPeerData()
{
    m_isPeerReadScheduled = false;
    QTcpSocket *socket = m_tcpSocket.data();
    // Answering a frame may make the socket announce more data at once: the outer call reads
    // it, in order.
    if (socket == nullptr || m_isReadingPeerData) {
        return;
    }
    m_isReadingPeerData = true;
    // A bounded turn: every frame is answered and counted against the output limit as it is
    // read, and what a flood sends beyond the turn waits in the socket (whose buffer is
    // bounded) for the next one.
    int frames = 0;
    qint64 bytes = 0;
    while (frames < MaxPeerFramesPerTurn && bytes < MaxPeerBytesPerTurn) {
        if (m_peerInput.isEmpty()) {
            if (!socket->isReadable()) {
                break;
            }
            m_peerInput = socket->read(qMin<qint64>(16384, MaxPeerBytesPerTurn - bytes));
            if (m_peerInput.isEmpty()) {
                break;
            }
            bytes += m_peerInput.size();
        }
        if (m_isPeerDone) {
            // After a close or a broken frame, what follows is dropped.
            m_peerInput.clear();
            continue;
        }
        qsizetype consumed = 0;
        const WebSocketFrameReader::Result frame = m_frameReader.read(m_peerInput, &consumed);
        m_peerInput.remove(0, consumed);
        if (frame.kind == WebSocketFrameReader::Kind::NeedMore) {
            continue;
        }
        ++frames;
        handlePeerFrame(frame);
        if (closeOverOutputLimit()) {
            break;
        }
    }
    m_isReadingPeerData = false;
    if (frames > 0) {
        ++m_peerFrameTurnCount;
        m_mostPeerFramesInOneTurn = qMax(m_mostPeerFramesInOneTurn, frames);
    }
    if (!m_peerInput.isEmpty() || socket->bytesAvailable() > 0) {
        scheduleReadPeerData();
    }
    onPeerDataProcessed();
}

void WebSocketConnection::scheduleReadPeerData()
{
    if (m_isPeerReadScheduled) {
        return;
    }
    m_isPeerReadScheduled = true;
    QMetaObject::invokeMethod(this, &WebSocketConnection::readPeerData, Qt::QueuedConnection);
}

void WebSocketConnection::logAboutPeer(const QString &line, const QString &details)
{
    const QHostAddress peer = m_webSocket->peerAddress();
    if (m_peerLogLimiter && !m_peerLogLimiter->admit(peer, line)) {
        return;
    }
    qWarning().noquote() << line << peer.toString() << details;
}

void WebSocketConnection::handlePeerFrame(const WebSocketFrameReader::Result &frame)
{
    switch (frame.kind) {
    case WebSocketFrameReader::Kind::NeedMore:
        return;
    case WebSocketFrameReader::Kind::Ping:
        touchUserSession();
        sendPong(frame.payload);
        return;
    case WebSocketFrameReader::Kind::Pong:
        touchUserSession();
        return;
    case WebSocketFrameReader::Kind::Close:
        m_isPeerDone = true;
        // Answered with the peer's code (a normal closure when it gave none), unless the
        // server's own close frame has gone already; the server ends the connection.
        closeWithCode(frame.closeCode, QString());
        break;
    case WebSocketFrameReader::Kind::Failed:
        m_isPeerDone = true;
        logAboutPeer(QStringLiteral("WebSocket peer broke the protocol; closing the stream:"),
            frame.reason + QStringLiteral(", close code ") + QString::number(frame.closeCode));
        closeWithCode(frame.closeCode, frame.reason);
        break;
    }
    if (m_tcpSocket != nullptr && m_tcpSocket->state() == QAbstractSocket::ConnectedState) {
        m_tcpSocket->disconnectFromHost();
    }
}

void WebSocketConnection::sendPong(const QByteArray &payload)
{
    if (m_isClosing || m_tcpSocket.isNull()) {
        return;
    }
    // A server's frame is not masked; a control payload has at most 125 bytes. The library
    // writes each of its frames whole, so this one does not split any of them.
    QByteArray frame;
    frame.reserve(2 + payload.size());
    frame.append(char(0x8A));
    frame.append(char(payload.size()));
    frame.append(payload);
    m_queuedPongs.append(frame);
    m_queuedPongBytes += frame.size();
    writeQueuedPongs();
    reportOutput();
}

void WebSocketConnection::writeQueuedPongs()
{
    if (m_tcpSocket.isNull()) {
        return;
    }
    while (!m_queuedPongs.isEmpty() && unwrittenBytes() < PongWindow) {
        const QByteArray frame = m_queuedPongs.takeFirst();
        m_queuedPongBytes -= frame.size();
        m_tcpSocket->write(frame);
    }
    noteOutputWaiting();
}

void WebSocketConnection::onSocketBytesWritten()
{
    if (m_isClosing) {
        if (m_closeStallTimer.isActive()) {
            m_closeStallTimer.start();
        }
        reportOutput();
        return;
    }
    writeQueuedPongs();
    reportOutput();
}

void WebSocketConnection::onOutputProgress()
{
    if (m_isSystemSendQueueKnown) {
        // Bytes handed to the system are no sign that the browser reads (its send queue takes
        // megabytes): its acknowledgements are, looked at with the stall check.
        noteOutputWaiting();
        return;
    }
    m_outputStalledSince = owedToPeerBytes() > 0 ? now() : -1;
}

void WebSocketConnection::noteOutputWaiting()
{
    if (m_outputStalledSince < 0 && !m_isClosing && owedToPeerBytes() > 0) {
        m_outputStalledSince = now();
    }
}

qint64 WebSocketConnection::owedToPeerBytes() const
{
    return m_queuedPongBytes + unwrittenBytes();
}

qint64 WebSocketConnection::now() const
{
    if (m_settings.clock) {
        return m_settings.clock();
    }
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void WebSocketConnection::lookAtSystemSendQueue(qint64 *owed)
{
    const WebSocketSendQueue queue = WebSocketSendQueue::ofSocket(m_tcpSocket.data());
    if (!queue.isKnown) {
        return;
    }
    *owed += queue.unacknowledgedBytes;
    // An empty queue: the browser has acknowledged all it was handed.
    if (queue.unacknowledgedBytes <= 0 || queue.acknowledgedBytes != m_peerAcknowledgedBytes) {
        if (queue.unacknowledgedBytes > 0) {
            m_peerAcknowledgedBytes = queue.acknowledgedBytes;
        }
        m_outputStalledSince = -1;
    }
}

bool WebSocketConnection::closeIfOutputStalled(qint64 now)
{
    if (m_isClosing) {
        // Its close time-out ends it as a rule; a close frame that cannot get through keeps
        // the connection no longer than output that cannot.
        if (m_closingSince < 0 || now - m_closingSince < m_settings.outputStallTimeoutMillis) {
            return false;
        }
        logAboutPeer(
            QStringLiteral("Cutting off a WebSocket stream whose browser takes nothing of its close:"),
            QString::number(unwrittenBytes()) + QStringLiteral(" bytes waiting for ")
                + QString::number((now - m_closingSince) / 1000) + QStringLiteral(" s"));
        m_closingSince = -1;
        WebSocketSendQueue::dropOnClose(m_tcpSocket.data());
        m_webSocket->abort();
        return true;
    }
    qint64 owed = owedToPeerBytes();
    if (m_isSystemSendQueueKnown) {
        lookAtSystemSendQueue(&owed);
    }
    if (owed <= 0) {
        m_outputStalledSince = -1;
        return false;
    }
    if (m_outputStalledSince < 0) {
        m_outputStalledSince = now;
        return false;
    }
    if (now - m_outputStalledSince < m_settings.outputStallTimeoutMillis) {
        return false;
    }
    logAboutPeer(QStringLiteral("Closing a WebSocket stream whose browser takes nothing of it:"),
        QString::number(owed) + QStringLiteral(" bytes waiting for ")
            + QString::number((now - m_outputStalledSince) / 1000) + QStringLiteral(" s"));
    // Nothing more would get through, a close frame neither: the connection is cut off, and
    // what the system still holds for the peer goes with it.
    beginClosing();
    m_isPeerDone = true;
    m_peerInput.clear();
    WebSocketSendQueue::dropOnClose(m_tcpSocket.data());
    m_webSocket->abort();
    return true;
}

void WebSocketConnection::onKeepAliveTimeout()
{
    if (m_isClosing || m_userSession.isNull()) {
        m_keepAliveTimer.stop();
        return;
    }
    m_webSocket->ping();
    noteOutputWaiting();
}

void WebSocketConnection::touchUserSession()
{
    UserSession *session = m_userSession.data();
    if (session != nullptr && session->userSessionExpirer() != nullptr) {
        session->userSessionExpirer()->touch();
    }
}

bool WebSocketConnection::closeOverOutputLimit()
{
    const qint64 bytes = pendingOutputBytes();
    if (m_isClosing || bytes == 0 || (bytes <= m_settings.maxPendingOutputSize && !passesSharedBounds(0))) {
        return false;
    }
    logAboutPeer(QStringLiteral("WebSocket output limit reached; closing the stream of"),
        QString::number(bytes) + QStringLiteral(" bytes of answers to the browser not written"));
    closeAtOutputLimit();
    return true;
}

void WebSocketConnection::closeAtOutputLimit()
{
    if (!beginClosing()) {
        return;
    }
    m_isPeerDone = true;
    m_peerInput.clear();
    if (m_tcpSocket.isNull()) {
        m_webSocket->abort();
        return;
    }
    // A server's frame is not masked; the payload is the code and its reason.
    const QByteArray reason = QByteArrayLiteral("Output limit reached");
    QByteArray frame;
    frame.append(char(0x88));
    frame.append(char(2 + reason.size()));
    frame.append(char((QWebSocketProtocol::CloseCodePolicyViolated >> 8) & 0xFF));
    frame.append(char(QWebSocketProtocol::CloseCodePolicyViolated & 0xFF));
    frame.append(reason);
    m_tcpSocket->write(frame);
    reportOutput();
    // The connection ends once everything has gone; only a peer that takes nothing for the
    // close time-out is cut off.
    m_tcpSocket->disconnectFromHost();
    m_closeStallTimer.setSingleShot(true);
    m_closeStallTimer.setInterval(m_settings.closeTimeoutMillis);
    connect(&m_closeStallTimer, &QTimer::timeout, this, &WebSocketConnection::cutOffAfterClose);
    m_closeStallTimer.start();
}

void WebSocketConnection::onPeerDataProcessed()
{
    if (closeOverOutputLimit()) {
        return;
    }
    // The close frame cannot get through either: a peer that goes on sending is cut off.
    if (m_isClosing && unwrittenBytes() > 2 * m_settings.maxPendingOutputSize) {
        m_webSocket->abort();
    }
}

void WebSocketConnection::onEngineEvent(const EngineEvent &event)
{
    if (m_userSession.isNull() || m_isClosing) {
        return;
    }
    QSet<qint64> roomsAwaitingNames;
    JsonEventList events = m_eventBuilder.build(event, &roomsAwaitingNames);
    if (events.isEmpty()) {
        return;
    }
    if (!roomsAwaitingNames.isEmpty() || !m_eventsAwaitingNames.isEmpty()) {
        awaitNames(std::move(events), roomsAwaitingNames);
        return;
    }
    for (const JsonEvent &jsonEvent : std::as_const(events)) {
        send(m_eventCache != nullptr ? m_eventCache->frameText(jsonEvent) : jsonEvent.toJson());
    }
}

void WebSocketConnection::awaitNames(JsonEventList events, const QSet<qint64> &roomIds)
{
    EventsAwaitingNames awaiting;
    awaiting.serial = ++m_lastAwaitingSerial;
    // The frames without the names that are still to come.
    for (const JsonEvent &event : std::as_const(events)) {
        awaiting.bytes += event.toJson().size();
    }
    if (pendingOutputBytes() + awaiting.bytes > m_settings.maxPendingOutputSize
        || passesSharedBounds(awaiting.bytes)) {
        logAboutPeer(QStringLiteral("WebSocket output limit reached; closing the stream of"),
            QString::number(m_awaitingNamesBytes) + QStringLiteral(" bytes waiting for room names"));
        closeAtOutputLimit();
        return;
    }
    awaiting.events = std::move(events);
    awaiting.roomIds = roomIds;
    CommitReleaseGate *gate = m_commitReleaseGate.data();
    awaiting.isCommitted = m_engine == nullptr || !m_engine->hasOpenTransaction() || gate == nullptr;
    m_awaitingNamesBytes += awaiting.bytes;
    m_eventsAwaitingNames.append(std::move(awaiting));
    reportOutput();
    if (!m_eventsAwaitingNames.constLast().isCommitted) {
        gate->releaseAfterCommit(this, [this, serial = m_lastAwaitingSerial](TransactionOutcome outcome) {
            onAwaitedEventsOutcome(serial, outcome);
        });
    }
    sendEventsWithNames();
}

void WebSocketConnection::onAwaitedEventsOutcome(quint64 serial, TransactionOutcome outcome)
{
    const auto it = std::find_if(m_eventsAwaitingNames.begin(), m_eventsAwaitingNames.end(),
        [serial](const EventsAwaitingNames &awaiting) { return awaiting.serial == serial; });
    if (it == m_eventsAwaitingNames.end()) {
        return;
    }
    if (outcome == TransactionOutcome::RolledBack) {
        qWarning() << "Dropped" << m_eventsAwaitingNames.size()
                   << "WebSocket events waiting for room names, some of changes that were not stored; "
                      "closing the stream";
        m_eventsAwaitingNames.clear();
        m_awaitingNamesBytes = 0;
        close(QWebSocketProtocol::CloseCodeBadOperation, QStringLiteral("Changes were not stored"));
        return;
    }
    it->isCommitted = true;
    sendEventsWithNames();
}

void WebSocketConnection::sendEventsWithNames()
{
    RoomsDisplayNamesWatcher *displayNames = RoomsDisplayNamesWatcher::instance(m_engine);
    while (!m_eventsAwaitingNames.isEmpty() && !m_isClosing) {
        const EventsAwaitingNames &first = m_eventsAwaitingNames.constFirst();
        if (!first.isCommitted) {
            return;
        }
        // Every room asked again: a name made ready earlier may have been dropped since.
        bool areNamesReady = true;
        for (const qint64 roomId : first.roomIds) {
            areNamesReady = displayNames->requestRoomDisplayName(roomId) && areNamesReady;
        }
        if (!areNamesReady) {
            return;
        }
        EventsAwaitingNames ready = m_eventsAwaitingNames.takeFirst();
        m_awaitingNamesBytes -= ready.bytes;
        m_eventBuilder.fillRoomDisplayNames(&ready.events);
        // Not shared through the event cache, which holds the frames of a later engine event.
        for (const JsonEvent &event : std::as_const(ready.events)) {
            send(event.toJson());
        }
    }
}

void WebSocketConnection::onTransactionOutcome(TransactionOutcome outcome)
{
    m_isReleaseScheduled = false;
    if (m_heldFrames.isEmpty()) {
        return;
    }
    const QList<QString> frames = std::exchange(m_heldFrames, {});
    m_heldBytes = 0;
    if (outcome == TransactionOutcome::RolledBack) {
        qWarning() << "Dropped" << frames.size()
                   << "WebSocket events of changes that were not stored; closing the stream";
        close(QWebSocketProtocol::CloseCodeBadOperation, QStringLiteral("Changes were not stored"));
        return;
    }
    for (const QString &frame : frames) {
        if (m_isClosing) {
            return;
        }
        write(frame);
    }
}

void WebSocketConnection::send(const QString &frameText)
{
    if (m_isClosing) {
        return;
    }
    if (m_heldFrames.isEmpty() && (m_engine == nullptr || !m_engine->hasOpenTransaction())) {
        write(frameText);
        return;
    }
    // The size in UTF-16 code units stands for the UTF-8 bytes: the frames are JSON, nearly
    // all ASCII.
    if (pendingOutputBytes() + frameText.size() > m_settings.maxPendingOutputSize
        || passesSharedBounds(frameText.size())) {
        logAboutPeer(QStringLiteral("WebSocket output limit reached; closing the stream of"),
            QString::number(m_heldBytes) + QStringLiteral(" bytes held"));
        closeAtOutputLimit();
        return;
    }
    m_heldFrames.append(frameText);
    m_heldBytes += frameText.size();
    reportOutput();
    if (!m_isReleaseScheduled) {
        CommitReleaseGate *gate = m_commitReleaseGate.data();
        if (gate == nullptr) {
            onTransactionOutcome(TransactionOutcome::Committed);
            return;
        }
        m_isReleaseScheduled = true;
        gate->releaseAfterCommit(this, [this](TransactionOutcome outcome) { onTransactionOutcome(outcome); });
    }
}

void WebSocketConnection::write(const QString &frameText)
{
    if (pendingOutputBytes() + frameText.size() > m_settings.maxPendingOutputSize
        || passesSharedBounds(frameText.size())) {
        logAboutPeer(QStringLiteral("WebSocket output limit reached; closing the stream of"),
            QString::number(unwrittenBytes()) + QStringLiteral(" bytes not written"));
        closeAtOutputLimit();
        return;
    }
    m_webSocket->sendTextMessage(frameText);
    noteOutputWaiting();
    reportOutput();
}

qint64 WebSocketConnection::unwrittenBytes() const
{
    // A TLS socket keeps what it has encrypted but not written apart from what waits for
    // encryption.
    qint64 bytes = m_webSocket->bytesToWrite();
    bytes += SocketEncryption::encryptedBytesToWrite(m_tcpSocket.data());
    return bytes;
}

qint64 WebSocketConnection::pendingOutputBytes() const
{
    return m_heldBytes + m_awaitingNamesBytes + m_queuedPongBytes + unwrittenBytes();
}

void WebSocketConnection::closeWithCode(int code, const QString &reason)
{
    // The framework's enumeration ends at 1015: a code of an application is written here.
    if (code >= 1000 && code <= 1015) {
        close(static_cast<QWebSocketProtocol::CloseCode>(code), reason);
        return;
    }
    if (!beginClosing()) {
        return;
    }
    if (m_tcpSocket.isNull()) {
        m_webSocket->abort();
        return;
    }
    // A server's frame is not masked; a control payload has at most 125 bytes.
    const QByteArray reasonBytes = reason.toUtf8().left(123);
    QByteArray frame;
    frame.append(char(0x88));
    frame.append(char(2 + reasonBytes.size()));
    frame.append(char((code >> 8) & 0xFF));
    frame.append(char(code & 0xFF));
    frame.append(reasonBytes);
    m_tcpSocket->write(frame);
    QTimer::singleShot(m_settings.closeTimeoutMillis, this, &WebSocketConnection::cutOffAfterClose);
}

bool WebSocketConnection::beginClosing()
{
    if (m_isClosing) {
        return false;
    }
    m_isClosing = true;
    m_closingSince = now();
    m_keepAliveTimer.stop();
    m_heldFrames.clear();
    m_heldBytes = 0;
    m_eventsAwaitingNames.clear();
    m_awaitingNamesBytes = 0;
    m_queuedPongs.clear();
    m_queuedPongBytes = 0;
    m_outputStalledSince = -1;
    reportOutput();
    emit closing();
    return true;
}

void WebSocketConnection::close(QWebSocketProtocol::CloseCode code, const QString &reason)
{
    if (!beginClosing()) {
        return;
    }
    m_webSocket->close(code, reason);
    if (m_webSocket->state() != QAbstractSocket::UnconnectedState) {
        QTimer::singleShot(m_settings.closeTimeoutMillis, this, &WebSocketConnection::cutOffAfterClose);
    }
}

void WebSocketConnection::cutOffAfterClose()
{
    if (m_webSocket->state() == QAbstractSocket::UnconnectedState) {
        return;
    }
    // The peer has not taken the close in time: what the system still holds for it goes.
    WebSocketSendQueue::dropOnClose(m_tcpSocket.data());
    m_webSocket->abort();
}

} // namespace http_request_processor_impl
