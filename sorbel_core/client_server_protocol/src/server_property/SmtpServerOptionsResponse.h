#pragma once

#include "SmtpServerOptions.h"
#include "core/Response.h"

namespace client_server_protocol {

// Answers a SmtpServerOptionsRequest with the stored SMTP options. Arguments: [Int32 request
// id, ByteArray error, ByteArray options]; options bytes that the record cannot read give the
// null record, and the line of a list that does not fit shows the options element by its length
// only.
class SmtpServerOptionsResponse : public Response
{
public:
    SmtpServerOptionsResponse();
    SmtpServerOptionsResponse(
        qint32 requestId, const ResponseError &error, const SmtpServerOptions &smtpServerOptions);
    SmtpServerOptionsResponse(const SmtpServerOptionsResponse &other) = default;

    static SmtpServerOptionsResponse fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    const SmtpServerOptions &smtpServerOptions() const { return m_smtpServerOptions; }

private:
    SmtpServerOptions m_smtpServerOptions;
};

} // namespace client_server_protocol
