#pragma once

#include <QObject>
#include <QString>

#include "input_validators/InputValidationResult.h"

// Base of the validators of short texts that people type (names, passwords, addresses,
// ports). Lengths are counted in UTF-16 code units. Validators keep no state between calls,
// so one validator may serve several threads at once.
class AbstractInputValidator : public QObject
{
public:
    AbstractInputValidator(int minLength, int maxLength, QObject *parent);

    // The base implementation checks the length only.
    virtual InputValidationResult validate(const QString &text) const;
    // A one-line hint that states the rules.
    virtual QString description() const;

    int minLength() const { return m_minLength; }
    int maxLength() const { return m_maxLength; }

    // The colour of every validator message except a password's strength line.
    static QString errorColour();

protected:
    // A failed check: the text as given, the message and the error colour.
    static InputValidationResult failure(const QString &text, const QString &message);

private:
    int m_minLength;
    int m_maxLength;
};
