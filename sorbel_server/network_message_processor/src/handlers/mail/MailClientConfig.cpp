/*
 * Copies the stored SMTP options into the mail client's configuration; the one choice made here is
 * the protocol, SMTPS or SMTP, from a single flag.
 */
#include "handlers/mail/MailClientConfig.h"

#include "SmtpServerOptions.h"

namespace network_message_processor_impl {

SmtpClientConfig mailClientConfig(const SmtpServerOptions &options)
{
    return SmtpClientConfig(options.useSmtpsProtocol() ? SmtpClientConfig::Smtps : SmtpClientConfig::Smtp,
        options.smtpServerHost(), options.smtpServerPort(), options.userName(), options.password(),
        options.isUnencryptedSmtpConnectionAllowed());
}

} // namespace network_message_processor_impl
