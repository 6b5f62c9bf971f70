/*
 * Ties one request to its response and passes the response's ready signal on as its own. Request
 * and response are children of the context, so they are deleted with it.
 */
#include "HttpRequestContext.h"

#include "HttpRequest.h"
#include "HttpResponse.h"
#include "HttpServer.h"
#include "HttpSession.h"

#include "ssl/SocketEncryption.h"

#include <QTcpSocket>

HttpRequestContext::HttpRequestContext(HttpServer *server, HttpRequest *request)
    : QObject(server)
    , m_server(server)
    , m_request(request)
    , m_response(new HttpResponse(this))
{
    request->setParent(this);
    connect(m_response, &HttpResponse::responseReady, this, &HttpRequestContext::responseReady);
}

HttpSession *HttpRequestContext::session()
{
    if (!m_isSessionLookedUp) {
        // Set before the lookup, so a null result is remembered and not retried, and a nested call
        // made during session creation returns null instead of recursing.
        m_isSessionLookedUp = true;
        m_session = m_server->findOrCreateHttpSession(this);
    }
    return m_session;
}

bool HttpRequestContext::isSecure() const
{
    return SocketEncryption::isEncrypted(m_request->socket());
}
