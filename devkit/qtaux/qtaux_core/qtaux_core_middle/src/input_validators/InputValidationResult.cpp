/*
 * Stores the four parts of a validator's answer as given, without checking them.
 */
#include "input_validators/InputValidationResult.h"

InputValidationResult::InputValidationResult(
    bool isValid, const QString &text, const QString &message, const QString &colour)
    : m_isValid(isValid)
    , m_text(text)
    , m_message(message)
    , m_colour(colour)
{ }
