/*
 * Declares the notice of an ended session, which holds one hash and is either null or filled at
 * construction.
 */
#pragma once

#include "core/NetworkMessage.h"

#include <QByteArray>

namespace client_server_protocol {

// Tells clients that a user session ended. Arguments: [ByteArray session-id hash].
class UserSessionDeletedEvent : public NetworkMessage
{
public:
    UserSessionDeletedEvent();
    // Being explicit, it keeps a bare QByteArray from turning into this event unnoticed in a call.
    explicit UserSessionDeletedEvent(const QByteArray &userSessionIdHash);
    UserSessionDeletedEvent(const UserSessionDeletedEvent &other) = default;

    static UserSessionDeletedEvent fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    const QByteArray &userSessionIdHash() const { return m_userSessionIdHash; }

private:
    QByteArray m_userSessionIdHash;
};

} // namespace client_server_protocol
