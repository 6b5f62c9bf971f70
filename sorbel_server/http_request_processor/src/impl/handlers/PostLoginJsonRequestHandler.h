#pragma once

#include "impl/HttpToSorbelProtocolRequestHandler.h"

namespace http_request_processor_impl {

// POST /api/v1/login with {"userName", "password"}: the client-protocol login of a Web
// client, run by the same login handler as the frame protocol's, which is told the caller's
// address so that the login throttle counts web logins as it counts the others. Success
// answers {"userId"} and sets the session cookie; every refusal (a throttled one too) is 401
// "The username or password is invalid.". Needs no authentication.
class PostLoginJsonRequestHandler : public HttpToSorbelProtocolRequestHandler
{
public:
    const HttpRoute &route() const override;
    bool isAuthenticationRequired() const override { return false; }
    void handleRequest(SorbelHttpRequestContext *context) override;
    client_server_protocol::Request *createRequest(
        SorbelHttpRequestContext *context, JsonResponse &reply) override;
    void handleResponse(
        SorbelHttpRequestContext *context, const client_server_protocol::Response &response) override;
};

} // namespace http_request_processor_impl
