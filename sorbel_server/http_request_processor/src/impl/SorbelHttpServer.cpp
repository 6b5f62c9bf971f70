#include "impl/SorbelHttpServer.h"

#include "impl/SorbelHttpRequestContext.h"
#include "impl/SorbelHttpSession.h"

namespace http_request_processor_impl {

SorbelHttpServer::SorbelHttpServer(
    SorbelServer *server, NetworkMessageProcessor *networkMessageProcessor, QObject *parent)
    : HttpServer(parent)
    , m_server(server)
    , m_networkMessageProcessor(networkMessageProcessor)
{ }

SorbelHttpServer::~SorbelHttpServer() = default;

void SorbelHttpServer::setRequestHeadFilter(RequestHeadFilter filter)
{
    m_requestHeadFilter = std::move(filter);
}

HttpRequestContext *SorbelHttpServer::createHttpRequestContext(HttpRequest *request)
{
    return new SorbelHttpRequestContext(this, request);
}

HttpSession *SorbelHttpServer::createHttpSession(HttpRequestContext *)
{
    return new SorbelHttpSession();
}

bool SorbelHttpServer::acceptRequestHead(HttpRequestContext *context)
{
    auto *sorbelContext = qobject_cast<SorbelHttpRequestContext *>(context);
    if (sorbelContext == nullptr || !m_requestHeadFilter) {
        return true;
    }
    return m_requestHeadFilter(sorbelContext);
}

} // namespace http_request_processor_impl
