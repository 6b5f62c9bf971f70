/*
 * Checks the JSON and print forms of the push payload classes. The main test walks a table in
 * which each case holds a factory and the expected results of three methods: the plain JSON
 * object, the extended one and the print form. A helper flattens an object into sorted text lines,
 * so one list comparison covers names, values and value types together. Two shorter tests cover
 * the base class used directly and the default notification texts.
 */
#include "payload/NudgePushPayload.h"
#include "payload/TestPushPayload.h"
#include "payload/TextMessagePushPayload.h"
#include "payload/VoIpPushPayload.h"

#include "test_support/QtPrinters.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// The members of a JSON object as "name=value" lines, sorted by name; a value that is not a
// string shows its JSON type, so that a number where a string belongs fails the comparison.
QStringList pushPayloadMembers(const QJsonObject &object)
{
    QStringList members;
    for (auto it = object.begin(); it != object.end(); ++it) {
        // QJsonDocument takes an object or an array at its top, so a value that is no string is
        // wrapped in an object of one member before it is printed. A numeric type of 1 would give:
        // type=<not a string: {"type":1}>.
        const QString value = it.value().isString() ? it.value().toString()
                                                    : QStringLiteral("<not a string: ")
                + QString::fromUtf8(
                    QJsonDocument(QJsonObject {{it.key(), it.value()}}).toJson(QJsonDocument::Compact))
                + QLatin1Char('>');
        members.append(it.key() + QLatin1Char('=') + value);
    }
    return members;
}

// A case holds a factory rather than a payload because the table is built from an initializer
// list, which copies its elements, and a std::unique_ptr member could not be copied.
struct PushPayloadCase
{
    const char *name;
    std::function<std::unique_ptr<PushPayload>()> make;
    // Both lists must be written in the order of the member names, because the comparison is by
    // position. An extra, missing or misplaced line fails it.
    QStringList plainMembers;
    QStringList extendedMembers;
    QString printForm;
};

// Two bytes whose hex form is 0aff: it shows that the leading zero is kept and that the digits are
// in lower case.
const QByteArray pushPayloadServerId = QByteArray::fromHex("0aff");

QList<PushPayloadCase> pushPayloadCases()
{
    // The two call cases differ in the caller's name. Without one, the extended object has no
    // callkit.callerUserName member at all, while the print form still shows an empty
    // m_callerUserName. The callee in both objects is the recipient, 5, given to the constructor
    // once.
    return {
        {"test",
            [] {
                return std::make_unique<TestPushPayload>(
                    pushPayloadServerId, 5, "Test", "Test Push Notification");
            },
            {"recipientUserId=5", "serverId=0aff", "type=1"},
            {"body=Test Push Notification", "recipientUserId=5", "serverId=0aff", "title=Test", "type=1"},
            "TestPushPayload[m_type=1, m_serverId=0aff, m_recipientUserId=5, m_title=Test, "
            "m_body=Test Push Notification]"},
        {"text message",
            [] {
                // The message ID fits in a qint64 but needs more digits than a double holds
                // exactly, so passing it through a JSON number would change its last digits.
                return std::make_unique<TextMessagePushPayload>(
                    pushPayloadServerId, 5, "Ann", "Hello there", 12, -9000000000000000001);
            },
            {"recipientUserId=5", "roomId=12", "serverId=0aff", "textMessageId=-9000000000000000001",
                "type=2"},
            {"body=Hello there", "recipientUserId=5", "roomId=12", "serverId=0aff",
                "textMessageId=-9000000000000000001", "title=Ann", "type=2"},
            "TextMessagePushPayload[m_type=2, m_serverId=0aff, m_recipientUserId=5, m_title=Ann, "
            "m_body=Hello there, m_roomId=12, m_textMessageId=-9000000000000000001]"},
        {"nudge",
            [] {
                // 9007199254740993 is 2^53 + 1, the first whole number that a double cannot hold;
                // it would come out as 9007199254740992. The empty server ID must still give a
                // serverId member with an empty value.
                return std::make_unique<NudgePushPayload>(
                    QByteArray(), -3, "Ann", "Ann is nudging you", 12, 9007199254740993);
            },
            {"recipientUserId=-3", "roomId=12", "senderUserId=9007199254740993", "serverId=", "type=3"},
            {"body=Ann is nudging you", "recipientUserId=-3", "roomId=12", "senderUserId=9007199254740993",
                "serverId=", "title=Ann", "type=3"},
            "NudgePushPayload[m_type=3, m_serverId=, m_recipientUserId=-3, m_title=Ann, "
            "m_body=Ann is nudging you, m_roomId=12, m_senderUserId=9007199254740993]"},
        {"call with a caller name",
            [] { return std::make_unique<VoIpPushPayload>(pushPayloadServerId, 5, "Bob", 7, 12); },
            {"calleeUserId=5", "callerUserId=7", "roomId=12", "serverId=0aff", "type=4"},
            {"callkit.calleeUserId=5", "callkit.callerUserId=7", "callkit.callerUserName=Bob",
                "callkit.messageType=incoming-call", "callkit.roomId=12", "callkit.serverId=0aff",
                "recipientUserId=5", "serverId=0aff", "type=4"},
            "VoIpPushPayload[m_type=4, m_serverId=0aff, m_recipientUserId=5, m_callerUserName=Bob, "
            "m_callerUserId=7, m_roomId=12]"},
        {"call without a caller name",
            [] { return std::make_unique<VoIpPushPayload>(pushPayloadServerId, 5, QString(), -7, 12); },
            {"calleeUserId=5", "callerUserId=-7", "roomId=12", "serverId=0aff", "type=4"},
            {"callkit.calleeUserId=5", "callkit.callerUserId=-7", "callkit.messageType=incoming-call",
                "callkit.roomId=12", "callkit.serverId=0aff", "recipientUserId=5", "serverId=0aff", "type=4"},
            "VoIpPushPayload[m_type=4, m_serverId=0aff, m_recipientUserId=5, m_callerUserName=, "
            "m_callerUserId=-7, m_roomId=12]"},
    };
}

} // namespace

// Both objects member by member (every value a string), and the print form, reached through
// the base class as the push clients reach them.
TEST(PushPayloadTest, JsonObjectsAndPrintFormsOfEveryPayloadClass)
{
    for (const PushPayloadCase &testCase : pushPayloadCases()) {
        // The expectations below are shared by all cases, so the trace is what tells which case
        // failed.
        SCOPED_TRACE(testCase.name);
        const std::unique_ptr<PushPayload> payload = testCase.make();
        EXPECT_EQ(pushPayloadMembers(payload->toJsonObject()), testCase.plainMembers);
        EXPECT_EQ(pushPayloadMembers(payload->toExtendedJsonObject()), testCase.extendedMembers);
        EXPECT_EQ(payload->toString(), testCase.printForm);
    }
}

// The base class can be created by itself. Its extended object adds nothing to the plain one.
TEST(PushPayloadTest, BaseClassPrintsItsOwnName)
{
    const PushPayload payload(PushPayloadType::Test, pushPayloadServerId, 5);
    EXPECT_EQ(payload.toString(), "PushPayload[m_type=1, m_serverId=0aff, m_recipientUserId=5]");
    EXPECT_EQ(payload.toExtendedJsonObject(), payload.toJsonObject());
}

// The last expectation compares addresses, not texts: it holds only while the function returns a
// reference to one lasting string instead of building a new one at each call.
TEST(PushPayloadTest, DefaultNotificationTexts)
{
    EXPECT_EQ(TestPushPayload::defaultNotificationText(), "Test Push Notification");
    EXPECT_EQ(TextMessagePushPayload::defaultNotificationText(), "You have a new message");
    EXPECT_EQ(NudgePushPayload::defaultNotificationText(), "Someone is nudging you");
    // One text, made once.
    EXPECT_EQ(&NudgePushPayload::defaultNotificationText(), &NudgePushPayload::defaultNotificationText());
}
