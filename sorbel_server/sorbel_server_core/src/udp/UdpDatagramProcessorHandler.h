#pragma once

#include "UserToRoomRelation.h"
#include "UserToRoomRelationSet.h"

#include <QHash>
#include <QObject>
#include <QPointer>

#include <utility>

class EngineEvent;
class MembershipSliceWalk;
class SorbelServer;
class UdpDatagramProcessor;
class UserSession;

// Keeps the UDP relay's copy of the sessions and room memberships current: a record per
// session made and dropped with the session, its UDP key, intercom summary and voice echo
// setting passed on at each change, and the membership table. The table is read once, a slice
// per turn (MembershipSliceWalk), from the construction on, and handed to the relay whole once
// read (the relay has none before); the handler keeps no copy of it. From then on each
// membership change is passed to the relay as what it changes, in the turn of the change (a
// member added or removed, a room created with its first members, whose memberships are read),
// so that a change costs what it changes on either thread: a member removed from a room neither
// sends nor receives the room's audio once the change is made. A change during the walk never
// restarts it: one at or before the walk's position is applied to what the walk has read, one
// past it is read by the walk; the changes of pairs the walk has passed are kept beside what it
// read, one entry a pair, and handed over with it, so that many of them (a large room deleted
// during the walk) cost the turn no more than themselves. Should the walk or the read of a
// change fail, the relay keeps the table it has and the table is walked again. A session
// restored at start-up has no record until its first connection binds it (when its UDP key
// renewals start): until then no client can reach it over UDP. Main thread only; a child of
// the server.
class UdpDatagramProcessorHandler : public QObject
{
    Q_OBJECT

private:
    enum class TableState {
        // No table: no walk has ended well since the last failure.
        Missing,
        // A walk is under way; m_relations holds what it has read, m_changedWhileWalking the
        // changes of what it has passed.
        Walking,
        // The relay has the whole table; changes go to it one by one.
        Complete,
    };

public:
    UdpDatagramProcessorHandler(UdpDatagramProcessor *udpDatagramProcessor, SorbelServer *server);

    // Whether a walk over the memberships is under way.
    bool isReadingUserToRoomRelations() const { return m_tableState == TableState::Walking; }
    // The whole tables passed to the relay so far: one at each walk's end.
    int sentUserToRoomRelationTables() const { return m_sentRelationTables; }
    // The changes passed to the relay so far, after a walk's end.
    int sentUserToRoomRelationChanges() const { return m_sentRelationChanges; }
    // The walks over the memberships begun so far.
    int userToRoomRelationWalks() const { return m_relationWalks; }
    // The memberships the walks have read so far.
    qsizetype walkedUserToRoomRelationRows() const { return m_walkedRelationRows; }
    // During a walk: the memberships it has read that are kept, and the changes of pairs it has
    // passed, kept beside them.
    qsizetype heldUserToRoomRelations() const { return m_relations.size(); }
    qsizetype heldUserToRoomRelationChanges() const { return m_changedWhileWalking.size(); }

private slots:
    void onUserSessionCreated(UserSession *session);
    // Makes the session's record with what the session holds now.
    void onUserSessionUdpCryptKeyRenewalsStarted(UserSession *session);
    void onUserSessionIsAboutToBeDestroyed(UserSession *session);
    void onUserSessionUserIntercomSummaryChanged(UserSession *session);
    void onUserSessionDiagnosticSettingsChanged(UserSession *session);
    void onUserSessionUdpCryptKeyChanged(UserSession *session);
    void onEngineEvent(const EngineEvent &event);

private:
    void startUserToRoomRelationWalk();
    void onUserToRoomRelationWalkFinished(bool complete);
    // Whether the table being kept must take the change of the pair: every pair once the table
    // is complete, during a walk only the pairs it has passed.
    bool holdsUserToRoomRelation(qint64 userId, qint64 roomId) const;
    // Applies the pair's membership as the engine has it now; false when it cannot be read.
    bool refreshUserToRoomRelation(qint64 userId, qint64 roomId);
    // Applies the room's memberships as the engine has them now; false when they cannot be read.
    bool refreshUserToRoomRelationsOfRoom(qint64 roomId);
    void sendUserToRoomRelations();
    void sendRoomMembers(qint64 roomId, const QList<qint64> &userIds);
    void sendRoomMemberRemoved(qint64 roomId, qint64 userId);

    UdpDatagramProcessor *m_udpDatagramProcessor = nullptr;
    SorbelServer *m_server = nullptr;
    QPointer<MembershipSliceWalk> m_relationWalk;
    TableState m_tableState = TableState::Missing;
    // What the walk under way has read (see TableState), in (user id, room id) order.
    UserToRoomRelationSet m_relations;
    // During a walk: whether the user, first of each pair the walk has passed, is a member of
    // the room, second, when that changed after the walk read it.
    QHash<std::pair<qint64, qint64>, bool> m_changedWhileWalking;
    // The last pair the walk under way has read.
    qint64 m_walkedThroughUserId = 0;
    qint64 m_walkedThroughRoomId = 0;
    int m_sentRelationTables = 0;
    int m_sentRelationChanges = 0;
    int m_relationWalks = 0;
    qsizetype m_walkedRelationRows = 0;
};
