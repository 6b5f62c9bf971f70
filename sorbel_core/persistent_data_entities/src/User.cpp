#include "User.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"

#include <QCryptographicHash>

User::User(qint64 userId, const QString &userName, const QString &passwordHash, const UserStatus &status,
    bool isAdmin, const UserProperties &properties, qint64 createdUtcMillis, qint64 lastModifiedUtcMillis)
    : m_isNull(false)
    , m_userId(userId)
    , m_userName(userName)
    , m_passwordHash(passwordHash)
    , m_status(status)
    , m_isAdmin(isAdmin)
    , m_properties(properties)
    , m_createdUtcMillis(createdUtcMillis)
    , m_lastModifiedUtcMillis(lastModifiedUtcMillis)
{ }

QString User::displayName() const
{
    const QString nickname = m_properties.m_nickname.trimmed();
    if (!nickname.isEmpty())
        return nickname;
    const QString fullName
        = (m_properties.m_firstName + QLatin1Char(' ') + m_properties.m_lastName).trimmed();
    if (!fullName.isEmpty())
        return fullName;
    return m_userName;
}

QString User::hashPassword(const QString &password)
{
    return QString::fromLatin1(QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Sha1).toHex());
}

QString User::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(Q_FUNC_INFO), QString());
    builder.addBool("m_isNull", m_isNull);
    builder.add("m_userId", QString::number(m_userId));
    builder.add("m_userName", m_userName);
    builder.add("m_status.name()", m_status.name());
    builder.addBool("m_isAdmin", m_isAdmin);
    builder.add("m_properties.toString()", m_properties.toString());
    builder.add("m_createdUtcMillis", QString::number(m_createdUtcMillis));
    builder.add("m_lastModifiedUtcMillis", QString::number(m_lastModifiedUtcMillis));
    return builder.toString();
}

bool operator==(const User &a, const User &b)
{
    return a.m_isNull == b.m_isNull && a.m_userId == b.m_userId && a.m_userName == b.m_userName
        && a.m_passwordHash == b.m_passwordHash && a.m_status == b.m_status && a.m_isAdmin == b.m_isAdmin
        && a.m_properties == b.m_properties && a.m_createdUtcMillis == b.m_createdUtcMillis
        && a.m_lastModifiedUtcMillis == b.m_lastModifiedUtcMillis;
}
