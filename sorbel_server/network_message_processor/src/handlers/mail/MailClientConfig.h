#pragma once

#include "SmtpClientConfig.h"

class SmtpServerOptions;

namespace network_message_processor_impl {

// The mail client's configuration for the stored SMTP options: host, port and account, TLS
// from the first byte when the options ask for SMTPS, otherwise plain SMTP upgraded with
// STARTTLS unless the options allow an unencrypted connection.
SmtpClientConfig mailClientConfig(const SmtpServerOptions &options);

} // namespace network_message_processor_impl
