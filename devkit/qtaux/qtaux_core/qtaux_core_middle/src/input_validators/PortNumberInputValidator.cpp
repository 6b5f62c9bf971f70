/*
 * Checks a port number in three steps: length, characters, then value. Characters that are not
 * digits are dropped and the rest is still converted, but the first error found is the one
 * reported. The digits are returned as typed, so "00080" passes as 80 and stays "00080".
 */
#include "input_validators/PortNumberInputValidator.h"

#include "input_validators/impl/ValidatorTexts.h"

PortNumberInputValidator::PortNumberInputValidator(QObject *parent)
    : AbstractInputValidator(1, 5, parent)
{ }

InputValidationResult PortNumberInputValidator::validate(const QString &text) const
{
    const InputValidationResult lengthResult = AbstractInputValidator::validate(text);
    if (!lengthResult.isValid()) {
        return lengthResult;
    }

    QString digits;
    digits.reserve(text.size());
    QString firstError;
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        if ((unit >= u'0' && unit <= u'9') || (unit > 127 && c.category() == QChar::Number_DecimalDigit)) {
            digits.append(c);
        } else if (firstError.isEmpty()) {
            firstError = ValidatorTexts::localized(ValidatorTexts::portNumberCharacters());
        }
    }

    // The conversion accepts only the digits 0 to 9: digits of other scripts end up here as
    // a range error.
    bool converted = false;
    // With no digits left the conversion fails, but the character error is already set and stays.
    // Five digits reach at most 99999, which fits an int.
    const int port = digits.toInt(&converted, 10);
    if ((!converted || port < 1 || port > 65535) && firstError.isEmpty()) {
        firstError = ValidatorTexts::localized(ValidatorTexts::portNumberRange());
    }

    return InputValidationResult(firstError.isEmpty(), digits, firstError, errorColour());
}
