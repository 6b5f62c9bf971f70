/*
 * Checks that a room's membership stays right, and cheap to maintain, while thousands of members
 * leave singly. For each leaving order a fresh pool and dispatcher are filled, then members are
 * removed one by one, with a std::set as the reference model. The relations must be set and the
 * connections given their summaries before recipients are asked for, since both decide who hears a
 * frame. The dispatcher's count of compacted ids is read last, after the room has emptied.
 */
#include "impl/UdpDatagramDispatcher.h"
#include "UserIntercomSummary.h"
#include "UserToRoomRelation.h"
#include "UserToRoomRelationSet.h"
#include "impl/UdpConnection.h"
#include "impl/UdpConnectionPool.h"

#include <QByteArray>
#include <QList>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>

namespace {

using udp_datagram_processor_impl::UdpConnection;
using udp_datagram_processor_impl::UdpConnectionPool;
using udp_datagram_processor_impl::UdpDatagramDispatcher;

constexpr qint64 RoomId = 10;
constexpr qint64 OtherRoomId = 20;
// Must share no factor with 1237, or the scattered order would repeat some ids and skip others.
constexpr int MemberCount = 4000;

QByteArray sessionIdOf(qint64 userId)
{
    // Pads with leading zeros to 16 bytes, so user 42 gets 0000000000000042 and ids stay distinct.
    return QByteArray::number(userId).rightJustified(16, '0');
}

FlatSet<qint64> asFlatSet(const std::set<qint64> &ids)
{
    return FlatSet<qint64>(QList<qint64>(ids.begin(), ids.end()));
}

// Members leave one at a time in several orders, some come back and the room empties: the
// table, membership and the recipients of a frame follow every step, and the sets made again
// cost a bounded number of ids per member who left, never one set's worth each.
TEST(UdpDatagramDispatcherTest, MembersLeavingOneByOneCostWhatTheyChange)
{
    const struct
    {
        const char *name;
        std::function<QList<qint64>()> leaving;
    } orders[] = {
        {"ascending",
            [] {
                QList<qint64> ids;
                for (qint64 userId = 1; userId <= MemberCount; ++userId)
                    ids.append(userId);
                return ids;
            }},
        {"descending",
            [] {
                QList<qint64> ids;
                for (qint64 userId = MemberCount; userId >= 1; --userId)
                    ids.append(userId);
                return ids;
            }},
        {"scattered",
            [] {
                QList<qint64> ids;
                // Visits each id once because 1237 and 4000 are coprime: steps 0 to 4 give 1,
                // 1238, 2475, 3712 and 949.
                for (qint64 step = 0; step < MemberCount; ++step)
                    ids.append(1 + (step * 1237) % MemberCount);
                return ids;
            }},
    };
    for (const auto &order : orders) {
        SCOPED_TRACE(order.name);
        // Declared before the dispatcher, which holds a pointer to it, so it is destroyed after
        // it.
        UdpConnectionPool pool(nullptr);
        UdpDatagramDispatcher dispatcher(&pool, nullptr);
        QList<UserToRoomRelation> relations;
        std::set<qint64> expected;
        for (qint64 userId = 1; userId <= MemberCount; ++userId) {
            relations.append(UserToRoomRelation(userId, RoomId, {}));
            expected.insert(userId);
        }
        // User 1 is also in a second room that is never touched, which shows that a removal
        // affects only the room it names.
        relations.append(UserToRoomRelation(1, OtherRoomId, {}));
        dispatcher.setUserToRoomRelations(UserToRoomRelationSet(relations));
        // Listeners of the room: the sender and two members, one of whom leaves first.
        for (const qint64 userId : {qint64(1), qint64(2), qint64(MemberCount)}) {
            pool.createUdpConnection(userId, sessionIdOf(userId), sessionIdOf(userId));
            pool.udpConnectionByUserSessionId(sessionIdOf(userId))
                ->setUserIntercomSummary(UserIntercomSummary(userId, {RoomId}, {RoomId}, {}, {}));
        }
        UdpConnection *sender = pool.udpConnectionByUserSessionId(sessionIdOf(1));

        const QList<qint64> leaving = order.leaving();
        for (qsizetype index = 0; index < leaving.size(); ++index) {
            const qint64 userId = leaving.at(index);
            dispatcher.removeRoomMember(RoomId, userId);
            expected.erase(userId);
            ASSERT_FALSE(dispatcher.isMember(userId, RoomId)) << userId;
            // Some come back while the others leave.
            if (index % 500 == 250) {
                // Happens at indexes 250, 750 and so on up to 3750. Each id leaves once in this
                // loop, so these eight members remain at its end.
                dispatcher.addRoomMembers(RoomId, {userId});
                expected.insert(userId);
                ASSERT_TRUE(dispatcher.isMember(userId, RoomId)) << userId;
            }
            if (index % 700 == 0 || expected.size() <= 3) {
                const auto table = dispatcher.roomMemberTable();
                ASSERT_EQ(table.value(RoomId), asFlatSet(expected)) << "after " << index + 1;
                ASSERT_EQ(table.value(OtherRoomId), FlatSet<qint64>({1}));
                QList<qint64> heard;
                for (const UdpConnection *recipient : dispatcher.recipients(sender, {RoomId}))
                    heard.append(recipient->userId());
                QList<qint64> listening;
                // The lists are compared in order, 2 before 4000. User 1 is left out because a
                // sender does not hear its own frame, though it receives from the room.
                for (const qint64 listener : {qint64(2), qint64(MemberCount)}) {
                    if (expected.count(listener) > 0)
                        listening.append(listener);
                }
                ASSERT_EQ(heard, listening) << "after " << index + 1;
            }
        }
        // Those who came back are still there; the others left.
        EXPECT_EQ(dispatcher.roomMemberTable().value(RoomId), asFlatSet(expected));
        for (const qint64 userId : expected)
            dispatcher.removeRoomMember(RoomId, userId);
        EXPECT_FALSE(dispatcher.roomMemberTable().contains(RoomId)) << "an empty room stayed in the table";
        // The limit is 16000 ids. Copying the whole remaining set at each departure would cost
        // about 3999 + 3998 + ... + 0, nearly 8 million.
        EXPECT_LE(dispatcher.compactedMemberIds(), 4 * MemberCount) << "members left at the cost of the set";
    }
}

} // namespace
