#pragma once

#include <QString>

// The answer of an input validator: whether the text is acceptable, the text in its
// normalised form, a message for the user (the first error, or a password's strength line)
// and the colour of that message ("#rrggbb").
class InputValidationResult
{
public:
    InputValidationResult(bool isValid, const QString &text, const QString &message, const QString &colour);

    bool isValid() const { return m_isValid; }
    QString text() const { return m_text; }
    QString message() const { return m_message; }
    QString colour() const { return m_colour; }

private:
    bool m_isValid;
    QString m_text;
    QString m_message;
    QString m_colour;
};
