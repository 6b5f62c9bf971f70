#pragma once

#include "input_validators/UserNameInputValidator.h"

class Engine;

// The user-name rules, and a name must not belong to an account yet. Used wherever a user name
// is chosen.
class SorbelUserNameInputValidator : public UserNameInputValidator
{
public:
    // The engine is not owned.
    SorbelUserNameInputValidator(Engine *engine, QObject *parent = nullptr);

    // A name that breaks the rules gets the rules' result and is not looked up; a taken name is
    // refused in red; a free name gets the rules' result.
    InputValidationResult validate(const QString &text) const override;

private:
    Engine *m_engine;
};
