#include "UserToRoomRelationBundle.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"

#include <type_traits>

UserToRoomRelationBundle::UserToRoomRelationBundle(const UserToRoomRelationSet &all)
    : m_all(all)
{
    for (const UserToRoomRelation &relation : m_all) {
        m_relationsByUserId[relation.userId()].insert(relation);
        m_relationsByRoomId[relation.roomId()].insert(relation);
    }
}

void UserToRoomRelationBundle::insert(const UserToRoomRelation &relation)
{
    m_all.insert(relation);
    m_relationsByUserId[relation.userId()].insert(relation);
    m_relationsByRoomId[relation.roomId()].insert(relation);
}

void UserToRoomRelationBundle::remove(qint64 userId, qint64 roomId)
{
    m_all.removeByUserIdAndRoomId(userId, roomId);
    removeFromIndex(&m_relationsByUserId, userId, userId, roomId);
    removeFromIndex(&m_relationsByRoomId, roomId, userId, roomId);
}

template<typename Index>
void UserToRoomRelationBundle::removeFromIndex(Index *index, qint64 key, qint64 userId, qint64 roomId)
{
    const auto it = index->find(key);
    if (it == index->end()) {
        return;
    }
    UserToRoomRelationSet &relations = [&it]() -> UserToRoomRelationSet & {
        if constexpr (std::is_same_v<Index, std::map<qint64, UserToRoomRelationSet>>)
            return it->second;
        else
            return it.value();
    }();
    relations.removeByUserIdAndRoomId(userId, roomId);
    if (relations.isEmpty()) {
        index->erase(it);
    }
}

UserToRoomRelationSet UserToRoomRelationBundle::relationsByUserId(qint64 userId) const
{
    const auto it = m_relationsByUserId.find(userId);
    return it == m_relationsByUserId.end() ? UserToRoomRelationSet() : it->second;
}

UserToRoomRelationSet UserToRoomRelationBundle::relationsByRoomId(qint64 roomId) const
{
    return m_relationsByRoomId.value(roomId);
}

UserToRoomRelationSet UserToRoomRelationBundle::relationsByRoomIds(const FlatSet<qint64> &roomIds) const
{
    QList<UserToRoomRelation> relations;
    for (const qint64 roomId : roomIds) {
        const auto it = m_relationsByRoomId.constFind(roomId);
        if (it != m_relationsByRoomId.cend()) {
            relations.append(it->relations());
        }
    }
    return UserToRoomRelationSet(relations);
}

QString UserToRoomRelationBundle::toString() const
{
    ToStringBuilder builder(
        StringUtil::shortClassNameFromFullMethodName(QStringLiteral("UserToRoomRelationBundle::toString")),
        QString());
    builder.add(QStringLiteral("m_all.size()"), QString::number(m_all.size()));
    return builder.toString();
}
