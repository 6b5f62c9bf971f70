#pragma once

#include "RequestHandler.h"
#include "SmtpClientError.h"
#include "server_property/SendTestEmailRequest.h"

class QTimer;

namespace network_message_processor_impl {

// Sends an administrator's test mail through the stored SMTP options to the address of the
// request and answers how the SMTP dialogue ended, as a text that is empty on success.
// Options that do not pass their validators and an address that is not one are answered
// without contacting any server. The answer waits for the mail client's outcome, up to the
// mail time-out: the mail client keeps retrying a server that refuses connections, so an
// outcome that has not come by then is answered as a failed connection.
class SendTestEmailRequestHandler : public RequestHandler
{
    Q_OBJECT

public:
    using RequestType = client_server_protocol::SendTestEmailRequest;

    static constexpr int DefaultMailTimeoutMillis = 15000;

    explicit SendTestEmailRequestHandler(const RequestType &request);

    // Before startAndDeleteLater.
    void setMailTimeoutMillis(int mailTimeoutMillis);

    void startAndDeleteLater() override;

private:
    void onMailMessageSendingFinished(const QString &mailTag, SmtpClientError error);
    void answer(const QString &errorText);

    RequestType m_request;
    int m_mailTimeoutMillis = DefaultMailTimeoutMillis;
    QTimer *m_mailTimeoutTimer = nullptr;
    bool m_isAnswered = false;
};

} // namespace network_message_processor_impl
