#pragma once

#include "permissions/BasicPermissionsChangedEvent.h"
#include "permissions/public_room/BasicPublicRoomPermissionsFamily.h"

namespace client_server_protocol {

// Sent by the server after its basic public-room permission record changed, with the whole current
// record. Arguments: [ByteArray record].
class BasicPublicRoomPermissionsChangedEvent
    : public BasicPermissionsChangedEvent<BasicPublicRoomPermissionsChangedEvent,
          NetworkMessageType::BasicPublicRoomPermissionsChangedEvent, BasicPublicRoomPermissionsFamily>
{
public:
    using BasicPermissionsChangedEvent::BasicPermissionsChangedEvent;

    const RoomPermissions &basicPublicRoomPermissions() const { return permissions(); }
};

} // namespace client_server_protocol
