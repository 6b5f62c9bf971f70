#pragma once

#include "FirebaseOptions.h"
#include "core/Response.h"

namespace client_server_protocol {

// Answers a FirebaseOptionsRequest with the Firebase settings (three empty texts: the default
// push service). Arguments: [Int32 request id, String project id, String application id, String
// API key]: no error element, so the response error is always the empty one.
class FirebaseOptionsResponse : public Response
{
public:
    FirebaseOptionsResponse();
    FirebaseOptionsResponse(qint32 requestId, const FirebaseOptions &firebaseOptions);
    FirebaseOptionsResponse(const FirebaseOptionsResponse &other) = default;

    static FirebaseOptionsResponse fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    const FirebaseOptions &firebaseOptions() const { return m_firebaseOptions; }

private:
    FirebaseOptions m_firebaseOptions;
};

} // namespace client_server_protocol
