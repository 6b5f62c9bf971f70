#pragma once

#include "input_validators/AbstractInputValidator.h"

// User names: 1 to 128 printable ASCII characters without the space; the normalised text is
// the accepted characters in lower case.
class UserNameInputValidator : public AbstractInputValidator
{
public:
    explicit UserNameInputValidator(QObject *parent = nullptr);

    InputValidationResult validate(const QString &text) const override;
    QString description() const override;
};
