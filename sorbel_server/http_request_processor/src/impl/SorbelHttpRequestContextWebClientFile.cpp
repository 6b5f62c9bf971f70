#include "impl/SorbelHttpRequestContext.h"
#include "impl/WebClientFileServer.h"

namespace http_request_processor_impl {

bool SorbelHttpRequestContext::serveWebClientFile(const QString &webRootDir, WebClientSources *sources)
{
    return WebClientFileServer::serve(request(), response(), webRootDir, sources);
}

} // namespace http_request_processor_impl
