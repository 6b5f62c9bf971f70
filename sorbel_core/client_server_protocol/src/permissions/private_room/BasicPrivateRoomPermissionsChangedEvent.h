#pragma once

#include "permissions/BasicPermissionsChangedEvent.h"
#include "permissions/private_room/BasicPrivateRoomPermissionsFamily.h"

namespace client_server_protocol {

// Sent by the server after its basic private-room permission record changed, with the whole current
// record. Arguments: [ByteArray record].
class BasicPrivateRoomPermissionsChangedEvent
    : public BasicPermissionsChangedEvent<BasicPrivateRoomPermissionsChangedEvent,
          NetworkMessageType::BasicPrivateRoomPermissionsChangedEvent, BasicPrivateRoomPermissionsFamily>
{
public:
    using BasicPermissionsChangedEvent::BasicPermissionsChangedEvent;

    const RoomPermissions &basicPrivateRoomPermissions() const { return permissions(); }
};

} // namespace client_server_protocol
