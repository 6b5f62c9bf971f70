#include "impl/handlers/text_message/TextMessageRouteSupport.h"

#include "impl/JsonResponse.h"
#include "impl/Utils.h"

#include "Engine.h"
#include "TextMessage.h"
#include "TextMessageEngine.h"
#include "TextMessageSet.h"
#include "impl/JsonForms.h"
#include "text_message/create/CreateTextMessageRequest.h"
#include "text_message/pagination/TextMessagesInRoomResponse.h"

#include <QString>

namespace http_request_processor_impl {

JsonResponse TextMessageRouteSupport::postRefusal(SorbelHttpRequestContext *context, qint64 roomId,
    qint64 parentTextMessageId, qint64 userId, const QString &notFoundText, PostKind kind)
{
    if (!Utils::roomRefusal(context, roomId, userId).isOk()) {
        return JsonResponse::notFound(notFoundText);
    }
    // The text is not read yet: a message with text is asked as one (a message without text
    // needs the right to send files as well).
    const QString text = kind == PostKind::Text ? QStringLiteral("text") : QString();
    const client_server_protocol::CreateTextMessageRequest request(
        client_server_protocol::Request::nextRequestId(), roomId, parentTextMessageId,
        TextMessageType::Regular, TextMarkupType::TextPlain, text, QByteArray());
    return Utils::permissionRefusal(context, request, userId);
}

client_server_protocol::CreateTextMessageRequest *TextMessageRouteSupport::newCreateRequest(
    qint64 roomId, qint64 parentTextMessageId, const QJsonObject &body)
{
    return new client_server_protocol::CreateTextMessageRequest(
        client_server_protocol::Request::nextRequestId(), roomId, parentTextMessageId,
        TextMessageType::Regular, TextMarkupType::TextPlain, body.value(QStringLiteral("content")).toString(),
        QByteArray());
}

qint64 TextMessageRouteSupport::roomIdOfTextMessage(Engine *engine, qint64 textMessageId)
{
    const TextMessage textMessage = engine->textMessageEngine()->textMessageByTextMessageId(textMessageId);
    return textMessage.isNull() ? 0 : textMessage.roomId();
}

QJsonArray TextMessageRouteSupport::textMessagesToJsonArray(
    const client_server_protocol::TextMessagesInRoomResponse &response, Level level)
{
    QJsonArray messages;
    for (const TextMessage &textMessage : response.textMessages()) {
        const bool isComment = textMessage.parentTextMessageId() > 0;
        if (isComment != (level == Level::Comments))
            continue;
        messages.append(textMessageToJsonObject(textMessage, response.attachments(),
            response.commentCountByMessageId().value(textMessage.textMessageId(), 0)));
    }
    return messages;
}

} // namespace http_request_processor_impl
