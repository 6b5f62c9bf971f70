#include "handlers/attachment/AttachmentChunkRequestHandler.h"

#include "AttachmentFileStorage.h"
#include "SorbelServer.h"
#include "attachment/download/AttachmentChunkResponse.h"

namespace network_message_processor_impl {

AttachmentChunkRequestHandler::AttachmentChunkRequestHandler(const RequestType &request)
    : m_request(request)
{ }

client_server_protocol::Response *AttachmentChunkRequestHandler::handle()
{
    // The store bounds the length to what one answer can carry and refuses a negative offset
    // or length before it allocates anything.
    return new client_server_protocol::AttachmentChunkResponse(
        AttachmentFileStorage::instance(server())->readAttachmentChunk(m_request));
}

} // namespace network_message_processor_impl
