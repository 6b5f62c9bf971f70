#pragma once

#include "EmailMessage.h"

#include <QList>
#include <QString>

namespace email_kit_impl {

// A message waiting in an SMTP client's queue, with the tag its sender gave it.
class MailMessageQueueItem
{
public:
    // The null item: a null message and an empty tag.
    MailMessageQueueItem() = default;
    MailMessageQueueItem(const EmailMessage &mailMessage, const QString &mailTag);

    bool isNull() const { return m_isNull; }
    const EmailMessage &mailMessage() const { return m_mailMessage; }
    const QString &mailTag() const { return m_mailTag; }
    // How many transfers of the message a lost connection has cut short.
    int interruptedTransfers() const { return m_interruptedTransfers; }
    void countInterruptedTransfer() { ++m_interruptedTransfers; }

    friend bool operator==(const MailMessageQueueItem &, const MailMessageQueueItem &) = default;

private:
    bool m_isNull = true;
    EmailMessage m_mailMessage;
    QString m_mailTag;
    int m_interruptedTransfers = 0;
};

// First to be sent first.
using MailMessageQueue = QList<MailMessageQueueItem>;

} // namespace email_kit_impl
