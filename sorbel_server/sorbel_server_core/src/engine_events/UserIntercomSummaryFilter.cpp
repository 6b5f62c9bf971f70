/*
 * Rebuilds an intercom summary by passing each of its four room sets through the watcher class for
 * its permission. Rooms are only dropped, never added, and the summary passed in stays as it was.
 */
#include "engine_events/UserIntercomSummaryFilter.h"

#include "IntercomListenPermissionWatcher.h"
#include "IntercomStreamVideoPermissionWatcher.h"
#include "IntercomTalkPermissionWatcher.h"
#include "IntercomWatchVideoPermissionWatcher.h"

namespace {

// The rooms of roomIds in which a Watcher built for the user grants its permission.
template<typename Watcher>
FlatSet<qint64> intercomSummaryFilterGrantedRooms(Engine *engine, qint64 userId, const FlatSet<qint64> &roomIds)
{
    FlatSet<qint64> granted;
    for (const qint64 roomId : roomIds) {
        // The watcher lives for one iteration and is asked once, so the result holds for this
        // moment; after a permission change the caller has to filter again.
        const Watcher watcher(roomId, userId, engine);
        if (watcher.permission().isGranted())
            granted.insert(roomId);
    }
    return granted;
}

} // namespace

UserIntercomSummary filterUserIntercomSummaryByPermissions(Engine *engine, const UserIntercomSummary &summary)
{
    if (summary.isNull())
        return summary;
    const qint64 userId = summary.userId();
    // All four sets have the same type, so a swapped pair would still compile: keep the order
    // listen, talk, watch, stream.
    return UserIntercomSummary(userId,
        intercomSummaryFilterGrantedRooms<IntercomListenPermissionWatcher>(
            engine, userId, summary.roomIdsToReceiveAudioFrom()),
        intercomSummaryFilterGrantedRooms<IntercomTalkPermissionWatcher>(
            engine, userId, summary.roomIdsToStreamAudioTo()),
        intercomSummaryFilterGrantedRooms<IntercomWatchVideoPermissionWatcher>(
            engine, userId, summary.roomIdsToReceiveCameraFrom()),
        intercomSummaryFilterGrantedRooms<IntercomStreamVideoPermissionWatcher>(
            engine, userId, summary.roomIdsToStreamCameraTo()));
}
