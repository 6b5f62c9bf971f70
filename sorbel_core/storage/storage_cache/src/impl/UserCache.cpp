#include "UserCache.h"

#include "prime/StringUtil.h"

#include <QList>

#include <limits>
#include <utility>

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
    m_index.insertOrReplace(user);
}

void UserCache::deleteUserByUserId(qint64 userId)
{
    m_userDao->deleteUserByUserId(userId);
    m_index.removeByUserId(userId);
}

User UserCache::selectUserByUserId(qint64 userId)
{
    const User held = m_index.userByUserId(userId);
    if (!held.isNull() || m_index.holdsEveryUserUpTo(userId))
        return held;
    const User user = m_userDao->selectUserByUserId(userId);
    if (!user.isNull())
        m_index.insertOrReplace(user);
    return user;
}

User UserCache::peekUserByUserId(qint64 userId)
{
    const User held = m_index.userByUserId(userId);
    if (!held.isNull() || m_index.holdsEveryUserUpTo(userId))
        return held;
    return m_userDao->selectUserByUserId(userId);
}

User UserCache::selectUserByUserName(const QString &userName)
{
    const User held = m_index.userByUserName(userName);
    if (!held.isNull() || m_index.isComplete())
        return held;
    const User user = m_userDao->selectUserByUserName(userName);
    if (!user.isNull())
        m_index.insertOrReplace(user);
    return user;
}

UserSet UserCache::selectAllUsers()
{
    if (!m_index.isComplete())
        readNextSlice(-1);
    return m_index.walkedUsers();
}

UserSet UserCache::selectUsersByIsAdmin(bool isAdmin)
{
    if (!isAdmin)
        return selectAllUsers().usersByIsAdmin(false);
    if (!m_index.isComplete() && !m_holdsEveryAdmin) {
        // Kept only once every administrator has been read: a failed read changes nothing.
        const UserSet admins = m_userDao->selectUsersByIsAdmin(true);
        for (const User &admin : admins) {
            if (m_index.userByUserId(admin.userId()).isNull())
                m_index.insertOrReplace(admin);
        }
        m_holdsEveryAdmin = true;
    }
    return m_index.admins();
}

bool UserCache::hasAnyUser()
{
    if (m_index.size() > 0)
        return true;
    return m_index.isComplete() ? false : m_userDao->hasAnyUser();
}

UserSet UserCache::selectUsersAfterUserId(qint64 afterUserId, int limit)
{
    if (limit == 0)
        return UserSet();
    // What the walk has reached is answered from memory, the rest is read by taking the walk on.
    QList<User> users;
    if (m_index.holdsEveryUserUpTo(afterUserId) || afterUserId < m_index.walkedThroughUserId()) {
        users = m_index.walkedUsersAfterUserId(afterUserId, limit).users();
        if (m_index.isComplete() || (limit > 0 && users.size() == limit))
            return UserSet(users);
        users.append(readNextSlice(limit < 0 ? -1 : limit - int(users.size())).users());
        return UserSet(users);
    }
    // Beyond the walk's end: read, and held one by one.
    const UserSet slice = m_userDao->selectUsersAfterUserId(afterUserId, limit);
    for (const User &user : slice) {
        if (m_index.userByUserId(user.userId()).isNull())
            m_index.insertOrReplace(user);
    }
    return slice;
}

bool UserCache::loadNextSlice(int rows)
{
    if (!m_index.isComplete())
        readNextSlice(qMax(1, rows));
    return m_index.isComplete();
}

UserSet UserCache::readNextSlice(int limit)
{
    const qint64 walkedThrough = m_index.walkedThroughUserId();
    const UserSet slice = walkedThrough == std::numeric_limits<qint64>::min() && limit < 0
        ? m_userDao->selectAllUsers()
        : m_userDao->selectUsersAfterUserId(walkedThrough, limit);
    // A slice short of its limit reached the table's end.
    if (limit < 0 || slice.size() < limit) {
        m_index.appendSlice(slice, walkedThrough);
        m_index.markComplete();
    } else {
        m_index.appendSlice(slice, slice.at(slice.size() - 1).userId());
    }
    return slice;
}

void UserCache::clear()
{
    if (!m_index.isReleased())
        m_retiredIndexes.push_back(std::exchange(m_index, UserIndex()));
    else
        m_index = UserIndex();
    m_holdsEveryAdmin = false;
}

bool UserCache::releaseRetiredSlice(int rows)
{
    if (!m_retiredIndexes.empty()) {
        m_retiredIndexes.front().releaseSlice(qMax(1, rows));
        if (m_retiredIndexes.front().isReleased())
            m_retiredIndexes.pop_front();
    }
    return m_retiredIndexes.empty();
}

qsizetype UserCache::retiredUserCount() const
{
    qsizetype count = 0;
    for (const UserIndex &index : m_retiredIndexes)
        count += index.size();
    return count;
}

QString UserCache::toString() const
{
    return StringUtil::shortClassNameFromFullMethodName(Q_FUNC_INFO) + QLatin1Char('[')
        + QString::number(m_index.size()) + QLatin1Char(']');
}

} // namespace storage_cache_impl
