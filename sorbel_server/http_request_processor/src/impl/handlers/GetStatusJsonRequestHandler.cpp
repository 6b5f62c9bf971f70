/*
 * Answers at once with the user id that the context already holds, without a protocol request in
 * between, so a client can learn which user its request was authenticated as.
 */
#include "impl/handlers/GetStatusJsonRequestHandler.h"

#include "impl/JsonResponse.h"
#include "impl/SorbelHttpRequestContext.h"

#include <QJsonObject>

namespace http_request_processor_impl {

const HttpRoute &GetStatusJsonRequestHandler::route() const
{
    static const HttpRoute route(HttpRequest::Get, QStringLiteral("^/api/v1/status$"));
    return route;
}

void GetStatusJsonRequestHandler::handleRequest(SorbelHttpRequestContext *context)
{
    QJsonObject body;
    body.insert(QStringLiteral("userId"), context->userId());
    JsonResponse(body).send(context->response());
}

} // namespace http_request_processor_impl
