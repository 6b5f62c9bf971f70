/*
 * Examines a message field by field and returns the first problem found as text, so a message with
 * several faults reports one. Recipients are counted first, then come the sender, the recipients'
 * addresses and the attachments' content types.
 */
#include "impl/MailMessageChecker.h"

namespace email_kit_impl {

QString MailMessageChecker::problem(const EmailMessage &message)
{
    if (message.to().isEmpty()) {
        return QStringLiteral("the message has no recipient");
    }
    if (!isSafeAddress(message.from().address())) {
        return QStringLiteral("the sender's address is empty or holds a control character, \"<\" or \">\"");
    }
    // The index counts from 0, so a bad second address is reported as recipient 1.
    for (qsizetype i = 0; i < message.to().size(); ++i) {
        if (!isSafeAddress(message.to().at(i).address())) {
            return QStringLiteral(
                "the address of recipient %1 is empty or holds a control character, \"<\" or \">\"")
                .arg(i);
        }
    }
    for (qsizetype i = 0; i < message.attachments().size(); ++i) {
        if (hasControlCharacter(message.attachments().at(i).contentType())) {
            return QStringLiteral("the content type of attachment %1 holds a control character").arg(i);
        }
    }
    return QString();
}

bool MailMessageChecker::isSafeAddress(const QString &address)
{
    return !address.isEmpty() && !hasControlCharacter(address) && !address.contains(QLatin1Char('<'))
        && !address.contains(QLatin1Char('>'));
}

bool MailMessageChecker::hasControlCharacter(const QString &text)
{
    for (const QChar character : text) {
        // CR and LF lie below 0x20 and would end a header or command line early; 0x7F is DEL. An
        // empty text passes, so an empty content type is accepted.
        if (character.unicode() < 0x20 || character.unicode() == 0x7F) {
            return true;
        }
    }
    return false;
}

} // namespace email_kit_impl
