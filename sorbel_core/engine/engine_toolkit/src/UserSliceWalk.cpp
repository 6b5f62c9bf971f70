/*
 * Plugs the user engine's reads into the shared SliceWalk template, with a user id as the
 * position, so no state is held here between slices.
 */
#include "UserSliceWalk.h"

#include "Engine.h"
#include "User.h"
#include "UserEngine.h"
#include "impl/SliceWalk.h"

#include <limits>
#include <utility>

namespace {

struct UserSlices
{
    using Walk = UserSliceWalk;
    using Slice = UserSet;
    using Position = qint64;

    // Below every id: the walk starts where the user cache's own walk does.
    Position first() const { return std::numeric_limits<qint64>::min(); }
    Slice read(Engine *engine, Position afterUserId, int limit) const
    {
        return engine->userEngine()->usersAfterUserId(afterUserId, limit);
    }
    // The slice must not be empty, or the index would be -1; for a slice of 1000 accounts it is
    // 999.
    static Position last(const Slice &slice) { return slice.at(slice.size() - 1).userId(); }
    static const char *failureText() { return "Can't read the users:"; }
};

} // namespace

void UserSliceWalk::start(Engine *engine, QObject *context, Visitor visit, Finish finish, int sliceRows)
{
    SliceWalk<UserSlices>::start(
        engine, context, UserSlices(), std::move(visit), std::move(finish), sliceRows);
}
