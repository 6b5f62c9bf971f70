#pragma once

#include "impl/RequestWithoutFields.h"

namespace client_server_protocol {

// Asks, before login, whether self-registration is open and whether the e-mail address
// must be verified. Arguments: [Int32 request id].
class UserSelfRegistrationRequirementsRequest
    : public RequestWithoutFields<UserSelfRegistrationRequirementsRequest,
          NetworkMessageType::UserSelfRegistrationRequirementsRequest>
{
public:
    using RequestWithoutFields::RequestWithoutFields;
};

} // namespace client_server_protocol
