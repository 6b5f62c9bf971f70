#pragma once

#include "core/ResponseWithoutFields.h"
#include "impl/RequestWithoutFields.h"

namespace client_server_protocol {

// Deletes every crash report of the server. Arguments: [Int32 request id].
class DeleteServerCrashReportsRequest : public RequestWithoutFields<DeleteServerCrashReportsRequest,
                                            NetworkMessageType::DeleteServerCrashReportsRequest>
{
public:
    using RequestWithoutFields::RequestWithoutFields;
};

// Answers a DeleteServerCrashReportsRequest. Arguments: [Int32 request id, ByteArray error].
class DeleteServerCrashReportsResponse : public ResponseWithoutFields<DeleteServerCrashReportsResponse,
                                             NetworkMessageType::DeleteServerCrashReportsResponse>
{
public:
    using ResponseWithoutFields::ResponseWithoutFields;
};

} // namespace client_server_protocol
