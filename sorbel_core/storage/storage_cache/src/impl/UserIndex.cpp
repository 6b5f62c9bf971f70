#include "UserIndex.h"

#include <QList>

#include <algorithm>
#include <utility>

namespace storage_cache_impl {

// The walked users are one list: growing it must not copy every account held.
static_assert(QTypeInfo<User>::isRelocatable, "a list of users grows by copying every user");

User UserIndex::userByUserId(qint64 userId) const
{
    if (holdsEveryUserUpTo(userId))
        return m_walkedUsers.userByUserId(userId);
    const auto it = m_usersBeyondWalk.find(userId);
    return it == m_usersBeyondWalk.end() ? User() : it->second;
}

User UserIndex::userByUserName(const QString &userName) const
{
    const auto it = m_userIdsByUserName.find(userName);
    return it == m_userIdsByUserName.end() ? User() : userByUserId(it->second);
}

void UserIndex::insertOrReplace(const User &user)
{
    const User held = userByUserId(user.userId());
    if (!held.isNull())
        forgetName(held);
    if (holdsEveryUserUpTo(user.userId()))
        m_walkedUsers.insert(user);
    else
        m_usersBeyondWalk.insert_or_assign(user.userId(), user);
    m_userIdsByUserName.insert_or_assign(user.userName(), user.userId());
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
        m_usersBeyondWalk.erase(userId);
    if (held.isAdmin())
        m_admins.removeByUserId(userId);
    forgetName(held);
}

void UserIndex::appendSlice(const UserSet &slice, qint64 throughUserId)
{
    for (const User &user : slice) {
        // Taken one by one before: held in the walk from now on.
        auto beyondWalk = m_usersBeyondWalk.extract(user.userId());
        const User held = beyondWalk.empty() ? User() : std::move(beyondWalk.mapped());
        if (!held.isNull())
            forgetName(held);
        // Above every walked user: appended.
        m_walkedUsers.insert(user);
        m_userIdsByUserName.insert_or_assign(user.userName(), user.userId());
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

void UserIndex::releaseSlice(qsizetype rows)
{
    m_admins = UserSet();
    for (qsizetype i = 0; i < rows && !m_userIdsByUserName.empty(); ++i)
        m_userIdsByUserName.erase(m_userIdsByUserName.begin());
    for (qsizetype i = 0; i < rows && !m_usersBeyondWalk.empty(); ++i)
        m_usersBeyondWalk.erase(m_usersBeyondWalk.begin());
    // A list shared with a set handed out is that set's to free; otherwise it is not copied.
    if (!m_walkedUsers.users().isDetached())
        m_walkedUsers = UserSet();
    for (qsizetype i = 0; i < rows && !m_walkedUsers.isEmpty(); ++i)
        m_walkedUsers.removeByUserId(m_walkedUsers.at(m_walkedUsers.size() - 1).userId());
}

void UserIndex::forgetName(const User &held)
{
    const auto it = m_userIdsByUserName.find(held.userName());
    if (it != m_userIdsByUserName.end() && it->second == held.userId())
        m_userIdsByUserName.erase(it);
}

} // namespace storage_cache_impl
