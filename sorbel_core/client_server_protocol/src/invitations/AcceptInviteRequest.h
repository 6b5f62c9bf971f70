#pragma once

#include "core/ResponseWithoutFields.h"
#include "invitations/InvitationRequest.h"

namespace client_server_protocol {

// Accepts an invitation to a room: the room and the user who invited. Arguments: [Int32 request id, Int64
// room id, Int64 sender user id]. The server has no handler for it. Answered by AcceptInviteResponse.
class AcceptInviteRequest : public InvitationRequest<AcceptInviteRequest,
                                NetworkMessageType::AcceptInviteRequest, InvitationUserRole::Sender>
{
public:
    using InvitationRequest::InvitationRequest;

    qint64 senderUserId() const { return userId(); }
};

// Answers a AcceptInviteRequest. Arguments: [Int32 request id, ByteArray error].
class AcceptInviteResponse
    : public ResponseWithoutFields<AcceptInviteResponse, NetworkMessageType::AcceptInviteResponse>
{
public:
    using ResponseWithoutFields::ResponseWithoutFields;
};

} // namespace client_server_protocol
