/*
 * Builds the answer to a request for a room's message pages, either the page list or an error, and
 * emits it from a pool thread.
 */
#include "tasks/CreateTextMessagePagesResponseTask.h"

#include "core/ResponseError.h"
#include "impl/NetworkMessageUtil.h"
#include "text_message/sync/TextMessagesResponse.h"

namespace network_message_processor_impl {

CreateTextMessagePagesResponseTask::CreateTextMessagePagesResponseTask(
    const client_server_protocol::TextMessagePagesRequest &request, const EntityIdToLastModifiedMap &map)
    : m_request(request)
    , m_map(map)
{
    setAutoDelete(true);
}

void CreateTextMessagePagesResponseTask::run()
{
    // createResponse returns a plain owning pointer; the unique_ptr takes it over at once, so the
    // response is owned while it travels inside the TaskResponse.
    emit done(TaskResponse<client_server_protocol::TextMessagePagesResponse>(
        std::unique_ptr<client_server_protocol::TextMessagePagesResponse>(createResponse(m_request, m_map))));
}

client_server_protocol::TextMessagePagesResponse *CreateTextMessagePagesResponseTask::createResponse(
    const client_server_protocol::TextMessagePagesRequest &request, const EntityIdToLastModifiedMap &map)
{
    // A page size of 0 or below means pages of one entry.
    const EntityPageList pages = map.toEntityPages(request.textMessagesPerPage());
    // Encodes the pages just to measure them; the room and request ids are not counted.
    const qsizetype pagesSize = client_server_protocol_impl::NetworkMessageUtil::toByteArray(pages).size();
    if (pagesSize > client_server_protocol::TextMessagesResponse::MaxTextMessagesSize) {
        // The limit itself still passes. With 12000 pages above it, the text ends in 12000.
        return new client_server_protocol::TextMessagePagesResponse(request.requestId(),
            client_server_protocol::ResponseError(
                QStringLiteral("Too many pages: ") + QString::number(pages.size())));
    }
    return new client_server_protocol::TextMessagePagesResponse(request.requestId(), request.roomId(), pages);
}

} // namespace network_message_processor_impl
