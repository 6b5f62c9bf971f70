#include "input_validators/EmailAddressInputValidator.h"

#include <QRegularExpression>

#include "input_validators/impl/ValidatorTexts.h"

namespace {

const QRegularExpression &emailAddressExpression()
{
    // Anchored on the whole subject: a plain "$" would also match before a final line feed,
    // and such an address must never reach mail commands or headers.
    static const QRegularExpression expression(QRegularExpression::anchoredPattern(QStringLiteral(
        "^[0-9A-Za-z_+-]+(\\.[0-9A-Za-z_+-]+)*@([0-9A-Za-z]+(-+[0-9A-Za-z]+)*\\.)+[A-Za-z]{2,}$")));
    return expression;
}

} // namespace

EmailAddressInputValidator::EmailAddressInputValidator(QObject *parent)
    : AbstractInputValidator(1, 253, parent)
{ }

InputValidationResult EmailAddressInputValidator::validate(const QString &text) const
{
    if (!emailAddressExpression().match(text).hasMatch()) {
        return failure(text, ValidatorTexts::localized(ValidatorTexts::emailAddressFormat()));
    }
    return InputValidationResult(true, text, QString(), errorColour());
}
