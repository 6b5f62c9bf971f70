#include "UserProperties.h"

#include "UserPropertyKey.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgMap.h"

#include <limits>

namespace {

// Key 6 holds the Julian day number of the date of birth, or this for no date.
constexpr qint32 noDate = -1;

QString listText(const QStringList &list)
{
    return QLatin1Char('{') + list.join(QStringLiteral(", ")) + QLatin1Char('}');
}

qint32 storedDate(const QDate &date)
{
    if (!date.isValid())
        return noDate;
    const qint64 julianDay = date.toJulianDay();
    if (julianDay < std::numeric_limits<qint32>::min() || julianDay > std::numeric_limits<qint32>::max())
        return noDate;
    return static_cast<qint32>(julianDay);
}

} // namespace

const QString &UserProperties::firstEmailAddress() const
{
    static const QString empty;
    return m_emailAddresses.isEmpty() ? empty : m_emailAddresses.constFirst();
}

void UserProperties::setEmailAddress(const QString &address)
{
    m_emailAddresses = QStringList {address};
}

UserProperties UserProperties::fromByteArray(const QByteArray &bytes)
{
    UserProperties properties;
    ArgMap map;
    if (!ArgMap::fromByteArray(bytes, &map))
        return properties;

    properties.m_title = map.valueString(UserPropertyKey::Title, QString());
    properties.m_firstName = map.valueString(UserPropertyKey::FirstName, QString());
    properties.m_middleName = map.valueString(UserPropertyKey::MiddleName, QString());
    properties.m_lastName = map.valueString(UserPropertyKey::LastName, QString());
    properties.m_nickname = map.valueString(UserPropertyKey::Nickname, QString());
    const qint32 julianDay = map.valueInt32(UserPropertyKey::DateOfBirth, noDate);
    if (julianDay != noDate)
        properties.m_dateOfBirth = QDate::fromJulianDay(julianDay);
    properties.m_jobTitle = map.valueString(UserPropertyKey::JobTitle, QString());
    properties.m_jobDepartment = map.valueString(UserPropertyKey::JobDepartment, QString());
    properties.m_jobDescription = map.valueString(UserPropertyKey::JobDescription, QString());
    properties.m_phoneNumbers = map.valueStringList(UserPropertyKey::PhoneNumbers, QStringList());
    properties.m_emailAddresses = map.valueStringList(UserPropertyKey::EmailAddresses, QStringList());
    properties.m_socialProfileUrls = map.valueStringList(UserPropertyKey::SocialProfileUrls, QStringList());
    properties.m_postalAddresses = map.valueStringList(UserPropertyKey::PostalAddresses, QStringList());
    properties.m_personalGlobalPermissions = GlobalPermissions::fromByteArrayOrDefault(
        map.valueByteArray(UserPropertyKey::PersonalGlobalPermissions, QByteArray()));
    properties.m_isUserForcedToChangeItsPassword
        = map.valueBool(UserPropertyKey::IsUserForcedToChangeItsPassword, false);
    properties.m_isUserFromDirectoryServer = map.valueBool(UserPropertyKey::IsUserFromDirectoryServer, false);
    return properties;
}

QByteArray UserProperties::toByteArray() const
{
    ArgMap map;
    map.setString(UserPropertyKey::Title, m_title);
    map.setString(UserPropertyKey::FirstName, m_firstName);
    map.setString(UserPropertyKey::MiddleName, m_middleName);
    map.setString(UserPropertyKey::LastName, m_lastName);
    map.setString(UserPropertyKey::Nickname, m_nickname);
    map.setInt32(UserPropertyKey::DateOfBirth, storedDate(m_dateOfBirth));
    map.setString(UserPropertyKey::JobTitle, m_jobTitle);
    map.setString(UserPropertyKey::JobDepartment, m_jobDepartment);
    map.setString(UserPropertyKey::JobDescription, m_jobDescription);
    map.setStringList(UserPropertyKey::PhoneNumbers, m_phoneNumbers);
    map.setStringList(UserPropertyKey::EmailAddresses, m_emailAddresses);
    map.setStringList(UserPropertyKey::SocialProfileUrls, m_socialProfileUrls);
    map.setStringList(UserPropertyKey::PostalAddresses, m_postalAddresses);
    map.setByteArray(UserPropertyKey::PersonalGlobalPermissions, m_personalGlobalPermissions.toByteArray());
    map.setBool(UserPropertyKey::IsUserForcedToChangeItsPassword, m_isUserForcedToChangeItsPassword);
    map.setBool(UserPropertyKey::IsUserFromDirectoryServer, m_isUserFromDirectoryServer);
    return map.toByteArray();
}

QString UserProperties::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(Q_FUNC_INFO), QString());
    builder.add("m_title", m_title);
    builder.add("m_firstName", m_firstName);
    builder.add("m_middleName", m_middleName);
    builder.add("m_lastName", m_lastName);
    builder.add("m_nickname", m_nickname);
    builder.add("m_dateOfBirth.toString()", m_dateOfBirth.toString(Qt::TextDate));
    builder.add("m_jobTitle", m_jobTitle);
    builder.add("m_jobDepartment", m_jobDepartment);
    builder.add("m_jobDescription", m_jobDescription);
    builder.add("m_phoneNumbers", listText(m_phoneNumbers));
    builder.add("m_emailAddresses", listText(m_emailAddresses));
    builder.add("m_socialProfileUrls", listText(m_socialProfileUrls));
    builder.add("m_postalAddresses", listText(m_postalAddresses));
    builder.add("m_personalGlobalPermissions.toString()", m_personalGlobalPermissions.toString());
    builder.addBool("m_isUserForcedToChangeItsPassword", m_isUserForcedToChangeItsPassword);
    builder.addBool("m_isUserFromDirectoryServer", m_isUserFromDirectoryServer);
    return builder.toString();
}

bool operator==(const UserProperties &a, const UserProperties &b)
{
    return a.m_title == b.m_title && a.m_firstName == b.m_firstName && a.m_middleName == b.m_middleName
        && a.m_lastName == b.m_lastName && a.m_nickname == b.m_nickname && a.m_dateOfBirth == b.m_dateOfBirth
        && a.m_jobTitle == b.m_jobTitle && a.m_jobDepartment == b.m_jobDepartment
        && a.m_jobDescription == b.m_jobDescription && a.m_phoneNumbers == b.m_phoneNumbers
        && a.m_emailAddresses == b.m_emailAddresses && a.m_socialProfileUrls == b.m_socialProfileUrls
        && a.m_postalAddresses == b.m_postalAddresses
        && a.m_personalGlobalPermissions == b.m_personalGlobalPermissions
        && a.m_isUserForcedToChangeItsPassword == b.m_isUserForcedToChangeItsPassword
        && a.m_isUserFromDirectoryServer == b.m_isUserFromDirectoryServer;
}
