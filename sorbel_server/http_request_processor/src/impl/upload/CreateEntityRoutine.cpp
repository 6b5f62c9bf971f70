/*
 * Gives upload steps their shared frame: sending a protocol request to its handler and reporting
 * one outcome. Both report methods go through the same flag, so whichever comes first wins and
 * later calls do nothing.
 */
#include "impl/upload/CreateEntityRoutine.h"

#include "RequestHandler.h"
#include "core/NetworkMessageType.h"
#include "core/Request.h"
#include "core/Response.h"
#include "impl/HttpToSorbelProtocolRequestRoutine.h"
#include "impl/Utils.h"

namespace http_request_processor_impl {

void CreateEntityRoutine::reportError(const JsonResponse &error)
{
    if (m_hasReported)
        return;
    // Set before stopWork and the signal, so a slot that calls back in finds the routine already
    // reported.
    m_hasReported = true;
    stopWork();
    // Deletion waits for the event loop, so the object outlives the emit below.
    deleteLater();
    emit errorOccured(error);
}

void CreateEntityRoutine::reportFinished()
{
    if (m_hasReported)
        return;
    m_hasReported = true;
    stopWork();
    deleteLater();
    emit finished();
}

void CreateEntityRoutine::runRequest(const client_server_protocol::Request &request)
{
    // The answer used unless the helper, which gets its address, puts another in its place.
    JsonResponse refusal = JsonResponse::internalServerError(
        QStringLiteral("Cannot create RequestHandler for ") + request.type().name());
    RequestHandler *requestHandler = Utils::tryCreateSorbelRequestHandler(context(), &request, &refusal);
    if (requestHandler == nullptr) {
        reportError(refusal);
        return;
    }
    m_isAwaitingResponse = true;
    connect(requestHandler, &RequestHandler::responseCreated, this,
        [this](client_server_protocol::Response *response) {
            // Cleared first, so the handler's later destruction is not taken for a missing
            // response.
            m_isAwaitingResponse = false;
            if (response == nullptr || hasReported()) {
                delete response;
                return;
            }
            onResponse(response);
        });
    // A handler that ends without a response still ends this step.
    connect(requestHandler, &QObject::destroyed, this, [this] {
        if (m_isAwaitingResponse)
            reportError(
                JsonResponse::internalServerError(HttpToSorbelProtocolRequestRoutine::noResponseErrorText()));
    });
    requestHandler->startAndDeleteLater();
}

void CreateEntityRoutine::onResponse(client_server_protocol::Response *response)
{
    delete response;
}

} // namespace http_request_processor_impl
