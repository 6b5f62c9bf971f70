#pragma once

#include "UserToRoomRelation.h"
#include "UserToRoomRelationSet.h"

#include <QObject>
#include <QPointer>

class EngineEvent;
class MembershipSliceWalk;
class SorbelServer;
class UdpDatagramProcessor;
class UserSession;

// Keeps the UDP relay's copy of the sessions and room memberships current: a record per
// session made and dropped with the session, its UDP key, intercom summary and voice echo
// setting passed on at each change, and the membership table. The table is read once, a slice
// per turn (MembershipSliceWalk), from the construction on, and passed on whole once read (the
// relay has none before). From then on the handler keeps the table it passed and applies each
// membership change to it (a room created with its first members reads that room's
// memberships), passing the table on in the turn of the change: a member removed from a room
// neither sends nor receives the room's audio once the change is made. A change during the
// walk never restarts it: one at or before the walk's position is applied to what the walk has
// read, one past it is read by the walk. Should the walk or the read of a change fail, the relay
// keeps the table it has and the table is walked again. A session restored at start-up has no
// record until its first connection binds it (when its UDP key renewals start): until then no
// client can reach it over UDP. Main thread only; a child of the server.
class UdpDatagramProcessorHandler : public QObject
{
    Q_OBJECT

private:
    enum class TableState {
        // No table: no walk has ended well since the last failure.
        Missing,
        // A walk is under way; m_relations holds what it has read.
        Walking,
        // m_relations is the whole table, passed to the relay.
        Complete,
    };

public:
    UdpDatagramProcessorHandler(UdpDatagramProcessor *udpDatagramProcessor, SorbelServer *server);

    // Whether a walk over the memberships is under way.
    bool isReadingUserToRoomRelations() const { return m_tableState == TableState::Walking; }
    // The tables passed to the relay so far: one at a walk's end and one per change after.
    int sentUserToRoomRelationTables() const { return m_sentRelationTables; }
    // The walks over the memberships begun so far.
    int userToRoomRelationWalks() const { return m_relationWalks; }
    // The memberships the walks have read so far.
    qsizetype walkedUserToRoomRelationRows() const { return m_walkedRelationRows; }
    // The table last passed to the relay (empty before the first walk's end).
    const UserToRoomRelationSet &userToRoomRelations() const { return m_sentRelations; }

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

    UdpDatagramProcessor *m_udpDatagramProcessor = nullptr;
    SorbelServer *m_server = nullptr;
    QPointer<MembershipSliceWalk> m_relationWalk;
    TableState m_tableState = TableState::Missing;
    // The table (see TableState), in (user id, room id) order.
    UserToRoomRelationSet m_relations;
    // The last pair the walk under way has read.
    qint64 m_walkedThroughUserId = 0;
    qint64 m_walkedThroughRoomId = 0;
    // Shares its rows with m_relations until a change.
    UserToRoomRelationSet m_sentRelations;
    int m_sentRelationTables = 0;
    int m_relationWalks = 0;
    qsizetype m_walkedRelationRows = 0;
};
