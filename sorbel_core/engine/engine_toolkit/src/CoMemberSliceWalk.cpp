/*
 * Feeds the co-members of one user to the SliceWalk template, which gets the user id packed in a
 * CoMemberSlices. A position is the last user id seen, and each read asks the membership engine
 * for at most limit ids after it.
 */
#include "CoMemberSliceWalk.h"

#include "Engine.h"
#include "UserToRoomRelationEngine.h"
#include "impl/SliceWalk.h"

#include <limits>
#include <utility>

namespace {

struct CoMemberSlices
{
    using Walk = CoMemberSliceWalk;
    using Slice = FlatSet<qint64>;
    using Position = qint64;

    Position first() const { return std::numeric_limits<qint64>::min(); }
    Slice read(Engine *engine, Position afterUserId, int limit) const
    {
        return engine->userToRoomRelationEngine()->coMemberUserIdsAfter(m_userId, afterUserId, limit);
    }
    // The ids ascend, so the last one is where the next read resumes; the slice must not be empty.
    static Position last(const Slice &slice) { return slice.values().constLast(); }
    static const char *failureText() { return "Can't read the co-members:"; }

    qint64 m_userId;
};

} // namespace

void CoMemberSliceWalk::start(
    Engine *engine, QObject *context, qint64 userId, Visitor visit, Finish finish, int sliceUsers)
{
    SliceWalk<CoMemberSlices>::start(
        engine, context, CoMemberSlices {userId}, std::move(visit), std::move(finish), sliceUsers);
}
