#include "udp/UdpDatagramProcessorHandler.h"

#include "Engine.h"
#include "EngineEvent.h"
#include "MembershipSliceWalk.h"
#include "SorbelServer.h"
#include "UdpDatagramProcessor.h"
#include "UserToRoomRelationEngine.h"
#include "session/UserSession.h"
#include "session/UserSessionPool.h"

#include <utility>

UdpDatagramProcessorHandler::UdpDatagramProcessorHandler(
    UdpDatagramProcessor *udpDatagramProcessor, SorbelServer *server)
    : QObject(server)
    , m_udpDatagramProcessor(udpDatagramProcessor)
    , m_server(server)
{
    sendUserToRoomRelations();

    UserSessionPool *pool = m_server->userSessionPool();
    // Sessions made before the relay (none in the usual order of construction).
    for (UserSession *session : pool->allUserSessions()) {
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
        m_udpDatagramProcessor->createUdpConnection(
            session->userId(), session->userSessionId(), session->userSessionIdHash());
    }
}

void UdpDatagramProcessorHandler::onUserSessionUdpCryptKeyRenewalsStarted(UserSession *session)
{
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
    switch (event.type().value()) {
    // A new room's first members come with the room itself, without events of their own.
    case EngineEventType::RoomCreatedEngineEvent:
    case EngineEventType::UserToRoomRelationCreatedEngineEvent:
    case EngineEventType::UserToRoomRelationUpdatedEngineEvent:
    case EngineEventType::UserToRoomRelationDeletedEngineEvent:
        sendUserToRoomRelations();
        break;
    default:
        break;
    }
}

void UdpDatagramProcessorHandler::sendUserToRoomRelations()
{
    // What a walk under way has read may miss the change: it starts over.
    delete m_relationWalk.data();
    m_walkedRelations = QList<UserToRoomRelation>();
    m_relationWalk = MembershipSliceWalk::start(
        m_server->engine(), this,
        [this](const UserToRoomRelationSet &slice) { m_walkedRelations.append(slice.relations()); },
        [this](MembershipSliceWalk::Outcome outcome) {
            QList<UserToRoomRelation> relations = std::exchange(m_walkedRelations, {});
            // The relay keeps the table it has; the next change reads the table again.
            if (outcome != MembershipSliceWalk::Outcome::Complete)
                return;
            // Read in the set's order: the set takes the list as it is.
            m_udpDatagramProcessor->setUserToRoomRelations(UserToRoomRelationSet(relations));
            ++m_sentRelationTables;
        });
}
