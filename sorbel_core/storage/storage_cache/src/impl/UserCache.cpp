#include "UserCache.h"

#include "UserIndex.h"

#include "prime/StringUtil.h"

namespace storage_cache_impl {

UserCache::UserCache(UserDao *userDao)
    : m_userDao(userDao)
{ }

UserCache::~UserCache() = default;

qint64 UserCache::nextUserId()
{
    return m_userDao->nextUserId();
}

void UserCache::insertOrReplaceUser(const User &user)
{
    m_userDao->insertOrReplaceUser(user);
    loadedIndex().insertOrReplace(user);
}

void UserCache::deleteUserByUserId(qint64 userId)
{
    m_userDao->deleteUserByUserId(userId);
    loadedIndex().removeByUserId(userId);
}

User UserCache::selectUserByUserId(qint64 userId)
{
    return loadedIndex().userByUserId(userId);
}

User UserCache::selectUserByUserName(const QString &userName)
{
    return loadedIndex().userByUserName(userName);
}

UserSet UserCache::selectAllUsers()
{
    return loadedIndex().userSet();
}

UserSet UserCache::selectUsersByIsAdmin(bool isAdmin)
{
    const UserIndex &index = loadedIndex();
    return isAdmin ? index.admins() : index.userSet().usersByIsAdmin(false);
}

void UserCache::clear()
{
    m_userIndexPtr.reset();
}

QString UserCache::toString() const
{
    return StringUtil::shortClassNameFromFullMethodName(Q_FUNC_INFO) + QLatin1Char('[')
        + QString::number(m_userIndexPtr ? m_userIndexPtr->size() : 0) + QLatin1Char(']');
}

UserIndex &UserCache::loadedIndex()
{
    if (!m_userIndexPtr) {
        // Kept only once the whole table has been read: a failed read leaves the cache unloaded.
        const UserSet users = m_userDao->selectAllUsers();
        auto index = std::make_unique<UserIndex>();
        for (const User &user : users)
            index->insertOrReplace(user);
        m_userIndexPtr = std::move(index);
    }
    return *m_userIndexPtr;
}

} // namespace storage_cache_impl
