#pragma once

#include "permissions/BasicPermissionsQueryRequest.h"

namespace client_server_protocol {

// Reads the server's basic global permission record. Arguments: [Int32 request id]. Answered by
// BasicGlobalPermissionsResponse.
class BasicGlobalPermissionsRequest : public BasicPermissionsQueryRequest<BasicGlobalPermissionsRequest,
                                          NetworkMessageType::BasicGlobalPermissionsRequest>
{
public:
    using BasicPermissionsQueryRequest::BasicPermissionsQueryRequest;
};

} // namespace client_server_protocol
