/*
 * Checks the enumeration classes for their conversions from numbers, their names, their value
 * lists and the rules two of them carry. enumerationCase hides each class behind lambdas over
 * plain int and QString, enumerationCases supplies the expected tables, and the three
 * EnumerationTest bodies run once for each entry. Separate tests cover allValues,
 * PermissionState::overlaidWith and UserStatus::isTransitionAllowed. Log output is part of the
 * contract throughout: a LogCapture must be alive before the call under test, and its lines are
 * compared by count, severity and exact text.
 */
#include <gtest/gtest.h>

#include "AttachmentState.h"
#include "IssueStatus.h"
#include "IssueType.h"
#include "LocalDataItemDataType.h"
#include "PermissionState.h"
#include "RoomType.h"
#include "TextMarkupType.h"
#include "TextMessagePriority.h"
#include "TextMessageType.h"
#include "UserPropertyKey.h"
#include "UserStatus.h"
#include "test_support/LogCapture.h"

#include <functional>
#include <ostream>
#include <utility>

namespace {

// The enumeration pattern seen through plain numbers and texts, so that one test covers
// every enumeration class.
struct EnumerationCase
{
    QString enumeration;
    // Pairs of number and name, which fromInt and name() must reproduce exactly. The numbers may
    // have gaps.
    QList<std::pair<int, QString>> table;
    // The number fromInt must give for a number outside the table. It is not necessarily the first
    // entry: PermissionState falls back to 2 and TextMessagePriority to 3.
    int fallback = 0;
    // Only the start of the expected log line; the test appends a space and the rejected number.
    QString fromIntMessage;
    // Numbers missing from the table, picked just outside its ends or inside its gaps, such as 6
    // for IssueStatus, which has 5 and 7.
    QList<int> unknownNumbers;
    std::function<int(int)> fromIntNumber;
    std::function<QString(int)> fromIntName;
    // The name of a value built directly from a number, bypassing fromInt.
    std::function<QString(int)> nameOfNumber;
};

// GoogleTest finds this overload through the argument's type and uses it to show the parameter.
// Without it, a failure would print the raw bytes of the struct.
void PrintTo(const EnumerationCase &c, std::ostream *os)
{
    *os << c.enumeration.toStdString();
}

// E cannot be deduced from the arguments, so callers must name it. E needs a static fromInt, a
// nested Value type, a constructor from Value, and value() and name().
template<typename E>
EnumerationCase enumerationCase(const QString &enumeration, const QList<std::pair<int, QString>> &table,
    int fallback, const QString &fromIntMessage, const QList<int> &unknownNumbers)
{
    EnumerationCase c;
    c.enumeration = enumeration;
    c.table = table;
    c.fallback = fallback;
    c.fromIntMessage = fromIntMessage;
    c.unknownNumbers = unknownNumbers;
    // The lambdas capture nothing; E is fixed at compile time, so cases of different classes share
    // one struct type and fit into one list.
    c.fromIntNumber = [](int number) { return static_cast<int>(E::fromInt(number).value()); };
    c.fromIntName = [](int number) { return E::fromInt(number).name(); };
    // Going through fromInt would hide the unknown number: for RoomType, 99 would become 0 and the
    // name "Private".
    c.nameOfNumber = [](int number) { return E(static_cast<typename E::Value>(number)).name(); };
    return c;
}

// Two prefixes exist because the classes word their message differently and the test compares the
// whole text. Each table entry must name the one its class logs.
const QString unexpectedValue = QStringLiteral("Unexpected value:");
const QString unexpectedIntValue = QStringLiteral("Unexpected intValue:");

QList<EnumerationCase> enumerationCases()
{
    // A new enumerator needs its pair here, and its number must leave unknownNumbers if it stood
    // there. For AttachmentState, a value added as 10 would have to move from the last list into
    // the table.
    return {
        enumerationCase<PermissionState>("PermissionState", {{0, "Denied"}, {1, "Granted"}, {2, "Inherited"}},
            2, unexpectedIntValue, {3, -1}),
        enumerationCase<TextMessageType>("TextMessageType",
            {{0, "Regular"}, {256, "Issue"}, {512, "Meeting"}}, 0, unexpectedValue, {1, 255, 257}),
        enumerationCase<TextMarkupType>("TextMarkupType",
            {{1, "TextPlain"}, {2, "TextHtml"}, {3, "TextMarkdown"}, {4, "TextCode"}, {5, "TextLatex"}}, 1,
            unexpectedValue, {0, 6}),
        enumerationCase<TextMessagePriority>("TextMessagePriority",
            {{0, "Blocker"}, {1, "Critical"}, {2, "High"}, {3, "Normal"}, {4, "Low"}, {5, "Trivial"}}, 3,
            unexpectedValue, {-1, 6}),
        enumerationCase<IssueType>("IssueType",
            {{1, "Task"}, {2, "Subtask"}, {3, "Bug"}, {4, "Epic"}, {5, "Story"}, {6, "FeatureRequest"},
                {7, "MergeRequest"}},
            1, unexpectedValue, {0, 8}),
        enumerationCase<IssueStatus>("IssueStatus",
            {{1, "Backlog"}, {2, "ToDo"}, {3, "InProgress"}, {4, "ToVerify"}, {5, "Done"}, {7, "Declined"}},
            1, unexpectedValue, {6, 0, 8}),
        enumerationCase<UserPropertyKey>("UserPropertyKey",
            {{0, "Undefined"}, {1, "Title"}, {2, "FirstName"}, {3, "MiddleName"}, {4, "LastName"},
                {5, "Nickname"}, {6, "DateOfBirth"}, {7, "JobTitle"}, {8, "JobDepartment"},
                {9, "JobDescription"}, {10, "PhoneNumbers"}, {11, "EmailAddresses"},
                {12, "SocialProfileUrls"}, {13, "PostalAddresses"}, {14, "PersonalGlobalPermissions"},
                {15, "IsUserForcedToChangeItsPassword"}, {16, "IsUserFromDirectoryServer"},
                {17, "UserAvatar"}},
            0, unexpectedIntValue, {18, -1}),
        enumerationCase<UserStatus>("UserStatus",
            {{0, "Active"}, {1, "Suspended"}, {2, "DeletionInProgress"}}, 1, unexpectedIntValue, {7, -1}),
        enumerationCase<RoomType>("RoomType", {{0, "Private"}, {1, "Public"}}, 0, unexpectedValue, {2, -1}),
        enumerationCase<AttachmentState>("AttachmentState",
            {{1, "Initial"}, {5, "ChecksumCalculationOnClientSideInProgress"},
                {7, "ChecksumCalculationOnClientSideFailed"}, {8, "UploadFromClientToServerInProgress"},
                {9, "UploadFromClientToServerFailed"}, {12, "ChecksumVerificationOnServerSideInProgress"},
                {13, "ChecksumVerificationOnServerSideMismatch"},
                {14, "ChecksumVerificationOnServerSideFailed"}, {15, "ReadyForDownloadFromServerToClient"}},
            1, unexpectedIntValue, {2, 6, 10, 11, 16}),
        enumerationCase<LocalDataItemDataType>("LocalDataItemDataType",
            {{0, "Undefined"}, {1, "TextMessagesReadTimestamps"}, {2, "StorageCache"}}, 0, unexpectedValue,
            {3}),
    };
}

class EnumerationTest : public testing::TestWithParam<EnumerationCase>
{
};

TEST_P(EnumerationTest, KnownNumbersMapToThemselvesSilently)
{
    const EnumerationCase &c = GetParam();
    // One capture spans the whole table, so a line logged for any known number fails the check
    // after the loop.
    test_support::LogCapture log;
    for (const auto &[number, name] : c.table) {
        EXPECT_EQ(c.fromIntNumber(number), number) << number;
        EXPECT_EQ(c.fromIntName(number), name) << number;
    }
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST_P(EnumerationTest, UnknownNumberGivesFallbackAndOneCriticalLine)
{
    const EnumerationCase &c = GetParam();
    for (int number : c.unknownNumbers) {
        // A fresh capture for each number keeps the count below at one; a shared one would still
        // hold the lines of earlier numbers.
        test_support::LogCapture log;
        EXPECT_EQ(c.fromIntNumber(number), c.fallback) << number;
        // ASSERT ends the test body here on a wrong count, so constFirst() is not reached with an
        // empty list.
        ASSERT_EQ(log.lines().size(), 1) << number;
        EXPECT_EQ(log.lines().constFirst().type, QtCriticalMsg);
        // For RoomType and the number 2 this expects "Unexpected value: 2".
        EXPECT_EQ(log.lines().constFirst().text, c.fromIntMessage + " " + QString::number(number));
    }
}

TEST_P(EnumerationTest, NameOfUnknownValueIsItsNumber)
{
    const EnumerationCase &c = GetParam();
    test_support::LogCapture log;
    // 99 stands in none of the tables, so the same number serves for every class. name() must give
    // its digits, not the name of the fallback.
    EXPECT_EQ(c.nameOfNumber(99), "99");
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_EQ(log.lines().constFirst().type, QtCriticalMsg);
    // The number is quoted here, unlike in the fromInt message, and the prefix is the same for all
    // the classes.
    EXPECT_EQ(log.lines().constFirst().text, "Unexpected m_value: \"99\"");
}

// The enumeration text becomes the suffix of the test name. GoogleTest accepts only letters,
// digits and underscores there and needs each name to be unique, so two cases must not share an
// enumeration.
INSTANTIATE_TEST_SUITE_P(AllEnumerations, EnumerationTest, testing::ValuesIn(enumerationCases()),
    [](const testing::TestParamInfo<EnumerationCase> &info) { return info.param.enumeration.toStdString(); });

TEST(EnumerationValueLists, AreBuiltOnceInAscendingOrder)
{
    // Equal addresses show that both calls return a reference to one lasting list, not a list
    // built anew for each call.
    EXPECT_EQ(&PermissionState::allValues(), &PermissionState::allValues());
    EXPECT_EQ(PermissionState::allValues(),
        (QList<PermissionState> {
            PermissionState::Denied, PermissionState::Granted, PermissionState::Inherited}));

    EXPECT_EQ(&IssueType::allValues(), &IssueType::allValues());
    // Checks the size and both ends only; the order of the values between them is not compared.
    ASSERT_EQ(IssueType::allValues().size(), 7);
    EXPECT_EQ(IssueType::allValues().first(), IssueType::Task);
    EXPECT_EQ(IssueType::allValues().last(), IssueType::MergeRequest);

    EXPECT_EQ(&IssueStatus::allValues(), &IssueStatus::allValues());
    // The order is that of the numbers, and the gap at 6 adds no entry: Declined (7) directly
    // follows Done (5).
    EXPECT_EQ(IssueStatus::allValues().values(),
        (QList<IssueStatus> {IssueStatus::Backlog, IssueStatus::ToDo, IssueStatus::InProgress,
            IssueStatus::ToVerify, IssueStatus::Done, IssueStatus::Declined}));

    EXPECT_EQ(&UserPropertyKey::allValues(), &UserPropertyKey::allValues());
    ASSERT_EQ(UserPropertyKey::allValues().size(), 18);
    EXPECT_EQ(UserPropertyKey::allValues().constFirst(), UserPropertyKey::Undefined);
    EXPECT_EQ(UserPropertyKey::allValues().constLast(), UserPropertyKey::UserAvatar);

    EXPECT_EQ(&UserStatus::allValues(), &UserStatus::allValues());
    EXPECT_EQ(UserStatus::allValues(),
        (QList<UserStatus> {UserStatus::Active, UserStatus::Suspended, UserStatus::DeletionInProgress}));

    EXPECT_EQ(&RoomType::allValues(), &RoomType::allValues());
    EXPECT_EQ(RoomType::allValues().values(), (QList<RoomType> {RoomType::Private, RoomType::Public}));
}

TEST(PermissionState, OverlaidWithKeepsThisValueOnlyUnderInherited)
{
    // The argument acts as the layer above and wins whenever it is Denied or Granted; under
    // Inherited the value of this object stays. Granted with Inherited on top stays Granted, with
    // Denied on top it becomes Denied.
    const PermissionState granted = PermissionState::Granted;
    EXPECT_EQ(granted.overlaidWith(PermissionState::Inherited), PermissionState::Granted);
    EXPECT_EQ(granted.overlaidWith(PermissionState::Denied), PermissionState::Denied);
    EXPECT_EQ(PermissionState(PermissionState::Inherited).overlaidWith(PermissionState::Inherited),
        PermissionState::Inherited);
    EXPECT_EQ(PermissionState(PermissionState::Denied).overlaidWith(PermissionState::Granted),
        PermissionState::Granted);

    // Layers Denied, Granted, Inherited in stack order.
    PermissionState resolved = PermissionState::Inherited;
    // Folding starts from Inherited, which any definite layer replaces. The steps give Denied,
    // then Granted, and the last Inherited changes nothing. The order of the layers matters:
    // swapping the first two would end in Denied.
    for (PermissionState layer :
        {PermissionState::Denied, PermissionState::Granted, PermissionState::Inherited})
        resolved = resolved.overlaidWith(layer);
    EXPECT_EQ(resolved, PermissionState::Granted);
}

} // namespace

namespace {

// Covers all nine pairs of the three states. No state may change to itself, and DeletionInProgress
// can go back only to Suspended, not straight to Active.
TEST(UserStatus, TransitionTable)
{
    using S = UserStatus;
    struct Case
    {
        S::Value from;
        S::Value to;
        bool allowed;
    };
    const QList<Case> cases {
        {S::Active, S::Active, false},
        {S::Active, S::Suspended, true},
        {S::Active, S::DeletionInProgress, true},
        {S::Suspended, S::Active, true},
        {S::Suspended, S::Suspended, false},
        {S::Suspended, S::DeletionInProgress, true},
        {S::DeletionInProgress, S::Active, false},
        {S::DeletionInProgress, S::Suspended, true},
        {S::DeletionInProgress, S::DeletionInProgress, false},
    };
    test_support::LogCapture log;
    for (const Case &c : cases)
        EXPECT_EQ(UserStatus(c.from).isTransitionAllowed(c.to), c.allowed) << c.from << " -> " << c.to;
    // Must stand before the call with an unknown value: a refused transition between known states
    // logs nothing, and the same capture then counts the single line of the next call.
    EXPECT_TRUE(log.lines().isEmpty());

    // 3 is the first number past DeletionInProgress. The answer is still a plain false, but unlike
    // an ordinary refusal it logs a critical line.
    EXPECT_FALSE(UserStatus(S::Active).isTransitionAllowed(static_cast<S::Value>(3)));
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_EQ(log.lines().constFirst().type, QtCriticalMsg);
    EXPECT_EQ(log.lines().constFirst().text, "Unexpected newValue: 3");
}

} // namespace
