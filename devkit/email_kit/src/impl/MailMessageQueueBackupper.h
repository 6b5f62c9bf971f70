#pragma once

#include "impl/MailMessageQueueItem.h"

#include <QString>

class ArgList;

namespace email_kit_impl {

// Keeps the messages an SMTP client still held when it was destroyed in the file
// "<session name>.mail.backup" (one ArgList of messages), for the next client of that session
// name. An empty session name neither writes nor reads a file. Failures are logged only.
class MailMessageQueueBackupper
{
public:
    // Writes the queue, replacing an older file; does nothing for an empty queue.
    static void backup(const QString &sessionName, const MailMessageQueue &queue);
    // The saved messages in their order, each with an empty tag, and the file removed; an
    // empty queue when there is no file. A file that does not parse completely gives nothing
    // and stays where it is. A message that a new one could not be sent as (see
    // MailMessageChecker) is dropped with a Warning.
    static MailMessageQueue restore(const QString &sessionName);

    static QString backupFilePath(const QString &sessionName);

private:
    static ArgList messageToArgList(const EmailMessage &message);
    static bool messageFromArgList(const ArgList &list, EmailMessage *message);
};

} // namespace email_kit_impl
