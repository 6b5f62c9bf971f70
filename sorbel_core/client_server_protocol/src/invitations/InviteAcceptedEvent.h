#pragma once

#include "invitations/InvitationEvent.h"

namespace client_server_protocol {

// Tells the user who invited that the invitation was accepted: the room and the invited user. Arguments:
// [Int64 room id, Int64 recipient user id].
class InviteAcceptedEvent : public InvitationEvent<InviteAcceptedEvent,
                                NetworkMessageType::InviteAcceptedEvent, InvitationUserRole::Recipient>
{
public:
    using InvitationEvent::InvitationEvent;

    qint64 recipientUserId() const { return userId(); }
};

} // namespace client_server_protocol
