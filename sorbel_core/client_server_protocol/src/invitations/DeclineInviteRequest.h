#pragma once

#include "core/ResponseWithoutFields.h"
#include "invitations/InvitationRequest.h"

namespace client_server_protocol {

// Declines an invitation to a room: the room and the user who invited. Arguments: [Int32 request id, Int64
// room id, Int64 sender user id]. The server has no handler for it. Answered by DeclineInviteResponse.
class DeclineInviteRequest : public InvitationRequest<DeclineInviteRequest,
                                 NetworkMessageType::DeclineInviteRequest, InvitationUserRole::Sender>
{
public:
    using InvitationRequest::InvitationRequest;

    qint64 senderUserId() const { return userId(); }
};

// Answers a DeclineInviteRequest. Arguments: [Int32 request id, ByteArray error].
class DeclineInviteResponse
    : public ResponseWithoutFields<DeclineInviteResponse, NetworkMessageType::DeclineInviteResponse>
{
public:
    using ResponseWithoutFields::ResponseWithoutFields;
};

} // namespace client_server_protocol
