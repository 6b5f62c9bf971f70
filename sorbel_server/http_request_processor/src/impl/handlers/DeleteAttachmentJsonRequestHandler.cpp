/*
 * Serves a DELETE on an attachment path: the id in the path becomes a protocol request, and
 * whatever response comes back is answered with a default JsonResponse.
 */
#include "impl/handlers/DeleteAttachmentJsonRequestHandler.h"

#include "attachment/delete/DeleteAttachmentRequest.h"
#include "impl/JsonResponse.h"
#include "impl/SorbelHttpRequestContext.h"
#include "impl/Utils.h"

namespace http_request_processor_impl {

const HttpRoute &DeleteAttachmentJsonRequestHandler::route() const
{
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const HttpRoute route(HttpRequest::Delete, QStringLiteral("^/api/v1/attachments/\\d+$"));
    return route;
}

client_server_protocol::Request *DeleteAttachmentJsonRequestHandler::createRequest(
    SorbelHttpRequestContext *context, JsonResponse &)
{
    qint64 attachmentId = 0;
    if (!Utils::pathId(context->request(), &attachmentId))
        return nullptr;
    return new client_server_protocol::DeleteAttachmentRequest(
        client_server_protocol::Request::nextRequestId(), attachmentId);
}

void DeleteAttachmentJsonRequestHandler::handleResponse(
    SorbelHttpRequestContext *context, const client_server_protocol::Response &)
{
    JsonResponse().send(context->response());
}

} // namespace http_request_processor_impl
