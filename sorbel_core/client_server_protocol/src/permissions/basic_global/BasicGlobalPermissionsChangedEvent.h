#pragma once

#include "permissions/BasicPermissionsChangedEvent.h"
#include "permissions/basic_global/BasicGlobalPermissionsFamily.h"

namespace client_server_protocol {

// Sent by the server after its basic global permission record changed, with the whole current
// record. Arguments: [ByteArray record].
class BasicGlobalPermissionsChangedEvent
    : public BasicPermissionsChangedEvent<BasicGlobalPermissionsChangedEvent,
          NetworkMessageType::BasicGlobalPermissionsChangedEvent, BasicGlobalPermissionsFamily>
{
public:
    using BasicPermissionsChangedEvent::BasicPermissionsChangedEvent;

    const GlobalPermissions &basicGlobalPermissions() const { return permissions(); }
};

} // namespace client_server_protocol
