#include "impl/handlers/text_message/TextMessageRouteSupport.h"

#include "concurrency/ThreadPriority.h"
#include "impl/JsonResponse.h"
#include "impl/Utils.h"

#include "Attachment.h"
#include "Engine.h"
#include "HttpRequest.h"
#include "HttpResponse.h"
#include "TextMessage.h"
#include "TextMessageEngine.h"
#include "TextMessageProperties.h"
#include "TextMessageSet.h"
#include "handlers/history_sync/TextMessagesInRoomRequestHandler.h"
#include "impl/SorbelHttpRequestContext.h"
#include "impl/handlers/text_message/TextMessageListingBody.h"
#include "impl/handlers/text_message/TextMessageListingTask.h"
#include "impl/handlers/text_message/TextMessagePageQuery.h"
#include "text_message/create/CreateTextMessageRequest.h"
#include "text_message/pagination/TextMessagesInRoomResponse.h"

#include <QString>
#include <QThreadPool>

namespace http_request_processor_impl {

namespace {

// A page whose document may pass this many bytes is built on the thread pool. The bound is of
// the worst case (every unit a six-byte escape), so an ordinary page of a few dozen messages is
// built at once: the hop to the pool and back would cost its client more than the building,
// and the main thread writes at most this much in one go.
constexpr qint64 TextMessageListingInlineBytes = 262144;

bool textMessageListingIsOfLevel(const TextMessage &textMessage, TextMessageRouteSupport::Level level)
{
    const bool isComment = textMessage.parentTextMessageId() > 0;
    return isComment == (level == TextMessageRouteSupport::Level::Comments);
}

// The most bytes one message's form can take: every UTF-16 unit of its text written as a
// six-byte escape, and generous room for the fixed keys, read times and assignees.
qint64 textMessageListingWorstCaseBytes(const TextMessage &textMessage)
{
    const TextMessageProperties &properties = textMessage.properties();
    return 2048 + 6 * qint64(textMessage.text().size())
        + 128 * qint64(properties.m_textMessageReadTimestamps.size())
        + 32 * qint64(properties.m_issueAssignees.size());
}

// The same for the document of all the messages, with their attachments.
qint64 textMessageListingWorstCaseBytes(
    const QList<TextMessage> &textMessages, const AttachmentSet &attachments)
{
    qint64 bytes = 1024;
    for (const TextMessage &textMessage : textMessages)
        bytes += textMessageListingWorstCaseBytes(textMessage);
    for (const Attachment &attachment : attachments)
        bytes += 1024 + 6 * qint64(attachment.fileName().size());
    return bytes;
}

} // namespace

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

void TextMessageRouteSupport::boundListingRead(RequestHandler *requestHandler)
{
    auto *listingHandler
        = qobject_cast<network_message_processor_impl::TextMessagesInRoomRequestHandler *>(requestHandler);
    if (listingHandler != nullptr)
        listingHandler->setTextUnitBound(TextMessageListingBody::MaxDocumentBytes);
}

qint64 TextMessageRouteSupport::listingReservation()
{
    return TextMessageListingBody::MaxDocumentBytes;
}

void TextMessageRouteSupport::sendListing(SorbelHttpRequestContext *context,
    const client_server_protocol::TextMessagesInRoomResponse &response, Level level)
{
    QList<TextMessage> textMessages;
    for (const TextMessage &textMessage : response.textMessages()) {
        if (textMessageListingIsOfLevel(textMessage, level))
            textMessages.append(textMessage);
    }
    const TextMessageListingBody body(level == Level::Comments ? TextMessageListingBody::Kind::CommentListing
                                                               : TextMessageListingBody::Kind::RoomListing,
        response.roomId(), response.parentMessageId(), textMessages, response.attachments(),
        response.commentCountByMessageId());
    const TextMessageListingBody::Direction direction
        = TextMessagePageQuery::fromQueryItems(context->request()->queryItems()).direction
            == TextMessagePageQuery::Direction::Previous
        ? TextMessageListingBody::Direction::Backward
        : TextMessageListingBody::Direction::Forward;
    HttpResponse *httpResponse = context->response();
    const qint64 worstCaseBytes = textMessageListingWorstCaseBytes(textMessages, response.attachments());
    if (worstCaseBytes <= TextMessageListingInlineBytes) {
        JsonResponse::sendDocument(httpResponse, 200, body.build(direction).document);
        return;
    }
    // The page is counted at its worst case while it is built: a page of several messages
    // stays within the bound of a page, one message alone may pass it.
    const TextMessage &boundaryMessage = direction == TextMessageListingBody::Direction::Forward
        ? textMessages.first()
        : textMessages.last();
    httpResponse->setBodyReservation(qMin(worstCaseBytes,
        TextMessageListingBody::MaxDocumentBytes + textMessageListingWorstCaseBytes(boundaryMessage)));
    auto *task = new TextMessageListingTask(body, direction);
    // Queued to the main thread; dropped with the response when its connection goes first.
    QObject::connect(
        task, &TextMessageListingTask::done, httpResponse, [httpResponse](const QByteArray &document) {
            JsonResponse::sendDocument(httpResponse, 200, document);
        });
    ThreadPriority::startOnPool(QThreadPool::globalInstance(), task, ThreadPriority::Level::Bulk);
}

} // namespace http_request_processor_impl
