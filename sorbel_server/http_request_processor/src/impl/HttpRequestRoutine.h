#pragma once

#include <QObject>

namespace http_request_processor_impl {

class HttpRequestHandler;
class SorbelHttpRequestContext;

// The work of answering one request that may outlast the handler's call: a child of the
// request context, so it never outlives the request it serves (a closed connection takes it
// along, and a late result then reaches nobody).
class HttpRequestRoutine : public QObject
{
    Q_OBJECT

public:
    HttpRequestRoutine(HttpRequestHandler *handler, SorbelHttpRequestContext *context);
    ~HttpRequestRoutine() override;

    // Begins the work.
    virtual void start() = 0;

    HttpRequestHandler *handler() const { return m_handler; }
    SorbelHttpRequestContext *context() const { return m_context; }

private:
    HttpRequestHandler *m_handler;
    SorbelHttpRequestContext *m_context;
};

} // namespace http_request_processor_impl
