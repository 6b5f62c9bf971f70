/*
 * Gathers the whole answer in one synchronous pass, asking the relation engine for the requester's
 * rooms and the message engine for the checksum of each.
 */
#include "handlers/history_sync/TextMessageSummaryChecksumsRequestHandler.h"

#include "Engine.h"
#include "SorbelServer.h"
#include "TextMessageEngine.h"
#include "UserToRoomRelationEngine.h"
#include "text_message/sync/TextMessageSummaryChecksumsResponse.h"

#include <QMap>

namespace network_message_processor_impl {

TextMessageSummaryChecksumsRequestHandler::TextMessageSummaryChecksumsRequestHandler(
    const RequestType &request)
    : m_request(request)
{ }

client_server_protocol::Response *TextMessageSummaryChecksumsRequestHandler::handle()
{
    Engine *engine = server()->engine();
    QMap<qint64, QByteArray> checksumByRoomId;
    // The rooms come from the user id, not from the request, so no other room's checksum is given
    // out; a user without rooms gets an empty map.
    for (const qint64 roomId : engine->userToRoomRelationEngine()->roomIdsByUserId(userId())) {
        checksumByRoomId.insert(roomId,
            engine->textMessageEngine()->textMessageSummaryChecksumByRoomId(
                roomId, m_request.textMessagesPerPage()));
    }
    return new client_server_protocol::TextMessageSummaryChecksumsResponse(
        m_request.requestId(), checksumByRoomId);
}

} // namespace network_message_processor_impl
