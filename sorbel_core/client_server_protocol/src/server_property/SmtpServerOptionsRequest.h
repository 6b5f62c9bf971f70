#pragma once

#include "core/Request.h"

namespace client_server_protocol {

// Asks for the stored SMTP options. Arguments: [Int32 request id]. Answered by
// SmtpServerOptionsResponse.
class SmtpServerOptionsRequest : public Request
{
public:
    SmtpServerOptionsRequest();
    SmtpServerOptionsRequest(qint32 requestId);
    SmtpServerOptionsRequest(const SmtpServerOptionsRequest &other) = default;
    // With a fresh request id.
    static SmtpServerOptionsRequest withNextRequestId();

    static SmtpServerOptionsRequest fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;
};

} // namespace client_server_protocol
