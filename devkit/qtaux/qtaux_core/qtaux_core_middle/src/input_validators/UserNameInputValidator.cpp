/*
 * Turns a user name into lower case and rejects it if it holds characters outside the accepted
 * range. Once the length has passed, the loop runs over the whole text, so even an invalid result
 * carries the accepted characters: "Jo hn" fails and returns "john".
 */
#include "input_validators/UserNameInputValidator.h"

#include "input_validators/impl/ValidatorTexts.h"

UserNameInputValidator::UserNameInputValidator(QObject *parent)
    : AbstractInputValidator(1, 128, parent)
{ }

InputValidationResult UserNameInputValidator::validate(const QString &text) const
{
    const InputValidationResult lengthResult = AbstractInputValidator::validate(text);
    if (!lengthResult.isValid()) {
        return lengthResult;
    }

    QString normalised;
    normalised.reserve(text.size());
    bool hasForeignCharacter = false;
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        // The range leaves out the space (32) and the delete character (127).
        if (unit >= 33 && unit <= 126) {
            normalised.append(c.toLower());
        } else {
            hasForeignCharacter = true;
        }
    }

    if (hasForeignCharacter) {
        return InputValidationResult(false, normalised,
            ValidatorTexts::localized(ValidatorTexts::userNameCharacters()), errorColour());
    }
    return InputValidationResult(true, normalised, QString(), errorColour());
}

QString UserNameInputValidator::description() const
{
    return ValidatorTexts::localized(ValidatorTexts::userNameHint())
        .arg(QString::number(minLength()), QString::number(maxLength()));
}
