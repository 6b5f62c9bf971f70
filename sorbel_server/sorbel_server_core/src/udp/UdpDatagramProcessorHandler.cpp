/*
 * Turns signals of the session pool and the engine into calls on the UDP relay's processor. The
 * session slots skip a session whose key renewals have not started, because it has no record to
 * update. Membership events are handled according to m_tableState: during a walk they add entries
 * beside the rows read so far, and once the table is complete they become single add or remove
 * calls. A finished walk hands over rows and changes together, while a failed read of a change
 * starts a new walk.
 */
#include "udp/UdpDatagramProcessorHandler.h"

#include "Engine.h"
#include "EngineEvent.h"
#include "MembershipSliceWalk.h"
#include "RoomCreatedEngineEvent.h"
#include "SorbelServer.h"
#include "UdpDatagramProcessor.h"
#include "UserToRoomRelationCreatedEngineEvent.h"
#include "UserToRoomRelationDeletedEngineEvent.h"
#include "UserToRoomRelationEngine.h"
#include "UserToRoomRelationUpdatedEngineEvent.h"
#include "exceptions/DataLayerException.h"
#include "session/UserSession.h"
#include "session/UserSessionPool.h"

#include <QDebug>

#include <limits>
#include <utility>

UdpDatagramProcessorHandler::UdpDatagramProcessorHandler(
    UdpDatagramProcessor *udpDatagramProcessor, SorbelServer *server)
    : QObject(server)
    , m_udpDatagramProcessor(udpDatagramProcessor)
    , m_server(server)
{
    // The walk's state is set up before the engine events are connected below, so the first event
    // handled already finds a walk position to compare with.
    startUserToRoomRelationWalk();

    UserSessionPool *pool = m_server->userSessionPool();
    // Sessions made before the relay (none in the usual order of construction).
    for (UserSession *session : pool->allUserSessions()) {
        // The order matters: this call makes the record with its summary and echo setting, and the
        // next one adds the key to it. Both do nothing for a session whose renewals have not
        // started.
        onUserSessionUdpCryptKeyRenewalsStarted(session);
        onUserSessionUdpCryptKeyChanged(session);
    }
    connect(
        pool, &UserSessionPool::userSessionCreated, this, &UdpDatagramProcessorHandler::onUserSessionCreated);
    connect(pool, &UserSessionPool::userSessionUdpCryptKeyRenewalsStarted, this,
        &UdpDatagramProcessorHandler::onUserSessionUdpCryptKeyRenewalsStarted);
    connect(pool, &UserSessionPool::userSessionIsAboutToBeDestroyed, this,
        &UdpDatagramProcessorHandler::onUserSessionIsAboutToBeDestroyed);
    connect(pool, &UserSessionPool::userSessionUserIntercomSummaryChanged, this,
        &UdpDatagramProcessorHandler::onUserSessionUserIntercomSummaryChanged);
    connect(pool, &UserSessionPool::userSessionDiagnosticSettingsChanged, this,
        &UdpDatagramProcessorHandler::onUserSessionDiagnosticSettingsChanged);
    connect(pool, &UserSessionPool::userSessionUdpCryptKeyChanged, this,
        &UdpDatagramProcessorHandler::onUserSessionUdpCryptKeyChanged);
    connect(m_server->engine(), &Engine::engineEvent, this, &UdpDatagramProcessorHandler::onEngineEvent);
}

void UdpDatagramProcessorHandler::onUserSessionCreated(UserSession *session)
{
    // A restored session's record waits for its first connection.
    if (session->hasStartedUdpCryptKeyRenewals()) {
        // Only the record is made here; unlike onUserSessionUdpCryptKeyRenewalsStarted, this
        // passes on neither summary nor echo setting.
        m_udpDatagramProcessor->createUdpConnection(
            session->userId(), session->userSessionId(), session->userSessionIdHash());
    }
}

void UdpDatagramProcessorHandler::onUserSessionUdpCryptKeyRenewalsStarted(UserSession *session)
{
    // The constructor calls this for each existing session, including those still waiting for
    // their first connection.
    if (!session->hasStartedUdpCryptKeyRenewals())
        return;
    m_udpDatagramProcessor->createUdpConnection(
        session->userId(), session->userSessionId(), session->userSessionIdHash());
    // Its key follows on a later turn, with its own signal.
    onUserSessionUserIntercomSummaryChanged(session);
    onUserSessionDiagnosticSettingsChanged(session);
}

void UdpDatagramProcessorHandler::onUserSessionIsAboutToBeDestroyed(UserSession *session)
{
    if (session->hasStartedUdpCryptKeyRenewals())
        m_udpDatagramProcessor->deleteUdpConnectionByUserSessionId(session->userSessionId());
}

void UdpDatagramProcessorHandler::onUserSessionUserIntercomSummaryChanged(UserSession *session)
{
    if (session->hasStartedUdpCryptKeyRenewals())
        m_udpDatagramProcessor->setUserIntercomSummary(
            session->userSessionId(), session->userIntercomSummary());
}

void UdpDatagramProcessorHandler::onUserSessionDiagnosticSettingsChanged(UserSession *session)
{
    if (session->hasStartedUdpCryptKeyRenewals()) {
        m_udpDatagramProcessor->setVoiceEchoEnabled(
            session->userSessionId(), session->userSessionDiagnosticSettings().isVoiceEchoEnabled());
    }
}

void UdpDatagramProcessorHandler::onUserSessionUdpCryptKeyChanged(UserSession *session)
{
    if (session->hasStartedUdpCryptKeyRenewals())
        m_udpDatagramProcessor->setUdpCryptKey(session->userSessionId(), session->udpCryptKey());
}

void UdpDatagramProcessorHandler::onEngineEvent(const EngineEvent &event)
{
    // Stays true unless a read fails. A deletion needs no read, since its event carries both ids.
    bool applied = true;
    switch (event.type().value()) {
    // A new room's first members come with the room itself, without events of their own.
    case EngineEventType::RoomCreatedEngineEvent:
        applied
            = refreshUserToRoomRelationsOfRoom(static_cast<const RoomCreatedEngineEvent &>(event).roomId());
        break;
    case EngineEventType::UserToRoomRelationCreatedEngineEvent: {
        const auto &created = static_cast<const UserToRoomRelationCreatedEngineEvent &>(event);
        applied = refreshUserToRoomRelation(created.userId(), created.roomId());
        break;
    }
    case EngineEventType::UserToRoomRelationUpdatedEngineEvent: {
        const auto &updated = static_cast<const UserToRoomRelationUpdatedEngineEvent &>(event);
        applied = refreshUserToRoomRelation(updated.userId(), updated.roomId());
        break;
    }
    case EngineEventType::UserToRoomRelationDeletedEngineEvent: {
        const auto &deleted = static_cast<const UserToRoomRelationDeletedEngineEvent &>(event);
        // While no table is held, holdsUserToRoomRelation is false and nothing is recorded. During
        // a walk that has reached (5, 9), a deletion of (5, 7) is recorded as false, while one of
        // (5, 12) is left for the walk, which will no longer find that row.
        if (m_tableState == TableState::Complete)
            sendRoomMemberRemoved(deleted.roomId(), deleted.userId());
        else if (holdsUserToRoomRelation(deleted.userId(), deleted.roomId()))
            m_changedWhileWalking.insert({deleted.userId(), deleted.roomId()}, false);
        break;
    }
    default:
        // Returns before the state is looked at, so an event that does not concern memberships
        // never starts a walk.
        return;
    }

    switch (m_tableState) {
    case TableState::Missing:
        // No table to apply the change to: the next walk reads it.
        startUserToRoomRelationWalk();
        break;
    case TableState::Walking:
    case TableState::Complete:
        // From Complete this goes back to Walking, so later changes are collected again instead of
        // sent one by one until the new table is handed over.
        if (!applied) {
            // What the walk has read, or the relay has, may miss the change: the table is read
            // again, and the relay keeps the table it has until that walk ends.
            startUserToRoomRelationWalk();
        }
        break;
    }
}

bool UdpDatagramProcessorHandler::holdsUserToRoomRelation(qint64 userId, qint64 roomId) const
{
    switch (m_tableState) {
    case TableState::Missing:
        return false;
    case TableState::Walking:
        // Pairs compare by user first, then room, which must match the order of the walk. At
        // position (5, 9), the pairs (4, 100) and (5, 9) have been passed, (5, 10) has not.
        return std::pair(userId, roomId) <= std::pair(m_walkedThroughUserId, m_walkedThroughRoomId);
    case TableState::Complete:
        return true;
    }
    return false;
}

bool UdpDatagramProcessorHandler::refreshUserToRoomRelation(qint64 userId, qint64 roomId)
{
    // Nothing to apply counts as success; false would make onEngineEvent start the walk again.
    if (!holdsUserToRoomRelation(userId, roomId))
        return true;
    UserToRoomRelation relation;
    try {
        relation = m_server->engine()->userToRoomRelationEngine()->userToRoomRelationByUserIdAndRoomId(
            userId, roomId);
    } catch (const DataLayerException &exception) {
        qCritical() << "Can't read the room membership:" << exception.toString();
        return false;
    }
    // A null relation is gone again by now: its own event follows or came already.
    if (m_tableState == TableState::Complete) {
        if (relation.isNull())
            sendRoomMemberRemoved(roomId, userId);
        else
            sendRoomMembers(roomId, {userId});
    } else {
        // Inserting replaces an earlier entry of the pair, so the latest state wins: a member
        // added and then removed leaves one entry, false.
        m_changedWhileWalking.insert({userId, roomId}, !relation.isNull());
    }
    return true;
}

bool UdpDatagramProcessorHandler::refreshUserToRoomRelationsOfRoom(qint64 roomId)
{
    if (m_tableState == TableState::Missing)
        return true;
    UserToRoomRelationSet relations;
    try {
        relations = m_server->engine()->userToRoomRelationEngine()->userToRoomRelationsByRoomId(roomId);
    } catch (const DataLayerException &exception) {
        qCritical() << "Can't read the room memberships:" << exception.toString();
        return false;
    }
    if (m_tableState == TableState::Complete) {
        QList<qint64> userIds;
        userIds.reserve(relations.size());
        for (const UserToRoomRelation &relation : relations)
            userIds.append(relation.userId());
        sendRoomMembers(roomId, userIds);
        return true;
    }
    for (const UserToRoomRelation &relation : relations) {
        // One room's members are spread over the whole walk, so each pair is checked. At position
        // (5, 9), a new room 12 with users 3, 5 and 8 gets an entry for (3, 12) only; the walk has
        // yet to read the other two.
        if (holdsUserToRoomRelation(relation.userId(), relation.roomId()))
            m_changedWhileWalking.insert({relation.userId(), relation.roomId()}, true);
    }
    return true;
}

void UdpDatagramProcessorHandler::startUserToRoomRelationWalk()
{
    // An unfinished walk goes first, or its slices would mix with those of the new one. With no
    // walk under way the pointer is null and the delete does nothing.
    delete m_relationWalk.data();
    // Rows, changes and position describe one walk and are reset together; changes left from an
    // earlier walk could contradict the newer rows they are handed over with.
    m_tableState = TableState::Walking;
    m_relations = UserToRoomRelationSet();
    m_changedWhileWalking.clear();
    // Below every pair.
    m_walkedThroughUserId = std::numeric_limits<qint64>::min();
    m_walkedThroughRoomId = std::numeric_limits<qint64>::min();
    ++m_relationWalks;
    m_relationWalk = MembershipSliceWalk::start(
        m_server->engine(), this,
        [this](const UserToRoomRelationSet &slice) {
            // Summed over all walks and not reset at a restart, so rows read again count again.
            m_walkedRelationRows += slice.size();
            // Each slice lies past what was read before: appended in order.
            for (const UserToRoomRelation &relation : slice)
                m_relations.insert(relation);
            // Rows and position advance in the same call, so the position always names the last
            // row held. The slice must have at least one row. After one ending in (7, 3), a change
            // of (7, 2) is recorded and one of (7, 4) is not.
            m_walkedThroughUserId = slice.at(slice.size() - 1).userId();
            m_walkedThroughRoomId = slice.at(slice.size() - 1).roomId();
        },
        [this](MembershipSliceWalk::Outcome outcome) {
            onUserToRoomRelationWalkFinished(outcome == MembershipSliceWalk::Outcome::Complete);
        });
}

void UdpDatagramProcessorHandler::onUserToRoomRelationWalkFinished(bool complete)
{
    // The walk deletes itself.
    m_relationWalk.clear();
    // No new walk starts from here, which keeps a lasting read failure from becoming an endless
    // run of walks.
    if (!complete) {
        // The relay keeps the table it has; the next change reads the table again.
        m_tableState = TableState::Missing;
        m_relations = UserToRoomRelationSet();
        m_changedWhileWalking.clear();
        return;
    }
    m_tableState = TableState::Complete;
    sendUserToRoomRelations();
}

// The changes are not merged into the rows: a pair read and then deleted is still among the rows,
// with a false entry beside it. Both members are left empty for the next walk.
void UdpDatagramProcessorHandler::sendUserToRoomRelations()
{
    // Handed over, not kept: no later change here writes to the rows the relay reads.
    m_udpDatagramProcessor->setUserToRoomRelations(
        std::exchange(m_relations, UserToRoomRelationSet()), std::exchange(m_changedWhileWalking, {}));
    ++m_sentRelationTables;
}

void UdpDatagramProcessorHandler::sendRoomMembers(qint64 roomId, const QList<qint64> &userIds)
{
    // A room without members causes no call and does not count as a change.
    if (userIds.isEmpty())
        return;
    // Counts once per call, however many users the list holds.
    m_udpDatagramProcessor->addRoomMembers(roomId, userIds);
    ++m_sentRelationChanges;
}

// May be called twice for one pair, once by a refresh that finds the relation gone and once by the
// deletion's own event; each call is counted.
void UdpDatagramProcessorHandler::sendRoomMemberRemoved(qint64 roomId, qint64 userId)
{
    m_udpDatagramProcessor->removeRoomMember(roomId, userId);
    ++m_sentRelationChanges;
}
