#pragma once

#include "impl/HttpRequestHandler.h"

namespace http_request_processor_impl {

// GET /api/v1/status: {"userId"} of the authenticated caller, however it authenticated.
class GetStatusJsonRequestHandler : public HttpRequestHandler
{
public:
    const HttpRoute &route() const override;
    void handleRequest(SorbelHttpRequestContext *context) override;
};

} // namespace http_request_processor_impl
