/*
 * Carries one HTTP request through a protocol handler and answers it exactly once. start either
 * answers at once, when no request or handler could be made, or hands over to runProtocolHandler,
 * after which one of the two slots answers. Every answering path first sets m_isAnswered and
 * schedules deletion, and the slots test that flag before doing anything.
 */
#include "impl/HttpToSorbelProtocolRequestRoutine.h"

#include "HttpRequest.h"
#include "RequestHandler.h"
#include "core/Request.h"
#include "core/Response.h"
#include "impl/HttpToSorbelProtocolRequestHandler.h"
#include "impl/JsonResponse.h"
#include "impl/SorbelHttpRequestContext.h"
#include "impl/Utils.h"

#include <memory>

namespace http_request_processor_impl {

HttpToSorbelProtocolRequestRoutine::HttpToSorbelProtocolRequestRoutine(
    HttpToSorbelProtocolRequestHandler *handler, SorbelHttpRequestContext *context)
    : HttpRequestRoutine(handler, context)
{ }

HttpToSorbelProtocolRequestRoutine::~HttpToSorbelProtocolRequestRoutine() = default;

const QString &HttpToSorbelProtocolRequestRoutine::noResponseErrorText()
{
    static const QString text = QStringLiteral("Request ended without a response");
    return text;
}

// The cast holds because the constructor accepts only this handler type and the base class has no
// setter for it.
HttpToSorbelProtocolRequestHandler *HttpToSorbelProtocolRequestRoutine::protocolHandler() const
{
    return static_cast<HttpToSorbelProtocolRequestHandler *>(handler());
}

void HttpToSorbelProtocolRequestRoutine::start()
{
    JsonResponse reply;
    // Owned by this scope: the request is deleted when start returns, whichever way it ends.
    const std::unique_ptr<client_server_protocol::Request> request(
        protocolHandler()->createRequest(context(), reply));
    if (request == nullptr) {
        m_isAnswered = true;
        // Deletion waits for the event loop, so context() stays usable for the send below.
        deleteLater();
        if (reply.isOk()) {
            JsonResponse::internalServerError(
                QStringLiteral("Cannot create Request for ") + context()->request()->path())
                .send(context()->response());
        } else {
            reply.send(context()->response());
        }
        return;
    }
    // Prepared before the call, which receives its address and can replace it with a more specific
    // refusal.
    JsonResponse refusal = JsonResponse::internalServerError(
        QStringLiteral("Cannot create RequestHandler for ") + request->type().name());
    RequestHandler *requestHandler = Utils::tryCreateSorbelRequestHandler(context(), request.get(), &refusal);
    if (requestHandler == nullptr) {
        m_isAnswered = true;
        deleteLater();
        refusal.send(context()->response());
        return;
    }
    protocolHandler()->prepareRequestHandler(requestHandler);
    runProtocolHandler(requestHandler);
}

void HttpToSorbelProtocolRequestRoutine::runProtocolHandler(RequestHandler *requestHandler)
{
    // Both signals are connected before the start, so a response created during
    // startAndDeleteLater is not missed.
    connect(requestHandler, &RequestHandler::responseCreated, this,
        &HttpToSorbelProtocolRequestRoutine::onResponseCreated);
    // A handler that ends without a response still goes: the caller is told so.
    connect(requestHandler, &QObject::destroyed, this,
        &HttpToSorbelProtocolRequestRoutine::onProtocolHandlerDestroyed);
    requestHandler->startAndDeleteLater();
}

void HttpToSorbelProtocolRequestRoutine::onResponseCreated(client_server_protocol::Response *response)
{
    // Takes ownership before the flag is tested, so a surplus response is freed too.
    const std::unique_ptr<client_server_protocol::Response> owned(response);
    if (m_isAnswered) {
        return;
    }
    m_isAnswered = true;
    deleteLater();
    if (owned == nullptr) {
        JsonResponse::internalServerError(noResponseErrorText()).send(context()->response());
    } else if (owned->error().isError()) {
        JsonResponse(owned->error()).send(context()->response());
    } else {
        // The response is deleted once this slot returns, so handleResponse must copy what it
        // needs later.
        protocolHandler()->handleResponse(context(), *owned);
    }
}

void HttpToSorbelProtocolRequestRoutine::onProtocolHandlerDestroyed()
{
    if (m_isAnswered) {
        return;
    }
    m_isAnswered = true;
    deleteLater();
    JsonResponse::internalServerError(noResponseErrorText()).send(context()->response());
}

} // namespace http_request_processor_impl
