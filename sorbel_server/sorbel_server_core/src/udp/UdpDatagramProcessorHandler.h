#pragma once

#include <QObject>

class EngineEvent;
class SorbelServer;
class UdpDatagramProcessor;
class UserSession;

// Keeps the UDP relay's copy of the sessions and room memberships current: a record per
// session made and dropped with the session, its UDP key, intercom summary and voice echo
// setting passed on at each change, and the whole membership table passed again at every
// change of a membership, also when a room is created with its first members. A session
// restored at start-up has no record until its first connection binds it (when its UDP key
// renewals start): until then no client can reach it over UDP. Main thread only; a child of
// the server.
class UdpDatagramProcessorHandler : public QObject
{
    Q_OBJECT

public:
    UdpDatagramProcessorHandler(UdpDatagramProcessor *udpDatagramProcessor, SorbelServer *server);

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
};
