#pragma once

#include "impl/HttpRequestRoutine.h"

class RequestHandler;

namespace client_server_protocol {
class Response;
}

namespace http_request_processor_impl {

class HttpToSorbelProtocolRequestHandler;

// Runs one REST call as a client-protocol request: builds it with the handler, has request
// processing create and start its protocol handler behind the permission check, and turns
// the protocol response into the HTTP answer. Deletes itself once it has answered.
class HttpToSorbelProtocolRequestRoutine : public HttpRequestRoutine
{
    Q_OBJECT

public:
    HttpToSorbelProtocolRequestRoutine(
        HttpToSorbelProtocolRequestHandler *handler, SorbelHttpRequestContext *context);
    ~HttpToSorbelProtocolRequestRoutine() override;

    void start() override;
    // Runs the protocol handler made for this routine's request (not started yet) and answers
    // from its response.
    void runProtocolHandler(RequestHandler *requestHandler);

    // The text of the answer when the protocol handler ends without a response.
    static const QString &noResponseErrorText();

private slots:
    void onResponseCreated(client_server_protocol::Response *response);
    void onProtocolHandlerDestroyed();

private:
    HttpToSorbelProtocolRequestHandler *protocolHandler() const;

    bool m_isAnswered = false;
};

} // namespace http_request_processor_impl
