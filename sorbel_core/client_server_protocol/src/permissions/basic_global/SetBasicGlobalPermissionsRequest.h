#pragma once

#include "core/ResponseWithoutFields.h"
#include "permissions/SetBasicPermissionsRequest.h"
#include "permissions/basic_global/BasicGlobalPermissionsFamily.h"

namespace client_server_protocol {

// Replaces the server's basic global permission record. Arguments: [Int32 request id, ByteArray
// record]. Answered by SetBasicGlobalPermissionsResponse.
class SetBasicGlobalPermissionsRequest
    : public SetBasicPermissionsRequest<SetBasicGlobalPermissionsRequest,
          NetworkMessageType::SetBasicGlobalPermissionsRequest, BasicGlobalPermissionsFamily>
{
public:
    using SetBasicPermissionsRequest::SetBasicPermissionsRequest;

    const GlobalPermissions &basicGlobalPermissions() const { return permissions(); }
};

// Answers a SetBasicGlobalPermissionsRequest: success or an error. Arguments: [Int32 request id,
// ByteArray error].
class SetBasicGlobalPermissionsResponse : public ResponseWithoutFields<SetBasicGlobalPermissionsResponse,
                                              NetworkMessageType::SetBasicGlobalPermissionsResponse>
{
public:
    using ResponseWithoutFields::ResponseWithoutFields;
};

} // namespace client_server_protocol
