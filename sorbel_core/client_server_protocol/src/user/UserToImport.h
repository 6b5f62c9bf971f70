#pragma once

#include "FlatSet.h"
#include "UserProperties.h"
#include "UserStatus.h"

#include <QString>

namespace client_server_protocol {

// One account to create in a user import: its name, initial password (plain text; only its
// length is ever printed), status, administrator flag, profile, and the rooms it joins as a
// member and as a moderator.
class UserToImport
{
public:
    // The null record.
    UserToImport() = default;
    UserToImport(const QString &userName, const QString &password, const UserStatus &status, bool isAdmin,
        const UserProperties &properties, const FlatSet<qint64> &roomIds,
        const FlatSet<qint64> &moderatedRoomIds);

    bool isNull() const { return m_isNull; }
    const QString &userName() const { return m_userName; }
    const QString &password() const { return m_password; }
    const UserStatus &status() const { return m_status; }
    bool isAdmin() const { return m_isAdmin; }
    const UserProperties &properties() const { return m_properties; }
    const FlatSet<qint64> &roomIds() const { return m_roomIds; }
    const FlatSet<qint64> &moderatedRoomIds() const { return m_moderatedRoomIds; }

    QString toString() const;

    friend bool operator==(const UserToImport &a, const UserToImport &b) = default;

private:
    bool m_isNull = true;
    QString m_userName;
    QString m_password;
    UserStatus m_status;
    bool m_isAdmin = false;
    UserProperties m_properties;
    FlatSet<qint64> m_roomIds;
    FlatSet<qint64> m_moderatedRoomIds;
};

} // namespace client_server_protocol
