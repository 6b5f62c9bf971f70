#include "UserToRoomRelationBundle.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"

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

void UserToRoomRelationBundle::removeFromIndex(
    QHash<qint64, UserToRoomRelationSet> *index, qint64 key, qint64 userId, qint64 roomId)
{
    const auto it = index->find(key);
    if (it == index->end()) {
        return;
    }
    it->removeByUserIdAndRoomId(userId, roomId);
    if (it->isEmpty()) {
        index->erase(it);
    }
}

UserToRoomRelationSet UserToRoomRelationBundle::relationsByUserId(qint64 userId) const
{
    return m_relationsByUserId.value(userId);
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
