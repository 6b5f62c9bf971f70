/*
 * Turns stored numbers into profile keys, keys into names, and lists them all. fromInt and name
 * each spell the table out in a switch, while allValues counts through the numbers, so a new key
 * needs a case in both switches and a place inside the counted range. The three share no state but
 * the list, which is built on first use.
 */
#include "UserPropertyKey.h"

#include <QDebug>

// A valid 0 and a rejected number both come back as Undefined; only the log line tells them apart.
// 17 gives UserAvatar, 18 is logged and gives Undefined.
UserPropertyKey UserPropertyKey::fromInt(int value)
{
    switch (value) {
    case Undefined:
    case Title:
    case FirstName:
    case MiddleName:
    case LastName:
    case Nickname:
    case DateOfBirth:
    case JobTitle:
    case JobDepartment:
    case JobDescription:
    case PhoneNumbers:
    case EmailAddresses:
    case SocialProfileUrls:
    case PostalAddresses:
    case PersonalGlobalPermissions:
    case IsUserForcedToChangeItsPassword:
    case IsUserFromDirectoryServer:
    case UserAvatar:
        // The cast comes after the match because Value holds 16 bits: 65537 cast first would turn
        // into 1 and pass as Title.
        return UserPropertyKey(static_cast<Value>(value));
    default:
        qCritical() << "Unexpected intValue:" << value;
        return Undefined;
    }
}

QString UserPropertyKey::name() const
{
    switch (m_value) {
    case Undefined:
        return QStringLiteral("Undefined");
    case Title:
        return QStringLiteral("Title");
    case FirstName:
        return QStringLiteral("FirstName");
    case MiddleName:
        return QStringLiteral("MiddleName");
    case LastName:
        return QStringLiteral("LastName");
    case Nickname:
        return QStringLiteral("Nickname");
    case DateOfBirth:
        return QStringLiteral("DateOfBirth");
    case JobTitle:
        return QStringLiteral("JobTitle");
    case JobDepartment:
        return QStringLiteral("JobDepartment");
    case JobDescription:
        return QStringLiteral("JobDescription");
    case PhoneNumbers:
        return QStringLiteral("PhoneNumbers");
    case EmailAddresses:
        return QStringLiteral("EmailAddresses");
    case SocialProfileUrls:
        return QStringLiteral("SocialProfileUrls");
    case PostalAddresses:
        return QStringLiteral("PostalAddresses");
    case PersonalGlobalPermissions:
        return QStringLiteral("PersonalGlobalPermissions");
    case IsUserForcedToChangeItsPassword:
        return QStringLiteral("IsUserForcedToChangeItsPassword");
    case IsUserFromDirectoryServer:
        return QStringLiteral("IsUserFromDirectoryServer");
    case UserAvatar:
        return QStringLiteral("UserAvatar");
    // The constructor takes whatever Value it is given, also one cast from a number outside the
    // table, so this branch can be reached.
    default:
        break;
    }
    qCritical() << "Unexpected m_value:" << QString::number(m_value);
    return QString::number(m_value);
}

const QList<UserPropertyKey> &UserPropertyKey::allValues()
{
    static const QList<UserPropertyKey> values = [] {
        QList<UserPropertyKey> list;
        // Counting works because the numbers run from 0 to 17 without a gap. A gap would put a
        // nameless key into the list, and a key numbered above UserAvatar would be left out.
        for (int value = Undefined; value <= UserAvatar; ++value)
            list.append(UserPropertyKey(static_cast<Value>(value)));
        return list;
    }();
    return values;
}
