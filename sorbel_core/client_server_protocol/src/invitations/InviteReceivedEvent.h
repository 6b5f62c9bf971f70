#pragma once

#include "invitations/InvitationEvent.h"

namespace client_server_protocol {

// Tells the invited user of an invitation: the room and the user who invited. Arguments: [Int64 room id,
// Int64 sender user id].
class InviteReceivedEvent : public InvitationEvent<InviteReceivedEvent,
                                NetworkMessageType::InviteReceivedEvent, InvitationUserRole::Sender>
{
public:
    using InvitationEvent::InvitationEvent;

    qint64 senderUserId() const { return userId(); }
};

} // namespace client_server_protocol
