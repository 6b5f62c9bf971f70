/*
 * Makes a non-null queue item from a message and its tag, with no interrupted transfers counted
 * yet.
 */
#include "impl/MailMessageQueueItem.h"

namespace email_kit_impl {

MailMessageQueueItem::MailMessageQueueItem(const EmailMessage &mailMessage, const QString &mailTag)
    : m_isNull(false)
    , m_mailMessage(mailMessage)
    , m_mailTag(mailTag)
{ }

} // namespace email_kit_impl
