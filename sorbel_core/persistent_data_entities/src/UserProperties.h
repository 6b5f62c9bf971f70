#pragma once

#include "GlobalPermissions.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>

// A user's profile. Stored as one ArgMap blob keyed by the UserPropertyKey numbers 1 to 16,
// all sixteen keys always written. The members are public data of the record.
class UserProperties
{
public:
    UserProperties() = default;

    // The first e-mail address, or an empty text when there is none.
    const QString &firstEmailAddress() const;
    // Replaces the e-mail addresses by exactly this one (also when it is empty).
    void setEmailAddress(const QString &address);

    // Never fails: bytes that are not an ArgMap give the default record, and a missing key
    // gives its member's default (a null date of birth for a missing key 6).
    static UserProperties fromByteArray(const QByteArray &bytes);
    QByteArray toByteArray() const;

    QString toString() const;

    friend bool operator==(const UserProperties &a, const UserProperties &b);
    friend bool operator!=(const UserProperties &a, const UserProperties &b) { return !(a == b); }

    QString m_title;
    QString m_firstName;
    QString m_middleName;
    QString m_lastName;
    QString m_nickname;
    QDate m_dateOfBirth;
    QString m_jobTitle;
    QString m_jobDepartment;
    QString m_jobDescription;
    QStringList m_phoneNumbers;
    QStringList m_emailAddresses;
    QStringList m_socialProfileUrls;
    QStringList m_postalAddresses;
    // The user's own layer of global permissions; all items Inherited by default.
    GlobalPermissions m_personalGlobalPermissions;
    bool m_isUserForcedToChangeItsPassword = false;
    // The account comes from a directory server.
    bool m_isUserFromDirectoryServer = false;
};
