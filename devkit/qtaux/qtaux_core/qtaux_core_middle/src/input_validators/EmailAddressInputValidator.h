#pragma once

#include "input_validators/AbstractInputValidator.h"

// E-mail addresses: the whole text must be local-part@domain with ASCII labels and a
// top-level label of two letters or more; nothing else (no blanks, no line breaks) is
// allowed around it. The text is handed back unchanged. The length bounds (1 to 253) serve
// only the description.
class EmailAddressInputValidator : public AbstractInputValidator
{
public:
    explicit EmailAddressInputValidator(QObject *parent = nullptr);

    InputValidationResult validate(const QString &text) const override;
};
