#include "UserIndex.h"

namespace storage_cache_impl {

User UserIndex::userByUserId(qint64 userId) const
{
    return m_userSet.userByUserId(userId);
}

User UserIndex::userByUserName(const QString &userName) const
{
    return m_userSet.userByUserId(m_userIdsByUserName.value(userName, -1));
}

void UserIndex::insertOrReplace(const User &user)
{
    const User stored = m_userSet.userByUserId(user.userId());
    if (!stored.isNull()) {
        const auto it = m_userIdsByUserName.constFind(stored.userName());
        if (it != m_userIdsByUserName.cend() && it.value() == stored.userId())
            m_userIdsByUserName.erase(it);
    }
    m_userSet.insert(user);
    m_userIdsByUserName.insert(user.userName(), user.userId());
    if (user.isAdmin())
        m_admins.insert(user);
    else if (stored.isAdmin())
        m_admins.removeByUserId(user.userId());
}

void UserIndex::removeByUserId(qint64 userId)
{
    // Every id stands under exactly one name (insertOrReplace drops the old one), so the stored
    // user's name is the only entry to remove; no scan of the whole index is needed.
    const User stored = m_userSet.userByUserId(userId);
    if (stored.isNull())
        return;
    m_userSet.removeByUserId(userId);
    if (stored.isAdmin())
        m_admins.removeByUserId(userId);
    const auto it = m_userIdsByUserName.constFind(stored.userName());
    if (it != m_userIdsByUserName.cend() && it.value() == userId)
        m_userIdsByUserName.erase(it);
}

} // namespace storage_cache_impl
