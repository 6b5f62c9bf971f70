#pragma once

#include "FlatSet.h"
#include "UserToRoomRelation.h"

#include <QList>
#include <QMap>
#include <QString>

// Memberships sorted ascending by (user id, room id), at most one per pair: all relations of
// one user are adjacent, in ascending room id order.
class UserToRoomRelationSet
{
public:
    using const_iterator = QList<UserToRoomRelation>::const_iterator;

    UserToRoomRelationSet() = default;
    // The list's relations sorted by (user id, room id), one per pair.
    explicit UserToRoomRelationSet(const QList<UserToRoomRelation> &relations);

    // Inserts the relation, replacing the relation with the same pair.
    void insert(const UserToRoomRelation &relation);
    // Removes the relation of the pair when present.
    void removeByUserIdAndRoomId(qint64 userId, qint64 roomId);
    // The relation of the pair, or the null relation.
    UserToRoomRelation relationByUserIdAndRoomId(qint64 userId, qint64 roomId) const;

    FlatSet<qint64> userIds() const;
    FlatSet<qint64> roomIds() const;
    // Room id -> the ids of its members, for every room with at least one relation.
    QMap<qint64, FlatSet<qint64>> userIdsByRoomId() const;

    qsizetype size() const { return m_relations.size(); }
    bool isEmpty() const { return m_relations.isEmpty(); }
    const UserToRoomRelation &at(qsizetype index) const { return m_relations.at(index); }
    const_iterator begin() const { return m_relations.cbegin(); }
    const_iterator end() const { return m_relations.cend(); }
    const QList<UserToRoomRelation> &relations() const { return m_relations; }

    // UserToRoomRelationSet[1:20:<properties>, ...]
    QString toString() const;

    friend bool operator==(const UserToRoomRelationSet &a, const UserToRoomRelationSet &b)
    {
        return a.m_relations == b.m_relations;
    }
    friend bool operator!=(const UserToRoomRelationSet &a, const UserToRoomRelationSet &b)
    {
        return !(a == b);
    }

private:
    QList<UserToRoomRelation> m_relations;
};
