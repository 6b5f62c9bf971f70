/*
 * Sorts a user's snapshots by client type and device token into two size-limited heaps and one
 * unlimited list. Each heap keeps its oldest entry in front, so add can weigh a newcomer against
 * the next one to go without a scan. takeKept ends the gathering: it sorts the heaps in place and
 * moves everything out, leaving the containers empty for reuse while the trimmed counts run on.
 */
#include "session_info/UserSessionSnapshotSelection.h"

#include "UserSessionSnapshotProperties.h"
#include "session/UserSessionPool.h"

#include <algorithm>
#include <utility>

namespace {

// Orders a heap whose front is the oldest.
bool isNewer(const UserSessionSnapshot &a, const UserSessionSnapshot &b)
{
    // The standard heap functions put the element that orders last in front, so "newer" as the
    // less-than relation brings the oldest there.
    return a.lastAccessedByClientUtcMillis() > b.lastAccessedByClientUtcMillis();
}

} // namespace

UserSessionSnapshotSelection::UserSessionSnapshotSelection()
{
    m_web.bound = UserSessionPool::MaxWebUserSessionsPerUser;
    m_device.bound = UserSessionPool::MaxDeviceUserSessionsPerUser;
}

UserSessionSnapshot UserSessionSnapshotSelection::add(const UserSessionSnapshot &snapshot)
{
    const UserSessionSnapshotProperties &properties = snapshot.properties();
    switch (UserSessionPool::userSessionKindOf(properties.clientType(), properties.clientDeviceToken())) {
    case UserSessionPool::UserSessionKind::Web:
        return addToKind(m_web, snapshot);
    case UserSessionPool::UserSessionKind::Device:
        return addToKind(m_device, snapshot);
    case UserSessionPool::UserSessionKind::Other:
        break;
    }
    m_others.append(snapshot);
    return UserSessionSnapshot();
}

UserSessionSnapshot UserSessionSnapshotSelection::addToKind(Kind &kind, const UserSessionSnapshot &snapshot)
{
    if (int(kind.heap.size()) < kind.bound) {
        kind.heap.push_back(snapshot);
        std::push_heap(kind.heap.begin(), kind.heap.end(), isNewer);
        return UserSessionSnapshot();
    }
    ++kind.trimmedCount;
    // A tie goes against the newcomer. With a bound of 2 and accesses 10 and 20 kept, 15 pushes
    // out 10, while 10 or 5 comes straight back. The empty check covers a bound of 0, where there
    // is no front to read.
    if (kind.heap.empty() || !isNewer(snapshot, kind.heap.front()))
        return snapshot;
    std::pop_heap(kind.heap.begin(), kind.heap.end(), isNewer);
    UserSessionSnapshot fallen = std::exchange(kind.heap.back(), snapshot);
    std::push_heap(kind.heap.begin(), kind.heap.end(), isNewer);
    return fallen;
}

QList<UserSessionSnapshot> UserSessionSnapshotSelection::takeKept()
{
    QList<UserSessionSnapshot> kept = std::exchange(m_others, {});
    kept.reserve(kept.size() + qsizetype(m_web.heap.size() + m_device.heap.size()));
    appendOldestFirst(kept, m_web.heap);
    appendOldestFirst(kept, m_device.heap);
    return kept;
}

void UserSessionSnapshotSelection::appendOldestFirst(
    QList<UserSessionSnapshot> &kept, std::vector<UserSessionSnapshot> &snapshots)
{
    std::sort(
        snapshots.begin(), snapshots.end(), [](const UserSessionSnapshot &a, const UserSessionSnapshot &b) {
            return a.lastAccessedByClientUtcMillis() < b.lastAccessedByClientUtcMillis();
        });
    for (UserSessionSnapshot &snapshot : snapshots)
        kept.append(std::move(snapshot));
    snapshots.clear();
}
