#pragma once

#include "input_validators/AbstractInputValidator.h"

// Port numbers: 1 to 5 digits with a value from 1 to 65535; leading zeros are kept. The
// normalised text holds the accepted digits.
class PortNumberInputValidator : public AbstractInputValidator
{
public:
    explicit PortNumberInputValidator(QObject *parent = nullptr);

    InputValidationResult validate(const QString &text) const override;
};
