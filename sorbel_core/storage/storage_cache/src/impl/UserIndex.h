#pragma once

#include "User.h"
#include "UserSet.h"

#include <QHash>
#include <QString>

namespace storage_cache_impl {

// Every user of the installation, sorted by id, with an index by user name. Names are compared
// exactly (case matters), as the user table compares them.
class UserIndex
{
public:
    // The null user when no user has the id.
    User userByUserId(qint64 userId) const;
    // The null user when no user has the name.
    User userByUserName(const QString &userName) const;

    // Inserts the user or replaces the one with the same id; a user whose name changed loses
    // its old name.
    void insertOrReplace(const User &user);
    void removeByUserId(qint64 userId);

    const UserSet &userSet() const { return m_userSet; }
    // The administrators, kept beside the users: asked for on every login of anyone.
    const UserSet &admins() const { return m_admins; }
    qsizetype size() const { return m_userSet.size(); }

private:
    UserSet m_userSet;
    UserSet m_admins;
    QHash<QString, qint64> m_userIdsByUserName;
};

} // namespace storage_cache_impl
