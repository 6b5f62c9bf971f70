/*
 * Sends a test message with the stored SMTP options and answers with an error text. Bad options or
 * a bad recipient are answered at once; otherwise the mail client's result and a timeout compete,
 * and the first to reach answer() decides the response.
 */
#include "handlers/test_notifications/SendTestEmailRequestHandler.h"

#include "EmailAddress.h"
#include "EmailMessage.h"
#include "Engine.h"
#include "ServerPropertyEngine.h"
#include "SmtpClient.h"
#include "SmtpServerOptions.h"
#include "SorbelServer.h"
#include "handlers/mail/MailClientConfig.h"
#include "input_validators/EmailAddressInputValidator.h"
#include "server_property/SendTestEmailResponse.h"

#include <QTimer>

namespace network_message_processor_impl {

SendTestEmailRequestHandler::SendTestEmailRequestHandler(const RequestType &request)
    : m_request(request)
{ }

// Has to be called before startAndDeleteLater(), which reads the value once when it starts the
// timer.
void SendTestEmailRequestHandler::setMailTimeoutMillis(int mailTimeoutMillis)
{
    m_mailTimeoutMillis = mailTimeoutMillis;
}

void SendTestEmailRequestHandler::startAndDeleteLater()
{
    const SmtpServerOptions options = server()->engine()->serverPropertyEngine()->smtpServerOptions();
    if (!options.isValid()) {
        answer(QStringLiteral("Invalid SMTP options"));
        return;
    }
    const QString &recipientAddress = m_request.recipientEmailAddress();
    if (!EmailAddressInputValidator().validate(recipientAddress).isValid()) {
        answer(QStringLiteral("Invalid SMTP Recipient Email address"));
        return;
    }
    // The recipient's address serves as the display name too.
    const EmailMessage message(EmailAddress(options.senderEmail(), options.senderDisplayName()),
        {EmailAddress(recipientAddress, recipientAddress)}, QStringLiteral("Test Email from Sorbel server"),
        QStringLiteral(
            "If you receive this message, it means that SMTP for Sorbel server settings are correct."),
        EmailMessage::PlainText);
    m_mailTimeoutTimer = new QTimer(this);
    m_mailTimeoutTimer->setSingleShot(true);
    connect(m_mailTimeoutTimer, &QTimer::timeout, this,
        [this] { answer(SmtpClientError(SmtpClientError::ConnectionError).description()); });
    // Started before the client is created, so the limit covers the whole attempt.
    m_mailTimeoutTimer->start(m_mailTimeoutMillis);
    SmtpClient *client = SmtpClient::create(mailClientConfig(options), QString(), this);
    // Connected before send(), so that a result signalled during that call is not lost.
    connect(client, &SmtpClient::mailMessageSendingFinished, this,
        &SendTestEmailRequestHandler::onMailMessageSendingFinished);
    if (!client->send(message, QString()))
        answer(QStringLiteral("SmtpClient::send failed"));
}

// Only one message is sent per handler, so the tag is not needed to match the result.
void SendTestEmailRequestHandler::onMailMessageSendingFinished(const QString &mailTag, SmtpClientError error)
{
    Q_UNUSED(mailTag)
    answer(error.description());
}

void SendTestEmailRequestHandler::answer(const QString &errorText)
{
    // If the timeout answers first and the client reports later, the second call ends here and
    // finalize() runs once.
    if (m_isAnswered)
        return;
    m_isAnswered = true;
    // The two early checks answer before the timer is created.
    if (m_mailTimeoutTimer != nullptr)
        m_mailTimeoutTimer->stop();
    finalize(new client_server_protocol::SendTestEmailResponse(m_request.requestId(), errorText));
}

} // namespace network_message_processor_impl
