#pragma once

#include "UserToRoomRelation.h"

#include <QList>
#include <QObject>
#include <QPointer>

class EngineEvent;
class MembershipSliceWalk;
class SorbelServer;
class UdpDatagramProcessor;
class UserSession;

// Keeps the UDP relay's copy of the sessions and room memberships current: a record per
// session made and dropped with the session, its UDP key, intercom summary and voice echo
// setting passed on at each change, and the whole membership table passed again after every
// change of a membership, also when a room is created with its first members. The table is
// read a slice per turn (MembershipSliceWalk), from the construction on and again after each
// change (a walk under way starts over), and passed on whole once read: no turn reads more than
// a slice of a large installation, and the relay keeps the table it had until then (none before
// the first walk's end). A session restored at start-up has no record until its first
// connection binds it (when its UDP key renewals start): until then no client can reach it
// over UDP. Main thread only; a child of the server.
class UdpDatagramProcessorHandler : public QObject
{
    Q_OBJECT

public:
    UdpDatagramProcessorHandler(UdpDatagramProcessor *udpDatagramProcessor, SorbelServer *server);

    // Whether a walk over the memberships is under way.
    bool isReadingUserToRoomRelations() const { return !m_relationWalk.isNull(); }
    // The walks that have passed the whole table to the relay so far.
    int sentUserToRoomRelationTables() const { return m_sentRelationTables; }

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
    void sendUserToRoomRelations();

    UdpDatagramProcessor *m_udpDatagramProcessor = nullptr;
    SorbelServer *m_server = nullptr;
    QPointer<MembershipSliceWalk> m_relationWalk;
    // What the walk under way has read, in the table's order.
    QList<UserToRoomRelation> m_walkedRelations;
    int m_sentRelationTables = 0;
};
