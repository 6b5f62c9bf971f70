/*
 * Keeps the two self-registration flags with a null marker and converts them to and from two
 * positional Bools. The marker is not part of the stored form: a null object that is written and
 * read back is no longer null, and then equals defaultOptions() instead of the null object.
 * Reading yields the null object only on an error.
 */
#include "UserSelfRegistrationOptions.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

UserSelfRegistrationOptions::UserSelfRegistrationOptions() = default;

// Clears the null marker whatever the flags are, so (false, false) is a real setting and differs
// from the null object under operator==.
UserSelfRegistrationOptions::UserSelfRegistrationOptions(
    bool isUserSelfRegistrationEnabled, bool isEmailVerificationRequired)
    : m_isNull(false)
    , m_isUserSelfRegistrationEnabled(isUserSelfRegistrationEnabled)
    , m_isEmailVerificationRequired(isEmailVerificationRequired)
{ }

const UserSelfRegistrationOptions &UserSelfRegistrationOptions::defaultOptions()
{
    // Built on the first call and kept until the program ends, so callers may hold on to the
    // reference.
    static const UserSelfRegistrationOptions options(false, false);
    return options;
}

UserSelfRegistrationOptions UserSelfRegistrationOptions::fromByteArray(const QByteArray &data)
{
    ArgReader reader(data);
    // The two Bools have no keys to tell them apart; swapping these reads without swapping the
    // writes in toByteArray would exchange the settings unnoticed.
    const bool isUserSelfRegistrationEnabled = reader.readBool();
    const bool isEmailVerificationRequired = reader.readBool();
    // Checked after both reads, so input that ends after the first Bool is rejected as a whole.
    if (reader.hasError()) {
        qCritical() << reader.errorText();
        return UserSelfRegistrationOptions();
    }
    return UserSelfRegistrationOptions(isUserSelfRegistrationEnabled, isEmailVerificationRequired);
}

QByteArray UserSelfRegistrationOptions::toByteArray() const
{
    ArgList args;
    args.appendBool(m_isUserSelfRegistrationEnabled);
    args.appendBool(m_isEmailVerificationRequired);
    return args.toByteArray();
}

QString UserSelfRegistrationOptions::toString() const
{
    ToStringBuilder builder(
        StringUtil::shortClassNameFromFullMethodName(QStringLiteral("UserSelfRegistrationOptions::toString")),
        QString());
    builder.addBool(QStringLiteral("m_isNull"), m_isNull);
    builder.addBool(QStringLiteral("m_isUserSelfRegistrationEnabled"), m_isUserSelfRegistrationEnabled);
    builder.addBool(QStringLiteral("m_isEmailVerificationRequired"), m_isEmailVerificationRequired);
    return builder.toString();
}
