/*
 * Passes the context's own request and response to WebClientFileServer, with the server's peer log
 * limiter or null when there is no server.
 */
#include "impl/SorbelHttpRequestContext.h"
#include "impl/SorbelHttpServer.h"
#include "impl/WebClientFileServer.h"

namespace http_request_processor_impl {

bool SorbelHttpRequestContext::serveWebClientFile(const QString &webRootDir, WebClientSources *sources)
{
    return WebClientFileServer::serve(request(), response(), webRootDir, sources,
        m_httpServer != nullptr ? m_httpServer->peerLogLimiter() : nullptr);
}

} // namespace http_request_processor_impl
