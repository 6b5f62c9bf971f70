#pragma once

class SorbelServer;
class TcpConnection;
class UserSession;

namespace client_server_protocol {
class AttachmentChecksumCalculationProgressBroadcast;
class CameraSnapshotBroadcast;
class NetworkMessage;
class NotifyScreenSharingFinishedCommand;
class RemoteUserInputEvent;
class SvcVideoFrameEventConfirmationCommand;
class TypingStateBroadcast;
} // namespace client_server_protocol

namespace network_message_processor_impl {

// Carries out the permitted client messages that are no requests (broadcasts, commands and
// remote input) for one logged-in session: passes them on to the connections concerned or to
// the session's own keepers. Made for one message on the stack. Main thread only.
class ClientMessageRelay
{
public:
    ClientMessageRelay(SorbelServer *server, UserSession *session, TcpConnection *connection);

    // False for a type that is not relayed (nothing is done then).
    bool relay(const client_server_protocol::NetworkMessage &message) const;

private:
    void relayChecksumProgress(
        const client_server_protocol::AttachmentChecksumCalculationProgressBroadcast &broadcast) const;
    void relayCameraSnapshot(const client_server_protocol::CameraSnapshotBroadcast &broadcast) const;
    void relayTypingState(const client_server_protocol::TypingStateBroadcast &broadcast) const;
    void relayScreenSharingFinished(
        const client_server_protocol::NotifyScreenSharingFinishedCommand &command) const;
    void relaySvcVideoFrameConfirmation(
        const client_server_protocol::SvcVideoFrameEventConfirmationCommand &command) const;
    void relayRemoteUserInput(const client_server_protocol::RemoteUserInputEvent &event) const;

    SorbelServer *m_server = nullptr;
    UserSession *m_session = nullptr;
    TcpConnection *m_connection = nullptr;
};

} // namespace network_message_processor_impl
