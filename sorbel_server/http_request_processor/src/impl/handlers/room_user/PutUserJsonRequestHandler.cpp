/*
 * Holds the steps shared by the PUT routes of an account. createRequest reads the path id, then
 * the body, and calls the route's createUserRequest only when both were read, so a route need not
 * check either again.
 */
#include "impl/handlers/room_user/PutUserJsonRequestHandler.h"

#include "impl/JsonResponse.h"
#include "impl/SorbelHttpRequestContext.h"
#include "impl/Utils.h"

namespace http_request_processor_impl {

client_server_protocol::Request *PutUserJsonRequestHandler::createRequest(
    SorbelHttpRequestContext *context, JsonResponse &reply)
{
    qint64 userId = 0;
    if (!Utils::pathId(context->request(), &userId))
        return nullptr;
    const QJsonObject body = readJsonObject(context->request(), reply);
    if (!reply.isOk())
        return nullptr;
    return createUserRequest(userId, body, reply);
}

void PutUserJsonRequestHandler::handleResponse(
    SorbelHttpRequestContext *context, const client_server_protocol::Response &)
{
    // The protocol response is left unread.
    JsonResponse().send(context->response());
}

} // namespace http_request_processor_impl
