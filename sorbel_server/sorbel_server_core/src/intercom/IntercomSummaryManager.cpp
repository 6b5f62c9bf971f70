/*
 * Merges the intercom summaries of a user's sessions and sends the result to the co-members when
 * one of them changes. A dying session is merely emptied, and the change this causes does the
 * sending. The merge is computed anew for each send or query, so there is no cached copy to keep
 * in step.
 */
#include "intercom/IntercomSummaryManager.h"

#include "SorbelServer.h"
#include "TcpConnectionList.h"
#include "session/TcpConnectionFinder.h"
#include "session/UserSession.h"
#include "session/UserSessionPool.h"
#include "user_intercom/UserIntercomSummaryChangedEvent.h"

#include <QList>

#include <algorithm>
#include <iterator>

IntercomSummaryManager::IntercomSummaryManager(SorbelServer *server)
    : QObject(server)
    , m_server(server)
{
    UserSessionPool *pool = server->userSessionPool();
    // Within one thread this connection is direct, so the slot runs while the session still
    // exists; a queued one could deliver a dangling pointer.
    connect(pool, &UserSessionPool::userSessionIsAboutToBeDestroyed, this,
        &IntercomSummaryManager::onUserSessionIsAboutToBeDestroyed);
    connect(pool, &UserSessionPool::userSessionUserIntercomSummaryChanged, this,
        &IntercomSummaryManager::onUserSessionUserIntercomSummaryChanged);
}

UserIntercomSummary IntercomSummaryManager::userIntercomSummaryByUserId(qint64 userId) const
{
    FlatSet<qint64> receiveAudioFrom;
    FlatSet<qint64> streamAudioTo;
    FlatSet<qint64> receiveCameraFrom;
    FlatSet<qint64> streamCameraTo;
    // Sessions with an empty summary add nothing: only those with one are walked.
    m_server->userSessionPool()->forEachUserSessionWithIntercomOfUser(
        userId, [&](const UserSession *session) {
            const UserIntercomSummary &summary = session->userIntercomSummary();
            receiveAudioFrom = unite(receiveAudioFrom, summary.roomIdsToReceiveAudioFrom());
            streamAudioTo = unite(streamAudioTo, summary.roomIdsToStreamAudioTo());
            receiveCameraFrom = unite(receiveCameraFrom, summary.roomIdsToReceiveCameraFrom());
            streamCameraTo = unite(streamCameraTo, summary.roomIdsToStreamCameraTo());
        });
    return UserIntercomSummary(userId, receiveAudioFrom, streamAudioTo, receiveCameraFrom, streamCameraTo);
}

void IntercomSummaryManager::onUserSessionIsAboutToBeDestroyed(UserSession *session)
{
    // A summary that was not empty changes, and the handler below tells the co-members what
    // the remaining sessions do (the dying one, still listed, contributes nothing).
    session->setUserIntercomSummary(UserIntercomSummary(session->userId(), {}, {}, {}, {}));
}

void IntercomSummaryManager::onUserSessionUserIntercomSummaryChanged(UserSession *session)
{
    const qint64 userId = session->userId();
    // Sends the merged state, not the difference: if one session listens to room 4 and another to
    // 4 and 7, clearing the first still reports 4 and 7.
    TcpConnectionFinder(m_server).connectionsOfCoMembersByUserId(userId).sendToAll(
        client_server_protocol::UserIntercomSummaryChangedEvent(userIntercomSummaryByUserId(userId)));
}

FlatSet<qint64> IntercomSummaryManager::unite(const FlatSet<qint64> &a, const FlatSet<qint64> &b)
{
    if (a.isEmpty())
        return b;
    if (b.isEmpty())
        return a;
    // std::set_union needs both inputs in ascending order and writes a shared id once: {1, 3} and
    // {3, 5} give {1, 3, 5}. The reserved size, 4 here, is the upper bound reached when no id is
    // shared.
    QList<qint64> united;
    united.reserve(a.size() + b.size());
    std::set_union(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(united));
    // Already ascending and unique.
    return FlatSet<qint64>(united);
}
