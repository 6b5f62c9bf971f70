#pragma once

#include "impl/HttpRequestHandler.h"

namespace client_server_protocol {
class Request;
class Response;
} // namespace client_server_protocol

class JsonResponse;
class RequestHandler;

namespace http_request_processor_impl {

// A route carried out as one client-protocol request through the handlers that serve the
// native clients. handleRequest starts an HttpToSorbelProtocolRequestRoutine, which calls
// createRequest, runs the request behind the permission check and calls handleResponse with
// a response that carries no error.
class HttpToSorbelProtocolRequestHandler : public HttpRequestHandler
{
public:
    void handleRequest(SorbelHttpRequestContext *context) override;

    // The request for this HTTP request (built with Request::nextRequestId), owned by the
    // caller. Null with reply still OK: no request could be made (answered 500 "Cannot create
    // Request for " and the path). Null with reply set to an error: that error is the answer.
    virtual client_server_protocol::Request *createRequest(
        SorbelHttpRequestContext *context, JsonResponse &reply)
        = 0;
    // Called once the protocol handler for the request is made and before it starts: a route
    // may tell it what its own answer needs (a bound on what it reads). Nothing by default.
    virtual void prepareRequestHandler(RequestHandler *requestHandler);
    // Writes the answer for a response without error (JSON, or the bytes of a file) and
    // finishes the HTTP response. An error response never comes here: it is answered 400
    // "Request Error: " and its text.
    virtual void handleResponse(
        SorbelHttpRequestContext *context, const client_server_protocol::Response &response)
        = 0;
};

} // namespace http_request_processor_impl
