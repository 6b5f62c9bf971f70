/*
 * Takes client messages that get no response of their own and acts on them at once. relay chooses
 * a private method by the message type; the method either finds the receiving connections through
 * TcpConnectionFinder and sends to them, or calls an object of the sender's session. The session,
 * not the message, decides who the sender is: a sender id in the message is checked against it or
 * replaced by it.
 */
#include "impl/ClientMessageRelay.h"

#include "Attachment.h"
#include "AttachmentEngine.h"
#include "Engine.h"
#include "ServerErrorEvent.h"
#include "SorbelServer.h"
#include "TcpConnection.h"
#include "TcpConnectionList.h"
#include "TypingStateBroadcast.h"
#include "attachment/upload/AttachmentChecksumCalculationProgressBroadcast.h"
#include "remote_control/RemoteControlAccessKeeper.h"
#include "screen_sharing_and_remote_control/NotifyScreenSharingFinishedCommand.h"
#include "screen_sharing_and_remote_control/RemoteUserInputEvent.h"
#include "screen_sharing_and_remote_control/ScreenSharingFinishedEvent.h"
#include "session/TcpConnectionFinder.h"
#include "session/UserSession.h"
#include "session/UserSessionPool.h"
#include "svc/SvcVideoQualityManager.h"
#include "video/CameraSnapshotBroadcast.h"
#include "video/SvcVideoFrameEventConfirmationCommand.h"

#include <QDebug>

namespace network_message_processor_impl {

ClientMessageRelay::ClientMessageRelay(SorbelServer *server, UserSession *session, TcpConnection *connection)
    : m_server(server)
    , m_session(session)
    , m_connection(connection)
{ }

// True means that the type is known, not that anything was delivered: a message for an unknown
// attachment or with a wrong user id is dropped and still gives true.
bool ClientMessageRelay::relay(const client_server_protocol::NetworkMessage &message) const
{
    using namespace client_server_protocol;
    // Each static_cast relies on the type value matching the message's real class, as nothing
    // checks it at run time. A new case must pair the two exactly.
    switch (message.type().value()) {
    case NetworkMessageType::AttachmentChecksumCalculationProgressBroadcast:
        relayChecksumProgress(static_cast<const AttachmentChecksumCalculationProgressBroadcast &>(message));
        return true;
    case NetworkMessageType::CameraSnapshotBroadcast:
        relayCameraSnapshot(static_cast<const CameraSnapshotBroadcast &>(message));
        return true;
    case NetworkMessageType::TypingStateBroadcast:
        relayTypingState(static_cast<const TypingStateBroadcast &>(message));
        return true;
    case NetworkMessageType::NotifyScreenSharingFinishedCommand:
        relayScreenSharingFinished(static_cast<const NotifyScreenSharingFinishedCommand &>(message));
        return true;
    case NetworkMessageType::SvcVideoFrameEventConfirmationCommand:
        relaySvcVideoFrameConfirmation(static_cast<const SvcVideoFrameEventConfirmationCommand &>(message));
        return true;
    case NetworkMessageType::RemoteUserInputEvent:
        relayRemoteUserInput(static_cast<const RemoteUserInputEvent &>(message));
        return true;
    default:
        return false;
    }
}

void ClientMessageRelay::relayChecksumProgress(
    const client_server_protocol::AttachmentChecksumCalculationProgressBroadcast &broadcast) const
{
    const Attachment attachment
        = m_server->engine()->attachmentEngine()->attachmentByAttachmentId(broadcast.attachmentId());
    // Without the attachment there is no room to send to, so the message ends in the log and the
    // sender is not told.
    if (attachment.isNull()) {
        qCritical().noquote()
            << QStringLiteral("Attachment not fount by attachmentId=%1").arg(broadcast.attachmentId());
        return;
    }
    // The uploader's other devices follow the progress too.
    TcpConnectionFinder(m_server).connectionsByRoomId(attachment.roomId()).sendToAll(broadcast);
}

void ClientMessageRelay::relayCameraSnapshot(
    const client_server_protocol::CameraSnapshotBroadcast &broadcast) const
{
    // The broadcast is forwarded unchanged, user id included, so a different id would make the
    // snapshot appear to come from another user.
    if (broadcast.userId() != m_session->userId()) {
        m_connection->sendToClient(client_server_protocol::ServerErrorEvent(
            QStringLiteral("session->userId() != broadcast.userId()")));
        return;
    }
    // Found without listing every co-member: in a room of the whole organisation, every account.
    TcpConnectionFinder(m_server).connectionsOfCoMembersByUserId(m_session->userId()).sendToAll(broadcast);
}

void ClientMessageRelay::relayTypingState(const client_server_protocol::TypingStateBroadcast &broadcast) const
{
    // The typing user is the sender, whatever the client wrote.
    const client_server_protocol::TypingStateBroadcast relayed(m_session->userId(), broadcast.roomId(),
        broadcast.isTyping(), broadcast.editingTextMessageId(), broadcast.extraId());
    TcpConnectionList connections = TcpConnectionFinder(m_server).connectionsByRoomId(broadcast.roomId());
    // Only the sending session is left out; the same user's other sessions in the room still get
    // the typing state.
    connections.removeAllByUserSessionId(m_session->userSessionId());
    connections.sendToAll(relayed);
}

void ClientMessageRelay::relayScreenSharingFinished(
    const client_server_protocol::NotifyScreenSharingFinishedCommand &command) const
{
    // Done before the event goes out, so remote control in this room is already off in this
    // session's keeper when the others hear of the end.
    m_session->remoteControlAccessKeeper()->disableRemoteControlInRoom(command.roomId());
    TcpConnectionList connections = TcpConnectionFinder(m_server).connectionsByRoomId(command.roomId());
    // With the echo setting on, the sharing session receives its own event too.
    if (!m_session->userSessionDiagnosticSettings().isScreenSharingEchoEnabled())
        connections.removeAllByUserSessionId(m_session->userSessionId());
    connections.sendToAll(
        client_server_protocol::ScreenSharingFinishedEvent(command.roomId(), m_session->userId()));
}

void ClientMessageRelay::relaySvcVideoFrameConfirmation(
    const client_server_protocol::SvcVideoFrameEventConfirmationCommand &command) const
{
    // Nothing is sent to any client; the confirmation ends in the sending session's own quality
    // manager.
    m_session->svcVideoQualityManager()->onSvcVideoFrameEventConfirmation(command);
}

void ClientMessageRelay::relayRemoteUserInput(const client_server_protocol::RemoteUserInputEvent &event) const
{
    // Only the controlling user's own input is relayed, and only where the controlled
    // session lets that user in.
    if (event.masterUserId() != m_session->userId()) {
        m_connection->sendToClient(client_server_protocol::ServerErrorEvent(
            QStringLiteral("session->userId() != event.masterUserId()")));
        return;
    }
    const TcpConnectionFinder finder(m_server);
    TcpConnectionList connections;
    // The controlled user may have several sessions, each with its own keeper, so access is
    // checked for each one. If one of three sessions has enabled control for this user and room,
    // only that one gets the input.
    for (UserSession *slaveSession : m_server->userSessionPool()->userSessionsByUserId(event.slaveUserId())) {
        if (!slaveSession->remoteControlAccessKeeper()->isRemoteControlEnabled(
                m_session->userId(), event.roomId()))
            continue;
        TcpConnection *connection = finder.connectionByUserSessionId(slaveSession->userSessionId());
        // A session may have no connection at the moment; it is passed over and the others are
        // still served.
        if (connection != nullptr)
            connections.append(connection);
    }
    // The list is empty when no session lets the user in; the sender gets no error then.
    connections.sendToAll(event);
}

} // namespace network_message_processor_impl
