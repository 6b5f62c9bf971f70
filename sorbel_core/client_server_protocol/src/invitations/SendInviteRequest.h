#pragma once

#include "core/ResponseWithoutFields.h"
#include "invitations/InvitationRequest.h"

namespace client_server_protocol {

// Invites a user to a room: the room and the invited user. Arguments: [Int32 request id, Int64 room id, Int64
// recipient id]. The server has no handler for it. Answered by SendInviteResponse.
class SendInviteRequest : public InvitationRequest<SendInviteRequest, NetworkMessageType::SendInviteRequest,
                              InvitationUserRole::Recipient>
{
public:
    using InvitationRequest::InvitationRequest;

    qint64 recipientUserId() const { return userId(); }
};

// Answers a SendInviteRequest. Arguments: [Int32 request id, ByteArray error].
class SendInviteResponse
    : public ResponseWithoutFields<SendInviteResponse, NetworkMessageType::SendInviteResponse>
{
public:
    using ResponseWithoutFields::ResponseWithoutFields;
};

} // namespace client_server_protocol
