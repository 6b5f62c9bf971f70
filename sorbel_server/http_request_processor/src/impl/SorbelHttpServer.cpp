/*
 * Plugs the web front end's own contexts, sessions, head filter and error format into the HTTP kit
 * by overriding its hooks. The context made for a request is the one acceptRequestHead casts back
 * and shows to the filter, and prepareRefusal gives a refused request its JSON body.
 */
#include "impl/SorbelHttpServer.h"

#include "impl/JsonResponse.h"
#include "impl/SorbelHttpRequestContext.h"
#include "impl/SorbelHttpSession.h"

#include "HttpResponse.h"

namespace http_request_processor_impl {

namespace {

// What a caller is told about a request the kit could not read, by its status.
QString sorbelHttpServerRefusalText(int statusCode)
{
    // Statuses without a text of their own, such as 400, fall to the default and are reported as
    // malformed.
    switch (statusCode) {
    case 413:
        return QStringLiteral("The request body is too large");
    case 431:
        return QStringLiteral("The request header fields are too large");
    case 501:
        return QStringLiteral("The request body's transfer coding is not supported");
    case 503:
        return QStringLiteral("The server cannot take the upload now");
    default:
        return QStringLiteral("The request is malformed");
    }
}

} // namespace

SorbelHttpServer::SorbelHttpServer(
    SorbelServer *server, NetworkMessageProcessor *networkMessageProcessor, QObject *parent)
    : HttpServer(parent)
    , m_server(server)
    , m_networkMessageProcessor(networkMessageProcessor)
{ }

SorbelHttpServer::~SorbelHttpServer() = default;

void SorbelHttpServer::setRequestHeadFilter(RequestHeadFilter filter)
{
    m_requestHeadFilter = std::move(filter);
}

HttpRequestContext *SorbelHttpServer::createHttpRequestContext(HttpRequest *request)
{
    return new SorbelHttpRequestContext(this, request);
}

HttpSession *SorbelHttpServer::createHttpSession(HttpRequestContext *)
{
    // A new session has user id -1 and an empty session id until setAuthenticatedUser mirrors a
    // user into it.
    return new SorbelHttpSession();
}

bool SorbelHttpServer::acceptRequestHead(HttpRequestContext *context)
{
    auto *sorbelContext = qobject_cast<SorbelHttpRequestContext *>(context);
    // Calling an empty std::function throws std::bad_function_call, so the filter is tested before
    // it is used.
    if (sorbelContext == nullptr || !m_requestHeadFilter) {
        return true;
    }
    return m_requestHeadFilter(sorbelContext);
}

void SorbelHttpServer::prepareRefusal(HttpRequestContext *context)
{
    HttpResponse *response = context->response();
    // The status already on the response is kept and repeated in the body: 413 gives
    // "httpStatusCode" 413 with "The request body is too large".
    const JsonResponse refusal(
        response->statusCode(), sorbelHttpServerRefusalText(response->statusCode().value()));
    response->setContentType(QStringLiteral("application/json"));
    // Set, not sent: the kit sends the refusal itself.
    response->setMessageBody(refusal.toByteArray());
}

} // namespace http_request_processor_impl
