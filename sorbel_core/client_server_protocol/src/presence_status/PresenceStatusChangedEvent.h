#pragma once

#include "PresenceStatus.h"
#include "core/NetworkMessage.h"

#include <QMap>

namespace client_server_protocol {

// Tells clients the new final status of users whose status changed (the server sends one
// user per event). Arguments: [ByteArray presence map (9 bytes per user: the id,
// little-endian, and the status number)]; reading the map never fails.
class PresenceStatusChangedEvent : public NetworkMessage
{
public:
    PresenceStatusChangedEvent();
    explicit PresenceStatusChangedEvent(const QMap<qint64, PresenceStatus> &presenceStatuses);
    PresenceStatusChangedEvent(const PresenceStatusChangedEvent &other) = default;

    static PresenceStatusChangedEvent fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    const QMap<qint64, PresenceStatus> &presenceStatuses() const { return m_presenceStatuses; }

private:
    QMap<qint64, PresenceStatus> m_presenceStatuses;
};

} // namespace client_server_protocol
