#pragma once

#include "impl/RequestWithoutFields.h"

namespace client_server_protocol {

// Reads the server's basic global permission record. Arguments: [Int32 request id]. Answered by
// BasicGlobalPermissionsResponse.
class BasicGlobalPermissionsRequest : public RequestWithoutFields<BasicGlobalPermissionsRequest,
                                          NetworkMessageType::BasicGlobalPermissionsRequest>
{
public:
    using RequestWithoutFields::RequestWithoutFields;
};

} // namespace client_server_protocol
