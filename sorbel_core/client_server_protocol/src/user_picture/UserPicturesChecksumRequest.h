#pragma once

#include "impl/RequestWithoutFields.h"

namespace client_server_protocol {

// Asks for the two checksums of the users' pictures. Arguments: [Int32 request id].
class UserPicturesChecksumRequest : public RequestWithoutFields<UserPicturesChecksumRequest,
                                        NetworkMessageType::UserPicturesChecksumRequest>
{
public:
    using RequestWithoutFields::RequestWithoutFields;
};

} // namespace client_server_protocol
