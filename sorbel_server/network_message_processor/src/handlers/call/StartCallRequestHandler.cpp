#include "handlers/call/StartCallRequestHandler.h"

#include "Engine.h"
#include "PushNotificationSender.h"
#include "SorbelServer.h"
#include "TcpConnection.h"
#include "UserToRoomRelationEngine.h"
#include "call/CallEndedEvent.h"
#include "call/IncomingCallEvent.h"
#include "core/ResponseError.h"
#include "session/TcpConnectionFinder.h"
#include "session/UserSession.h"
#include "session/UserSessionPool.h"

#include <QDebug>

namespace network_message_processor_impl {

StartCallRequestHandler::StartCallRequestHandler(const RequestType &request)
    : m_request(request)
{ }

client_server_protocol::Response *StartCallRequestHandler::handle()
{
    const qint64 roomId = m_request.roomId();
    const qint64 callerUserId = userId();
    const FlatSet<qint64> memberIds = server()->engine()->userToRoomRelationEngine()->userIdsByRoomId(roomId);

    // Both sets stay ascending: the callees are.
    FlatSet<qint64> validCalleeIds;
    FlatSet<qint64> wrongCalleeIds;
    for (const qint64 calleeId : m_request.calleeUserIds()) {
        if (calleeId != callerUserId && memberIds.contains(calleeId))
            validCalleeIds.insert(calleeId);
        else
            wrongCalleeIds.insert(calleeId);
    }

    for (const qint64 calleeId : wrongCalleeIds) {
        const client_server_protocol::CallEndedEvent event(
            roomId, calleeId, client_server_protocol::CallEndReason::CalleeIsWrongError, callerUserId);
        sendToClient(event);
        qDebug().noquote() << "Sent:" << event.toString();
    }

    const TcpConnectionFinder finder(server());
    for (const qint64 calleeId : validCalleeIds) {
        const QList<UserSession *> sessions = server()->userSessionPool()->userSessionsByUserId(calleeId);
        if (sessions.isEmpty()) {
            const client_server_protocol::CallEndedEvent event(roomId, calleeId,
                client_server_protocol::CallEndReason::CalleeIsNotLoggedInError, callerUserId);
            sendToClient(event);
            qDebug().noquote() << "Sent:" << event.toString();
            continue;
        }
        for (UserSession *session : sessions) {
            TcpConnection *calleeConnection = finder.connectionByUserSessionId(session->userSessionId());
            if (calleeConnection != nullptr) {
                const client_server_protocol::IncomingCallEvent event(roomId, callerUserId);
                calleeConnection->sendToClient(event);
                qDebug().noquote() << "Sent:" << event.toString();
                continue;
            }
            if (session->voIpDeviceToken().isEmpty()) {
                qCritical() << "voIpDeviceToken is empty";
                continue;
            }
            PushNotificationSender *pushSender = server()->pushNotificationSender();
            if (pushSender == nullptr)
                continue;
            pushSender->sendVoIpPushNotification(roomId, callerUserId, session->pushNotificationTarget());
            qDebug().noquote() << QStringLiteral(
                "Sent VoIP push to user %1 for incoming call from user %2 in room %3")
                                      .arg(calleeId)
                                      .arg(callerUserId)
                                      .arg(roomId);
        }
    }

    return new client_server_protocol::StartCallResponse(
        m_request.requestId(), client_server_protocol::ResponseError());
}

} // namespace network_message_processor_impl
