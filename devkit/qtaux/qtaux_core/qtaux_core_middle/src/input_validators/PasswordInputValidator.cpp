/*
 * Rates a password and reports the rating as the message of a valid result. The length is tested
 * first and then, if the strength check is on, the characters. Only a password that passes both
 * gets a strength line.
 */
#include "input_validators/PasswordInputValidator.h"

#include "input_validators/PasswordStrength.h"
#include "input_validators/impl/ValidatorTexts.h"

// StrengthCheck is a scoped enum and does not turn into bool by itself, so the comparison picks
// the other constructor instead of calling this one again.
PasswordInputValidator::PasswordInputValidator(StrengthCheck strengthCheck, QObject *parent)
    : PasswordInputValidator(strengthCheck == StrengthCheck::On, parent)
{ }

PasswordInputValidator::PasswordInputValidator(bool checkStrength, QObject *parent)
    : AbstractInputValidator(1, 128, parent)
    , m_checkStrength(checkStrength)
{ }

InputValidationResult PasswordInputValidator::validate(const QString &text) const
{
    const InputValidationResult lengthResult = AbstractInputValidator::validate(text);
    if (!m_checkStrength || !lengthResult.isValid()) {
        return lengthResult;
    }

    const bool hasForeignCharacter = std::any_of(
        text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 33 || c.unicode() > 126; });
    const PasswordStrength strength = PasswordStrength::rate(text);

    if (hasForeignCharacter) {
        return failure(text, ValidatorTexts::localized(ValidatorTexts::passwordCharacters()));
    }
    const QString strengthLine = ValidatorTexts::localized(ValidatorTexts::strengthLabel())
        + QStringLiteral(": ") + strength.localizedName();
    return InputValidationResult(true, text, strengthLine, strength.colour());
}

// The single arg call fills %1 and %2 in one pass.
QString PasswordInputValidator::description() const
{
    return ValidatorTexts::localized(ValidatorTexts::passwordHint())
        .arg(QString::number(minLength()), QString::number(maxLength()));
}
