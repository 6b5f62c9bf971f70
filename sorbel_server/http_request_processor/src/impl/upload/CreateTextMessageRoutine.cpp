/*
 * Creates one plain-text message in a room by way of the protocol's create request. start sends it
 * through runRequest, and onResponse either passes the error on or keeps the new message's id.
 */
#include "impl/upload/CreateTextMessageRoutine.h"

#include "text_message/create/CreateTextMessageRequest.h"
#include "text_message/create/CreateTextMessageResponse.h"

#include <memory>

namespace http_request_processor_impl {

CreateTextMessageRoutine::CreateTextMessageRoutine(
    HttpRequestHandler *handler, SorbelHttpRequestContext *context, qint64 roomId, const QString &text)
    : CreateEntityRoutine(handler, context)
    , m_roomId(roomId)
    , m_text(text)
{ }

void CreateTextMessageRoutine::start()
{
    // Parent id 0 makes it a top-level message, not a comment; the empty byte array leaves it
    // without properties.
    const client_server_protocol::CreateTextMessageRequest request(
        client_server_protocol::Request::nextRequestId(), m_roomId, 0, TextMessageType::Regular,
        TextMarkupType::TextPlain, m_text, QByteArray());
    runRequest(request);
}

void CreateTextMessageRoutine::onResponse(client_server_protocol::Response *response)
{
    const std::unique_ptr<client_server_protocol::Response> owned(response);
    if (response->error().isError()) {
        reportError(JsonResponse(response->error()));
        return;
    }
    // Stored before the report, so a slot on finished can already read it.
    m_textMessageId
        = static_cast<client_server_protocol::CreateTextMessageResponse *>(response)->createdTextMessageId();
    reportFinished();
}

} // namespace http_request_processor_impl
