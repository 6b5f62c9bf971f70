/*
 * Builds the chart request with a fresh request id on each call. Neither the context nor the reply
 * is used, so this step reads nothing from the HTTP request and refuses nothing.
 */
#include "impl/handlers/room_user/UsersToRoomsChartJsonRequestHandler.h"

#include "HttpRequest.h"
#include "impl/JsonResponse.h"
#include "impl/SorbelHttpRequestContext.h"
#include "user_to_room_relation/UsersToRoomsChartRequest.h"

namespace http_request_processor_impl {

client_server_protocol::Request *UsersToRoomsChartJsonRequestHandler::createRequest(
    SorbelHttpRequestContext *, JsonResponse &)
{
    return new client_server_protocol::UsersToRoomsChartRequest(
        client_server_protocol::Request::nextRequestId(), QByteArray());
}

} // namespace http_request_processor_impl
