#pragma once

#include "impl/HttpToSorbelProtocolRequestHandler.h"

namespace http_request_processor_impl {

// POST /api/v1/login with {"userName", "password"}: the client-protocol login of a Web
// client. Success answers {"userId"} and sets the session cookie; every refusal is 401
// "The username or password is invalid.". Needs no authentication.
class PostLoginJsonRequestHandler : public HttpToSorbelProtocolRequestHandler
{
public:
    const HttpRoute &route() const override;
    bool isAuthenticationRequired() const override { return false; }
    client_server_protocol::Request *createRequest(
        SorbelHttpRequestContext *context, JsonResponse &reply) override;
    void handleResponse(
        SorbelHttpRequestContext *context, const client_server_protocol::Response &response) override;
};

} // namespace http_request_processor_impl
