#include "HttpServer.h"

#include "HttpCookie.h"
#include "HttpRequest.h"
#include "HttpRequestContext.h"
#include "HttpResponse.h"
#include "HttpSession.h"
#include "impl/HttpSessionPool.h"
#include "impl/ServerSocketHandler.h"

#include <QDateTime>
#include <QTcpSocket>

HttpServer::HttpServer(QObject *parent)
    : HttpServer(HttpServerLimits(), parent)
{ }

HttpServer::HttpServer(const HttpServerLimits &limits, QObject *parent)
    : QObject(parent)
    , m_limits(limits)
    , m_clock([] { return QDateTime::currentMSecsSinceEpoch(); })
    , m_sessionPool(new http_server_core_impl::HttpSessionPool(
          limits, [this] { return currentTime(); }, this))
{ }

HttpServer::~HttpServer() = default;

void HttpServer::setLimits(const HttpServerLimits &limits)
{
    m_limits = limits;
    m_sessionPool->setLimits(limits);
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

bool HttpServer::acceptRequestHead(HttpRequestContext *)
{
    return true;
}

int HttpServer::sessionCount() const
{
    return m_sessionPool->size();
}

HttpSession *HttpServer::findOrCreateHttpSession(HttpRequestContext *context)
{
    const HttpCookie cookie = context->request()->cookie(QStringLiteral("SessionId"));
    if (!cookie.isNull()) {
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
    auto *handler = new http_server_core_impl::ServerSocketHandler(this, socket, m_limits);
    connect(
        handler, &http_server_core_impl::ServerSocketHandler::httpRequest, this, &HttpServer::httpRequest);
    ++m_connectionCount;
    connect(handler, &QObject::destroyed, this, [this] { --m_connectionCount; });
}
