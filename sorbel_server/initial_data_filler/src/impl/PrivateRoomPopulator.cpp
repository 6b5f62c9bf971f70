/*
 * Draws the pairs of accounts up front and then makes one private room per pair. prepare reads the
 * account ids from the engine, fills the pair list and sizes the progress by it, so accounts must
 * exist before it runs. Each item takes one pair off the list, and the empty list is what marks
 * the populator as finished.
 */
#include "impl/PrivateRoomPopulator.h"

#include "Engine.h"
#include "RoomEngine.h"
#include "UserEngine.h"
#include "UserSet.h"
#include "impl/PopulatorRandom.h"
#include "impl/TestDataFillerContext.h"
#include "timers/GreenTimer.h"

#include <algorithm>

namespace initial_data_filler_impl {

PrivateRoomPopulator::PrivateRoomPopulator(TestDataFillerContext *context)
    : Populator(context, QStringLiteral("private rooms"), context->timings().stepIntervalMillis,
        FinalProgressLine::Logged)
{ }

void PrivateRoomPopulator::connectStepSlot(GreenTimer *timer)
{
    connect(timer, &GreenTimer::timeout, this, &PrivateRoomPopulator::createNextPrivateRooms);
}

void PrivateRoomPopulator::createNextPrivateRooms()
{
    createNextItems();
}

qint64 PrivateRoomPopulator::pairTarget(qint64 idCount, qint64 numberOfPrivateRoomsPerUser)
{
    if (idCount < 2 || numberOfPrivateRoomsPerUser <= 0)
        return 0;
    const qint64 allPairs = idCount * (idCount - 1) / 2;
    // Each room serves two accounts, hence the half: 10 ids with 3 rooms each ask for 15 of the 45
    // possible pairs. An odd product is rounded down, so 5 ids with 3 rooms each ask for 7.
    const qint64 asked = numberOfPrivateRoomsPerUser * idCount / 2;
    return std::min({allPairs, asked, MaxPairs});
}

QSet<PrivateRoomPopulator::UserIdPair> PrivateRoomPopulator::randomUserIdPairs(
    const QList<qint64> &userIds, int numberOfPrivateRoomsPerUser)
{
    const qint64 count = userIds.size();
    const qint64 target = pairTarget(count, numberOfPrivateRoomsPerUser);
    QSet<UserIdPair> pairs;
    if (target == 0)
        return pairs;
    pairs.reserve(target);
    if (target == count * (count - 1) / 2) {
        // Every pair: drawing would only find them all, after many more draws.
        for (qint64 first = 0; first < count; ++first) {
            for (qint64 second = first + 1; second < count; ++second)
                pairs.insert(UserIdPair(userIds.at(first), userIds.at(second)));
        }
        return pairs;
    }
    // The set ignores a pair drawn twice, so this counts distinct pairs. It can end because the
    // ids are unique and the target is below the number of all pairs here.
    while (pairs.size() < target) {
        const qint64 a = userIds.at(randomIndex(count));
        const qint64 b = userIds.at(randomIndex(count));
        // Putting the smaller id first makes (7, 3) and (3, 7) the same element; without it two
        // accounts could get two rooms.
        if (a != b)
            pairs.insert(UserIdPair(std::min(a, b), std::max(a, b)));
    }
    return pairs;
}

void PrivateRoomPopulator::prepare()
{
    const QList<qint64> userIds = context()->engine()->userEngine()->allUsers().userIds().values();
    const QSet<UserIdPair> pairs
        = randomUserIdPairs(userIds, context()->config().numberOfPrivateRoomsPerUser());
    m_userIdPairs = QList<UserIdPair>(pairs.begin(), pairs.end());
    progress() = newProgress(m_userIdPairs.size());
}

bool PrivateRoomPopulator::isFinished() const
{
    return m_userIdPairs.isEmpty();
}

void PrivateRoomPopulator::createNextItem()
{
    // Needs a non-empty list, so isFinished must be false before each call.
    const UserIdPair pair = m_userIdPairs.takeLast();
    context()->engine()->roomEngine()->createPrivateRoom(pair.first, pair.second);
}

} // namespace initial_data_filler_impl
