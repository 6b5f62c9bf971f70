/*
 * Checks the control protocol's messages through their public interface: encoding, decoding,
 * printing, refusals with their log lines, the type table and the request ids. The two larger
 * tests are table driven, and each decode goes through createFromByteArray, wrapped so that the
 * result is freed. LogCapture collects the log output during a check, so a test can demand certain
 * lines or silence.
 */
#include <gtest/gtest.h>

#include "serialization/ArgList.h"
#include "serialization/ArgType.h"
#include "server_control_protocol/CreateOrUpdateAdminAccountCommand.h"
#include "server_control_protocol/PingRequest.h"
#include "server_control_protocol/PingResponse.h"
#include "server_control_protocol/ServerErrorEvent.h"
#include "server_control_protocol/ServerInitialInfoRequest.h"
#include "server_control_protocol/ServerInitialInfoResponse.h"
#include "test_support/HexBytes.h"
#include "test_support/LogCapture.h"
#include "test_support/QtPrinters.h"

#include <memory>

namespace scp = sorbel_server_control_protocol;

namespace {

std::unique_ptr<scp::NetworkMessage> controlProtocolDecode(const QByteArray &bytes)
{
    return std::unique_ptr<scp::NetworkMessage>(scp::NetworkMessage::createFromByteArray(bytes));
}

// Builds the bytes without a message class, so that a list can be paired with a type it does not
// fit. The low byte goes first: 14 becomes 0e 00.
QByteArray controlProtocolWireForm(qint16 type, const ArgList &args)
{
    QByteArray bytes;
    bytes.append(char(type & 0xff));
    bytes.append(char((type >> 8) & 0xff));
    return bytes + args.toByteArray();
}

} // namespace

// One non-null instance per concrete class runs through the loop below, its field values distinct
// so that swapped fields would show.
TEST(ServerControlProtocol, EveryClassRoundTripsThroughItsWireForm)
{
    const scp::ServerErrorEvent errorEvent(QStringLiteral("Licence expired"));
    const scp::PingRequest pingRequest(7, 1700000000123, 4242);
    const scp::PingResponse pingResponse(7, 1700000000456);
    const scp::ServerInitialInfoRequest infoRequest(9);
    const scp::ServerInitialInfoResponse infoResponse(
        9, 4242, QStringLiteral("/srv/sorbel"), QStringLiteral("10.1.2.3"), 443);
    const scp::CreateOrUpdateAdminAccountCommand command(
        QStringLiteral("root"), QStringLiteral("$hash$abc"), 1700000000789);

    struct Case
    {
        const scp::NetworkMessage *message;
        scp::NetworkMessageType::Value type;
        const char *typeBytes;
        // The exact toString text; the null flag is absent for a non-null message, and the hash
        // appears as its length, nine characters for $hash$abc.
        const char *printed;
    };
    const Case cases[] = {
        {&errorEvent, scp::NetworkMessageType::ServerErrorEvent, "0100",
            "ServerErrorEvent[m_explanation=Licence expired]"},
        {&pingRequest, scp::NetworkMessageType::PingRequest, "0a00",
            "PingRequest[m_requestId=7, m_clientTimestampUtcMillis=1700000000123]"},
        {&pingResponse, scp::NetworkMessageType::PingResponse, "0b00",
            "PingResponse[m_requestId=7, m_clientTimestampUtcMillis=1700000000456]"},
        {&infoRequest, scp::NetworkMessageType::ServerInitialInfoRequest, "0c00",
            "ServerInitialInfoRequest[m_requestId=9]"},
        {&infoResponse, scp::NetworkMessageType::ServerInitialInfoResponse, "0d00",
            "ServerInitialInfoResponse[requestId()=9, m_processId=4242, m_workingDirectory=/srv/sorbel, "
            "m_host=10.1.2.3, m_port=443]"},
        {&command, scp::NetworkMessageType::CreateOrUpdateAdminAccountCommand, "0e00",
            "CreateOrUpdateAdminAccountCommand[m_userName=root, m_passwordHash=<9 chars>, "
            "m_lastModifiedUtcMillis=1700000000789]"},
    };

    // Spans the whole loop, so a log line from any successful encode or decode fails the check
    // after it.
    test_support::LogCapture log;
    for (const Case &c : cases) {
        const QByteArray bytes = c.message->toByteArray();
        EXPECT_EQ(bytes.left(2), test_support::hex(c.typeBytes)) << c.printed;
        // With the code cut off, the remainder must be just the argument list, with no length or
        // compression field between.
        EXPECT_EQ(bytes.mid(2), c.message->toArgs().toByteArray()) << c.printed;
        EXPECT_EQ(scp::NetworkMessage::type(bytes), c.type) << c.printed;
        EXPECT_EQ(c.message->toString(), c.printed);

        const auto decoded = controlProtocolDecode(bytes);
        // Must stop the test here, since the checks below dereference the pointer.
        ASSERT_NE(decoded, nullptr) << c.printed;
        EXPECT_EQ(decoded->type(), c.type);
        EXPECT_FALSE(decoded->isNull());
        // Equal fields give equal argument lists and print forms (the process id of a ping
        // is not printed, so the bytes are compared too).
        EXPECT_EQ(decoded->toByteArray(), bytes) << c.printed;
        EXPECT_EQ(decoded->toString(), c.printed);
    }
    EXPECT_TRUE(log.lines().isEmpty());

    const auto decodedInfo = controlProtocolDecode(infoResponse.toByteArray());
    // The cast proves that the decoder built the concrete class, not merely a message with the
    // right type code.
    const auto *info = dynamic_cast<const scp::ServerInitialInfoResponse *>(decodedInfo.get());
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->requestId(), 9);
    EXPECT_EQ(info->processId(), 4242);
    EXPECT_EQ(info->workingDirectory(), "/srv/sorbel");
    EXPECT_EQ(info->host(), "10.1.2.3");
    EXPECT_EQ(info->port(), 443);
    const auto decodedPing = controlProtocolDecode(pingRequest.toByteArray());
    const auto *ping = dynamic_cast<const scp::PingRequest *>(decodedPing.get());
    ASSERT_NE(ping, nullptr);
    EXPECT_EQ(ping->processId(), 4242);
    EXPECT_EQ(ping->clientTimestampUtcMillis(), 1700000000123);
}

// Fixes the port's element type and bytes: a port sent as Int32 would hold the same number yet
// change the wire form.
TEST(ServerControlProtocol, PortTravelsAsUInt16Element)
{
    const scp::ServerInitialInfoResponse response(9, 1, QStringLiteral("/"), QStringLiteral("h"), 443);
    const ArgList args = response.toArgs();
    ASSERT_EQ(args.size(), 5);
    EXPECT_EQ(args.typeAt(4), ArgType::UInt16);
    // Tag 5, then 443 little-endian.
    EXPECT_TRUE(response.toByteArray().endsWith(test_support::hex("05 bb 01")));
}

// A null message prints its type name and Null alone, without default fields such as a request id
// of 0.
TEST(ServerControlProtocol, NullMessagesPrintAsNull)
{
    EXPECT_EQ(scp::PingRequest().toString(), "PingRequest[Null]");
    EXPECT_EQ(scp::PingResponse().toString(), "PingResponse[Null]");
    EXPECT_EQ(scp::ServerInitialInfoRequest().toString(), "ServerInitialInfoRequest[Null]");
    EXPECT_EQ(scp::ServerErrorEvent().toString(), "ServerErrorEvent[Null]");
    EXPECT_EQ(scp::ServerInitialInfoResponse().toString(), "ServerInitialInfoResponse[Null]");
    EXPECT_EQ(scp::CreateOrUpdateAdminAccountCommand().toString(), "CreateOrUpdateAdminAccountCommand[Null]");
}

// Each refusal must return null and log its Critical lines in order and in exact number, from the
// step that failed up through createFromByteArray.
TEST(ServerControlProtocol, MalformedInputDecodesToNothingWithItsLogLines)
{
    ArgList int32Timestamp;
    int32Timestamp.appendInt32(1);
    // PingResponse expects an Int64 at index 1, so this Int32 makes the list wrong although its
    // value would fit.
    int32Timestamp.appendInt32(2);
    // Holds a hash but no time, so the refusal path runs with a secret in hand.
    ArgList shortCommand;
    shortCommand.appendString(QStringLiteral("root"));
    shortCommand.appendString(QStringLiteral("secret-hash"));

    struct Case
    {
        const char *name;
        QByteArray bytes;
        QStringList lines; // each expected line contains its fragment, in this order
    };
    // Input that is too short logs in type() and then again as Unknown in createFromByteArray.
    // Code 0 is in the table and logs only the second line, while 5 and 15 log both their raw
    // value and the resulting 0.
    const Case cases[] = {
        {"empty", QByteArray(),
            {"serializedNetworkMessage.length() too small: ",
                "Unexpected NetworkMessage::NetworkMessageType: 0"}},
        {"one byte", test_support::hex("0a"),
            {"serializedNetworkMessage.length() too small: ",
                "Unexpected NetworkMessage::NetworkMessageType: 0"}},
        {"type 5", test_support::hex("0500"),
            {"Unexpected value: 5", "Unexpected NetworkMessage::NetworkMessageType: 0"}},
        {"type 0", test_support::hex("0000"), {"Unexpected NetworkMessage::NetworkMessageType: 0"}},
        {"type 15", test_support::hex("0f00"),
            {"Unexpected value: 15", "Unexpected NetworkMessage::NetworkMessageType: 0"}},
        {"ping response with an Int32 timestamp", controlProtocolWireForm(11, int32Timestamp),
            {"Wrong args: \"ArgList[", "Cannot create PingResponse from QByteArray"}},
        {"command without its time", controlProtocolWireForm(14, shortCommand),
            {"Wrong args: 2 elements", "Cannot create CreateOrUpdateAdminAccountCommand from QByteArray"}},
        {"arguments that are no list", test_support::hex("0c00 ff ff"), {"Cannot create args"}},
    };
    for (const Case &c : cases) {
        // Fresh for each case, so lines of an earlier case are not counted.
        test_support::LogCapture log;
        EXPECT_EQ(controlProtocolDecode(c.bytes), nullptr) << c.name;
        const QList<test_support::CapturedLogLine> lines = log.lines();
        // Equal sizes are required before the loop, which indexes both lists with the same i.
        ASSERT_EQ(lines.size(), c.lines.size()) << c.name;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(lines[i].type, QtCriticalMsg) << c.name;
            EXPECT_TRUE(lines[i].text.contains(c.lines[i])) << c.name << ": " << lines[i].text.toStdString();
        }
        // The password hash of a malformed command never reaches a log line.
        for (const test_support::CapturedLogLine &line : lines)
            EXPECT_FALSE(line.text.contains(QStringLiteral("secret-hash"))) << c.name;
    }
}

TEST(ServerControlProtocol, TypeNamesAndCodesOfTheTable)
{
    test_support::LogCapture log;
    // Stays silent because every code listed is in the table, 0 included.
    for (const qint16 code : {0, 1, 10, 11, 12, 13, 14})
        EXPECT_EQ(scp::NetworkMessageType::fromInt16Value(code).value(), code);
    EXPECT_EQ(scp::NetworkMessageType(scp::NetworkMessageType::Unknown).name(), "Unknown");
    EXPECT_EQ(scp::NetworkMessageType(scp::NetworkMessageType::CreateOrUpdateAdminAccountCommand).name(),
        "CreateOrUpdateAdminAccountCommand");
    EXPECT_TRUE(log.lines().isEmpty());

    // Codes next to and between the table's entries, plus a negative one, each add one log line:
    // four codes, four lines.
    for (const qint16 code : {2, 9, 15, -1})
        EXPECT_EQ(scp::NetworkMessageType::fromInt16Value(code), scp::NetworkMessageType::Unknown);
    EXPECT_EQ(log.linesContaining(QStringLiteral("Unexpected value:")).size(), 4);
}

// The counter is static and shared by the whole process, so these values hold only while nothing
// else has drawn an id before this test.
TEST(ServerControlProtocol, RequestIdsCountFromOne)
{
    EXPECT_EQ(scp::Request::nextRequestId(), 1);
    EXPECT_EQ(scp::Request::nextRequestId(), 2);
}
