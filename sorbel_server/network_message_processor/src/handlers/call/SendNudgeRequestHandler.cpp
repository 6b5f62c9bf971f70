#include "handlers/call/SendNudgeRequestHandler.h"

#include "Engine.h"
#include "PushNotificationSender.h"
#include "SorbelServer.h"
#include "UserToRoomRelationEngine.h"
#include "core/ResponseError.h"
#include "nudge/NudgeEvent.h"
#include "session/TcpConnectionFinder.h"
#include "session/UserSession.h"
#include "session/UserSessionPool.h"

namespace network_message_processor_impl {

SendNudgeRequestHandler::SendNudgeRequestHandler(const RequestType &request)
    : m_request(request)
{ }

client_server_protocol::Response *SendNudgeRequestHandler::handle()
{
    const qint64 roomId = m_request.roomId();
    // The named users who are members, ascending: one membership lookup each, however many
    // members the room has.
    UserToRoomRelationEngine *relations = server()->engine()->userToRoomRelationEngine();
    QList<qint64> nudgedMemberIds;
    for (const qint64 nudgedUserId : m_request.userIds()) {
        if (!relations->userToRoomRelationByUserIdAndRoomId(nudgedUserId, roomId).isNull())
            nudgedMemberIds.append(nudgedUserId);
    }

    const client_server_protocol::NudgeEvent event(roomId, userId());
    const TcpConnectionFinder finder(server());
    for (const qint64 nudgedUserId : nudgedMemberIds)
        finder.connectionsByUserId(nudgedUserId).sendToAll(event);

    PushNotificationSender *pushSender = server()->pushNotificationSender();
    if (pushSender != nullptr) {
        UserSessionPool *pool = server()->userSessionPool();
        for (const qint64 nudgedUserId : nudgedMemberIds) {
            for (UserSession *session : pool->userSessionsByUserId(nudgedUserId)) {
                if (!session->clientDeviceToken().isEmpty())
                    pushSender->sendNudgePushNotification(
                        userId(), roomId, session->pushNotificationTarget());
            }
        }
    }

    return new client_server_protocol::SendNudgeResponse(
        m_request.requestId(), client_server_protocol::ResponseError());
}

} // namespace network_message_processor_impl
