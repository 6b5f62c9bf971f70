// The message classes of user sessions, presence and diagnostics.
// One line per class: a request whose refusal is answered by its response is entered with
// addAnsweredByOnRefusal, every other class with add.

#include "impl/MessageClassTable.h"
#include "impl/registration/MessageFamilyRegistration.h"

#include "diagnostics/ClearStorageCacheRequest.h"
#include "diagnostics/ClearStorageCacheResponse.h"
#include "diagnostics/DeleteServerCrashReportsRequest.h"
#include "diagnostics/PingScoresRequest.h"
#include "diagnostics/PingScoresResponse.h"
#include "diagnostics/PingTimesRequest.h"
#include "diagnostics/PingTimesResponse.h"
#include "diagnostics/ServerCrashReportsRequest.h"
#include "diagnostics/ServerCrashReportsResponse.h"
#include "diagnostics/ServerHealthResponse.h"
#include "diagnostics/SetUserSessionDiagnosticSettingsRequest.h"
#include "diagnostics/SimulateServerCrashRequest.h"
#include "diagnostics/TcpPingRequest.h"
#include "diagnostics/TcpPingResponse.h"
#include "diagnostics/UdpPingRequest.h"
#include "presence_status/PresenceStatusChangedEvent.h"
#include "presence_status/PresenceStatusesRequest.h"
#include "presence_status/PresenceStatusesResponse.h"
#include "presence_status/SetIdleStateRequest.h"
#include "presence_status/SetPresenceStatusRequest.h"
#include "user_session/DataSyncRequiredEvent.h"
#include "user_session/DeleteUserSessionRequest.h"
#include "user_session/UdpCryptKeyChangedEvent.h"
#include "user_session/UserSessionCreatedEvent.h"
#include "user_session/UserSessionDeletedEvent.h"
#include "user_session/UserSessionInfoChangedEvent.h"
#include "user_session/UserSessionInfosRequest.h"
#include "user_session/UserSessionInfosResponse.h"

namespace client_server_protocol_impl {

// Enters the classes for sessions, presence and diagnostics into the caller's table, in a fixed
// sequence that depends on no setting or condition. In the session and presence groups the queries
// are plain adds, and the requests that change something name the response that answers their
// refusal. The diagnostics group is mixed, so the form of an entry there cannot be told from its
// neighbours. The table is the only state touched.
void registerSessionMessageClasses(MessageClassTable &table)
{
    using namespace client_server_protocol;
    // User sessions
    table.add<UserSessionInfosRequest>();
    table.add<UserSessionInfosResponse>();
    // The one request of the session group with a refusal answer; the events after it are plain
    // adds and belong to no request entered here.
    table.addAnsweredByOnRefusal<DeleteUserSessionRequest, DeleteUserSessionResponse>();
    table.add<DeleteUserSessionResponse>();
    table.add<UserSessionCreatedEvent>();
    table.add<UserSessionDeletedEvent>();
    table.add<UserSessionInfoChangedEvent>();
    table.add<UdpCryptKeyChangedEvent>();
    table.add<DataSyncRequiredEvent>();
    // Presence
    table.add<PresenceStatusesRequest>();
    table.add<PresenceStatusesResponse>();
    table.add<PresenceStatusChangedEvent>();
    // Idle state and presence status are set by separate requests, each with its own response for
    // refusals. The presence query above has none.
    table.addAnsweredByOnRefusal<SetIdleStateRequest, SetIdleStateResponse>();
    table.add<SetIdleStateResponse>();
    table.addAnsweredByOnRefusal<SetPresenceStatusRequest, SetPresenceStatusResponse>();
    table.add<SetPresenceStatusResponse>();
    // Diagnostics (the health request is entered with the login messages)
    table.addAnsweredByOnRefusal<TcpPingRequest, TcpPingResponse>();
    table.add<TcpPingResponse>();
    table.addAnsweredByOnRefusal<SetUserSessionDiagnosticSettingsRequest,
        SetUserSessionDiagnosticSettingsResponse>();
    table.add<SetUserSessionDiagnosticSettingsResponse>();
    // Only the response is entered here. Adding the request beside it would repeat the entry it
    // has among the login messages.
    table.add<ServerHealthResponse>();
    // The queries for ping scores and ping times are plain adds, although the TCP and UDP pings
    // themselves name a refusal answer.
    table.add<PingScoresRequest>();
    table.add<PingScoresResponse>();
    table.add<PingTimesRequest>();
    table.add<PingTimesResponse>();
    table.addAnsweredByOnRefusal<SimulateServerCrashRequest, SimulateServerCrashResponse>();
    table.add<SimulateServerCrashResponse>();
    table.add<ServerCrashReportsRequest>();
    table.add<ServerCrashReportsResponse>();
    // Deleting crash reports ties a refusal to its response, while fetching them just above does
    // not.
    table.addAnsweredByOnRefusal<DeleteServerCrashReportsRequest, DeleteServerCrashReportsResponse>();
    table.add<DeleteServerCrashReportsResponse>();
    table.addAnsweredByOnRefusal<UdpPingRequest, UdpPingResponse>();
    table.add<UdpPingResponse>();
    // A plain add although it asks for a change rather than for data: what counts is whether the
    // response answers a refusal, not the verb in the name.
    table.add<ClearStorageCacheRequest>();
    table.add<ClearStorageCacheResponse>();
}

} // namespace client_server_protocol_impl
