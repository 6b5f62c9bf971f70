#include "handlers/call/VideoFrameReceivers.h"

#include "SorbelServer.h"
#include "session/UserSession.h"
#include "session/UserSessionPool.h"

namespace network_message_processor_impl {

QList<UserSession *> VideoFrameReceivers::of(SorbelServer *server, const UserSession *sender)
{
    const FlatSet<qint64> &streamedRoomIds = sender->userIntercomSummary().roomIdsToStreamCameraTo();
    if (streamedRoomIds.isEmpty())
        return {};
    const bool isEchoOn = sender->userSessionDiagnosticSettings().isVideoEchoEnabled();
    // Only a session with an intercom summary can receive camera frames: the pool lists those of
    // the rooms' members, each once, also one whose user shares several of the rooms, without
    // listing every member's sessions for every frame.
    QList<UserSession *> receivers
        = server->userSessionPool()->userSessionsWithIntercomByRoomIds(streamedRoomIds.values());
    receivers.removeIf([sender, isEchoOn, &streamedRoomIds](const UserSession *session) {
        if (session == sender && !isEchoOn)
            return true;
        return !intersects(session->userIntercomSummary().roomIdsToReceiveCameraFrom(), streamedRoomIds);
    });
    return receivers;
}

bool VideoFrameReceivers::intersects(const FlatSet<qint64> &a, const FlatSet<qint64> &b)
{
    auto left = a.begin();
    auto right = b.begin();
    while (left != a.end() && right != b.end()) {
        if (*left < *right)
            ++left;
        else if (*right < *left)
            ++right;
        else
            return true;
    }
    return false;
}

} // namespace network_message_processor_impl
