/*
 * Passes each user-picture call on to the wrapped data-access object and hands back its answer, so
 * results and failures are those of that object. Apart from the pointer there is no state, which
 * means that a write has nothing to invalidate and the calls need no particular order; the pointer
 * must stay valid for as long as this object is used.
 */
#include "UserPictureCache.h"

#include "prime/StringUtil.h"

namespace storage_cache_impl {

UserPictureCache::UserPictureCache(UserPictureDao *userPictureDao)
    : m_userPictureDao(userPictureDao)
{ }

void UserPictureCache::insertOrReplaceUserPicture(const UserPicture &userPicture)
{
    m_userPictureDao->insertOrReplaceUserPicture(userPicture);
}

void UserPictureCache::deleteUserPictureByUserId(qint64 userId)
{
    m_userPictureDao->deleteUserPictureByUserId(userId);
}

UserPicture UserPictureCache::selectUserPictureByUserId(qint64 userId)
{
    return m_userPictureDao->selectUserPictureByUserId(userId);
}

QByteArray UserPictureCache::selectLastModifiedByUserIds(const FlatSet<qint64> &userIds)
{
    return m_userPictureDao->selectLastModifiedByUserIds(userIds);
}

void UserPictureCache::addLastModifiedByUserIds(const FlatSet<qint64> &userIds, QCryptographicHash *checksum)
{
    // The caller's hash object is handed on itself, so no partial result has to be merged here
    // afterwards.
    m_userPictureDao->addLastModifiedByUserIds(userIds, checksum);
}

qint64 UserPictureCache::selectLastModifiedByUserId(qint64 userId)
{
    return m_userPictureDao->selectLastModifiedByUserId(userId);
}

qint64 UserPictureCache::selectUserPictureCount()
{
    return m_userPictureDao->selectUserPictureCount();
}

QString UserPictureCache::toString() const
{
    return StringUtil::shortClassNameFromFullMethodName(Q_FUNC_INFO) + QStringLiteral("[0]");
}

} // namespace storage_cache_impl
