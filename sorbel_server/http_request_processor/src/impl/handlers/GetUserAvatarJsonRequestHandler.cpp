/*
 * Asks for the thumbnail of the one user named in the path and sends its bytes as an image.
 */
#include "impl/handlers/GetUserAvatarJsonRequestHandler.h"

#include "impl/JsonResponse.h"
#include "impl/SorbelHttpRequestContext.h"
#include "impl/Utils.h"
#include "impl/handlers/AvatarReply.h"
#include "user_picture/UserThumbnailsRequest.h"
#include "user_picture/UserThumbnailsResponse.h"

namespace http_request_processor_impl {

const HttpRoute &GetUserAvatarJsonRequestHandler::route() const
{
    static const HttpRoute route(HttpRequest::Get, QStringLiteral("^/api/v1/users/\\d+/avatar.jpg$"));
    return route;
}

client_server_protocol::Request *GetUserAvatarJsonRequestHandler::createRequest(
    SorbelHttpRequestContext *context, JsonResponse &)
{
    qint64 userId = 0;
    if (!Utils::pathId(context->request(), &userId))
        return nullptr;
    return new client_server_protocol::UserThumbnailsRequest(
        client_server_protocol::Request::nextRequestId(), FlatSet<qint64>({userId}));
}

void GetUserAvatarJsonRequestHandler::handleResponse(
    SorbelHttpRequestContext *context, const client_server_protocol::Response &response)
{
    const QMap<qint64, QByteArray> &thumbnails
        = static_cast<const client_server_protocol::UserThumbnailsResponse &>(response).userThumbnails();
    // No entry in the map gives 404. An entry with empty bytes passes this test and is answered
    // with 200 and a length of 0, so the two cases stay distinct for the client.
    if (thumbnails.isEmpty()) {
        JsonResponse::notFound(QString()).send(context->response());
        return;
    }
    // first() needs a map that is not empty, which the return above ensures; the request named a
    // single id, so its entry is the one expected here.
    AvatarReply::send(context->response(), thumbnails.first());
}

} // namespace http_request_processor_impl
