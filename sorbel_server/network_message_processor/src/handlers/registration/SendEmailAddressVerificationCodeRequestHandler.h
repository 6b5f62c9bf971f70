#pragma once

#include "RequestHandler.h"
#include "SmtpClientError.h"
#include "user_registration/SendEmailAddressVerificationCodeError.h"
#include "user_registration/SendEmailAddressVerificationCodeRequest.h"

#include <QHostAddress>

class QTimer;

namespace network_message_processor_impl {

// Mails a new verification code for a user name to an address, for a person who registers
// without an account. Refuses when registration is closed or needs no code, when the name or
// the address belongs to a user, when no SMTP options are stored, for an address that is not
// one, and beyond the pool's limits of codes per address and per peer. The code is stored
// before the mail goes and stays valid if the mail fails.
//
// Answers when the mail client reports the outcome, or with TimedOut when the mail time-out
// passes first; only the first of the two answers. Served before login.
class SendEmailAddressVerificationCodeRequestHandler : public RequestHandler
{
    Q_OBJECT

public:
    using RequestType = client_server_protocol::SendEmailAddressVerificationCodeRequest;

    static constexpr int DefaultMailTimeoutMillis = 15000;

    explicit SendEmailAddressVerificationCodeRequestHandler(const RequestType &request);

    // Before startAndDeleteLater.
    void setMailTimeoutMillis(int mailTimeoutMillis);

    void startAndDeleteLater() override;

private:
    QHostAddress peerAddress() const;
    // The checks that fail first, NoError when they all pass: those before whether the address
    // has an account (which is looked for a slice of the accounts per turn), and those after.
    client_server_protocol::SendEmailAddressVerificationCodeError refusalBeforeAddress() const;
    client_server_protocol::SendEmailAddressVerificationCodeError refusalAfterAddress() const;
    // Counts an "already in use" against the peer, answers a refusal, or checks the name and
    // the address and mails the code.
    void proceed(client_server_protocol::SendEmailAddressVerificationCodeError error);
    void sendCode();
    void onMailMessageSendingFinished(const QString &mailTag, SmtpClientError error);
    void answer(client_server_protocol::SendEmailAddressVerificationCodeError error,
        const QString &errorString = QString());

    RequestType m_request;
    int m_mailTimeoutMillis = DefaultMailTimeoutMillis;
    QTimer *m_mailTimeoutTimer = nullptr;
    bool m_isAnswered = false;
    bool m_isAddressInUse = false;
};

} // namespace network_message_processor_impl
