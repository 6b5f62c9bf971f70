/*
 * Checks a text's length against two bounds and packs the outcome into an InputValidationResult,
 * with messages from ValidatorTexts that are localized before the limit is filled in.
 */
#include "input_validators/AbstractInputValidator.h"

#include "input_validators/impl/ValidatorTexts.h"

AbstractInputValidator::AbstractInputValidator(int minLength, int maxLength, QObject *parent)
    : QObject(parent)
    , m_minLength(minLength)
    , m_maxLength(maxLength)
{ }

InputValidationResult AbstractInputValidator::validate(const QString &text) const
{
    // Both bounds are inclusive: with 3 and 10, lengths 3 and 10 pass while 2 and 11 fail.
    const qsizetype length = text.size();
    if (length < m_minLength) {
        return failure(text, ValidatorTexts::localized(ValidatorTexts::tooShort()).arg(m_minLength));
    }
    if (length > m_maxLength) {
        return failure(text, ValidatorTexts::localized(ValidatorTexts::tooLong()).arg(m_maxLength));
    }
    // A passing result has an empty message but still carries the error colour.
    return InputValidationResult(true, text, QString(), errorColour());
}

QString AbstractInputValidator::description() const
{
    // One arg() call fills both places at once, so the first number's digits cannot be taken for
    // part of a placeholder.
    return ValidatorTexts::localized(ValidatorTexts::lengthHint())
        .arg(QString::number(m_minLength), QString::number(m_maxLength));
}

QString AbstractInputValidator::errorColour()
{
    return QStringLiteral("#ff0000");
}

InputValidationResult AbstractInputValidator::failure(const QString &text, const QString &message)
{
    return InputValidationResult(false, text, message, errorColour());
}
