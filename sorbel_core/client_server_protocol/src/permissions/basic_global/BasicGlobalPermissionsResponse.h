#pragma once

#include "permissions/BasicPermissionsQueryResponse.h"
#include "permissions/basic_global/BasicGlobalPermissionsFamily.h"

namespace client_server_protocol {

// Answers a BasicGlobalPermissionsRequest with the server's basic global permission record. Arguments: [Int32
// request id, ByteArray record]; no error element.
class BasicGlobalPermissionsResponse
    : public BasicPermissionsQueryResponse<BasicGlobalPermissionsResponse,
          NetworkMessageType::BasicGlobalPermissionsResponse, BasicGlobalPermissionsFamily>
{
public:
    using BasicPermissionsQueryResponse::BasicPermissionsQueryResponse;

    const GlobalPermissions &basicGlobalPermissions() const { return permissions(); }
};

} // namespace client_server_protocol
