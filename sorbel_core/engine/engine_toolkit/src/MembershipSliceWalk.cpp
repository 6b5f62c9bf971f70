/*
 * Feeds all room memberships to the SliceWalk template, reading each slice from the membership
 * engine by the last (user id, room id) pair seen.
 */
#include "MembershipSliceWalk.h"

#include "Engine.h"
#include "UserToRoomRelation.h"
#include "UserToRoomRelationEngine.h"
#include "impl/SliceWalk.h"

#include <limits>
#include <utility>

namespace {

struct MembershipSlices
{
    using Walk = MembershipSliceWalk;
    using Slice = UserToRoomRelationSet;
    // (user id, room id)
    using Position = std::pair<qint64, qint64>;

    // Below every pair.
    Position first() const
    {
        return {std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::min()};
    }
    Slice read(Engine *engine, const Position &after, int limit) const
    {
        return engine->userToRoomRelationEngine()->userToRoomRelationsAfter(after.first, after.second, limit);
    }
    // The room id is needed too, since a slice may end between two rooms of one user: after (1,
    // 11) the next read still finds (1, 12), which a position of user 1 alone would skip. The
    // slice must not be empty.
    static Position last(const Slice &slice)
    {
        const UserToRoomRelation &relation = slice.at(slice.size() - 1);
        return {relation.userId(), relation.roomId()};
    }
    static const char *failureText() { return "Can't read the room memberships:"; }
};

} // namespace

MembershipSliceWalk *MembershipSliceWalk::start(
    Engine *engine, QObject *context, Visitor visit, Finish finish, int sliceRows)
{
    return SliceWalk<MembershipSlices>::start(
        engine, context, MembershipSlices(), std::move(visit), std::move(finish), sliceRows);
}
