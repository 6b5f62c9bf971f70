/*
 * Keeps memberships in one list ordered by user and then room, and leaves sorting, searching and
 * changing it to the sorted_entity_list helpers. The views by user or by room are not stored: each
 * call builds them in one pass over the list.
 */
#include "UserToRoomRelationSet.h"

#include "SortedEntityList.h"

#include <QStringList>

#include <utility>

namespace {

// Pairs compare by the first part and then the second, so (1, 30) comes before (2, 10). All helper
// calls must share this key, because a search relies on the order that sorting and inserting made.
std::pair<qint64, qint64> relationKeyOf(const UserToRoomRelation &relation)
{
    return {relation.userId(), relation.roomId()};
}

} // namespace

UserToRoomRelationSet::UserToRoomRelationSet(const QList<UserToRoomRelation> &relations)
    : m_relations(relations)
{
    // The given list may be unordered and hold a pair twice; the lookups and changes below need it
    // sorted and unique.
    sorted_entity_list::sortAndKeepOnePerKey(&m_relations, relationKeyOf);
}

void UserToRoomRelationSet::insert(const UserToRoomRelation &relation)
{
    sorted_entity_list::insertOrReplace(&m_relations, relation, relationKeyOf);
}

void UserToRoomRelationSet::removeByUserIdAndRoomId(qint64 userId, qint64 roomId)
{
    sorted_entity_list::removeByKey(&m_relations, std::pair(userId, roomId), relationKeyOf);
}

UserToRoomRelation UserToRoomRelationSet::relationByUserIdAndRoomId(qint64 userId, qint64 roomId) const
{
    const qsizetype index = sorted_entity_list::indexOf(m_relations, std::pair(userId, roomId), relationKeyOf);
    return index < 0 ? UserToRoomRelation() : m_relations.at(index);
}

FlatSet<qint64> UserToRoomRelationSet::userIds() const
{
    FlatSet<qint64> ids;
    for (const UserToRoomRelation &relation : m_relations)
        ids.insert(relation.userId());
    return ids;
}

FlatSet<qint64> UserToRoomRelationSet::roomIds() const
{
    // Room ids ascend only within one user: 1:20, 1:30, 2:10 yields 20, 30, 10. They are therefore
    // gathered first and given to the set in one go.
    QList<qint64> ids;
    ids.reserve(m_relations.size());
    for (const UserToRoomRelation &relation : m_relations)
        ids.append(relation.roomId());
    return FlatSet<qint64>(ids);
}

QMap<qint64, FlatSet<qint64>> UserToRoomRelationSet::userIdsByRoomId() const
{
    QMap<qint64, FlatSet<qint64>> result;
    // The first relation of a room creates its empty set through operator[]; the list's order then
    // delivers each room's user ids ascending.
    for (const UserToRoomRelation &relation : m_relations)
        result[relation.roomId()].insert(relation.userId());
    return result;
}

QString UserToRoomRelationSet::toString() const
{
    QStringList texts;
    texts.reserve(m_relations.size());
    for (const UserToRoomRelation &relation : m_relations) {
        texts.append(QString::number(relation.userId()) + QLatin1Char(':')
            + QString::number(relation.roomId()) + QLatin1Char(':') + relation.properties().toString());
    }
    return QStringLiteral("UserToRoomRelationSet[") + texts.join(QStringLiteral(", ")) + QLatin1Char(']');
}
