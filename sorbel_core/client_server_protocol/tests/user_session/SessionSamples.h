/*
 * Builds a list of ready-made messages from one text and one byte array, so the caller decides how
 * large the variable-length fields become while ids, times and counters stay constant. Two small
 * builders supply the nested session description and health figures, and the main function puts
 * them, together with shared maps and one error, into the messages. Requests and responses are
 * numbered from 401 to 429 without a repeat, and events have no number. Nothing is kept between
 * calls: each call allocates new messages, owned by the shared pointers it returns.
 */
#pragma once

// Samples of the session message family (user sessions, presence and diagnostics) for the
// tests that walk every class: round trips, cloning, random inputs, concurrent decoding and
// the fuzzer's seeds. Header-only, so that the fuzz seed writer, which compiles
// SampleMessages.cpp alone, needs no list of sample files.

#include "PingScore.h"
#include "PingTimes.h"
#include "PresenceStatus.h"
#include "SorbelServerHealth.h"
#include "UserSessionDiagnosticSettings.h"
#include "UserSessionInfo.h"
#include "core/NetworkMessage.h"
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

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QMultiMap>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

namespace session_samples {

// Only the hash and the client type vary. The other values are constants, so a sample depends on
// its arguments and not on the clock or the machine.
inline UserSessionInfo sessionSampleInfo(const QByteArray &hash, ClientType clientType)
{
    return UserSessionInfo(hash, 1700000000000, 0x7f000001, clientType);
}

// All sixteen figures differ from one another, so two fields swapped between writing and reading
// give a different result.
inline SorbelServerHealth sessionSampleHealth()
{
    // Several values, such as 500000000000, do not fit into 32 bits and would expose a narrowed
    // field. The fractions 12.5, 3.25 and 1.5 are exact in binary, so they can be compared without
    // a tolerance.
    return SorbelServerHealth(3600000, 1700000000000, 500000000000, 200000000000, 1000000, 2000000,
        16000000000, 8000000000, 300000000, 12.5, 3.25, 1.5, 100, 200, 300, 400);
}

// One valid message of every class of the family; the text and bytes go into every field
// that holds them, so that large ones make the argument bytes exceed 256 bytes.
inline QList<QSharedPointer<client_server_protocol::NetworkMessage>> sessionSampleMessages(
    const QString &text, const QByteArray &bytes)
{
    using namespace client_server_protocol;
    // Eight responses take this one error and so carry the caller's text. Others, such as 406 and
    // 417, are built from their result alone.
    const ResponseError error(text);
    // User 7 gets two scores and user 3 one, which covers repeated keys. Iteration gives user 3
    // first, and for user 7 the score inserted last comes first, so copying entries in iteration
    // order into another multimap reverses that pair.
    QMultiMap<qint64, PingScore> pingScores;
    pingScores.insert(7, PingScore(10, 2));
    pingScores.insert(7, PingScore(30, 5));
    pingScores.insert(3, PingScore(40, 0));
    PingTimes pingTimes;
    pingTimes.insert(7, {12, 15, 11});
    pingTimes.insert(7, {});
    pingTimes.insert(3, {40});
    // Enough users that a large sample's map passes 256 bytes.
    QMap<qint64, PresenceStatus> presenceStatuses {
        {12, PresenceStatus::Available}, {15, PresenceStatus::Away}};
    // One user is added for every 8 bytes, and a record takes 9 bytes. With 256 bytes that is 32
    // users plus the two above, 34 records or 306 bytes. Starting at 100 keeps the new ids apart
    // from 12 and 15, and fewer than 8 bytes add no user.
    for (qint64 userId = 100; userId < 100 + bytes.size() / 8; ++userId) {
        presenceStatuses.insert(userId, PresenceStatus::BusyMeeting);
    }

    QList<QSharedPointer<NetworkMessage>> messages;
    // Takes ownership of the raw pointer at once. The shared pointer is made from the base type,
    // so deletion goes through NetworkMessage and depends on its destructor being virtual.
    const auto add
        = [&messages](NetworkMessage *message) { messages << QSharedPointer<NetworkMessage>(message); };
    // User sessions
    add(new UserSessionInfosRequest(401, 42));
    // The second hash is at most 16 bytes, so large input gives one long and one short record in
    // the same list. With 16 bytes or fewer both hashes are equal and only the client type tells
    // the records apart.
    add(new UserSessionInfosResponse(402, error, 42,
        UserSessionInfoList {sessionSampleInfo(bytes, ClientType::Android),
            sessionSampleInfo(bytes.left(16), ClientType::Web)}));
    add(new DeleteUserSessionRequest(403, bytes));
    add(new DeleteUserSessionResponse(404, error));
    add(new UserSessionCreatedEvent(sessionSampleInfo(bytes, ClientType::iOS)));
    add(new UserSessionDeletedEvent(bytes));
    add(new UserSessionInfoChangedEvent(sessionSampleInfo(bytes, ClientType::Windows)));
    add(new UdpCryptKeyChangedEvent(bytes));
    // A default-constructed event is null, so a valid one needs the explicit argument.
    add(new DataSyncRequiredEvent(false));
    // Presence
    add(new PresenceStatusesRequest(405, FlatSet<qint64> {15, 12}));
    add(new PresenceStatusesResponse(406, presenceStatuses));
    add(new PresenceStatusChangedEvent(presenceStatuses));
    add(new SetIdleStateRequest(407, true));
    add(new SetIdleStateResponse(408, error));
    add(new SetPresenceStatusRequest(409, PresenceStatus::Sleeping));
    add(new SetPresenceStatusResponse(410, error));
    // Diagnostics
    add(new TcpPingRequest(411, 1700000000000, 37));
    // The first time repeats that of request 411 and the second is 19 greater, so a swap of the
    // two is visible.
    add(new TcpPingResponse(412, 1700000000000, 1700000000019));
    add(new SetUserSessionDiagnosticSettingsRequest(413, UserSessionDiagnosticSettings(true, false, true)));
    add(new SetUserSessionDiagnosticSettingsResponse(414, error));
    add(new ServerHealthResponse(415, sessionSampleHealth(), text, 21, 21, 3600000, 5, 4));
    add(new PingScoresRequest(416));
    add(new PingScoresResponse(417, pingScores));
    add(new PingTimesRequest(418, 8));
    add(new PingTimesResponse(419, pingTimes));
    add(new SimulateServerCrashRequest(420, 2));
    add(new SimulateServerCrashResponse(421, error));
    add(new ServerCrashReportsRequest(422, 3));
    // The second entry is a null string. Qt compares null and empty strings as equal, so a round
    // trip that turns one into the other still matches.
    add(new ServerCrashReportsResponse(423, QStringList {text, QString()}));
    add(new DeleteServerCrashReportsRequest(424));
    add(new DeleteServerCrashReportsResponse(425, error));
    add(new UdpPingRequest(426));
    add(new UdpPingResponse(427, error));
    add(new ClearStorageCacheRequest(428));
    add(new ClearStorageCacheResponse(429, 300000000, 200000000));
    return messages;
}

} // namespace session_samples
