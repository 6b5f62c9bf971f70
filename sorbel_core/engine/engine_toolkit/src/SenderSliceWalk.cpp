/*
 * Supplies the shared SliceWalk template with one room's sender ids, using the last user id of a
 * slice as a position to read on from.
 */
#include "SenderSliceWalk.h"

#include "Engine.h"
#include "TextMessageEngine.h"
#include "impl/SliceWalk.h"

#include <limits>
#include <utility>

namespace {

struct SenderSlices
{
    using Walk = SenderSliceWalk;
    using Slice = FlatSet<qint64>;
    using Position = qint64;

    // The lowest qint64, so that a read for ids after it leaves out no larger id.
    Position first() const { return std::numeric_limits<qint64>::min(); }
    Slice read(Engine *engine, Position afterUserId, int limit) const
    {
        return engine->textMessageEngine()->senderUserIdsByRoomIdAfter(m_roomId, afterUserId, limit);
    }
    // The slice must hold at least one id: constLast may not be called on an empty list.
    static Position last(const Slice &slice) { return slice.values().constLast(); }
    static const char *failureText() { return "Can't read the senders:"; }

    qint64 m_roomId;
};

} // namespace

void SenderSliceWalk::start(
    Engine *engine, QObject *context, qint64 roomId, Visitor visit, Finish finish, int sliceUsers)
{
    SliceWalk<SenderSlices>::start(
        engine, context, SenderSlices {roomId}, std::move(visit), std::move(finish), sliceUsers);
}
