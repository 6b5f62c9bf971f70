/*
 * Checks the byte and text forms of the global and room permission records against bytes assembled
 * by hand. Both records are written as a map whose keys count from 1 in item order, and on reading
 * a missing or unusable entry becomes Inherited. Global permissions also accept an older form of
 * two bools, which room permissions refuse. A failed read returns false, logs, and leaves the
 * target object as it was.
 */
#include "PermissionStateLetters.h"

#include <gtest/gtest.h>

#include "GlobalPermissions.h"
#include "RoomPermissions.h"
#include "serialization/ArgList.h"
#include "serialization/ArgMap.h"
#include "test_support/LogCapture.h"

namespace {

// The stored form written out by hand: per key 04 <key LE16> 18 02000000 02 <state>.
QByteArray mapBytes(const QList<int> &states)
{
    QByteArray bytes;
    for (int index = 0; index < states.size(); ++index) {
        // Keys start at 1 while item indexes start at 0, so item 18 is stored under key 19.
        const int key = index + 1;
        // Each entry takes ten bytes. The high byte of the key is a fixed zero, which holds as
        // long as there are fewer than 256 items.
        bytes += QByteArray::fromHex("04") + char(key) + char(0) + QByteArray::fromHex("1802000000")
            + QByteArray::fromHex("02") + char(states.at(index));
    }
    return bytes;
}

// Reads the states by index, so tests can compare a record with plain numbers: 0 Denied, 1
// Granted, 2 Inherited.
QList<int> statesOf(const GlobalPermissions &permissions)
{
    QList<int> states;
    for (int index = 0; index < GlobalPermissions::ItemCount; ++index)
        states.append(permissions.item(index).value());
    return states;
}

QList<int> statesOf(const RoomPermissions &permissions)
{
    QList<int> states;
    for (int index = 0; index < RoomPermissions::ItemCount; ++index)
        states.append(permissions.item(index).value());
    return states;
}

TEST(GlobalPermissions, WritesTheSeventyByteMapForm)
{
    const GlobalPermissions permissions(G, D, I, I, I, I, I);
    const QByteArray bytes = permissions.toByteArray();
    // Seven items of ten bytes each. Inherited items are written too, so the size does not depend
    // on the states.
    EXPECT_EQ(bytes.size(), 70);
    EXPECT_TRUE(bytes.startsWith(QByteArray::fromHex("0401001802000000020104020018020000000200")));
    EXPECT_EQ(bytes, mapBytes({1, 0, 2, 2, 2, 2, 2}));

    // Starts from all denied, so an item that decoding failed to set would differ from the Granted
    // and Inherited ones expected.
    GlobalPermissions decoded = GlobalPermissions::allDenied();
    EXPECT_TRUE(GlobalPermissions::fromByteArray(bytes, &decoded));
    EXPECT_EQ(decoded, permissions);
}

TEST(GlobalPermissions, ReadsTheOlderTwoBoolForm)
{
    GlobalPermissions decoded;
    // The two bools, false and true, set the first two items to Denied and Granted. The other five
    // become Granted, not Inherited as with keys missing from a map.
    EXPECT_TRUE(GlobalPermissions::fromByteArray(QByteArray::fromHex("01000101"), &decoded));
    EXPECT_EQ(decoded, GlobalPermissions(D, G, G, G, G, G, G));
    // Never written back in that form.
    EXPECT_EQ(decoded.toByteArray(), mapBytes({0, 1, 1, 1, 1, 1, 1}));
}

TEST(GlobalPermissions, DecodesMapEntriesItemByItem)
{
    struct Case
    {
        const char *what;
        ArgMap map;
        QList<int> expected;
        bool logsUnexpectedIntValue;
    };
    ArgMap onlyKey4;
    onlyKey4.setInt8(4, 0);
    ArgMap boolUnderKey3;
    boolUnderKey3.setBool(3, true);
    boolUnderKey3.setInt8(1, 1);
    ArgMap outOfRange;
    outOfRange.setInt8(2, 7);
    ArgMap extraKeys;
    extraKeys.setInt8(7, 0);
    extraKeys.setInt8(8, 0);
    // Key n sets item n - 1, so key 4 changes the fourth state. A bool under key 3 counts as
    // missing while key 1 beside it is still read. State 7 is no known state and falls back to
    // Inherited with a log line, and key 8 lies past the last item.
    const QList<Case> cases {
        {"only key 4", onlyKey4, {2, 2, 2, 0, 2, 2, 2}, false},
        {"Bool under key 3", boolUnderKey3, {1, 2, 2, 2, 2, 2, 2}, false},
        {"state 7", outOfRange, {2, 2, 2, 2, 2, 2, 2}, true},
        {"keys above 7 ignored", extraKeys, {2, 2, 2, 2, 2, 2, 0}, false},
        {"empty", ArgMap(), {2, 2, 2, 2, 2, 2, 2}, false},
    };
    for (const Case &c : cases) {
        test_support::LogCapture log;
        // Starts from all granted to prove that missing keys are set to Inherited and do not keep
        // the old state.
        GlobalPermissions decoded = GlobalPermissions::allGranted();
        EXPECT_TRUE(GlobalPermissions::fromByteArray(c.map.toByteArray(), &decoded)) << c.what;
        EXPECT_EQ(statesOf(decoded), c.expected) << c.what;
        EXPECT_EQ(log.contains(QtCriticalMsg, "Unexpected intValue: 7"), c.logsUnexpectedIntValue) << c.what;
    }
}

TEST(GlobalPermissions, RejectsBytesOfNeitherForm)
{
    // Two values beginning with a bool look like the older form, but the second one is not a bool,
    // so it must be refused.
    ArgList boolThenInt8;
    boolThenInt8.appendBool(true);
    boolThenInt8.appendInt8(1);
    for (const QByteArray &bytes : {boolThenInt8.toByteArray(), QByteArray::fromHex("ff00")}) {
        test_support::LogCapture log;
        // A mix of states, so that even a partial overwrite before the failure would be noticed.
        GlobalPermissions decoded(G, G, D, D, G, G, D);
        const GlobalPermissions before = decoded;
        EXPECT_FALSE(GlobalPermissions::fromByteArray(bytes, &decoded));
        EXPECT_EQ(decoded, before);
        EXPECT_TRUE(log.contains(QtCriticalMsg, "ArgMap::fromByteArray failed"));
        // Without an output object the failure shows only in the log, and the caller gets a record
        // of Inherited items.
        EXPECT_EQ(GlobalPermissions::fromByteArrayOrDefault(bytes), GlobalPermissions());
    }
}

TEST(GlobalPermissions, PrintsStateNames)
{
    EXPECT_EQ(GlobalPermissions(G, D, I, I, I, I, I).toString(),
        "GlobalPermissions[m_canCreatePrivateRoom.name()=Granted, m_canCreatePublicRoom.name()=Denied, "
        "m_canSeeOtherUsersPropertiesPersonalDetails.name()=Inherited, m_canChangePassword.name()=Inherited, "
        "m_uiCanSeeTaskBoard.name()=Inherited, m_uiCanSeeMeetingBoard.name()=Inherited, "
        "m_canRenewWebApiAccessToken.name()=Inherited]");
}

TEST(GlobalPermissions, BuiltInRecordsAreSharedAndComplete)
{
    EXPECT_EQ(&GlobalPermissions::allGranted(), &GlobalPermissions::allGranted());
    // The parentheses matter: QList<int>(7, 1) is seven ones, while braces would make a list of
    // the two numbers 7 and 1.
    EXPECT_EQ(statesOf(GlobalPermissions::allGranted()), QList<int>(7, 1));
    EXPECT_EQ(statesOf(GlobalPermissions::allDenied()), QList<int>(7, 0));
    EXPECT_EQ(statesOf(GlobalPermissions()), QList<int>(7, 2));
}

TEST(RoomPermissions, WritesTheTwoHundredFiftyByteMapForm)
{
    RoomPermissions permissions;
    permissions.m_canSendNudge = D;
    permissions.m_canSendTextMessagesInMainThread = G;
    QList<int> expected(25, 2);
    // Index 0 is m_canSendTextMessagesInMainThread and index 18 is m_canSendNudge. The indexes fix
    // the stored keys, so reordering the items would change the meaning of saved bytes.
    expected[0] = 1;
    expected[18] = 0;
    const QByteArray bytes = permissions.toByteArray();
    EXPECT_EQ(bytes.size(), 250);
    EXPECT_EQ(bytes, mapBytes(expected));

    RoomPermissions decoded = RoomPermissions::allGranted();
    EXPECT_TRUE(RoomPermissions::fromByteArray(bytes, &decoded));
    EXPECT_EQ(decoded, permissions);
}

TEST(RoomPermissions, RejectsTheOlderGlobalForm)
{
    test_support::LogCapture log;
    RoomPermissions decoded = RoomPermissions::allDenied();
    // The same bytes are valid for GlobalPermissions; here they fail and the all denied target
    // stays unchanged.
    EXPECT_FALSE(RoomPermissions::fromByteArray(QByteArray::fromHex("01000101"), &decoded));
    EXPECT_EQ(decoded, RoomPermissions::allDenied());
    EXPECT_TRUE(log.contains(QtCriticalMsg, "ArgMap::fromByteArray failed"));

    RoomPermissions empty = RoomPermissions::allDenied();
    // Empty bytes count as an empty map, so the read succeeds and overwrites every Denied with
    // Inherited.
    EXPECT_TRUE(RoomPermissions::fromByteArray(QByteArray(), &empty));
    EXPECT_EQ(statesOf(empty), QList<int>(25, 2));
}

TEST(RoomPermissions, PairAccessorsChooseDiscussionOrMainThread)
{
    RoomPermissions permissions;
    // The first eight items form four pairs, main thread at the even index and discussion at the
    // odd one. Denied and Granted alternate, so an accessor that picks the wrong half of its pair
    // fails.
    for (int index = 0; index < 8; ++index)
        permissions.item(index) = index % 2 == 0 ? D : G;
    for (bool inDiscussion : {false, true}) {
        const PermissionState expected = inDiscussion ? G : D;
        EXPECT_EQ(permissions.canSendTextMessages(inDiscussion), expected);
        EXPECT_EQ(permissions.canEditOrDeleteOwnTextMessages(inDiscussion), expected);
        EXPECT_EQ(permissions.canAttachOrDeleteFilesInOwnTextMessages(inDiscussion), expected);
        EXPECT_EQ(permissions.canSendFilesIntoRoom(inDiscussion), expected);
    }
    // Equal addresses show that the accessor returns a reference to the field itself, not a copy.
    EXPECT_EQ(&permissions.canSendFilesIntoRoom(true), &permissions.m_canSendFilesIntoRoomInDiscussion);
    EXPECT_EQ(&permissions.canSendFilesIntoRoom(false), &permissions.m_canSendFilesIntoRoomInMainThread);
}

TEST(RoomPermissions, PrintsStateNumbersUnderFieldNames)
{
    const QString text = RoomPermissions().toString();
    EXPECT_TRUE(text.startsWith("RoomPermissions[m_canSendTextMessagesInMainThread=2, "
                                "m_canSendTextMessagesInDiscussion=2, "))
        << text.toStdString();
    EXPECT_TRUE(text.endsWith("m_canCreateMeetings=2, m_uiCanSeeUserPresenceStatuses=2]"))
        << text.toStdString();
    // One "=2" for each of the 25 items. Room permissions print state numbers, where global
    // permissions print names.
    EXPECT_EQ(text.count("=2"), 25);
    EXPECT_EQ(statesOf(RoomPermissions::allDenied()), QList<int>(25, 0));
}

} // namespace
