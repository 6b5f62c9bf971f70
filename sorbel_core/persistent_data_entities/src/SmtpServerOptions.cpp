/*
 * Holds one set of mail server settings and moves it between memory, bytes and log text. The bytes
 * carry eight values in a fixed order, so fromByteArray and toByteArray have to change together.
 * The null flag is not among them: whatever reads without error comes back through the full
 * constructor as a non-null object. Validation is separate, and neither the constructor nor
 * fromByteArray calls isValid.
 */
#include "SmtpServerOptions.h"

#include "input_validators/EmailAddressInputValidator.h"
#include "input_validators/HostNameInputValidator.h"
#include "input_validators/PasswordInputValidator.h"
#include "input_validators/PortNumberInputValidator.h"
#include "input_validators/UserNameInputValidator.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

SmtpServerOptions::SmtpServerOptions() = default;

// Clears the null flag whatever the arguments are, so empty texts and port 0 passed here still
// give an object that differs from the default-constructed one.
SmtpServerOptions::SmtpServerOptions(const QString &smtpServerHost, quint16 smtpServerPort,
    const QString &userName, const QString &password, const QString &senderEmail,
    const QString &senderDisplayName, bool useSmtpsProtocol, bool isUnencryptedSmtpConnectionAllowed)
    : m_isNull(false)
    , m_smtpServerHost(smtpServerHost)
    , m_smtpServerPort(smtpServerPort)
    , m_userName(userName)
    , m_password(password)
    , m_senderEmail(senderEmail)
    , m_senderDisplayName(senderDisplayName)
    , m_useSmtpsProtocol(useSmtpsProtocol)
    , m_isUnencryptedSmtpConnectionAllowed(isUnencryptedSmtpConnectionAllowed)
{ }

const SmtpServerOptions &SmtpServerOptions::defaultOptions()
{
    // Built once, on the first call, and kept until the program ends, so callers may hold the
    // returned reference. The object is non-null although its host is empty.
    static const SmtpServerOptions options(
        QString(), 587, QString(), QString(), QString(), QString(), false, false);
    return options;
}

// Stops at the first setting that fails. The display name, the two flags and the null flag take no
// part in the result.
bool SmtpServerOptions::isValid() const
{
    if (!HostNameInputValidator().validate(m_smtpServerHost).isValid()) {
        return false;
    }
    // The validator works on text, so the number is passed in decimal, 587 as "587".
    if (!PortNumberInputValidator().validate(QString::number(m_smtpServerPort)).isValid()) {
        return false;
    }
    if (!UserNameInputValidator().validate(m_userName).isValid()) {
        return false;
    }
    // Only the length rule applies to the password of a mail account.
    if (!PasswordInputValidator(PasswordInputValidator::StrengthCheck::Off).validate(m_password).isValid()) {
        return false;
    }
    return EmailAddressInputValidator().validate(m_senderEmail).isValid();
}

SmtpServerOptions SmtpServerOptions::fromByteArray(const QByteArray &data)
{
    ArgReader reader(data);
    // These reads follow the appends in toByteArray one by one. Swapping two neighbouring strings,
    // such as user name and password, would raise no type mismatch and would silently exchange
    // their values.
    const QString smtpServerHost = reader.readString();
    const quint16 smtpServerPort = reader.readUInt16();
    const QString userName = reader.readString();
    const QString password = reader.readString();
    const QString senderEmail = reader.readString();
    const QString senderDisplayName = reader.readString();
    const bool useSmtpsProtocol = reader.readBool();
    const bool isUnencryptedSmtpConnectionAllowed = reader.readBool();
    // One check after the last read covers all eight; on an error the values read so far are
    // dropped, so no partly filled object gets out.
    if (reader.hasError()) {
        qCritical() << reader.errorText();
        return SmtpServerOptions();
    }
    return SmtpServerOptions(smtpServerHost, smtpServerPort, userName, password, senderEmail,
        senderDisplayName, useSmtpsProtocol, isUnencryptedSmtpConnectionAllowed);
}

QByteArray SmtpServerOptions::toByteArray() const
{
    ArgList args;
    // A new setting needs its append here and its read in fromByteArray at the same position.
    args.appendString(m_smtpServerHost);
    args.appendUInt16(m_smtpServerPort);
    args.appendString(m_userName);
    args.appendString(m_password);
    args.appendString(m_senderEmail);
    args.appendString(m_senderDisplayName);
    args.appendBool(m_useSmtpsProtocol);
    args.appendBool(m_isUnencryptedSmtpConnectionAllowed);
    return args.toByteArray();
}

QString SmtpServerOptions::toString() const
{
    ToStringBuilder builder(
        StringUtil::shortClassNameFromFullMethodName(QStringLiteral("SmtpServerOptions::toString")),
        QString());
    builder.addBool(QStringLiteral("m_isNull"), m_isNull);
    builder.add(QStringLiteral("m_smtpServerHost"), m_smtpServerHost);
    builder.add(QStringLiteral("m_smtpServerPort"), QString::number(m_smtpServerPort));
    builder.add(QStringLiteral("m_userName"), m_userName);
    // The password reaches log files: only its length is shown.
    builder.add(QStringLiteral("m_password.size()"), QString::number(m_password.size()));
    builder.add(QStringLiteral("m_senderEmail"), m_senderEmail);
    builder.add(QStringLiteral("m_senderDisplayName"), m_senderDisplayName);
    builder.addBool(QStringLiteral("m_useSmtpsProtocol"), m_useSmtpsProtocol);
    builder.addBool(
        QStringLiteral("m_isUnencryptedSmtpConnectionAllowed"), m_isUnencryptedSmtpConnectionAllowed);
    return builder.toString();
}
