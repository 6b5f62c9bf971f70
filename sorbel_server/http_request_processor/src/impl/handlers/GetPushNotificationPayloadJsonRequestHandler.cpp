/*
 * Builds the JSON for the push notification of one text message. The message is fetched through a
 * protocol request; the sender's name, the server id and the body text are then obtained through
 * this server's engine. The fields are gathered in one object, which is wrapped under "payload"
 * before it is sent.
 */
#include "impl/handlers/GetPushNotificationPayloadJsonRequestHandler.h"

#include "Engine.h"
#include "ServerPropertyEngine.h"
#include "SorbelServer.h"
#include "User.h"
#include "UserEngine.h"
#include "impl/JsonResponse.h"
#include "impl/SorbelHttpRequestContext.h"
#include "impl/Utils.h"
#include "payload/PushNotificationBodyText.h"
#include "payload/PushPayloadType.h"
#include "text_message/sync/TextMessagesRequest.h"
#include "text_message/sync/TextMessagesResponse.h"

#include <QJsonObject>

namespace http_request_processor_impl {

const HttpRoute &GetPushNotificationPayloadJsonRequestHandler::route() const
{
    static const HttpRoute route(HttpRequest::Get, QStringLiteral("^/api/v1/push-notification/\\d+$"));
    return route;
}

client_server_protocol::Request *GetPushNotificationPayloadJsonRequestHandler::createRequest(
    SorbelHttpRequestContext *context, JsonResponse &)
{
    qint64 textMessageId = 0;
    if (!Utils::pathId(context->request(), &textMessageId))
        return nullptr;
    return new client_server_protocol::TextMessagesRequest(
        client_server_protocol::Request::nextRequestId(), FlatSet<qint64>({textMessageId}));
}

void GetPushNotificationPayloadJsonRequestHandler::handleResponse(
    SorbelHttpRequestContext *context, const client_server_protocol::Response &response)
{
    const TextMessageSet &textMessages
        = static_cast<const client_server_protocol::TextMessagesResponse &>(response).textMessages();
    // An empty set and a null first entry both count as not found; the empty test has to come
    // first because at(0) needs an element.
    if (textMessages.isEmpty() || textMessages.at(0).isNull()) {
        JsonResponse::notFound(QStringLiteral("TextMessage not found")).send(context->response());
        return;
    }
    const TextMessage &textMessage = textMessages.at(0);
    Engine *engine = context->server()->engine();
    const User sender = engine->userEngine()->userByUserId(textMessage.userId());
    QJsonObject payload;
    payload.insert(QStringLiteral("type"), int(PushPayloadType::TextMessage));
    // The id is raw bytes, so it is written as hex, two digits a byte: the bytes 0x0A 0xFF become
    // "0aff".
    payload.insert(
        QStringLiteral("serverId"), QString::fromLatin1(engine->serverPropertyEngine()->serverId().toHex()));
    payload.insert(QStringLiteral("roomId"), textMessage.roomId());
    payload.insert(QStringLiteral("textMessageId"), textMessage.textMessageId());
    payload.insert(QStringLiteral("senderUserId"), textMessage.userId());
    payload.insert(QStringLiteral("recipientUserId"), context->userId());
    // An unknown sender does not fail the request: the title falls back to a fixed text, while
    // "senderUserId" still holds the id from the message.
    payload.insert(
        QStringLiteral("title"), sender.isNull() ? QStringLiteral("Unknown User") : sender.displayName());
    payload.insert(QStringLiteral("body"), PushNotificationBodyText::fromTextMessage(textMessage, engine));
    QJsonObject body;
    // insert() stores the object as it is now, so payload must be complete; a field added to it
    // later would not reach the answer.
    body.insert(QStringLiteral("payload"), payload);
    JsonResponse(body).send(context->response());
}

} // namespace http_request_processor_impl
