/*
 * Adds a lookup in the user engine to the inherited rules. It only reads: a valid result does not
 * reserve the name.
 */
#include "SorbelUserNameInputValidator.h"

#include "Engine.h"
#include "UserEngine.h"

SorbelUserNameInputValidator::SorbelUserNameInputValidator(Engine *engine, QObject *parent)
    : UserNameInputValidator(parent)
    , m_engine(engine)
{ }

InputValidationResult SorbelUserNameInputValidator::validate(const QString &text) const
{
    const InputValidationResult result = UserNameInputValidator::validate(text);
    if (!result.isValid())
        return result;
    // The name as given: names compare exactly, like the user table's unique names.
    if (m_engine->userEngine()->userByUserName(text).isNull())
        return result;
    // The name is joined in literally, so a percent sign in it has no special meaning; "anna"
    // gives: The "anna" username is already taken.
    return InputValidationResult(false, text,
        QStringLiteral("The \"") + text + QStringLiteral("\" username is already taken"), errorColour());
}
