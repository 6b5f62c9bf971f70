#include "handlers/history_sync/TextMessageBundleRequestHandler.h"

#include "AttachmentEngine.h"
#include "DiscussionChart.h"
#include "Engine.h"
#include "SorbelServer.h"
#include "TextMessageEngine.h"
#include "UserToRoomRelationEngine.h"
#include "text_message/sync/TextMessageBundleResponse.h"

#include <QDebug>

namespace network_message_processor_impl {

TextMessageBundleRequestHandler::TextMessageBundleRequestHandler(const RequestType &request)
    : m_request(request)
{ }

void TextMessageBundleRequestHandler::startAndDeleteLater()
{
    const FlatSet<qint64> ownRoomIds
        = server()->engine()->userToRoomRelationEngine()->roomIdsByUserId(userId());
    TextMessageSet textMessages;
    AttachmentSet attachments;
    TextMessageResponseBudget budget;
    const QMap<qint64, qint64> &minIdByRoomId = m_request.roomIdToMinTextMessageIdMap();
    for (auto it = minIdByRoomId.cbegin(); it != minIdByRoomId.cend(); ++it) {
        if (textMessages.size() >= TextMessageResponseBudget::MaxTextMessages)
            break;
        if (!ownRoomIds.contains(it.key())) {
            qWarning() << "Attempt to retrieve TextMessage-s from not own room:" << it.key();
            continue;
        }
        if (!textMessagesWithTheirAttachments(it.key(), it.value(), &textMessages, &attachments, &budget))
            break;
    }
    finalize(new client_server_protocol::TextMessageBundleResponse(
        m_request.requestId(), textMessages, attachments));
}

bool TextMessageBundleRequestHandler::textMessagesWithTheirAttachments(qint64 roomId, qint64 minTextMessageId,
    TextMessageSet *textMessages, AttachmentSet *attachments, TextMessageResponseBudget *budget)
{
    Engine *engine = server()->engine();
    const DiscussionChart chart = engine->textMessageEngine()->discussionChartByRoomId(roomId);
    const auto &createdById = chart.createdUtcMillisByTextMessageId();
    for (auto it = createdById.lowerBound(minTextMessageId); it != createdById.cend(); ++it) {
        if (textMessages->size() >= TextMessageResponseBudget::MaxTextMessages)
            return false;
        const TextMessage textMessage = engine->textMessageEngine()->textMessageByTextMessageId(it.key());
        if (textMessage.isNull()) {
            qCritical() << "TextMessage not found by textMessageId=" + QString::number(it.key()) + ".";
            return true;
        }
        const AttachmentSet ofMessage = engine->attachmentEngine()->attachmentsByTextMessageId(it.key());
        if (!budget->tryAdd(textMessage, ofMessage))
            return false;
        textMessages->insert(textMessage);
        attachments->insertAll(ofMessage);
    }
    return true;
}

} // namespace network_message_processor_impl
