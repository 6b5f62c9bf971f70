#pragma once

#include "RoomPermissions.h"

namespace client_server_protocol {

// What the basic public-room permission messages share: the record they carry and the label under which
// they print it.
struct BasicPublicRoomPermissionsFamily
{
    using Record = RoomPermissions;
    static constexpr const char *RecordLabel = "m_basicPublicRoomPermissions.toString()";
};

} // namespace client_server_protocol
