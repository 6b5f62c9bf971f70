#pragma once

#include "core/Request.h"

#include <QString>

namespace client_server_protocol {

// Sends a test e-mail through the stored SMTP options. Arguments: [Int32 request id, String
// recipient address]. Its print form has no null item. Answered by SendTestEmailResponse once
// the attempt is over.
class SendTestEmailRequest : public Request
{
public:
    SendTestEmailRequest();
    SendTestEmailRequest(qint32 requestId, const QString &recipientEmailAddress);
    SendTestEmailRequest(const SendTestEmailRequest &other) = default;
    // With a fresh request id.
    explicit SendTestEmailRequest(const QString &recipientEmailAddress);

    static SendTestEmailRequest fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    const QString &recipientEmailAddress() const { return m_recipientEmailAddress; }

private:
    QString m_recipientEmailAddress;
};

} // namespace client_server_protocol
