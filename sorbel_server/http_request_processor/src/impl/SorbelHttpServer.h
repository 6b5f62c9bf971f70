#pragma once

#include "HttpServer.h"

#include <functional>

class NetworkMessageProcessor;
class SorbelServer;

namespace http_request_processor_impl {

class SorbelHttpRequestContext;

// The HTTP kit as the web front end runs it: every request context is a
// SorbelHttpRequestContext and every cookie session a SorbelHttpSession, and request heads
// are vetted by the head filter before any body byte is read. Requests the kit refuses get
// the JSON error form of the REST interface.
class SorbelHttpServer : public HttpServer
{
    Q_OBJECT

public:
    using RequestHeadFilter = std::function<bool(SorbelHttpRequestContext *context)>;

    SorbelHttpServer(SorbelServer *server, NetworkMessageProcessor *networkMessageProcessor, QObject *parent);
    ~SorbelHttpServer() override;

    SorbelServer *server() const { return m_server; }
    NetworkMessageProcessor *networkMessageProcessor() const { return m_networkMessageProcessor; }

    // Without a filter every head is accepted.
    void setRequestHeadFilter(RequestHeadFilter filter);

    HttpRequestContext *createHttpRequestContext(HttpRequest *request) override;
    HttpSession *createHttpSession(HttpRequestContext *context) override;
    bool acceptRequestHead(HttpRequestContext *context) override;
    // A request the kit could not read is answered in the REST interface's JSON error form.
    void prepareRefusal(HttpRequestContext *context) override;

private:
    SorbelServer *m_server;
    NetworkMessageProcessor *m_networkMessageProcessor;
    RequestHeadFilter m_requestHeadFilter;
};

} // namespace http_request_processor_impl
