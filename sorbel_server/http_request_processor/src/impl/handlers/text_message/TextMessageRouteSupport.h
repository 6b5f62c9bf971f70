#pragma once

#include <QJsonObject>
#include <QtGlobal>

class Engine;
class JsonResponse;
class RequestHandler;

namespace client_server_protocol {
class CreateTextMessageRequest;
class TextMessagesInRoomResponse;
} // namespace client_server_protocol

namespace http_request_processor_impl {

class SorbelHttpRequestContext;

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

    // What a post is asked as before its body is read.
    enum class PostKind {
        // A message with text.
        Text,
        // A message that may have no text of its own and carries files (a share).
        Files,
    };

    // Whether the user may post a message (a comment with a parent) into the room, decided
    // before the body is read: 404 with notFoundText when the room does not exist for the
    // user, 403 when the user may not post there, else OK.
    static JsonResponse postRefusal(SorbelHttpRequestContext *context, qint64 roomId,
        qint64 parentTextMessageId, qint64 userId, const QString &notFoundText,
        PostKind kind = PostKind::Text);

    // The room of the message; 0 when the message does not exist.
    static qint64 roomIdOfTextMessage(Engine *engine, qint64 textMessageId);

    // Tells the protocol handler of a listing to read no more messages than a page can hold:
    // the written form of a message is never smaller than its text, so texts bounded by the
    // page's bytes give the same pages while a few large messages are read, not the protocol's
    // whole window.
    static void boundListingRead(RequestHandler *requestHandler);

    // What a listing's answer is counted at before its messages are read: a page that holds
    // more than one message stays within it. Once they are read, sendListing counts the page
    // at its own worst case.
    static qint64 listingReservation();

    // Answers a listing with the page of the response's messages of that level (see
    // TextMessageListingBody: bounded by the bytes written, taken from the boundary side of
    // the request's direction). A page that could cost more than a short turn to write is
    // built on the global thread pool and sent when it is done; a response that is gone by
    // then is not written.
    static void sendListing(SorbelHttpRequestContext *context,
        const client_server_protocol::TextMessagesInRoomResponse &response, Level level);
};

} // namespace http_request_processor_impl
