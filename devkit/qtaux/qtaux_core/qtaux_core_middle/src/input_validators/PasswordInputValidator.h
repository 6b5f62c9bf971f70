#pragma once

#include "input_validators/AbstractInputValidator.h"

// Passwords: 1 to 128 characters. With the strength check, only printable ASCII characters
// without the space are accepted, and a valid password carries its strength line
// ("Strength: ...") in the colour of its level; the strength never makes it invalid.
// Without the strength check only the length counts.
class PasswordInputValidator : public AbstractInputValidator
{
public:
    enum class StrengthCheck { Off, On };

    explicit PasswordInputValidator(StrengthCheck strengthCheck, QObject *parent = nullptr);
    PasswordInputValidator(bool checkStrength, QObject *parent);

    InputValidationResult validate(const QString &text) const override;
    QString description() const override;

private:
    bool m_checkStrength;
};
