#include "UserIndex.h"

#include <QList>

#include <algorithm>

namespace storage_cache_impl {

User UserIndex::userByUserId(qint64 userId) const
{
    if (holdsEveryUserUpTo(userId))
        return m_walkedUsers.userByUserId(userId);
    return m_usersBeyondWalk.value(userId);
}

User UserIndex::userByUserName(const QString &userName) const
{
    const auto it = m_userIdsByUserName.constFind(userName);
    return it == m_userIdsByUserName.cend() ? User() : userByUserId(it.value());
}

void UserIndex::insertOrReplace(const User &user)
{
    const User held = userByUserId(user.userId());
    if (!held.isNull())
        forgetName(held);
    if (holdsEveryUserUpTo(user.userId()))
        m_walkedUsers.insert(user);
    else
        m_usersBeyondWalk.insert(user.userId(), user);
    m_userIdsByUserName.insert(user.userName(), user.userId());
    if (user.isAdmin())
        m_admins.insert(user);
    else if (held.isAdmin())
        m_admins.removeByUserId(user.userId());
}

void UserIndex::removeByUserId(qint64 userId)
{
    // Every id stands under exactly one name (insertOrReplace drops the old one), so the held
    // user's name is the only entry to remove; no scan of the whole index is needed.
    const User held = userByUserId(userId);
    if (held.isNull())
        return;
    if (holdsEveryUserUpTo(userId))
        m_walkedUsers.removeByUserId(userId);
    else
        m_usersBeyondWalk.remove(userId);
    if (held.isAdmin())
        m_admins.removeByUserId(userId);
    forgetName(held);
}

void UserIndex::appendSlice(const UserSet &slice, qint64 throughUserId)
{
    for (const User &user : slice) {
        // Taken one by one before: held in the walk from now on.
        const User held = m_usersBeyondWalk.take(user.userId());
        if (!held.isNull())
            forgetName(held);
        // Above every walked user: appended.
        m_walkedUsers.insert(user);
        m_userIdsByUserName.insert(user.userName(), user.userId());
        if (user.isAdmin())
            m_admins.insert(user);
        else if (held.isAdmin())
            m_admins.removeByUserId(user.userId());
    }
    m_walkedThroughUserId = qMax(m_walkedThroughUserId, throughUserId);
}

UserSet UserIndex::walkedUsersAfterUserId(qint64 afterUserId, int limit) const
{
    const QList<User> &users = m_walkedUsers.users();
    const auto first = std::upper_bound(users.cbegin(), users.cend(), afterUserId,
        [](qint64 userId, const User &user) { return userId < user.userId(); });
    const qsizetype available = users.cend() - first;
    const qsizetype count = limit < 0 ? available : qMin<qsizetype>(available, limit);
    return UserSet(QList<User>(first, first + count));
}

void UserIndex::forgetName(const User &held)
{
    const auto it = m_userIdsByUserName.constFind(held.userName());
    if (it != m_userIdsByUserName.cend() && it.value() == held.userId())
        m_userIdsByUserName.erase(it);
}

} // namespace storage_cache_impl
