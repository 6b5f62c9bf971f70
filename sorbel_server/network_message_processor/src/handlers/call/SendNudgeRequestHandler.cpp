/*
 * Walks through the named users in slices, with m_nextToNudge carrying the position from turn to
 * turn. startAndDeleteLater runs the first slice directly; while users are left, workSlice queues
 * itself again, and the slice that reaches the end sends the one answer. nudge handles a single
 * user and gives no result, so skipped names do not show in the answer.
 */
#include "handlers/call/SendNudgeRequestHandler.h"

#include "Engine.h"
#include "PushNotificationSender.h"
#include "SorbelServer.h"
#include "UserToRoomRelation.h"
#include "UserToRoomRelationEngine.h"
#include "core/ResponseError.h"
#include "nudge/NudgeEvent.h"
#include "session/TcpConnectionFinder.h"
#include "session/UserSession.h"
#include "session/UserSessionPool.h"

#include <QMetaObject>

namespace network_message_processor_impl {

SendNudgeRequestHandler::SendNudgeRequestHandler(const RequestType &request)
    : m_request(request)
{ }

void SendNudgeRequestHandler::startAndDeleteLater()
{
    workSlice();
}

void SendNudgeRequestHandler::workSlice()
{
    if (server() == nullptr) {
        // The server has gone meanwhile: nobody is left to nudge or to answer.
        deleteLater();
        return;
    }
    const FlatSet<qint64> &nudgedUserIds = m_request.userIds();
    // With 2500 named users the slices end at 1000, 2000 and 2500. An empty list gives 0, so the
    // loop is passed over and the answer goes out at once.
    const qsizetype sliceEnd = qMin(nudgedUserIds.size(), m_nextToNudge + SliceNudged);
    while (m_nextToNudge < sliceEnd)
        nudge(nudgedUserIds.at(m_nextToNudge++));
    if (m_nextToNudge < nudgedUserIds.size()) {
        // Queued rather than called, so that other events get their turn between slices; with this
        // as context, Qt drops the call if the handler is destroyed first.
        QMetaObject::invokeMethod(
            this, [this] { workSlice(); }, Qt::QueuedConnection);
        return;
    }
    finalize(new client_server_protocol::SendNudgeResponse(
        m_request.requestId(), client_server_protocol::ResponseError()));
}

void SendNudgeRequestHandler::nudge(qint64 nudgedUserId)
{
    const qint64 roomId = m_request.roomId();
    // One membership lookup for each named user, however many members the room has.
    if (server()
            ->engine()
            ->userToRoomRelationEngine()
            ->userToRoomRelationByUserIdAndRoomId(nudgedUserId, roomId)
            .isNull())
        return;
    TcpConnectionFinder(server())
        .connectionsByUserId(nudgedUserId)
        .sendToAll(client_server_protocol::NudgeEvent(roomId, userId()));
    PushNotificationSender *pushSender = server()->pushNotificationSender();
    // Without a push sender the nudge ends with the event to the user's connections.
    if (pushSender == nullptr)
        return;
    for (UserSession *session : server()->userSessionPool()->userSessionsByUserId(nudgedUserId)) {
        if (!session->clientDeviceToken().isEmpty())
            pushSender->sendNudgePushNotification(userId(), roomId, session->pushNotificationTarget());
    }
}

} // namespace network_message_processor_impl
