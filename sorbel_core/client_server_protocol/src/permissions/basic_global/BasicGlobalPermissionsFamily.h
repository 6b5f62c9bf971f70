#pragma once

#include "GlobalPermissions.h"

namespace client_server_protocol {

// What the basic global permission messages share: the record they carry and the label under which
// they print it.
struct BasicGlobalPermissionsFamily
{
    using Record = GlobalPermissions;
    static constexpr const char *RecordLabel = "m_basicGlobalPermissions.toString()";
};

} // namespace client_server_protocol
