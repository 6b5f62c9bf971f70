#include "UserToRoomRelationCache.h"

#include "UserToRoomRelationBundle.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"

namespace storage_cache_impl {

UserToRoomRelationCache::UserToRoomRelationCache(UserToRoomRelationDao *userToRoomRelationDao)
    : m_userToRoomRelationDao(userToRoomRelationDao)
{ }

UserToRoomRelationCache::~UserToRoomRelationCache() = default;

void UserToRoomRelationCache::insertOrReplaceUserToRoomRelation(const UserToRoomRelation &relation)
{
    m_userToRoomRelationDao->insertOrReplaceUserToRoomRelation(relation);
    loadedBundle().insert(relation);
    m_coMemberUserIdsByUserId.clear();
}

void UserToRoomRelationCache::deleteUserToRoomRelationByUserIdAndRoomId(qint64 userId, qint64 roomId)
{
    m_userToRoomRelationDao->deleteUserToRoomRelationByUserIdAndRoomId(userId, roomId);
    loadedBundle().remove(userId, roomId);
    m_coMemberUserIdsByUserId.clear();
}

UserToRoomRelationSet UserToRoomRelationCache::selectUserToRoomRelationsByUserId(qint64 userId)
{
    return loadedBundle().relationsByUserId(userId);
}

UserToRoomRelationSet UserToRoomRelationCache::selectUserToRoomRelationsByRoomId(qint64 roomId)
{
    return loadedBundle().relationsByRoomId(roomId);
}

UserToRoomRelationSet UserToRoomRelationCache::selectUserToRoomRelationsByRoomIds(
    const FlatSet<qint64> &roomIds)
{
    return loadedBundle().relationsByRoomIds(roomIds);
}

UserToRoomRelationSet UserToRoomRelationCache::selectAllUserToRoomRelations()
{
    return loadedBundle().all();
}

UserToRoomRelation UserToRoomRelationCache::selectUserToRoomRelationByUserIdAndRoomId(
    qint64 userId, qint64 roomId)
{
    return loadedBundle().all().relationByUserIdAndRoomId(userId, roomId);
}

FlatSet<qint64> UserToRoomRelationCache::selectCoMemberUserIdsByUserId(qint64 userId)
{
    const auto it = m_coMemberUserIdsByUserId.constFind(userId);
    if (it != m_coMemberUserIdsByUserId.cend())
        return it.value();
    const UserToRoomRelationBundle &bundle = loadedBundle();
    const FlatSet<qint64> roomIds = bundle.relationsByUserId(userId).roomIds();
    const FlatSet<qint64> coMemberUserIds = bundle.relationsByRoomIds(roomIds).userIds();
    m_coMemberUserIdsByUserId.insert(userId, coMemberUserIds);
    return coMemberUserIds;
}

void UserToRoomRelationCache::clear()
{
    m_bundlePtr.reset();
    m_coMemberUserIdsByUserId.clear();
}

QString UserToRoomRelationCache::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(Q_FUNC_INFO), QString());
    if (m_bundlePtr)
        builder.add(QStringLiteral("m_bundlePtr->toString()"), m_bundlePtr->toString());
    return builder.toString();
}

UserToRoomRelationBundle &UserToRoomRelationCache::loadedBundle()
{
    // Kept only once the whole table has been read: a failed read leaves the cache unloaded.
    if (!m_bundlePtr)
        m_bundlePtr = std::make_unique<UserToRoomRelationBundle>(
            m_userToRoomRelationDao->selectAllUserToRoomRelations());
    return *m_bundlePtr;
}

} // namespace storage_cache_impl
