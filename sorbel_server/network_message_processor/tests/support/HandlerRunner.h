#pragma once

#include "core/Response.h"

#include <QByteArray>
#include <QtGlobal>

#include <memory>

class NetworkMessageProcessor;
class RequestHandler;

namespace client_server_protocol {
class Request;
}

namespace processor_test {

// Runs request handlers as the HTTP side does: without a connection, the response captured
// from responseCreated. Each run waits until the handler has deleted itself.
class HandlerRunner
{
public:
    explicit HandlerRunner(NetworkMessageProcessor *processor);

    // The handler of the logged-in factory for the request, started; its response, or null
    // when there is no handler or it answered nothing (or did not finish within timeoutMs).
    std::unique_ptr<client_server_protocol::Response> run(const client_server_protocol::Request &request,
        qint64 userId, const QByteArray &userSessionId, int timeoutMs = 30000);
    // The same with the pre-login factory.
    std::unique_ptr<client_server_protocol::Response> runPreLogin(
        const client_server_protocol::Request &request);
    // Starts the handler (which the runner takes over) and waits for its end.
    static std::unique_ptr<client_server_protocol::Response> start(
        RequestHandler *handler, int timeoutMs = 30000);

private:
    NetworkMessageProcessor *m_processor = nullptr;
};

} // namespace processor_test
