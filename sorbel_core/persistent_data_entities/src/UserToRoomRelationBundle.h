#pragma once

#include "FlatSet.h"
#include "UserToRoomRelationSet.h"

#include <QHash>
#include <QString>

#include <map>
#include <utility>

// Every membership of the installation with two indexes, by user and by room. No index holds
// an empty set. The index by user is an ordered map, not a hash table: it grows a node at a time
// as a walk over the memberships adds users, never rehashing every user in one call.
//
// A removal changes the two indexes only: the list of every membership is made anew from the
// index by user when it is next asked for, so that removing the members of a room of the whole
// organisation one by one does not move the rest of every membership once per member.
class UserToRoomRelationBundle
{
public:
    explicit UserToRoomRelationBundle(const UserToRoomRelationSet &all);

    // Inserts the membership or replaces the one of the same user and room, in all three places.
    void insert(const UserToRoomRelation &relation);
    // Removes the membership of the user and room, if there is one.
    void remove(qint64 userId, qint64 roomId);

    // The membership of the user and room, from the index by user; a null one when there is none.
    UserToRoomRelation relationByUserIdAndRoomId(qint64 userId, qint64 roomId) const;
    // Copies of the index sets; empty when the user or room has no membership.
    UserToRoomRelationSet relationsByUserId(qint64 userId) const;
    UserToRoomRelationSet relationsByRoomId(qint64 roomId) const;
    // The memberships of all the given rooms, each once.
    UserToRoomRelationSet relationsByRoomIds(const FlatSet<qint64> &roomIds) const;

    // The number of the room's members, without copying them.
    qsizetype memberCountByRoomId(qint64 roomId) const;
    // Whether the two users share a room (a user in any room shares it with himself), from the
    // two users' memberships alone.
    bool isCoMember(qint64 userId, qint64 otherUserId) const;
    // The ids above afterUserId of the members of the user's rooms, ascending, at most limit of
    // them; none for a user in no room. The rooms' members are merged from where the ids pass
    // afterUserId, so a slice costs its own ids (times the log of the user's rooms), not the
    // rooms' sizes.
    FlatSet<qint64> coMemberUserIdsAfter(qint64 userId, qint64 afterUserId, int limit) const;

    // The ids above afterUserId of the room's members, ascending, at most limit of them; a slice
    // costs its own ids (and the log of the room's size).
    FlatSet<qint64> memberUserIdsAfter(qint64 roomId, qint64 afterUserId, int limit) const;

    // The memberships above the (user id, room id) key after and up to through, in order of user
    // and room, at most limit of them (every one when negative). Read from the index by user, so
    // that a slice costs its own memberships, also while the list of every membership waits to be
    // made anew after a removal.
    QList<UserToRoomRelation> relationsBetween(
        std::pair<qint64, qint64> after, std::pair<qint64, qint64> through, int limit) const;

    // Made anew from the index by user at the first call after a removal.
    const UserToRoomRelationSet &all() const;
    // How many times all() has made the list anew.
    qint64 allRebuildCount() const { return m_allRebuildCount; }

    QString toString() const;

private:
    template<typename Index>
    static void removeFromIndex(Index *index, qint64 key, qint64 userId, qint64 roomId);

    // Every membership, unless m_isAllStale: then it may still hold removed ones.
    mutable UserToRoomRelationSet m_all;
    mutable bool m_isAllStale = false;
    mutable qint64 m_allRebuildCount = 0;
    std::map<qint64, UserToRoomRelationSet> m_relationsByUserId;
    QHash<qint64, UserToRoomRelationSet> m_relationsByRoomId;
};
