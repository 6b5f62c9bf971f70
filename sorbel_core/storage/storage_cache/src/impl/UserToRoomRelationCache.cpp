#include "UserToRoomRelationCache.h"

#include "UserToRoomRelationBundle.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"

#include <utility>

namespace storage_cache_impl {

UserToRoomRelationCache::UserToRoomRelationCache(
    UserToRoomRelationDao *userToRoomRelationDao, qsizetype maxRememberedCoMemberIds)
    : m_userToRoomRelationDao(userToRoomRelationDao)
    , m_maxRememberedCoMemberIds(maxRememberedCoMemberIds)
{ }

UserToRoomRelationCache::~UserToRoomRelationCache() = default;

void UserToRoomRelationCache::insertOrReplaceUserToRoomRelation(const UserToRoomRelation &relation)
{
    // A new membership changes what the user may read; new properties of an existing one do
    // not. The table is read first (as the write would read it next) to tell the two apart.
    loadedBundle();
    const bool isNewMembership = !isKnownMembership(relation.userId(), relation.roomId());
    m_userToRoomRelationDao->insertOrReplaceUserToRoomRelation(relation);
    forgetCoMembers();
    if (isNewMembership && m_membershipChangedHandler)
        m_membershipChangedHandler(relation.userId());
    loadedBundle().insert(relation);
}

void UserToRoomRelationCache::deleteUserToRoomRelationByUserIdAndRoomId(qint64 userId, qint64 roomId)
{
    loadedBundle();
    const bool existed = isKnownMembership(userId, roomId);
    m_userToRoomRelationDao->deleteUserToRoomRelationByUserIdAndRoomId(userId, roomId);
    forgetCoMembers();
    if (existed && m_membershipChangedHandler)
        m_membershipChangedHandler(userId);
    loadedBundle().remove(userId, roomId);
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
    // Not remembered: a user without memberships costs this one lookup, and a set held for each
    // of many such users (every account asked about once) would grow without need.
    if (roomIds.isEmpty())
        return {};
    const FlatSet<qint64> coMemberUserIds = bundle.relationsByRoomIds(roomIds).userIds();
    rememberCoMembers(userId, coMemberUserIds);
    return coMemberUserIds;
}

void UserToRoomRelationCache::clear()
{
    m_bundlePtr.reset();
    forgetCoMembers();
}

void UserToRoomRelationCache::setMembershipChangedHandler(std::function<void(qint64 userId)> handler)
{
    m_membershipChangedHandler = std::move(handler);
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

bool UserToRoomRelationCache::isKnownMembership(qint64 userId, qint64 roomId) const
{
    return m_bundlePtr && !m_bundlePtr->all().relationByUserIdAndRoomId(userId, roomId).isNull();
}

void UserToRoomRelationCache::rememberCoMembers(qint64 userId, const FlatSet<qint64> &coMemberUserIds)
{
    const qsizetype cost = coMemberUserIds.size() + 1;
    if (cost > m_maxRememberedCoMemberIds)
        return;
    if (m_rememberedCoMemberIds + cost > m_maxRememberedCoMemberIds)
        forgetCoMembers();
    m_coMemberUserIdsByUserId.insert(userId, coMemberUserIds);
    m_rememberedCoMemberIds += cost;
}

void UserToRoomRelationCache::forgetCoMembers()
{
    m_coMemberUserIdsByUserId.clear();
    m_rememberedCoMemberIds = 0;
}

} // namespace storage_cache_impl
