/*
 * Gathers the ids of the requester's rooms from the user-to-room relations and asks the attachment
 * engine for one checksum per room, computed with the page size that the client sent. The map of
 * room id to checksum is the whole answer.
 */
#include "handlers/attachment/AttachmentSummaryChecksumsRequestHandler.h"

#include "AttachmentEngine.h"
#include "Engine.h"
#include "SorbelServer.h"
#include "UserToRoomRelationEngine.h"
#include "attachment/AttachmentSummaryChecksumsResponse.h"

#include <QMap>

namespace network_message_processor_impl {

AttachmentSummaryChecksumsRequestHandler::AttachmentSummaryChecksumsRequestHandler(const RequestType &request)
    : m_request(request)
{ }

client_server_protocol::Response *AttachmentSummaryChecksumsRequestHandler::handle()
{
    Engine *engine = server()->engine();
    // A requester without rooms leaves the map empty, and that is answered like a full one.
    QMap<qint64, QByteArray> checksumByRoomId;
    for (const qint64 roomId : engine->userToRoomRelationEngine()->roomIdsByUserId(userId())) {
        checksumByRoomId.insert(roomId,
            engine->attachmentEngine()->attachmentSummaryChecksumByRoomId(
                roomId, m_request.attachmentsPerPage()));
    }
    return new client_server_protocol::AttachmentSummaryChecksumsResponse(
        m_request.requestId(), checksumByRoomId);
}

} // namespace network_message_processor_impl
