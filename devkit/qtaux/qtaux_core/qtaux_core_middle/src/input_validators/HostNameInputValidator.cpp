/*
 * Checks a host name in one pass and builds its lower-case form beside it. The base class's length
 * check runs first and ends the work on failure; after that the loop goes on past errors, so the
 * result holds the accepted characters even then. Only the first error text is kept, and its
 * absence is what makes the result valid.
 */
#include "input_validators/HostNameInputValidator.h"

#include "input_validators/impl/ValidatorTexts.h"

HostNameInputValidator::HostNameInputValidator(QObject *parent)
    : AbstractInputValidator(1, 253, parent)
{ }

InputValidationResult HostNameInputValidator::validate(const QString &text) const
{
    const InputValidationResult lengthResult = AbstractInputValidator::validate(text);
    if (!lengthResult.isValid()) {
        return lengthResult;
    }

    QString normalised;
    normalised.reserve(text.size());
    QString firstError;
    const auto recordError = [&firstError](const QMap<int, QString> &texts) {
        if (firstError.isEmpty()) {
            firstError = ValidatorTexts::localized(texts);
        }
    };

    QChar previous;
    bool hasPrevious = false;
    for (const QChar c : text) {
        const QChar ch = c.toLower();
        const char16_t unit = ch.unicode();
        if ((unit >= u'a' && unit <= u'z')) {
            normalised.append(ch);
        } else if (unit <= 127) {
            // The colon directly follows 9 in ASCII, so this one range takes in 0 to 9 and ":",
            // which IPv6 literals such as ::1 contain.
            if ((unit >= u'0' && unit <= u':') || unit == u'-') {
                normalised.append(ch);
            } else if (unit == u'.') {
                if (hasPrevious && previous == u'.') {
                    recordError(ValidatorTexts::hostNameConsecutiveDots());
                } else {
                    normalised.append(ch);
                }
            } else {
                recordError(ValidatorTexts::hostNameCharacters());
            }
        } else if (ch.isLetter() || ch.category() == QChar::Number_DecimalDigit) {
            normalised.append(ch);
        } else {
            recordError(ValidatorTexts::hostNameCharacters());
        }
        // Set for dropped dots as well, so "a...b" keeps a single dot.
        previous = ch;
        hasPrevious = true;
    }

    // A text of one single dot matches both edge checks and reports the leading one.
    if (normalised.startsWith(u'.')) {
        recordError(ValidatorTexts::hostNameLeadingDot());
    }
    if (normalised.endsWith(u'.')) {
        recordError(ValidatorTexts::hostNameTrailingDot());
    }

    return InputValidationResult(firstError.isEmpty(), normalised, firstError, errorColour());
}
