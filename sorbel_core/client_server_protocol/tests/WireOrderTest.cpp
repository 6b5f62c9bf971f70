/*
 * Holds each serializer to a byte layout spelled out by hand. A test builds an object and,
 * separately, the ArgList it should become, and compares the writer's output with that list. Where
 * it also reads, the reader gets the handmade bytes and not the writer's output, so the two
 * directions are checked independently. The helpers build the parts that are nested in larger
 * lists.
 */
#include "impl/NetworkMessageUtil.h"
#include "impl/SorbelAudioFrameSerializer.h"
#include "impl/SorbelVideoFrameSerializer.h"
#include "impl/SvcVideoFrameSerializer.h"
#include "serialization/ArgList.h"

#include <QtEndian>

#include <gtest/gtest.h>

// The byte forms of pages, memberships, the users-to-rooms chart and the media frames,
// compared with lists written out element by element in wire order. Every two fields of one
// kind hold values that tell them apart, so a writer and reader that swap them alike (which a
// round trip cannot see) fail here.

using client_server_protocol_impl::NetworkMessageUtil;
using client_server_protocol_impl::SorbelAudioFrameSerializer;
using client_server_protocol_impl::SorbelVideoFrameSerializer;
using client_server_protocol_impl::SvcVideoFrameSerializer;

namespace {

// Packs the entries back to back with no count or header: 16 bytes each, the key in the first 8
// and the value in the next 8, both little endian. For {1, 100}, {2, 200} that gives 32 bytes,
// with 2 at offset 16 and 200 at offset 24. Entries stay in the order given, so callers must list
// them in the order the serializer writes them.
QByteArray wireOrderPackedIdMap(const QList<std::pair<qint64, qint64>> &entries)
{
    QByteArray bytes(entries.size() * 16, '\0');
    for (qsizetype i = 0; i < entries.size(); ++i) {
        qToLittleEndian<qint64>(entries.at(i).first, bytes.data() + 16 * i);
        qToLittleEndian<qint64>(entries.at(i).second, bytes.data() + 16 * i + 8);
    }
    return bytes;
}

// A page is three elements: the first id, the last id and the checksum.
QByteArray wireOrderPageBytes(qint64 firstId, qint64 lastId, const QByteArray &checksum)
{
    ArgList page;
    page.appendInt64(firstId);
    page.appendInt64(lastId);
    page.appendByteArray(checksum);
    return page.toByteArray();
}

// The properties are written by their own class, so this fixes where they stand in a membership
// but not what their bytes contain.
QByteArray wireOrderRelationBytes(qint64 userId, qint64 roomId)
{
    ArgList relation;
    relation.appendInt64(userId);
    relation.appendInt64(roomId);
    relation.appendByteArray(UserToRoomRelationProperties().toByteArray());
    return relation.toByteArray();
}

} // namespace

TEST(WireOrderTest, PagesAndPageLists)
{
    const EntityPage page(11, 22, QByteArray("sum"));
    const QByteArray pageBytes = wireOrderPageBytes(11, 22, QByteArray("sum"));
    EXPECT_EQ(NetworkMessageUtil::toByteArray(page), pageBytes);
    EntityPage pageRead;
    ASSERT_TRUE(NetworkMessageUtil::fromByteArray(pageBytes, &pageRead));
    EXPECT_EQ(pageRead, page);

    // A page list is an ArgList with one ByteArray per page, each holding that page's complete
    // byte form.
    const EntityPageList pages = {page, EntityPage(33, 44, QByteArray("two"))};
    ArgList list;
    list.appendByteArray(pageBytes);
    list.appendByteArray(wireOrderPageBytes(33, 44, QByteArray("two")));
    EXPECT_EQ(NetworkMessageUtil::toByteArray(pages), list.toByteArray());
    EntityPageList pagesRead;
    ASSERT_TRUE(NetworkMessageUtil::fromByteArray(list.toByteArray(), &pagesRead));
    EXPECT_EQ(pagesRead, pages);
}

TEST(WireOrderTest, MembershipsAndTheChart)
{
    const UserToRoomRelation relation(3, 4, UserToRoomRelationProperties());
    const QByteArray relationBytes = wireOrderRelationBytes(3, 4);
    EXPECT_EQ(NetworkMessageUtil::toByteArray(relation), relationBytes);
    UserToRoomRelation relationRead;
    ASSERT_TRUE(NetworkMessageUtil::fromByteArray(relationBytes, &relationRead));
    // The ids are compared one by one, so a failure tells which of them was misread.
    EXPECT_EQ(relationRead.userId(), 3);
    EXPECT_EQ(relationRead.roomId(), 4);

    ArgList relationList;
    relationList.appendByteArray(relationBytes);
    relationList.appendByteArray(wireOrderRelationBytes(5, 6));
    const QList<UserToRoomRelation> relations
        = {relation, UserToRoomRelation(5, 6, UserToRoomRelationProperties())};
    EXPECT_EQ(NetworkMessageUtil::toByteArray(relations), relationList.toByteArray());

    // The user map and the room map differ in size and content.
    const UsersToRoomsChart chart(9, {{1, 100}, {2, 200}}, {{4, 400}},
        UserToRoomRelationSet(QList<UserToRoomRelation> {relation}));
    // The chart is four elements in this order: its number, the packed user map, the packed room
    // map and the memberships. The two maps have the same kind and layout, so only their order
    // tells them apart.
    ArgList chartArgs;
    chartArgs.appendInt64(9);
    chartArgs.appendByteArray(wireOrderPackedIdMap({{1, 100}, {2, 200}}));
    chartArgs.appendByteArray(wireOrderPackedIdMap({{4, 400}}));
    ArgList chartRelations;
    chartRelations.appendByteArray(relationBytes);
    // The memberships are nested twice: each is a ByteArray in a list of its own, and that whole
    // list is a single ByteArray of the chart.
    chartArgs.appendByteArray(chartRelations.toByteArray());
    EXPECT_EQ(NetworkMessageUtil::toByteArray(chart), chartArgs.toByteArray());
    UsersToRoomsChart chartRead;
    ASSERT_TRUE(NetworkMessageUtil::fromByteArray(chartArgs.toByteArray(), &chartRead));
    EXPECT_EQ(chartRead, chart);
}

TEST(WireOrderTest, MediaFrames)
{
    // 513 is 0x0201, whose two bytes differ, so a wrong byte order would show. 70000 exceeds
    // 65535, so it would be damaged if it were cut to 16 bits.
    const SorbelAudioFrame audio(QByteArray("opus"), 513, 70000);
    ArgList audioArgs;
    audioArgs.appendByteArray(QByteArray("opus"));
    audioArgs.appendUInt16(513);
    audioArgs.appendUInt32(70000);
    EXPECT_EQ(SorbelAudioFrameSerializer::toByteArray(audio), audioArgs.toByteArray());
    SorbelAudioFrame audioRead;
    ASSERT_TRUE(SorbelAudioFrameSerializer::fromByteArray(audioArgs.toByteArray(), &audioRead));
    EXPECT_EQ(audioRead, audio);

    const SvcVideoFrame svc(9, true,
        {SvcVideoFrameLayer(QSize(320, 180), 1, QByteArray("a")),
            SvcVideoFrameLayer(QSize(640, 360), 2, QByteArray("bb"))},
        QSize(1280, 720));
    ArgList svcArgs;
    svcArgs.appendInt32(9);
    svcArgs.appendBool(true);
    // The number of layers comes before them because the layers are not nested: each adds its
    // size, number and bytes directly to the frame's list. The reader needs the count of 2 to know
    // that the third size, 1280 by 720, belongs to the frame and not to another layer.
    svcArgs.appendInt32(2);
    svcArgs.appendSize(QSize(320, 180));
    svcArgs.appendInt32(1);
    svcArgs.appendByteArray(QByteArray("a"));
    svcArgs.appendSize(QSize(640, 360));
    svcArgs.appendInt32(2);
    svcArgs.appendByteArray(QByteArray("bb"));
    svcArgs.appendSize(QSize(1280, 720));
    EXPECT_EQ(SvcVideoFrameSerializer::toByteArray(svc), svcArgs.toByteArray());
    SvcVideoFrame svcRead;
    ASSERT_TRUE(SvcVideoFrameSerializer::fromByteArray(svcArgs.toByteArray(), &svcRead));
    EXPECT_EQ(svcRead, svc);

    // Duration, presentation and decompression times are three different numbers, and so are
    // the two halves of the time base.
    const SorbelVideoFrame video(VideoCodingFormat::AV1, QByteArray("frame"), 2, true, 40, 1000, 960,
        QSize(1, 90000), QByteArray("aux"));
    ArgList videoArgs;
    // The codec travels as an Int8 taken from the enum itself, so this checks its place and width
    // but does not fix its number.
    videoArgs.appendInt8(qint8(VideoCodingFormat(VideoCodingFormat::AV1).intValue()));
    videoArgs.appendByteArray(QByteArray("frame"));
    videoArgs.appendInt32(2);
    videoArgs.appendBool(true);
    // Three Int64 follow one another here, so a swap among them would still parse, and only the
    // values reveal it.
    videoArgs.appendInt64(40);
    videoArgs.appendInt64(1000);
    videoArgs.appendInt64(960);
    videoArgs.appendSize(QSize(1, 90000));
    videoArgs.appendByteArray(QByteArray("aux"));
    EXPECT_EQ(SorbelVideoFrameSerializer::toByteArray(video), videoArgs.toByteArray());
    SorbelVideoFrame videoRead;
    ASSERT_TRUE(SorbelVideoFrameSerializer::fromByteArray(videoArgs.toByteArray(), &videoRead));
    EXPECT_EQ(videoRead, video);
}
