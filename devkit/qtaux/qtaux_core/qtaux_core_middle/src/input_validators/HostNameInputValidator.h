#pragma once

#include "input_validators/AbstractInputValidator.h"

// Host names and address literals: 1 to 253 characters of letters (any script), decimal
// digits, "-", ":" and single dots, neither starting nor ending with a dot. The normalised
// text holds the accepted characters in lower case.
class HostNameInputValidator : public AbstractInputValidator
{
public:
    explicit HostNameInputValidator(QObject *parent = nullptr);

    InputValidationResult validate(const QString &text) const override;
};
