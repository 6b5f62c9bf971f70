/*
 * Pins down the ordering and duplicate rules of the membership set, along with its id views and
 * printed text. Relations are kept by user, then room, with one entry per pair. Which duplicate
 * survives depends on the path: insert replaces the held entry, while building from a list keeps
 * the first. The helpers build relations and reduce a set to its id pairs, so that order can be
 * compared directly.
 */
#include <gtest/gtest.h>

#include "UserToRoomRelationSet.h"

namespace {

using Pairs = QList<std::pair<qint64, qint64>>;

// The moderator flag marks which of two relations with the same pair has survived.
UserToRoomRelation relation(qint64 userId, qint64 roomId, bool isModerator = false)
{
    UserToRoomRelationProperties properties;
    properties.m_isModerator = isModerator;
    return UserToRoomRelation(userId, roomId, properties);
}

// Keeps the set's iteration order, so comparing the result checks order as well as content.
Pairs pairsOf(const UserToRoomRelationSet &relations)
{
    Pairs pairs;
    for (const UserToRoomRelation &r : relations)
        pairs.append({r.userId(), r.roomId()});
    return pairs;
}

TEST(UserToRoomRelationSet, OrdersByUserThenRoom)
{
    UserToRoomRelationSet relations;
    for (const auto &[userId, roomId] : Pairs {{2, 10}, {1, 30}, {1, 20}, {2, 5}})
        relations.insert(relation(userId, roomId));
    EXPECT_EQ(pairsOf(relations), (Pairs {{1, 20}, {1, 30}, {2, 5}, {2, 10}}));

    // The pair (1, 20) is already held: the size stays 4 and the moderator flag of the new
    // relation takes effect.
    relations.insert(relation(1, 20, true));
    EXPECT_EQ(relations.size(), 4);
    EXPECT_TRUE(relations.relationByUserIdAndRoomId(1, 20).properties().m_isModerator);
    EXPECT_TRUE(relations.relationByUserIdAndRoomId(1, 25).isNull());

    // The pair (1, 25) is absent, so only the second removal changes the set.
    relations.removeByUserIdAndRoomId(1, 25);
    relations.removeByUserIdAndRoomId(2, 5);
    EXPECT_EQ(pairsOf(relations), (Pairs {{1, 20}, {1, 30}, {2, 10}}));

    // Unsorted and with (2, 1) twice, so the constructor has to sort and drop one entry.
    const UserToRoomRelationSet fromList(
        {relation(2, 1), relation(1, 2), relation(2, 1, true), relation(1, 1)});
    EXPECT_EQ(pairsOf(fromList), (Pairs {{1, 1}, {1, 2}, {2, 1}}));
}

// A list already in the set's order (a table read by its key) is taken as it is, without a copy:
// the set shares it with the list; one out of order, or with a pair twice, is sorted and keeps
// the first of each pair.
TEST(UserToRoomRelationSet, TakesAnOrderedListAsItIs)
{
    const QList<UserToRoomRelation> ordered {relation(1, 1), relation(1, 2), relation(2, 1)};
    const UserToRoomRelationSet fromOrdered(ordered);
    // Qt lists share their buffer until one of them is written to, so equal data pointers prove
    // that no copy was made. Both lists are const, which keeps these reads from detaching them.
    EXPECT_EQ(fromOrdered.relations().constData(), ordered.constData()) << "an ordered list was copied";
    EXPECT_EQ(pairsOf(fromOrdered), (Pairs {{1, 1}, {1, 2}, {2, 1}}));

    // The list is sorted but not strictly, as (1, 2) appears twice. It therefore cannot be taken
    // as it is, and the first entry, without the moderator flag, is the one kept.
    const QList<UserToRoomRelation> twice {relation(1, 1), relation(1, 2), relation(1, 2, true)};
    const UserToRoomRelationSet fromTwice(twice);
    EXPECT_EQ(pairsOf(fromTwice), (Pairs {{1, 1}, {1, 2}}));
    EXPECT_FALSE(fromTwice.relationByUserIdAndRoomId(1, 2).properties().m_isModerator);
}

TEST(UserToRoomRelationSet, IdsAndMembersByRoom)
{
    const UserToRoomRelationSet relations({relation(1, 20), relation(1, 30), relation(2, 20)});
    EXPECT_EQ(relations.roomIds().values(), (QList<qint64> {20, 30}));
    EXPECT_EQ(relations.userIds().values(), (QList<qint64> {1, 2}));
    // Turns the user-first order round: room 20 collects users 1 and 2, room 30 only user 1.
    const QMap<qint64, FlatSet<qint64>> members = relations.userIdsByRoomId();
    EXPECT_EQ(members.keys(), (QList<qint64> {20, 30}));
    EXPECT_EQ(members.value(20).values(), (QList<qint64> {1, 2}));
    EXPECT_EQ(members.value(30).values(), (QList<qint64> {1}));
    EXPECT_TRUE(UserToRoomRelationSet().userIdsByRoomId().isEmpty());
}

TEST(UserToRoomRelationSet, PrintForm)
{
    EXPECT_EQ(UserToRoomRelationSet().toString(), "UserToRoomRelationSet[]");
    const UserToRoomRelationSet relations({relation(1, 20)});
    EXPECT_EQ(relations.toString(),
        "UserToRoomRelationSet[1:20:" + UserToRoomRelationProperties().toString() + "]");
    // Only the start is compared, so the text of the permissions themselves is not fixed here.
    EXPECT_TRUE(UserToRoomRelationProperties().toString().startsWith(
        "UserToRoomRelationProperties[m_isModerator=false, m_isArchived=false, m_isPinned=false, "
        "m_isNotificationsMuted=false, m_personalRoomPermissions=RoomPermissions["));
    EXPECT_EQ(UserToRoomRelation().toString(), "UserToRoomRelation[Null]");
}

} // namespace
