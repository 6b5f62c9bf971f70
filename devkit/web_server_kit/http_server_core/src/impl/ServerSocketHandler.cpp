#include "ServerSocketHandler.h"

#include "HttpRequest.h"
#include "HttpRequestBody.h"
#include "HttpRequestContext.h"
#include "HttpRequestImpl.h"
#include "HttpRequestStreamReader.h"
#include "HttpResponse.h"
#include "HttpResponseStreamWriter.h"
#include "HttpServer.h"
#include "PeerOutputLedger.h"
#include "diagnostics/PeerLogLimiter.h"

#include <QBuffer>
#include <QDebug>
#include <QSslSocket>
#include <QTcpSocket>

#include <algorithm>

namespace http_server_core_impl {

namespace {

// After a refusal: how long the peer may go on sending, and the quiet that ends it.
constexpr int httpHandlerLingerLimitMs = 3000;
constexpr int httpHandlerLingerQuietMs = 250;

qint64 httpHandlerBufferedBodySize(const HttpRequestContext *context)
{
    const auto *buffer = qobject_cast<const QBuffer *>(context->response()->messageBody());
    return buffer != nullptr ? buffer->size() : 0;
}

} // namespace

ServerSocketHandler::ServerSocketHandler(HttpServer *server, QTcpSocket *socket,
    const HttpServerLimits &limits, const std::shared_ptr<HttpServerBudget> &budget,
    const std::shared_ptr<PeerOutputLedger> &outputLedger)
    : QObject(server)
    , m_server(server)
    , m_socket(socket)
    , m_limits(limits)
    , m_output(outputLedger, PeerKey(socket->peerAddress()))
{
    socket->setParent(this);
    // Bounds what a peer can make the connection hold while its requests wait; a whole
    // request line or header line must fit, or it could never be read.
    socket->setReadBufferSize(
        qMax(limits.socketReadBufferSize, qMax(limits.maxRequestLineSize, limits.maxHeaderLineSize) + 2));
    m_reader = new HttpRequestStreamReader(socket, limits, this, budget);
    m_writer = new HttpResponseStreamWriter(socket, this);
    m_readTimer.setSingleShot(true);
    m_writeTimer.setSingleShot(true);
    connect(&m_readTimer, &QTimer::timeout, this, &ServerSocketHandler::onReadTimeout);
    connect(&m_writeTimer, &QTimer::timeout, this, &ServerSocketHandler::onWriteTimeout);
    m_lingerTimer.setSingleShot(true);
    connect(&m_lingerTimer, &QTimer::timeout, this, [this] {
        m_isLingering = false;
        m_isClosing = false;
        closeConnection();
    });
    connect(socket, &QTcpSocket::readyRead, this, [this] {
        // Whatever a refused peer still sends is discarded by the stopped reader.
        if (m_isLingering && m_lingerClock.elapsed() < httpHandlerLingerLimitMs) {
            m_lingerTimer.start(httpHandlerLingerQuietMs);
        }
    });

    connect(socket, &QTcpSocket::disconnected, this, &ServerSocketHandler::onTcpSocketDisconnected);
    connect(m_reader, &HttpRequestStreamReader::httpRequestHeadReady, this,
        &ServerSocketHandler::onHttpRequestStreamReaderHttpRequestHeadReady);
    connect(m_reader, &HttpRequestStreamReader::httpRequestReady, this,
        &ServerSocketHandler::onHttpRequestStreamReaderHttpRequestReady);
    connect(m_reader, &HttpRequestStreamReader::error, this,
        &ServerSocketHandler::onHttpRequestStreamReaderError);
    connect(m_reader, &HttpRequestStreamReader::progressed, this, [this] { updateReadTimer(true); });
    connect(m_writer, &HttpResponseStreamWriter::finished, this,
        &ServerSocketHandler::onHttpResponseStreamWriterFinished);
    connect(m_writer, &HttpResponseStreamWriter::error, this,
        &ServerSocketHandler::onHttpResponseStreamWriterError);
    // Bytes of the connection can wait in the socket while no answer is being written (the
    // end of an answer under TLS): their going must reach the ledger all the same, or the
    // connection, and others of its peer, would wait for room that has come.
    auto onSocketBytesWritten = [this] {
        if (!m_writer->isBusy() && m_output.held() > 0) {
            updatePause();
        }
    };
    connect(socket, &QTcpSocket::bytesWritten, this, onSocketBytesWritten);
    if (auto *sslSocket = qobject_cast<QSslSocket *>(socket)) {
        connect(sslSocket, &QSslSocket::encryptedBytesWritten, this, onSocketBytesWritten);
    }
    connect(m_writer, &HttpResponseStreamWriter::progressed, this, [this] {
        if (m_writer->isBusy()) {
            m_writeTimer.start(m_limits.responseStallTimeoutMs);
        }
        updatePause();
    });

    if (socket->state() != QAbstractSocket::ConnectedState) {
        QTimer::singleShot(0, this, &ServerSocketHandler::onTcpSocketDisconnected);
        return;
    }
    updateReadTimer(false);
}

ServerSocketHandler::~ServerSocketHandler()
{
    if (PeerOutputLedger *ledger = m_output.ledger()) {
        ledger->removeWaiter(this);
    }
}

ServerSocketHandler::PendingResponse *ServerSocketHandler::pendingFor(const HttpRequest *request)
{
    for (PendingResponse &pending : m_pending) {
        if (pending.context && pending.context->request() == request) {
            return &pending;
        }
    }
    return nullptr;
}

void ServerSocketHandler::onHttpRequestStreamReaderHttpRequestHeadReady(HttpRequest *request)
{
    HttpRequestContext *context = m_server ? m_server->createHttpRequestContext(request) : nullptr;
    if (context == nullptr) {
        abortConnection();
        return;
    }
    context->setParent(this);
    m_pending.push_back(PendingResponse {context});
    if (!m_server->acceptRequestHead(context)) {
        refuse(&m_pending.back(), 0);
        return;
    }
    connect(context, &HttpRequestContext::responseReady, this,
        &ServerSocketHandler::onHttpRequestContextResponseReady);
    // A route that learns how large its answer will be tells it while making it.
    connect(context->response(), &HttpResponse::bodyReservationChanged, this, [this] { updatePause(); });
    updatePause();
}

void ServerSocketHandler::onHttpRequestStreamReaderHttpRequestReady(HttpRequest *request)
{
    PendingResponse *pending = pendingFor(request);
    if (pending == nullptr || pending->isDispatched || m_isClosing) {
        return;
    }
    if (request->body()->isComplete()) {
        pending->isDispatchable = true;
        dispatchWaiting();
        return;
    }
    const QString expect = request->headers().header(QStringLiteral("Expect")).trimmed();
    if (!expect.isEmpty()) {
        if (expect.compare(QLatin1String("100-continue"), Qt::CaseInsensitive) != 0) {
            refuse(pending, 417);
            return;
        }
        pending->isContinueWanted = true;
    }
    connect(request->body(), &HttpRequestBody::readyRead, this,
        &ServerSocketHandler::onHttpRequestRequestBodyReadyRead, Qt::UniqueConnection);
    pump();
}

void ServerSocketHandler::onHttpRequestRequestBodyReadyRead()
{
    const auto *body = qobject_cast<HttpRequestBody *>(sender());
    const auto *request = body != nullptr ? qobject_cast<HttpRequest *>(body->parent()) : nullptr;
    PendingResponse *pending = request != nullptr ? pendingFor(request) : nullptr;
    if (pending != nullptr && !pending->isDispatched && !m_isClosing) {
        pending->isDispatchable = true;
        dispatchWaiting();
    }
}

void ServerSocketHandler::dispatchWaiting()
{
    // What a dispatch sets off may come back here; the outer loop goes on from where it is.
    if (m_isDispatching) {
        return;
    }
    m_isDispatching = true;
    m_isDispatchWaiting = false;
    bool hasDispatched = false;
    while (!m_isClosing) {
        const auto next = std::find_if(m_pending.begin(), m_pending.end(),
            [](const PendingResponse &pending) { return pending.context && !pending.isDispatched; });
        if (next == m_pending.end() || !next->isDispatchable || !isNextInTurn(next)) {
            break;
        }
        bool beyondBounds = false;
        if (!mayDispatch(next, &beyondBounds)) {
            m_isDispatchWaiting = true;
            break;
        }
        next->isDispatched = true;
        const QPointer<HttpRequestContext> context = next->context;
        // What the connection holds counts for the account of its latest request.
        const QString account = context->request()->budgetAccount();
        m_output.setAccount(account);
        if (beyondBounds) {
            m_output.takeAllowance(account);
        }
        if (PeerOutputLedger *ledger = m_output.ledger()) {
            ledger->countHandOn();
        }
        // The answer counts before it is made.
        reportHeld();
        updateReadTimer(false);
        hasDispatched = true;
        emit httpRequest(context);
    }
    m_isDispatching = false;
    if (m_isClosing) {
        return;
    }
    if (hasDispatched) {
        // What the dispatch reserved or answered decides the pause; that comes back here.
        updatePause();
        return;
    }
    if (m_isDispatchWaiting) {
        // A request that waits for room waits no longer than a stalled answer would.
        if (!m_writeTimer.isActive()) {
            m_writeTimer.start(m_limits.responseStallTimeoutMs);
        }
    } else if (!m_writer->isBusy() && !m_isAnswerWaiting) {
        m_writeTimer.stop();
    }
    updateWaiterRegistration();
}

bool ServerSocketHandler::isNextInTurn(std::deque<PendingResponse>::const_iterator next) const
{
    // One request at a time goes to the application: the next only once the answers before it
    // are made, so that what a connection has read ahead never turns into answers nobody takes.
    for (auto earlier = m_pending.cbegin(); earlier != next; ++earlier) {
        if (earlier->context && !earlier->isResponseReady) {
            return false;
        }
    }
    return true;
}

bool ServerSocketHandler::mayDispatch(
    std::deque<PendingResponse>::const_iterator next, bool *beyondBounds) const
{
    *beyondBounds = false;
    const qint64 held = unsentAnswerBytes();
    if (held > m_limits.maxUnsentAnswerBytes) {
        return false;
    }
    const PeerOutputLedger *ledger = m_output.ledger();
    if (ledger == nullptr) {
        return true;
    }
    // The work that requests set off is spread over the turns of the event loop.
    if (!ledger->mayHandOn()) {
        return false;
    }
    // The answer is counted before it is made, at its reservation: it goes on when that fits.
    const QString &account = next->context->request()->budgetAccount();
    if (fitsSharedBounds(answerReservation(*next), account)) {
        return true;
    }
    // Beyond the bounds, a connection that holds nothing may go on with one request, but only
    // one such request at a time of its peer and of its account: a new peer's request is
    // answered whatever others hold, and many connections of one peer do not multiply it.
    if (held == 0 && !m_writer->isBusy() && next == m_pending.cbegin()
        && m_output.mayTakeAllowance(account)) {
        *beyondBounds = true;
        return true;
    }
    return false;
}

qint64 ServerSocketHandler::answerReservation(const PendingResponse &pending) const
{
    const qint64 known = pending.context ? pending.context->response()->bodyReservation() : -1;
    return known >= 0 ? known : MaxAnswerBeyondBounds;
}

qint64 ServerSocketHandler::reservedAnswerBytes() const
{
    qint64 bytes = 0;
    for (const PendingResponse &pending : m_pending) {
        if (pending.context && pending.isDispatched && !pending.isResponseReady) {
            bytes += answerReservation(pending);
        }
    }
    return bytes;
}

bool ServerSocketHandler::hasRequestInFlight() const
{
    return std::any_of(m_pending.cbegin(), m_pending.cend(), [](const PendingResponse &pending) {
        return pending.context && pending.isDispatched && !pending.isResponseReady;
    });
}

bool ServerSocketHandler::hasSharedRoom(const QString &account) const
{
    return fitsSharedBounds(0, account);
}

bool ServerSocketHandler::fitsSharedBounds(qint64 bytes, const QString &account) const
{
    const PeerOutputLedger *ledger = m_output.ledger();
    if (ledger == nullptr) {
        return true;
    }
    return ledger->byPeer(m_output.peer()) + bytes <= m_limits.maxUnsentAnswerBytesPerPeer
        && ledger->total() + bytes <= m_limits.maxUnsentAnswerMemory
        && (account.isEmpty()
            || ledger->byAccount(account) + bytes <= m_limits.maxUnsentAnswerBytesPerAccount);
}

bool ServerSocketHandler::mayStartAnswer(const PendingResponse &front) const
{
    const PeerOutputLedger *ledger = m_output.ledger();
    // A refusal ends the connection and is small: it never waits.
    if (ledger == nullptr || front.closesConnection
        || httpHandlerBufferedBodySize(front.context) <= MaxAnswerBeyondBounds) {
        return true;
    }
    // The writer is idle: all that is handed over belongs to others.
    return ledger->handedOverByPeer(m_output.peer()) <= m_limits.maxUnsentAnswerBytesPerPeer
        && ledger->handedOver() <= m_limits.maxUnsentAnswerMemory
        && (m_output.account().isEmpty()
            || ledger->handedOverByAccount(m_output.account()) <= m_limits.maxUnsentAnswerBytesPerAccount);
}

bool ServerSocketHandler::mayGoOn() const
{
    if (m_isClosing) {
        return true;
    }
    if (m_isAnswerWaiting && !m_pending.empty() && m_pending.front().context
        && m_pending.front().isResponseReady) {
        return mayStartAnswer(m_pending.front());
    }
    const auto next = std::find_if(m_pending.cbegin(), m_pending.cend(),
        [](const PendingResponse &pending) { return pending.context && !pending.isDispatched; });
    if (m_isDispatchWaiting && next != m_pending.cend() && next->isDispatchable && isNextInTurn(next)) {
        bool beyondBounds = false;
        return mayDispatch(next, &beyondBounds);
    }
    return hasSharedRoom(m_output.account());
}

void ServerSocketHandler::wakeUp()
{
    pump();
    updatePause();
}

void ServerSocketHandler::onHttpRequestContextResponseReady()
{
    auto *context = qobject_cast<HttpRequestContext *>(sender());
    if (context == nullptr) {
        return;
    }
    disconnect(context, &HttpRequestContext::responseReady, this,
        &ServerSocketHandler::onHttpRequestContextResponseReady);
    for (PendingResponse &pending : m_pending) {
        if (pending.context == context) {
            pending.isResponseReady = true;
            break;
        }
    }
    pump();
    updatePause();
}

void ServerSocketHandler::refuse(PendingResponse *pending, int statusCode)
{
    HttpRequestContext *context = pending->context;
    disconnect(context, &HttpRequestContext::responseReady, this,
        &ServerSocketHandler::onHttpRequestContextResponseReady);
    if (statusCode != 0) {
        context->response()->setStatusCode(statusCode);
    }
    context->response()->headers().setHeader(QStringLiteral("Connection"), QStringLiteral("close"));
    pending->isDispatched = true;
    pending->isResponseReady = true;
    pending->closesConnection = true;
    // Nothing after a refusal is read: the connection ends with its answer.
    m_reader->stop();
    m_readTimer.stop();
    pump();
}

void ServerSocketHandler::pump()
{
    if (m_isClosing || m_socket.isNull()) {
        return;
    }
    while (!m_writer->isBusy() && !m_pending.empty()) {
        PendingResponse &front = m_pending.front();
        if (front.context.isNull()) {
            m_pending.pop_front();
            continue;
        }
        if (front.isResponseReady) {
            if (!mayStartAnswer(front)) {
                // Made and counted, it waits for room, as long as a stalled answer may.
                m_isAnswerWaiting = true;
                if (!m_writeTimer.isActive()) {
                    m_writeTimer.start(m_limits.responseStallTimeoutMs);
                }
                updatePause();
                return;
            }
            m_isAnswerWaiting = false;
            const QPointer<HttpRequestContext> context = front.context;
            m_isWritingRefusal = front.closesConnection;
            m_pending.pop_front();
            if (!m_writer->writeResponse(context)) {
                logAboutPeer(QtCriticalMsg, QStringLiteral("HttpResponseStreamWriter error occured."));
                abortConnection();
                return;
            }
            m_writeTimer.start(m_limits.responseStallTimeoutMs);
            updatePause();
            return;
        }
        if (front.isContinueWanted && !front.isContinueSent
            && !front.context->request()->body()->isComplete()) {
            front.isContinueSent = true;
            if (m_socket->write("HTTP/1.1 100 Continue\r\n\r\n") == -1) {
                abortConnection();
                return;
            }
        }
        return;
    }
    updateReadTimer(false);
}

void ServerSocketHandler::updatePause()
{
    if (m_isClosing) {
        return;
    }
    reportHeld();
    const QString &account = m_output.account();
    const bool isInFlight = hasRequestInFlight();
    if (isInFlight && !hasSharedRoom(account)) {
        // An answer being made that takes its peer or account past the bounds (its route
        // has learnt that it is large) is the one they may have beyond them.
        m_output.takeAllowance(account);
    } else if (!isInFlight && (m_output.held() == 0 || hasSharedRoom(account))) {
        m_output.releaseAllowance();
    }
    const qsizetype waiting = qsizetype(m_pending.size()) + (m_writer->isBusy() ? 1 : 0);
    const qint64 unsent = unsentAnswerBytes();
    // A connection that holds nothing and waits for nothing may always read: a new peer's
    // first request is answered whatever others hold.
    m_isSharedPause = (unsent > 0 || waiting > 0) && !hasSharedRoom(account);
    m_reader->setPaused(
        waiting >= m_limits.maxPendingRequests || unsent > m_limits.maxUnsentAnswerBytes || m_isSharedPause);
    updateWaiterRegistration();
    dispatchWaiting();
}

void ServerSocketHandler::reportHeld()
{
    const qint64 reserved = reservedAnswerBytes();
    // A reservation is held but not handed over, as a made answer that waits for room.
    m_output.report(unsentAnswerBytes() + reserved, waitingAnswerBytes() + reserved);
}

void ServerSocketHandler::updateWaiterRegistration()
{
    PeerOutputLedger *ledger = m_output.ledger();
    if (ledger == nullptr) {
        return;
    }
    // Woken by the ledger when bytes are given back and it may go on; never by a timer.
    if (!m_isClosing && (m_isSharedPause || m_isAnswerWaiting || m_isDispatchWaiting)) {
        ledger->addWaiter(this);
    } else {
        ledger->removeWaiter(this);
    }
}

qint64 ServerSocketHandler::unsentAnswerBytes() const
{
    return m_writer->unsentBytes() + waitingAnswerBytes();
}

qint64 ServerSocketHandler::waitingAnswerBytes() const
{
    qint64 bytes = 0;
    for (const PendingResponse &pending : m_pending) {
        if (pending.isResponseReady && pending.context) {
            bytes += httpHandlerBufferedBodySize(pending.context);
        }
    }
    return bytes;
}

void ServerSocketHandler::onHttpResponseStreamWriterFinished(bool keepAliveConnection)
{
    m_writeTimer.stop();
    if (!keepAliveConnection) {
        if (m_isWritingRefusal) {
            lingerAndClose();
        } else {
            closeConnection();
        }
        return;
    }
    updatePause();
    pump();
    updateReadTimer(false);
}

void ServerSocketHandler::onHttpRequestStreamReaderError()
{
    logAboutPeer(QtCriticalMsg, QStringLiteral("HttpRequestStreamReader error occurred."));
    const int statusCode = m_reader->refusalStatusCode();
    // The request whose head was read and whose body failed gets the refusal; a failure
    // before any head gets an answer of its own.
    if (m_server.isNull()) {
        abortConnection();
        return;
    }
    if (m_pending.empty() || m_pending.back().isDispatched || !m_pending.back().context) {
        auto *unread = new HttpRequestContext(m_server, new HttpRequestImpl(m_socket));
        unread->setParent(this);
        m_pending.push_back(PendingResponse {unread});
    }
    // The refusal is the answer, whatever the application's form of it emits.
    HttpRequestContext *context = m_pending.back().context;
    disconnect(context, &HttpRequestContext::responseReady, this,
        &ServerSocketHandler::onHttpRequestContextResponseReady);
    context->response()->setStatusCode(statusCode);
    m_server->prepareRefusal(context);
    refuse(&m_pending.back(), statusCode);
}

void ServerSocketHandler::onHttpResponseStreamWriterError()
{
    logAboutPeer(QtCriticalMsg, QStringLiteral("HttpResponseStreamWriter error occured."));
    abortConnection();
}

void ServerSocketHandler::updateReadTimer(bool bytesArrived)
{
    if (m_isClosing) {
        m_readTimer.stop();
        m_readTimerKind = ReadTimerKind::None;
        return;
    }
    switch (m_reader->phase()) {
    case HttpRequestStreamReader::Phase::Head:
        // A head has a fixed time from its first byte, however slowly it arrives.
        if (m_readTimerKind != ReadTimerKind::Head || m_timedRequestNumber != m_reader->requestNumber()) {
            m_readTimerKind = ReadTimerKind::Head;
            m_timedRequestNumber = m_reader->requestNumber();
            m_readTimer.start(m_limits.headTimeoutMs);
        }
        break;
    case HttpRequestStreamReader::Phase::Body:
        if (m_reader->isWaitingForMemory()) {
            // A body that waits for the budget waits no longer than a stalled answer would,
            // whatever its peer still sends.
            if (m_readTimerKind != ReadTimerKind::BudgetWait
                || m_timedRequestNumber != m_reader->requestNumber()) {
                m_readTimerKind = ReadTimerKind::BudgetWait;
                m_timedRequestNumber = m_reader->requestNumber();
                m_readTimer.start(m_limits.responseStallTimeoutMs);
            }
            break;
        }
        if (m_readTimerKind != ReadTimerKind::Body || m_timedRequestNumber != m_reader->requestNumber()) {
            m_readTimerKind = ReadTimerKind::Body;
            m_timedRequestNumber = m_reader->requestNumber();
            m_bodyClock.start();
            m_bodyStartBytes = m_reader->bytesRead();
            startBodyTimer();
        } else if (bytesArrived) {
            startBodyTimer();
        }
        break;
    case HttpRequestStreamReader::Phase::Idle:
        if (m_pending.empty() && !m_writer->isBusy() && !m_reader->isStopped()) {
            if (m_readTimerKind != ReadTimerKind::Idle) {
                m_readTimerKind = ReadTimerKind::Idle;
                m_readTimer.start(m_limits.keepAliveIdleTimeoutMs);
            }
        } else {
            m_readTimerKind = ReadTimerKind::None;
            m_readTimer.stop();
        }
        break;
    }
}

void ServerSocketHandler::startBodyTimer()
{
    qint64 waitMs = m_limits.bodyIdleTimeoutMs;
    if (m_limits.minBodyBytesPerSecond > 0) {
        // The bytes so far pay for this much time since the start of the body.
        const qint64 received = m_reader->bytesRead() - m_bodyStartBytes;
        const qint64 paidMs
            = qMax<qint64>(m_limits.bodyRateGraceMs, received * 1000 / m_limits.minBodyBytesPerSecond);
        waitMs = qMin(waitMs, qMax<qint64>(0, paidMs - m_bodyClock.elapsed()));
    }
    m_readTimer.start(int(waitMs));
}

void ServerSocketHandler::onReadTimeout()
{
    logAboutPeer(QtDebugMsg, QStringLiteral("Closing an HTTP connection whose peer sent nothing in time"));
    abortConnection();
}

void ServerSocketHandler::onWriteTimeout()
{
    logAboutPeer(
        QtDebugMsg, QStringLiteral("Closing an HTTP connection whose peer does not read its response"));
    abortConnection();
}

void ServerSocketHandler::logAboutPeer(QtMsgType type, const QString &line) const
{
    const QHostAddress peer = m_socket ? m_socket->peerAddress() : QHostAddress();
    if (m_server && !m_server->peerLogLimiter()->admit(peer, line)) {
        return;
    }
    if (type == QtCriticalMsg) {
        qCritical().noquote() << line;
    } else {
        qDebug().noquote() << line;
    }
}

void ServerSocketHandler::closeConnection()
{
    if (m_isClosing) {
        return;
    }
    m_isClosing = true;
    m_reader->stop();
    m_readTimer.stop();
    m_writeTimer.stop();
    QTimer::singleShot(0, this, [this] {
        if (m_socket) {
            m_socket->close();
        }
        if (m_socket.isNull() || m_socket->state() == QAbstractSocket::UnconnectedState) {
            onTcpSocketDisconnected();
        }
    });
}

void ServerSocketHandler::lingerAndClose()
{
    m_isClosing = true;
    m_isLingering = true;
    m_reader->stop();
    m_readTimer.stop();
    m_writeTimer.stop();
    m_lingerClock.start();
    m_lingerTimer.start(httpHandlerLingerQuietMs);
}

void ServerSocketHandler::abortConnection()
{
    m_isClosing = true;
    m_reader->stop();
    m_readTimer.stop();
    m_writeTimer.stop();
    QTimer::singleShot(0, this, [this] {
        if (m_socket) {
            m_socket->abort();
        }
        onTcpSocketDisconnected();
    });
}

void ServerSocketHandler::onTcpSocketDisconnected()
{
    if (m_isDisconnected) {
        return;
    }
    m_isDisconnected = true;
    m_isClosing = true;
    m_readTimer.stop();
    m_writeTimer.stop();
    m_lingerTimer.stop();
    m_reader->stop();
    m_isAnswerWaiting = false;
    m_isDispatchWaiting = false;
    if (PeerOutputLedger *ledger = m_output.ledger()) {
        ledger->removeWaiter(this);
    }
    // What it held and reserved is given back now, with its allowance, so that the others of
    // its peer and account go on; answers still being made for it are dropped when they come.
    m_output.releaseAllowance();
    m_output.report(0, 0);
    // Contexts the application still holds are not answered any more; they go with the
    // handler on the next turn.
    for (const PendingResponse &pending : m_pending) {
        if (pending.context) {
            disconnect(pending.context, nullptr, this, nullptr);
        }
    }
    m_pending.clear();
    deleteLater();
}

} // namespace http_server_core_impl
