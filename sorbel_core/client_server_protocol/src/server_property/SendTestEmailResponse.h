#pragma once

#include "core/Response.h"

#include <QString>

namespace client_server_protocol {

// Answers a SendTestEmailRequest: an empty text when the mail was handed to the SMTP server,
// else the failure. Arguments: [Int32 request id, String failure text]: no error element, so
// the response error is always the empty one.
class SendTestEmailResponse : public Response
{
public:
    SendTestEmailResponse();
    SendTestEmailResponse(qint32 requestId, const QString &errorText);
    SendTestEmailResponse(const SendTestEmailResponse &other) = default;

    static SendTestEmailResponse fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    const QString &errorText() const { return m_errorText; }

private:
    QString m_errorText;
};

} // namespace client_server_protocol
