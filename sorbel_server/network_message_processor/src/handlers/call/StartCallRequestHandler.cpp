#include "handlers/call/StartCallRequestHandler.h"

#include "Engine.h"
#include "PushNotificationSender.h"
#include "SorbelServer.h"
#include "TcpConnection.h"
#include "UserToRoomRelation.h"
#include "UserToRoomRelationEngine.h"
#include "call/CallEndedEvent.h"
#include "call/IncomingCallEvent.h"
#include "core/ResponseError.h"
#include "session/TcpConnectionFinder.h"
#include "session/UserSession.h"
#include "session/UserSessionPool.h"

#include <QDebug>
#include <QMetaObject>

namespace network_message_processor_impl {

StartCallRequestHandler::StartCallRequestHandler(const RequestType &request)
    : m_request(request)
{ }

void StartCallRequestHandler::startAndDeleteLater()
{
    workSlice();
}

void StartCallRequestHandler::workSlice()
{
    if (server() == nullptr) {
        // The server has gone meanwhile: nobody is left to ring or to answer.
        deleteLater();
        return;
    }
    const FlatSet<qint64> &calleeIds = m_request.calleeUserIds();
    int budget = SliceCallees;
    // Every wrong callee is reported before the first callee is rung.
    while (budget > 0 && m_nextToSort < calleeIds.size()) {
        sortCallee(calleeIds.at(m_nextToSort++));
        --budget;
    }
    while (budget > 0 && m_nextToSort == calleeIds.size() && m_nextToRing < m_validCalleeIds.size()) {
        ringCallee(m_validCalleeIds.at(m_nextToRing++));
        --budget;
    }
    if (m_nextToSort < calleeIds.size() || m_nextToRing < m_validCalleeIds.size()) {
        QMetaObject::invokeMethod(
            this, [this] { workSlice(); }, Qt::QueuedConnection);
        return;
    }
    answer();
}

void StartCallRequestHandler::sortCallee(qint64 calleeId)
{
    const qint64 roomId = m_request.roomId();
    const qint64 callerUserId = userId();
    if (calleeId != callerUserId
        && !server()
                ->engine()
                ->userToRoomRelationEngine()
                ->userToRoomRelationByUserIdAndRoomId(calleeId, roomId)
                .isNull()) {
        m_validCalleeIds.append(calleeId);
        return;
    }
    ++m_wrongCallees;
    sendToClient(client_server_protocol::CallEndedEvent(
        roomId, calleeId, client_server_protocol::CallEndReason::CalleeIsWrongError, callerUserId));
}

void StartCallRequestHandler::ringCallee(qint64 calleeId)
{
    const qint64 roomId = m_request.roomId();
    const qint64 callerUserId = userId();
    const QList<UserSession *> sessions = server()->userSessionPool()->userSessionsByUserId(calleeId);
    if (sessions.isEmpty()) {
        ++m_calleesNotLoggedIn;
        sendToClient(client_server_protocol::CallEndedEvent(
            roomId, calleeId, client_server_protocol::CallEndReason::CalleeIsNotLoggedInError, callerUserId));
        return;
    }
    const TcpConnectionFinder finder(server());
    for (UserSession *session : sessions) {
        TcpConnection *calleeConnection = finder.connectionByUserSessionId(session->userSessionId());
        if (calleeConnection != nullptr) {
            calleeConnection->sendToClient(client_server_protocol::IncomingCallEvent(roomId, callerUserId));
            ++m_incomingCallEvents;
            continue;
        }
        if (session->voIpDeviceToken().isEmpty()) {
            ++m_sessionsWithoutToken;
            continue;
        }
        PushNotificationSender *pushSender = server()->pushNotificationSender();
        if (pushSender == nullptr)
            continue;
        pushSender->sendVoIpPushNotification(roomId, callerUserId, session->pushNotificationTarget());
        ++m_voIpPushes;
    }
}

void StartCallRequestHandler::answer()
{
    // One line for the whole call, however many it names.
    if (m_sessionsWithoutToken > 0) {
        qCritical().noquote() << QStringLiteral("voIpDeviceToken is empty for %1 sessions of the callees of "
                                                "the call from user %2 in room %3: neither rung nor pushed")
                                     .arg(m_sessionsWithoutToken)
                                     .arg(userId())
                                     .arg(m_request.roomId());
    }
    qDebug().noquote() << QStringLiteral("Call from user %1 in room %2: %3 incoming-call events, %4 VoIP "
                                         "pushes, %5 wrong callees, %6 callees not logged in")
                              .arg(userId())
                              .arg(m_request.roomId())
                              .arg(m_incomingCallEvents)
                              .arg(m_voIpPushes)
                              .arg(m_wrongCallees)
                              .arg(m_calleesNotLoggedIn);
    finalize(new client_server_protocol::StartCallResponse(
        m_request.requestId(), client_server_protocol::ResponseError()));
}

} // namespace network_message_processor_impl
