#pragma once

#include "UserProperties.h"
#include "UserStatus.h"

#include <QString>
#include <QtGlobal>

// A user account: login name, password hash, status, administrator flag, profile and the two
// entity times. The default constructor gives the null user.
class User
{
public:
    User() = default;
    User(qint64 userId, const QString &userName, const QString &passwordHash, const UserStatus &status,
        bool isAdmin, const UserProperties &properties, qint64 createdUtcMillis,
        qint64 lastModifiedUtcMillis);

    bool isNull() const { return m_isNull; }
    qint64 userId() const { return m_userId; }
    const QString &userName() const { return m_userName; }
    // 40 lower-case hexadecimal characters from hashPassword.
    const QString &passwordHash() const { return m_passwordHash; }
    const UserStatus &status() const { return m_status; }
    bool isAdmin() const { return m_isAdmin; }
    const UserProperties &properties() const { return m_properties; }
    qint64 createdUtcMillis() const { return m_createdUtcMillis; }
    qint64 lastModifiedUtcMillis() const { return m_lastModifiedUtcMillis; }

    void setUserName(const QString &userName) { m_userName = userName; }
    void setPasswordHash(const QString &passwordHash) { m_passwordHash = passwordHash; }
    void setStatus(const UserStatus &status) { m_status = status; }
    void setIsAdmin(bool isAdmin) { m_isAdmin = isAdmin; }
    void setProperties(const UserProperties &properties) { m_properties = properties; }
    void setLastModifiedUtcMillis(qint64 lastModifiedUtcMillis)
    {
        m_lastModifiedUtcMillis = lastModifiedUtcMillis;
    }

    // The trimmed nickname, else the trimmed "first last" name, else the login name.
    QString displayName() const;

    // The stored form of a password: the lower-case hexadecimal SHA-1 of its UTF-8 bytes.
    static QString hashPassword(const QString &password);

    // The password hash is never printed.
    QString toString() const;

    friend bool operator==(const User &a, const User &b);
    friend bool operator!=(const User &a, const User &b) { return !(a == b); }

private:
    bool m_isNull = true;
    qint64 m_userId = 0;
    QString m_userName;
    QString m_passwordHash;
    UserStatus m_status = UserStatus::Active;
    bool m_isAdmin = false;
    UserProperties m_properties;
    qint64 m_createdUtcMillis = 0;
    qint64 m_lastModifiedUtcMillis = 0;
};

// Its members are Qt's implicitly shared values and plain numbers: a list of users that grows
// moves their bytes instead of copying every user (the user cache's walk holds every account).
Q_DECLARE_TYPEINFO(User, Q_RELOCATABLE_TYPE);
