#include "handlers/diagnostics/ClearStorageCacheRequestHandler.h"

#include "Engine.h"
#include "RamInfoFetcher.h"
#include "SorbelServer.h"
#include "diagnostics/ClearStorageCacheResponse.h"

namespace network_message_processor_impl {

ClearStorageCacheRequestHandler::ClearStorageCacheRequestHandler(const RequestType &request)
    : m_request(request)
{ }

client_server_protocol::Response *ClearStorageCacheRequestHandler::handle()
{
    const qint64 before = RamInfoFetcher::fetch().ramUsedByCurrentProcessInBytes();
    server()->engine()->clearStorageCache();
    const qint64 after = RamInfoFetcher::fetch().ramUsedByCurrentProcessInBytes();
    return new client_server_protocol::ClearStorageCacheResponse(m_request.requestId(), before, after);
}

} // namespace network_message_processor_impl
