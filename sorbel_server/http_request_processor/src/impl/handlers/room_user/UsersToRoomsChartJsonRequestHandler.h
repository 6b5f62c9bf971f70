#pragma once

#include "impl/HttpToSorbelProtocolRequestHandler.h"

namespace http_request_processor_impl {

// The request of the rooms and users lists: the caller's whole users-to-rooms chart (asked
// for with no checksum of a copy, so that it always comes), whose ids the lists then read
// from the engine.
class UsersToRoomsChartJsonRequestHandler : public HttpToSorbelProtocolRequestHandler
{
public:
    client_server_protocol::Request *createRequest(
        SorbelHttpRequestContext *context, JsonResponse &reply) override;
};

} // namespace http_request_processor_impl
