#pragma once

#include "core/Request.h"

namespace client_server_protocol {

// Asks for the Firebase settings an Android client registers with. Arguments: [Int32 request
// id]. Answered by FirebaseOptionsResponse.
class FirebaseOptionsRequest : public Request
{
public:
    FirebaseOptionsRequest();
    FirebaseOptionsRequest(qint32 requestId);
    FirebaseOptionsRequest(const FirebaseOptionsRequest &other) = default;
    // With a fresh request id.
    static FirebaseOptionsRequest withNextRequestId();

    static FirebaseOptionsRequest fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;
};

} // namespace client_server_protocol
