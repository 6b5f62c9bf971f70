#pragma once

#include "RoomPermissions.h"

namespace client_server_protocol {

// What the basic private-room permission messages share: the record they carry and the label under which
// they print it.
struct BasicPrivateRoomPermissionsFamily
{
    using Record = RoomPermissions;
    static constexpr const char *RecordLabel = "m_basicPrivateRoomPermissions.toString()";
};

} // namespace client_server_protocol
