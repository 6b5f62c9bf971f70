#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QtGlobal>

class Engine;

namespace client_server_protocol {
class CreateTextMessageRequest;
class TextMessagesInRoomResponse;
} // namespace client_server_protocol

namespace http_request_processor_impl {

// What the text-message routes share.
class TextMessageRouteSupport
{
public:
    enum class Level {
        // Messages without a parent (parent id 0 or less).
        TopLevel,
        // Comments (parent id greater than 0).
        Comments,
    };

    // A plain-text regular message with the body's "content" (empty when it is missing or not
    // a text) and no properties, with the next request id.
    static client_server_protocol::CreateTextMessageRequest *newCreateRequest(
        qint64 roomId, qint64 parentTextMessageId, const QJsonObject &body);

    // The room of the message; 0 when the message does not exist.
    static qint64 roomIdOfTextMessage(Engine *engine, qint64 textMessageId);

    // The JSON forms of the response's messages of that level, in the response's order, each
    // with its attachments and its comment count (0 when the response has none for it).
    static QJsonArray textMessagesToJsonArray(
        const client_server_protocol::TextMessagesInRoomResponse &response, Level level);
};

} // namespace http_request_processor_impl
