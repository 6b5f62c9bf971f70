#pragma once

#include "EmailMessage.h"

#include <QString>

namespace email_kit_impl {

// Refuses what would go raw into SMTP commands or MIME headers and could add recipients,
// commands or headers there: a message without recipients, an empty address, an address
// with a control character, "<" or ">", and a content type with a control character.
// Display names, the subject and file names travel as encoded words and need no check.
class MailMessageChecker
{
public:
    // Empty when the message may be sent; otherwise why not, naming the field but not its
    // content.
    static QString problem(const EmailMessage &message);

private:
    static bool isSafeAddress(const QString &address);
    static bool hasControlCharacter(const QString &text);
};

} // namespace email_kit_impl
