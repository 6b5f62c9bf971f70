#pragma once

#include "SmtpServerOptions.h"
#include "core/Request.h"
#include "core/ResponseWithoutFields.h"

namespace client_server_protocol {

// Replaces the SMTP options. Arguments: [Int32 request id, ByteArray options]; options bytes
// that the record cannot read give the null record, and the line of a list that does not fit
// shows the options element by its length only. Its print form has no null item.
class SetSmtpServerOptionsRequest : public Request
{
public:
    SetSmtpServerOptionsRequest();
    SetSmtpServerOptionsRequest(qint32 requestId, const SmtpServerOptions &smtpServerOptions);
    SetSmtpServerOptionsRequest(const SetSmtpServerOptionsRequest &other) = default;
    // With a fresh request id.
    explicit SetSmtpServerOptionsRequest(const SmtpServerOptions &smtpServerOptions);

    static SetSmtpServerOptionsRequest fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    const SmtpServerOptions &smtpServerOptions() const { return m_smtpServerOptions; }

private:
    SmtpServerOptions m_smtpServerOptions;
};

// Answers a SetSmtpServerOptionsRequest. Arguments: [Int32 request id, ByteArray error].
class SetSmtpServerOptionsResponse : public ResponseWithoutFields<SetSmtpServerOptionsResponse,
                                         NetworkMessageType::SetSmtpServerOptionsResponse>
{
public:
    using ResponseWithoutFields::ResponseWithoutFields;
};

} // namespace client_server_protocol
