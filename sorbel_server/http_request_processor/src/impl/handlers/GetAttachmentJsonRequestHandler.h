#pragma once

#include "impl/HttpToSorbelProtocolRequestHandler.h"

namespace http_request_processor_impl {

// GET /api/v1/attachments/<id>: the attachment's JSON form. GET /api/v1/attachments/<id>/<name>:
// its file, when the percent-decoded name is exactly the attachment's file name; the HTTP kit
// serves "Range" requests on it. The state is not looked at: a file is sent with whatever it
// holds (native clients read unfinished files too).
class GetAttachmentJsonRequestHandler : public HttpToSorbelProtocolRequestHandler
{
public:
    const HttpRoute &route() const override;
    client_server_protocol::Request *createRequest(
        SorbelHttpRequestContext *context, JsonResponse &reply) override;
    void handleResponse(
        SorbelHttpRequestContext *context, const client_server_protocol::Response &response) override;
};

} // namespace http_request_processor_impl
