/*
 * Accepts sockets within the connection limits, gives each one a handler and passes the handlers'
 * requests on through httpRequest. The session pool, the budget and the output ledger belong to
 * the server as a whole, and the handlers get the same budget and ledger, so those totals span all
 * connections. Sessions are found through the "SessionId" cookie or created on demand when a
 * context asks for one.
 */
#include "HttpServer.h"

#include "HttpCookie.h"
#include "HttpRequest.h"
#include "HttpRequestContext.h"
#include "HttpResponse.h"
#include "HttpSession.h"
#include "PeerOutputLedger.h"
#include "diagnostics/PeerLogLimiter.h"
#include "impl/HttpServerBudget.h"
#include "impl/HttpSessionPool.h"
#include "impl/ServerSocketHandler.h"

#include <QDateTime>
#include <QDebug>
#include <QTcpSocket>

HttpServer::HttpServer(QObject *parent)
    : HttpServer(HttpServerLimits(), parent)
{ }

// The pool gets a function that calls currentTime rather than the clock itself, so a later
// setClock reaches the pool too.
HttpServer::HttpServer(const HttpServerLimits &limits, QObject *parent)
    : QObject(parent)
    , m_limits(limits)
    , m_clock([] { return QDateTime::currentMSecsSinceEpoch(); })
    , m_sessionPool(new http_server_core_impl::HttpSessionPool(
          limits, [this] { return currentTime(); }, this))
    , m_budget(std::make_shared<http_server_core_impl::HttpServerBudget>(
          limits.maxBodyMemory, limits.maxSpoolBytes))
    , m_outputLedger(std::make_shared<PeerOutputLedger>())
    , m_peerLogLimiter(PeerLogLimiter::processWide())
{
    m_budget->setSpoolFolder(limits.temporaryFolder, limits.spoolFreeSpaceFloor);
    m_budget->setSmallBodySize(limits.maxSmallBodySize);
}

HttpServer::~HttpServer() = default;

void HttpServer::setPeerLogLimiter(std::shared_ptr<PeerLogLimiter> limiter)
{
    // A null limiter brings back the process-wide one, so m_peerLogLimiter can be used without a
    // null check.
    m_peerLogLimiter = limiter ? std::move(limiter) : PeerLogLimiter::processWide();
}

// Passes the new values to the pool and the budget, which were given their own at construction; a
// limit added to one of them has to be passed on here as well. Lower connection limits close
// nothing here: they are compared when the next socket arrives.
void HttpServer::setLimits(const HttpServerLimits &limits)
{
    m_limits = limits;
    m_sessionPool->setLimits(limits);
    m_budget->setLimits(limits.maxBodyMemory, limits.maxSpoolBytes);
    m_budget->setSpoolFolder(limits.temporaryFolder, limits.spoolFreeSpaceFloor);
    m_budget->setSmallBodySize(limits.maxSmallBodySize);
    // Bounds that have grown may let waiting connections go on.
    m_outputLedger->scheduleWakePass();
}

qint64 HttpServer::bodyMemoryInUse() const
{
    return m_budget->inUse(http_server_core_impl::HttpServerBudget::Kind::Memory);
}

qint64 HttpServer::spoolBytesInUse() const
{
    return m_budget->inUse(http_server_core_impl::HttpServerBudget::Kind::Spool);
}

qint64 HttpServer::unsentAnswerBytes() const
{
    return m_outputLedger->total();
}

void HttpServer::setClock(const std::function<qint64()> &clock)
{
    m_clock = clock;
}

qint64 HttpServer::currentTime() const
{
    return m_clock();
}

HttpRequestContext *HttpServer::createHttpRequestContext(HttpRequest *request)
{
    return new HttpRequestContext(this, request);
}

HttpSession *HttpServer::createHttpSession(HttpRequestContext *)
{
    return new HttpSession();
}

// Accepts every request head by default.
bool HttpServer::acceptRequestHead(HttpRequestContext *)
{
    return true;
}

void HttpServer::prepareRefusal(HttpRequestContext *) { }

int HttpServer::sessionCount() const
{
    return m_sessionPool->size();
}

// Looks up the session named by the cookie and otherwise creates one, adds it to the pool and
// sends its cookie. The response must not have been sent yet, or the new cookie would miss it.
// Null comes back only when createHttpSession returns null.
HttpSession *HttpServer::findOrCreateHttpSession(HttpRequestContext *context)
{
    const HttpCookie cookie = context->request()->cookie(QStringLiteral("SessionId"));
    if (!cookie.isNull()) {
        // An id the pool does not find falls through to a new session. The new cookie then carries
        // that session's own id, not the value the client sent.
        if (HttpSession *session = m_sessionPool->find(cookie.value().toUtf8())) {
            return session;
        }
    }
    HttpSession *session = createHttpSession(context);
    if (session == nullptr) {
        return nullptr;
    }
    m_sessionPool->add(session);
    HttpCookie sessionCookie(QStringLiteral("SessionId"), QString::fromLatin1(session->id()));
    sessionCookie.setPath(QStringLiteral("/"));
    sessionCookie.setSameSite(QStringLiteral("Strict"));
    // Browsers generally do not send a Secure cookie back over plain HTTP, so setting it there
    // would start a new session on each request.
    sessionCookie.setSecure(context->isSecure());
    sessionCookie.setHttpOnly(true);
    context->response()->addCookie(sessionCookie);
    return session;
}

void HttpServer::handleIncomingConnection(QTcpSocket *socket)
{
    if (socket == nullptr) {
        return;
    }
    const QHostAddress address = socket->peerAddress();
    const PeerKey peer(address);
    // value() yields 0 for an unknown peer without inserting it. With a per-peer limit of 2, the
    // third simultaneous connection of a peer is refused.
    if (m_connectionCount >= m_limits.maxConnections
        || m_connectionsPerPeer.value(peer) >= m_limits.maxConnectionsPerPeer) {
        // The text without the address serves as the limiter's kind, so it has to stay the same
        // for every refusal.
        static const QString line
            = QStringLiteral("Refused an HTTP connection over the connection limit from");
        if (m_peerLogLimiter->admit(peer, line)) {
            qWarning().noquote() << line << address.toString();
        }
        // Drops the connection at once, without an HTTP answer. The socket gets no handler, so it
        // is deleted here.
        socket->abort();
        socket->deleteLater();
        return;
    }
    auto *handler
        = new http_server_core_impl::ServerSocketHandler(this, socket, m_limits, m_budget, m_outputLedger);
    connect(
        handler, &http_server_core_impl::ServerSocketHandler::httpRequest, this, &HttpServer::httpRequest);
    // Counted only after the refusal check, and taken back once when the handler is destroyed, so
    // each handler must be deleted for its place to become free.
    ++m_connectionCount;
    ++m_connectionsPerPeer[peer];
    connect(handler, &QObject::destroyed, this, [this, peer] {
        --m_connectionCount;
        const auto found = m_connectionsPerPeer.find(peer);
        // An entry that falls from 1 to 0 is erased, so the table holds only peers that are
        // connected now and does not grow with every address seen.
        if (found != m_connectionsPerPeer.end() && --found.value() <= 0) {
            m_connectionsPerPeer.erase(found);
        }
    });
}
