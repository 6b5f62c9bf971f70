#include <gtest/gtest.h>

#include "Room.h"
#include "RoomSet.h"
#include "serialization/ArgMap.h"
#include "test_support/LogCapture.h"

namespace {

Room roomWith(qint64 roomId, const QString &name, RoomType type = RoomType::Private)
{
    return Room(roomId, type, name, RoomProperties(), 100, 200);
}

TEST(RoomProperties, MissingKeysReadAsDefaults)
{
    ArgMap onlySelfRemove;
    onlySelfRemove.setBool(4, false);
    const RoomProperties properties = RoomProperties::fromByteArray(onlySelfRemove.toByteArray());
    EXPECT_FALSE(properties.m_canUserSelfRemoveFromThisRoom);
    EXPECT_FALSE(properties.m_autoAddNewUsersToThisRoom);
    EXPECT_EQ(properties.m_specificRoomPermissions, RoomPermissions());

    ArgMap all;
    ASSERT_TRUE(ArgMap::fromByteArray(RoomProperties().toByteArray(), &all));
    EXPECT_EQ(all.keys(), (QList<qint16> {1, 2, 3, 4}));
    EXPECT_EQ(all.valueByteArray(1, QByteArray()).size(), 250);
}

TEST(RoomProperties, PermissionsKeyThatIsNotARecordIsLoggedAndInherited)
{
    ArgMap map;
    map.setByteArray(1, QByteArray::fromHex("01000101"));
    map.setBool(2, true);
    test_support::LogCapture log;
    const RoomProperties properties = RoomProperties::fromByteArray(map.toByteArray());
    EXPECT_EQ(properties.m_specificRoomPermissions, RoomPermissions());
    EXPECT_TRUE(properties.m_autoAddNewUsersToThisRoom);
    EXPECT_TRUE(log.contains(QtCriticalMsg, "ArgMap::fromByteArray failed"));
}

TEST(Room, PrintForm)
{
    EXPECT_EQ(Room().toString(), "Room[Null]");
    EXPECT_EQ(Room().roomType(), RoomType::Private);
    const QString text = roomWith(4, "General", RoomType::Public).toString();
    EXPECT_TRUE(text.startsWith("Room[m_roomId=4, m_roomType.name()=Public, m_roomName=General, "
                                "m_properties=RoomProperties[m_specificRoomPermissions=RoomPermissions["))
        << text.toStdString();
    EXPECT_TRUE(text.endsWith("m_autoAddNewUsersToThisRoom=false, m_canUserSelfAddToThisRoom=false, "
                              "m_canUserSelfRemoveFromThisRoom=true], m_createdUtcMillis=100, "
                              "m_lastModifiedUtcMillis=200]"))
        << text.toStdString();
}

TEST(RoomSet, KeepsOneRoomPerIdAndAnswersLookups)
{
    const RoomSet rooms({roomWith(9, "a"), roomWith(2, "b"), roomWith(9, "c"), roomWith(5, "d")});
    EXPECT_EQ(rooms.roomIds().values(), (QList<qint64> {2, 5, 9}));
    EXPECT_EQ(rooms.roomsByRoomIds(FlatSet<qint64> {1, 5}).roomIds().values(), (QList<qint64> {5}));

    RoomSet changed = rooms;
    changed.insert(roomWith(5, "renamed"));
    changed.insert(roomWith(1, "first"));
    changed.insert(roomWith(7, "middle"));
    EXPECT_EQ(changed.roomIds().values(), (QList<qint64> {1, 2, 5, 7, 9}));
    EXPECT_EQ(changed.roomByRoomId(5).roomName(), "renamed");
    EXPECT_TRUE(changed.roomByRoomId(6).isNull());
    changed.removeByRoomId(6);
    changed.removeByRoomId(1);
    EXPECT_EQ(changed.roomIds().values(), (QList<qint64> {2, 5, 7, 9}));
    EXPECT_EQ(rooms.size(), 3);
}

TEST(RoomSet, PrintsEveryRoom)
{
    EXPECT_EQ(RoomSet().toString(), "RoomSet[]");
    const Room first = roomWith(1, "a");
    const Room second = roomWith(2, "b");
    EXPECT_EQ(
        RoomSet({second, first}).toString(), "RoomSet[" + first.toString() + ", " + second.toString() + "]");
}

} // namespace
