/*
 * Makes the concrete client behind the abstract interface, so callers need not include the
 * implementation.
 */
#include "SmtpClient.h"

#include "impl/SmtpClientImpl.h"

SmtpClient::SmtpClient(QObject *parent)
    : QObject(parent)
{
    // Lets the error type travel through queued signal connections, which copy arguments by their
    // registered type.
    qRegisterMetaType<SmtpClientError>("SmtpClientError");
}

// The client is created with default timings. A parent, if given, deletes it; otherwise the caller
// owns it.
SmtpClient *SmtpClient::create(const SmtpClientConfig &config, const QString &sessionName, QObject *parent)
{
    return new email_kit_impl::SmtpClientImpl(config, sessionName, email_kit_impl::SmtpTimings(), parent);
}
