#pragma once

#include "RequestHandler.h"
#include "SmtpClientError.h"
#include "server_property/SendTestEmailRequest.h"

namespace network_message_processor_impl {

// Sends an administrator's test mail through the stored SMTP options to the address of the
// request and answers how the SMTP dialogue ended, as a text that is empty on success.
// Options that do not pass their validators and an address that is not one are answered
// without contacting any server. The answer waits for the mail client's outcome.
class SendTestEmailRequestHandler : public RequestHandler
{
    Q_OBJECT

public:
    using RequestType = client_server_protocol::SendTestEmailRequest;

    explicit SendTestEmailRequestHandler(const RequestType &request);

    void startAndDeleteLater() override;

private:
    void onMailMessageSendingFinished(const QString &mailTag, SmtpClientError error);
    void answer(const QString &errorText);

    RequestType m_request;
    bool m_isAnswered = false;
};

} // namespace network_message_processor_impl
