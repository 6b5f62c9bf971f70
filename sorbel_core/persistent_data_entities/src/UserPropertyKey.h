#pragma once

#include <QHashFunctions>
#include <QList>
#include <QString>
#include <QtGlobal>

// Names the fields of a user's profile. The numbers 1 to 16 are the keys of the profile's
// stored form; UserAvatar is used only by the directory field mapping.
class UserPropertyKey
{
public:
    enum Value : qint16 {
        Undefined = 0,
        Title = 1,
        FirstName = 2,
        MiddleName = 3,
        LastName = 4,
        Nickname = 5,
        DateOfBirth = 6,
        JobTitle = 7,
        JobDepartment = 8,
        JobDescription = 9,
        PhoneNumbers = 10,
        EmailAddresses = 11,
        SocialProfileUrls = 12,
        PostalAddresses = 13,
        PersonalGlobalPermissions = 14,
        IsUserForcedToChangeItsPassword = 15,
        IsUserFromDirectoryServer = 16,
        UserAvatar = 17,
    };

    constexpr UserPropertyKey() = default;
    constexpr UserPropertyKey(Value value)
        : m_value(value)
    { }

    // The value of a number of the table; any other number is logged at Critical and gives
    // Undefined.
    static UserPropertyKey fromInt(int value);

    constexpr Value value() const { return static_cast<Value>(m_value); }
    // The name of the table; a number outside it is logged and returned as decimal text.
    QString name() const;

    // All 18 keys in ascending order, Undefined included; built once.
    static const QList<UserPropertyKey> &allValues();

    friend constexpr bool operator==(UserPropertyKey a, UserPropertyKey b) { return a.m_value == b.m_value; }
    friend constexpr bool operator!=(UserPropertyKey a, UserPropertyKey b) { return a.m_value != b.m_value; }
    friend constexpr bool operator<(UserPropertyKey a, UserPropertyKey b) { return a.m_value < b.m_value; }

private:
    qint16 m_value = Undefined;
};

inline size_t qHash(UserPropertyKey key, size_t seed = 0) noexcept
{
    return qHash(static_cast<qint16>(key.value()), seed);
}
