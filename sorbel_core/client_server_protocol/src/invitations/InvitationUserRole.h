#pragma once

#include <QString>

namespace client_server_protocol {

// Whom the user id of an invitation message names: the user who invited, or the invited user.
// Only the type code tells, and the print form shows it as the member's name.
enum class InvitationUserRole { Sender, Recipient };

inline QString invitationUserIdLabel(InvitationUserRole role)
{
    return role == InvitationUserRole::Sender ? QStringLiteral("m_senderUserId")
                                              : QStringLiteral("m_recipientUserId");
}

} // namespace client_server_protocol
