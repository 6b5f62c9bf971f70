// Diagnostics: round-trip probes, ping statistics, the health report, crash reports, the
// crash on request, echo switches and the emptying of the storage cache.

#include "MessageDecodeCases.h"

#include "PingScore.h"
#include "SorbelServerHealth.h"
#include "UserSessionDiagnosticSettings.h"
#include "diagnostics/ClearStorageCacheRequest.h"
#include "diagnostics/ClearStorageCacheResponse.h"
#include "diagnostics/DeleteServerCrashReportsRequest.h"
#include "diagnostics/PingScoresRequest.h"
#include "diagnostics/PingScoresResponse.h"
#include "diagnostics/PingTimesRequest.h"
#include "diagnostics/PingTimesResponse.h"
#include "diagnostics/ServerCrashReportsRequest.h"
#include "diagnostics/ServerCrashReportsResponse.h"
#include "diagnostics/ServerHealthRequest.h"
#include "diagnostics/ServerHealthResponse.h"
#include "diagnostics/SetUserSessionDiagnosticSettingsRequest.h"
#include "diagnostics/SimulateServerCrashRequest.h"
#include "diagnostics/TcpPingRequest.h"
#include "diagnostics/TcpPingResponse.h"
#include "diagnostics/UdpPingRequest.h"
#include "impl/SorbelServerHealthSerializer.h"

#include <QtEndian>

#include <gtest/gtest.h>

// The names of this file stay in its own namespace: tests are compiled in batches.
namespace diagnostics_messages_test {

using namespace client_server_protocol;
using namespace message_cases;
using client_server_protocol_impl::SorbelServerHealthSerializer;

// Print form of a response's error part without an error, joined into the expected texts below.
// Some of the responses receive an empty byte array after the request id and others no error
// element at all; both print code 0 and an empty text.
const QString NoError = QStringLiteral("m_error=ResponseError[m_errorCode=0, m_errorText=]");

// One 12-byte score record: user id, latency and jitter, little-endian.
QByteArray scoreRecord(qint64 userId, quint16 latency, quint16 jitter)
{
    // Eight bytes of user id, two of latency and two of jitter, at offsets 0, 8 and 10. For
    // example, user 3 with latency 40 and jitter 0 gives 03, seven zero bytes, 28 00 and 00 00 in
    // hex.
    QByteArray record(12, '\0');
    // The number of bytes written follows from the argument's type, so the parameter types are
    // part of the record's layout. With a plain int as jitter, four bytes would be written at
    // offset 10, two of them past the end of the record.
    qToLittleEndian(userId, record.data());
    qToLittleEndian(latency, record.data() + 8);
    qToLittleEndian(jitter, record.data() + 10);
    return record;
}

SorbelServerHealth diagnosticsHealth()
{
    // All sixteen values differ, so two fields exchanged by the serializer would break the
    // equality check. The fractions 12.5, 3.25 and 1.5 are exact in binary floating point, so they
    // survive a round trip and print without rounding noise.
    return SorbelServerHealth(3600000, 1700000000000, 500000000000, 200000000000, 1000000, 2000000,
        16000000000, 8000000000, 300000000, 12.5, 3.25, 1.5, 100, 200, 300, 400);
}

// Checks which elements of the probes may be missing. In a ping the previous round trip time is
// optional, and in a pong the server time is; both then read as 0, and the message written back
// contains the 0 explicitly. An optional element that is present must still have its type: a
// String in place of the Int16 makes the ping null. The client's time is required, and a pong
// without it is null. The UDP probes carry no times at all.
TEST(DiagnosticsMessagesTest, RoundTripProbes)
{
    checkDecodeCases({
        {.name = "ping",
            .decode = fromArgsOf<TcpPingRequest>,
            .args = Args().int32(5).int64(1700000000000).int16(37),
            .text = "TcpPingRequest[requestId()=5, m_clientTimestampUtcInMillis=1700000000000, "
                    "m_previousRoundTripTimeInMillis=37]"},
        {.name = "ping of two elements: no previous round trip",
            .decode = fromArgsOf<TcpPingRequest>,
            .args = Args().int32(5).int64(1700000000000),
            .text = "TcpPingRequest[requestId()=5, m_clientTimestampUtcInMillis=1700000000000, "
                    "m_previousRoundTripTimeInMillis=0]",
            .writtenArgs = Args().int32(5).int64(1700000000000).int16(0)},
        {.name = "ping with a String third element",
            .decode = fromArgsOf<TcpPingRequest>,
            .args = Args().int32(5).int64(1700000000000).string("37"),
            .isNull = true,
            .text = "TcpPingRequest[Null]",
            .logLines = {WrongArgs}},
        {.name = "pong",
            .decode = fromArgsOf<TcpPingResponse>,
            .args = Args().int32(5).int64(1700000000000).int64(1700000000019),
            .text = "TcpPingResponse[m_requestId=5, " + NoError
                + ", m_clientTimestampUtcInMillis=1700000000000, "
                  "m_serverTimestampUtcInMillis=1700000000019]"},
        {.name = "pong without the server time",
            .decode = fromArgsOf<TcpPingResponse>,
            .args = Args().int32(5).int64(1700000000000),
            .text = "TcpPingResponse[m_requestId=5, " + NoError
                + ", m_clientTimestampUtcInMillis=1700000000000, m_serverTimestampUtcInMillis=0]",
            .writtenArgs = Args().int32(5).int64(1700000000000).int64(0)},
        {.name = "pong without the client time",
            .decode = fromArgsOf<TcpPingResponse>,
            .args = Args().int32(5),
            .isNull = true,
            .text = "TcpPingResponse[Null, m_clientTimestampUtcInMillis=0, m_serverTimestampUtcInMillis=0]",
            .logLines = {WrongArgs}},
        {.name = "UDP ping",
            .decode = fromArgsOf<UdpPingRequest>,
            .args = Args().int32(5),
            .text = "UdpPingRequest[requestId()=5]"},
        {.name = "UDP pong",
            .decode = fromArgsOf<UdpPingResponse>,
            .args = Args().int32(5).byteArray(""),
            .text = "UdpPingResponse[m_requestId=5, " + NoError + "]"},
    });

    // A refused ping carries no times, and the error does not travel.
    EXPECT_EQ(TcpPingResponse(5, ResponseError(QStringLiteral("denied"))).toArgs(),
        Args().int32(5).int64(0).int64(0).list());
}

// The response nests a whole health sample as one byte array, followed by the version text, two
// protocol versions and an optional group of uptime, connection count and session count. That
// group is read only when all three elements are there: with seven elements the uptime 3600000 and
// the count 5 are present but still read as 0. With eight elements a wrong type among them makes
// the response null instead of falling back to 0.
TEST(DiagnosticsMessagesTest, HealthReport)
{
    const auto decode = fromArgsOf<ServerHealthResponse>;
    const SorbelServerHealth health = diagnosticsHealth();
    // The good cases use these bytes whole. Cutting them to 40 gives the sample that does not
    // read, and removing the last element gives the older form.
    const QByteArray healthBytes = SorbelServerHealthSerializer::toByteArray(health);
    const QString healthText = health.toString();
    // Returns a new list of the five leading elements at each call, so each case can append its
    // own tail, or a different expected one, without touching another case.
    const auto head = [healthBytes] {
        return Args().int32(5).byteArray(healthBytes).string("9.1.0.4").int16(21).int16(21);
    };
    // Shared by the three cases that end in a null response. No part read before the failure may
    // remain: even a version that was well formed in the input prints as empty.
    const QString nullText = "ServerHealthResponse[Null, m_sorbelServerHealth=SorbelServerHealth[Null], "
                             "m_sorbelServerVersion=, m_sorbelServerMinProtocolVersion=0, "
                             "m_sorbelServerMaxProtocolVersion=0, m_sorbelServerUptimeInMillis=0, "
                             "m_numberOfTcpConnections=0, m_numberOfUserSessions=0]";
    // A sample of an older server, without the free disk space.
    ArgList olderHealth;
    // Takes the serialized health apart again, so that the older sample comes from the real layout
    // and not from a copy of it kept here. It is an ASSERT because the next line needs a filled
    // list.
    ASSERT_TRUE(ArgList::fromByteArray(healthBytes, &olderHealth));
    // The free disk space is the last element of the sample, so a list without it looks like one
    // written before the field existed. A field appended after it would make this line remove the
    // wrong one.
    olderHealth.removeLast();
    // A health sample that is empty or cut short logs only its own line and not the usual
    // wrong-arguments line. The older sample is accepted and written back complete: its bytes
    // followed by those of an Int64 -1. Joining the two byte arrays works because the elements of
    // a list simply follow one another, with no count in front that would have to change.
    checkDecodeCases({
        {.name = "eight elements",
            .decode = decode,
            .args = head().int64(3600000).int32(5).int32(4),
            .text = "ServerHealthResponse[m_requestId=5, " + NoError + ", m_sorbelServerHealth=" + healthText
                + ", m_sorbelServerVersion=9.1.0.4, m_sorbelServerMinProtocolVersion=21, "
                  "m_sorbelServerMaxProtocolVersion=21, m_sorbelServerUptimeInMillis=3600000, "
                  "m_numberOfTcpConnections=5, m_numberOfUserSessions=4]",
            .check =
                [health](const NetworkMessage &message) {
                    // The expected text is made with toString of the same class, so a field
                    // missing from the print form would go unnoticed there. Comparing the objects
                    // does not depend on it.
                    EXPECT_EQ(
                        static_cast<const ServerHealthResponse &>(message).sorbelServerHealth(), health);
                }},
        {.name = "five elements: uptime and counts 0",
            .decode = decode,
            .args = head(),
            .text = "ServerHealthResponse[m_requestId=5, " + NoError + ", m_sorbelServerHealth=" + healthText
                + ", m_sorbelServerVersion=9.1.0.4, m_sorbelServerMinProtocolVersion=21, "
                  "m_sorbelServerMaxProtocolVersion=21, m_sorbelServerUptimeInMillis=0, "
                  "m_numberOfTcpConnections=0, m_numberOfUserSessions=0]",
            .writtenArgs = head().int64(0).int32(0).int32(0)},
        {.name = "seven elements: the three are read only together",
            .decode = decode,
            .args = head().int64(3600000).int32(5),
            .text = "ServerHealthResponse[m_requestId=5, " + NoError + ", m_sorbelServerHealth=" + healthText
                + ", m_sorbelServerVersion=9.1.0.4, m_sorbelServerMinProtocolVersion=21, "
                  "m_sorbelServerMaxProtocolVersion=21, m_sorbelServerUptimeInMillis=0, "
                  "m_numberOfTcpConnections=0, m_numberOfUserSessions=0]",
            .writtenArgs = head().int64(0).int32(0).int32(0)},
        {.name = "eight elements, the last a String",
            .decode = decode,
            .args = head().int64(3600000).int32(5).string("4"),
            .isNull = true,
            .text = nullText,
            .logLines = {WrongArgs}},
        {.name = "an empty health sample",
            .decode = decode,
            .args = Args().int32(5).byteArray("").string("9.1.0.4").int16(21).int16(21),
            .isNull = true,
            .text = nullText,
            .logLines = {"Cannot create ChatServerHealth from QByteArray"}},
        {.name = "a health sample that does not read",
            .decode = decode,
            .args = Args().int32(5).byteArray(healthBytes.left(40)).string("9.1.0.4").int16(21).int16(21),
            .isNull = true,
            .text = nullText,
            .logLines = {"Cannot create ChatServerHealth from QByteArray"}},
        {.name = "a sample without the free disk space: -1",
            .decode = decode,
            .args
            = Args().int32(5).byteArray(olderHealth.toByteArray()).string("9.1.0.4").int16(21).int16(21),
            .text = "ServerHealthResponse[m_requestId=5, " + NoError + ", m_sorbelServerHealth=" + healthText
                + ", m_sorbelServerVersion=9.1.0.4, m_sorbelServerMinProtocolVersion=21, "
                  "m_sorbelServerMaxProtocolVersion=21, m_sorbelServerUptimeInMillis=0, "
                  "m_numberOfTcpConnections=0, m_numberOfUserSessions=0]",
            .writtenArgs = Args()
                               .int32(5)
                               .byteArray(olderHealth.toByteArray() + Args().int64(-1).list().toByteArray())
                               .string("9.1.0.4")
                               .int16(21)
                               .int16(21)
                               .int64(0)
                               .int32(0)
                               .int32(0),
            .check =
                [](const NetworkMessage &message) {
                    // The expected text of this case is the same as for the full sample, so the
                    // text cannot tell whether the free disk space was present. The value is
                    // therefore read directly: -1 stands for unknown and stays distinct from a
                    // full disk with 0 bytes left.
                    EXPECT_EQ(static_cast<const ServerHealthResponse &>(message)
                                  .sorbelServerHealth()
                                  .freeDiskSpaceInBytes(),
                        -1);
                }},
        {.name = "the request",
            .decode = fromArgsOf<ServerHealthRequest>,
            .args = Args().int32(5),
            .text = "ServerHealthRequest[requestId()=5]"},
    });
}

// Scores and times use different layouts. Scores are packed into one byte array of 12-byte
// records, whereas times are separate elements, alternating a user id and a list of Int16 values.
// In both, one user may appear several times, once per session, and the order of the input is
// kept.
TEST(DiagnosticsMessagesTest, PingStatistics)
{
    const auto scores = fromArgsOf<PingScoresResponse>;
    const auto times = fromArgsOf<PingTimesResponse>;
    // 24 bytes. With one byte added, 25 divided by 12 gives two records and a remainder of 1,
    // which is ignored and missing from the list written back.
    const QByteArray twoRecords = scoreRecord(3, 40, 0) + scoreRecord(7, 10, 2);
    // Int16 lists are appended to an ArgList in separate statements, so these lists are prepared
    // ahead of the table. This one ends right after user 9, whose list of times is missing.
    ArgList timesOf7And9 = Args().int32(5).int64(7);
    timesOf7And9.appendInt16List({5, 6});
    timesOf7And9.appendInt64(9);
    // What the message writes after reading the list above: the same elements plus an empty list
    // for user 9, so that each id is again followed by a list.
    ArgList timesWritten = Args().int32(5).int64(7);
    timesWritten.appendInt16List({5, 6});
    timesWritten.appendInt64(9);
    timesWritten.appendInt16List({});
    // User 7 twice, with {12, 15, 11} and {40}. A container with one value per user would lose one
    // of the two, and merging them would give a single list of four values.
    ArgList twoSessionsOf7 = Args().int32(5).int64(7);
    twoSessionsOf7.appendInt16List({12, 15, 11});
    twoSessionsOf7.appendInt64(7);
    twoSessionsOf7.appendInt16List({40});
    // The times are read leniently and the rest strictly. An Int32 where a user id belongs becomes
    // 0 and a String where a list belongs becomes an empty list, yet the pair stays and prints as
    // 0={}. A request id of the wrong type, on the other hand, makes the response null, as does a
    // String in place of the score records. An empty byte array of records is valid and means no
    // scores.
    checkDecodeCases({
        {.name = "scores request",
            .decode = fromArgsOf<PingScoresRequest>,
            .args = Args().int32(5),
            .text = "PingScoresRequest[requestId()=5]"},
        {.name = "25 bytes: two records, the last byte ignored",
            .decode = scores,
            .args = Args().int32(5).byteArray(twoRecords + QByteArray(1, '\x09')),
            .text = "PingScoresResponse[m_requestId=5, " + NoError
                + ", 3=PingScore[m_latencyInMillis=40, m_jitterInMillis=0], "
                  "7=PingScore[m_latencyInMillis=10, m_jitterInMillis=2]]",
            .writtenArgs = Args().int32(5).byteArray(twoRecords)},
        {.name = "two sessions of user 7: two records, in their order",
            .decode = scores,
            .args = Args().int32(5).byteArray(scoreRecord(7, 30, 5) + scoreRecord(7, 10, 2)),
            .text = "PingScoresResponse[m_requestId=5, " + NoError
                + ", 7=PingScore[m_latencyInMillis=30, m_jitterInMillis=5], "
                  "7=PingScore[m_latencyInMillis=10, m_jitterInMillis=2]]",
            .check =
                [](const NetworkMessage &message) {
                    // Checks the container as well as the text: both sessions of user 7 must be
                    // stored under the same id.
                    EXPECT_EQ(static_cast<const PingScoresResponse &>(message).pingScores().count(7), 2);
                }},
        {.name = "no records",
            .decode = scores,
            .args = Args().int32(5).byteArray(""),
            .text = "PingScoresResponse[m_requestId=5, " + NoError + "]"},
        {.name = "records as a String",
            .decode = scores,
            .args = Args().int32(5).string(""),
            .isNull = true,
            .text = "PingScoresResponse[Null]",
            .logLines = {WrongArgs}},
        {.name = "times request",
            .decode = fromArgsOf<PingTimesRequest>,
            .args = Args().int32(5).int32(8),
            .text = "PingTimesRequest[requestId()=5, m_maxPingTimesCount=8]"},
        {.name = "times request without the count",
            .decode = fromArgsOf<PingTimesRequest>,
            .args = Args().int32(5),
            .isNull = true,
            .text = "PingTimesRequest[Null]",
            .logLines = {WrongArgs}},
        {.name = "user 7 with {5,6}, user 9 without its list",
            .decode = times,
            .args = timesOf7And9,
            .text = "PingTimesResponse[m_requestId=5, " + NoError + ", m_pingTimes=PingTimes[7={5,6}, 9={}]]",
            .writtenArgs = timesWritten},
        {.name = "two sessions of user 7 keep their order",
            .decode = times,
            .args = twoSessionsOf7,
            .text = "PingTimesResponse[m_requestId=5, " + NoError
                + ", m_pingTimes=PingTimes[7={12,15,11}, 7={40}]]"},
        {.name = "mistyped halves take their defaults",
            .decode = times,
            .args = Args().int32(5).int32(7).string("5,6"),
            .text = "PingTimesResponse[m_requestId=5, " + NoError + ", m_pingTimes=PingTimes[0={}]]",
            .writtenArgs =
                [] {
                    // Built in a lambda that is called on the spot, since appending an Int16 list
                    // takes a statement and a designated initializer accepts only an expression.
                    // The result shows the types repaired: an Int64 0 and an empty Int16 list
                    // replace the Int32 and the String.
                    ArgList written = Args().int32(5).int64(0);
                    written.appendInt16List({});
                    return written;
                }()},
        {.name = "times without a request id",
            .decode = times,
            .args = Args().int64(5),
            .isNull = true,
            .text = "PingTimesResponse[Null, m_pingTimes=PingTimes[]]",
            .logLines = {WrongArgs}},
    });
}

// The crash request is the lenient one here and accepts every list, even an empty one, with id 0
// and type 0 as defaults. The crash reports are strict: a single String is not taken for a list
// with one report, and the response becomes null.
TEST(DiagnosticsMessagesTest, CrashesAndCrashReports)
{
    const auto crash = fromArgsOf<SimulateServerCrashRequest>;
    // The second report ends directly after its header and blank line, so a report without a body
    // counts like any other. The print form gives only the number of reports, 2, and none of their
    // text.
    ArgList twoReports = Args().int32(5);
    twoReports.appendStringList(
        {QStringLiteral("File: a.log\r\n\r\nboom"), QStringLiteral("File: b.log\r\n\r\n")});
    // The crash type is read only after a valid request id. With a String id followed by an Int8
    // 1, the type is there but still becomes 0, and the list written back is Int32 0 and Int8 0.
    // The reports response prints its error twice, once as the common part of a response and once
    // as error(), so its expected text has to contain both.
    checkDecodeCases({
        {.name = "crash in a worker thread",
            .decode = crash,
            .args = Args().int32(5).int8(1),
            .text = "SimulateServerCrashRequest[requestId()=5, m_crashThreadType=1]"},
        {.name = "no elements at all: id 0, type 0",
            .decode = crash,
            .args = Args(),
            .text = "SimulateServerCrashRequest[requestId()=0, m_crashThreadType=0]",
            .writtenArgs = Args().int32(0).int8(0)},
        {.name = "the request id alone",
            .decode = crash,
            .args = Args().int32(5),
            .text = "SimulateServerCrashRequest[requestId()=5, m_crashThreadType=0]",
            .writtenArgs = Args().int32(5).int8(0)},
        {.name = "a mistyped request id: no crash type is read after it",
            .decode = crash,
            .args = Args().string("5").int8(1),
            .text = "SimulateServerCrashRequest[requestId()=0, m_crashThreadType=0]",
            .writtenArgs = Args().int32(0).int8(0)},
        {.name = "a mistyped crash type",
            .decode = crash,
            .args = Args().int32(5).int32(1),
            .text = "SimulateServerCrashRequest[requestId()=5, m_crashThreadType=0]",
            .writtenArgs = Args().int32(5).int8(0)},
        {.name = "crashed",
            .decode = fromArgsOf<SimulateServerCrashResponse>,
            .args = Args().int32(5).byteArray(""),
            .text = "SimulateServerCrashResponse[m_requestId=5, " + NoError + "]"},
        {.name = "reports request",
            .decode = fromArgsOf<ServerCrashReportsRequest>,
            .args = Args().int32(5).int32(3),
            .text = "ServerCrashReportsRequest[requestId()=5, m_limit=3]"},
        {.name = "two reports print their number",
            .decode = fromArgsOf<ServerCrashReportsResponse>,
            .args = twoReports,
            .text = "ServerCrashReportsResponse[m_requestId=5, " + NoError
                + ", error()=ResponseError[m_errorCode=0, m_errorText=], m_crashReports.size()=2]"},
        {.name = "reports as one String",
            .decode = fromArgsOf<ServerCrashReportsResponse>,
            .args = Args().int32(5).string("File: a.log"),
            .isNull = true,
            .text = "ServerCrashReportsResponse[Null, error()=ResponseError[m_errorCode=0, m_errorText=], "
                    "m_crashReports.size()=0]",
            .logLines = {WrongArgs}},
        {.name = "delete reports",
            .decode = fromArgsOf<DeleteServerCrashReportsRequest>,
            .args = Args().int32(5),
            .text = "DeleteServerCrashReportsRequest[requestId()=5]"},
        {.name = "reports deleted",
            .decode = fromArgsOf<DeleteServerCrashReportsResponse>,
            .args = Args().int32(5).byteArray(""),
            .text = "DeleteServerCrashReportsResponse[m_requestId=5, " + NoError + "]"},
    });
}

// The switches travel as a nested list inside one byte array, so damage within them is handled
// apart from damage to the request. Clearing the cache is accepted from any list, a mistyped id
// becoming 0, while its response needs both memory figures and is null if the second is missing.
TEST(DiagnosticsMessagesTest, EchoSwitchesAndStorageCache)
{
    const auto settings = fromArgsOf<SetUserSessionDiagnosticSettingsRequest>;
    // The value expected when only two Bools arrive: the missing third switch counts as off. The
    // request is then written back with all three, so its bytes differ from those received.
    const UserSessionDiagnosticSettings voiceAndScreen(true, true, false);
    // Unreadable settings do not make the request null. An Int8 in place of the second Bool logs
    // the reader's own line, whose quotation marks belong to the text, and leaves a valid request
    // with null settings, which are written back as an empty byte array. Only a list without any
    // settings element gives a null request and the wrong-arguments line. Code that handles this
    // request therefore has to expect null settings in a request that is itself valid.
    checkDecodeCases({
        {.name = "three switches",
            .decode = settings,
            .args = Args().int32(5).byteArray(UserSessionDiagnosticSettings(true, false, true).toByteArray()),
            .text = "SetUserSessionDiagnosticSettingsRequest[requestId()=5, m_userSessionDiagnosticSettings="
                + UserSessionDiagnosticSettings(true, false, true).toString() + "]"},
        {.name = "two Bools: video echo off",
            .decode = settings,
            .args = Args().int32(5).byteArray(Args().boolean(true).boolean(true).list().toByteArray()),
            .text = "SetUserSessionDiagnosticSettingsRequest[requestId()=5, m_userSessionDiagnosticSettings="
                + voiceAndScreen.toString() + "]",
            .writtenArgs = Args().int32(5).byteArray(voiceAndScreen.toByteArray()),
            .check =
                [voiceAndScreen](const NetworkMessage &message) {
                    // The expected text is itself produced by toString of the settings, so the
                    // decoded object is compared as well, which does not depend on what the print
                    // form shows.
                    EXPECT_EQ(static_cast<const SetUserSessionDiagnosticSettingsRequest &>(message)
                                  .userSessionDiagnosticSettings(),
                        voiceAndScreen);
                }},
        {.name = "unreadable settings: the reader's text, a valid request with null settings",
            .decode = settings,
            .args = Args().int32(5).byteArray(Args().boolean(true).int8(1).list().toByteArray()),
            .text = "SetUserSessionDiagnosticSettingsRequest[requestId()=5, "
                    "m_userSessionDiagnosticSettings=UserSessionDiagnosticSettings[Null]]",
            .writtenArgs = Args().int32(5).byteArray(""),
            .logLines = {"\"Cannot read bool by index 1\""}},
        {.name = "no settings element",
            .decode = settings,
            .args = Args().int32(5),
            .isNull = true,
            .text = "SetUserSessionDiagnosticSettingsRequest[Null]",
            .logLines = {WrongArgs}},
        {.name = "switches set",
            .decode = fromArgsOf<SetUserSessionDiagnosticSettingsResponse>,
            .args = Args().int32(5).byteArray(""),
            .text = "SetUserSessionDiagnosticSettingsResponse[m_requestId=5, " + NoError + "]"},
        {.name = "clear the cache",
            .decode = fromArgsOf<ClearStorageCacheRequest>,
            .args = Args().int32(5),
            .text = "ClearStorageCacheRequest[requestId()=5]"},
        {.name = "clear the cache from any list",
            .decode = fromArgsOf<ClearStorageCacheRequest>,
            .args = Args().string("5"),
            .text = "ClearStorageCacheRequest[requestId()=0]",
            .writtenArgs = Args().int32(0)},
        {.name = "memory before and after",
            .decode = fromArgsOf<ClearStorageCacheResponse>,
            .args = Args().int32(5).int64(300000000).int64(200000000),
            .text = "ClearStorageCacheResponse[m_requestId=5, " + NoError
                + ", m_ramUseInBytesBefore=300000000, m_ramUseInBytesAfter=200000000]"},
        {.name = "memory without its second element",
            .decode = fromArgsOf<ClearStorageCacheResponse>,
            .args = Args().int32(5).int64(300000000),
            .isNull = true,
            .text = "ClearStorageCacheResponse[Null, m_ramUseInBytesBefore=0, m_ramUseInBytesAfter=0]",
            .logLines = {WrongArgs}},
    });
}

} // namespace diagnostics_messages_test
