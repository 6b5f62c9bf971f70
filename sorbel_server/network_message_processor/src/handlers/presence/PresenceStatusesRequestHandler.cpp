/*
 * Collects presence statuses into one map over several event-loop turns and then sends a single
 * answer. Requests without ids are fed by a slice walk over accounts or co-members; requests with
 * ids go through a pending list that is worked off in slices. Each path adds through addStatus and
 * ends once in finish, except for an unknown requester, who gets an empty answer at once.
 */
#include "handlers/presence/PresenceStatusesRequestHandler.h"

#include "CoMemberSliceWalk.h"
#include "Engine.h"
#include "SorbelServer.h"
#include "User.h"
#include "UserEngine.h"
#include "UserSet.h"
#include "UserSliceWalk.h"
#include "UserToRoomRelationEngine.h"
#include "presence/PresenceStatusManager.h"
#include "presence_status/PresenceStatusesResponse.h"

#include <QDebug>
#include <QSharedPointer>

#include <utility>

namespace network_message_processor_impl {

PresenceStatusesRequestHandler::PresenceStatusesRequestHandler(const RequestType &request)
    : m_request(request)
{ }

void PresenceStatusesRequestHandler::startAndDeleteLater()
{
    Engine *engine = server()->engine();
    const User requester = engine->userEngine()->userByUserId(userId());
    if (requester.isNull()) {
        qCritical().noquote() << QStringLiteral("User not found by userId=%1.").arg(userId());
        finalize(new client_server_protocol::PresenceStatusesResponse(m_request.requestId(), {}));
        return;
    }
    if (!requester.isAdmin()) {
        if (m_request.userIds().isEmpty()) {
            CoMemberSliceWalk::start(
                engine, this, userId(),
                [this](const FlatSet<qint64> &slice) {
                    for (const qint64 coMemberUserId : slice)
                        addStatus(coMemberUserId);
                },
                [this](CoMemberSliceWalk::Outcome) {
                    // The requester sees himself, in a room or not.
                    addStatus(userId());
                    finish();
                },
                SliceUsers);
            return;
        }
        // Only those asked for that share a room with the requester: asked of each of them.
        m_pendingAreCoMembersOnly = true;
        // The ids are still unfiltered here; addStatusSlice drops those that share no room with
        // the requester.
        answer(m_request.userIds());
        return;
    }
    // An administrator sees every account: of those asked for, the ones that exist.
    if (!m_request.userIds().isEmpty()) {
        // The lookup by id drops unknown accounts, so no status is reported for them.
        answer(engine->userEngine()->usersByUserIds(m_request.userIds()).userIds());
        return;
    }
    UserSliceWalk::start(
        engine, this,
        [this](const UserSet &slice) {
            for (const User &user : slice)
                addStatus(user.userId());
        },
        [this](UserSliceWalk::Outcome) {
            addStatus(userId());
            finish();
        });
}

// Adds the requester to the visible ids, then keeps only ids asked for. If administrator 1 asks
// for 5 and 9 and only 5 exists, the visible ids are 5 and 1, and the pending list is just 5.
void PresenceStatusesRequestHandler::answer(const FlatSet<qint64> &visibleUserIds)
{
    FlatSet<qint64> visible = visibleUserIds;
    visible.insert(userId());
    for (const qint64 visibleUserId : visible) {
        if (m_request.userIds().isEmpty() || m_request.userIds().contains(visibleUserId))
            m_pendingUserIds.append(visibleUserId);
    }
    addStatusSlice();
}

// Handles up to SliceUsers pending ids and queues itself for the rest: 2500 ids take three turns
// of 1000, 1000 and 500. An empty list goes straight to finish.
void PresenceStatusesRequestHandler::addStatusSlice()
{
    UserToRoomRelationEngine *relations = server()->engine()->userToRoomRelationEngine();
    const qsizetype end = qMin(m_pendingDone + SliceUsers, m_pendingUserIds.size());
    for (; m_pendingDone < end; ++m_pendingDone) {
        const qint64 pendingUserId = m_pendingUserIds.at(m_pendingDone);
        if (!m_pendingAreCoMembersOnly || pendingUserId == userId()
            || relations->isCoMember(userId(), pendingUserId))
            addStatus(pendingUserId);
    }
    if (m_pendingDone < m_pendingUserIds.size()) {
        // Queued, not called directly, so that other events get their turn between slices.
        QMetaObject::invokeMethod(
            this, &PresenceStatusesRequestHandler::addStatusSlice, Qt::QueuedConnection);
        return;
    }
    finish();
}

// Keyed by user id, so adding the requester a second time overwrites his entry instead of
// duplicating it.
void PresenceStatusesRequestHandler::addStatus(qint64 userId)
{
    m_presenceStatuses.insert(userId, server()->presenceStatusManager()->finalPresenceStatus(userId));
}

void PresenceStatusesRequestHandler::finish()
{
    finalizeOnPool<client_server_protocol::PresenceStatusesResponse>(
        m_request.requestId(), std::exchange(m_presenceStatuses, {}));
}

} // namespace network_message_processor_impl
