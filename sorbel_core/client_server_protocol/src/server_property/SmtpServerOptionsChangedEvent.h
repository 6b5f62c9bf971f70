#pragma once

#include "SmtpServerOptions.h"
#include "core/NetworkMessage.h"

namespace client_server_protocol {

// Tells administrators the SMTP options changed. Arguments: [ByteArray options]; options bytes
// that the record cannot read give the null record, and the line of a list that does not fit
// shows the options element by its length only.
class SmtpServerOptionsChangedEvent : public NetworkMessage
{
public:
    SmtpServerOptionsChangedEvent();
    explicit SmtpServerOptionsChangedEvent(const SmtpServerOptions &smtpServerOptions);
    SmtpServerOptionsChangedEvent(const SmtpServerOptionsChangedEvent &other) = default;

    static SmtpServerOptionsChangedEvent fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    const SmtpServerOptions &smtpServerOptions() const { return m_smtpServerOptions; }

private:
    SmtpServerOptions m_smtpServerOptions;
};

} // namespace client_server_protocol
