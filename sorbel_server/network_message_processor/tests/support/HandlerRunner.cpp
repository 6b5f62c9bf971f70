/*
 * Takes one request handler from creation to its own deletion and returns the response it emitted.
 * The two entry points differ only in which factory of the processor they ask; both hand the
 * handler to start, which connects the capture, starts the handler and runs the event loop until
 * it is gone.
 */
#include "support/HandlerRunner.h"

#include "NetworkMessageProcessor.h"
#include "RequestHandler.h"
#include "core/Request.h"
#include "test_support/EventLoopWaiter.h"

#include <QPointer>

#include <gtest/gtest.h>

namespace processor_test {

HandlerRunner::HandlerRunner(NetworkMessageProcessor *processor)
    : m_processor(processor)
{ }

std::unique_ptr<client_server_protocol::Response> HandlerRunner::run(
    const client_server_protocol::Request &request, qint64 userId, const QByteArray &userSessionId,
    int timeoutMs)
{
    RequestHandler *handler = m_processor->createRequestHandler(request, userId, userSessionId);
    if (handler == nullptr)
        return nullptr;
    return start(handler, timeoutMs);
}

std::unique_ptr<client_server_protocol::Response> HandlerRunner::runPreLogin(
    const client_server_protocol::Request &request)
{
    RequestHandler *handler = m_processor->createPreLoginRequestHandler(request);
    if (handler == nullptr)
        return nullptr;
    return start(handler);
}

std::unique_ptr<client_server_protocol::Response> HandlerRunner::start(RequestHandler *handler, int timeoutMs)
{
    // Shared with the slot, so the slot still has a place to write if the handler outlives a
    // timed-out wait. A second response would delete and replace the first.
    auto response = std::make_shared<std::unique_ptr<client_server_protocol::Response>>();
    QObject::connect(handler, &RequestHandler::responseCreated, handler,
        [response](client_server_protocol::Response *created) { response->reset(created); });
    // Becomes null when the handler is destroyed, so the wait ends at its deletion, not at its
    // response.
    QPointer<RequestHandler> alive(handler);
    handler->startAndDeleteLater();
    EXPECT_TRUE(test_support::runEventLoopUntil([&alive] { return alive.isNull(); }, timeoutMs))
        << "the handler did not finish";
    return std::move(*response);
}

} // namespace processor_test
