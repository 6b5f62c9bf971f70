/*
 * Tests the stored pictures of users and rooms, and the thumbnails derived from user pictures. A
 * thumbnail is made on request and remembered, and so is the answer that none can be made; a
 * change through the engine drops it, while a write straight to the DAO goes unnoticed. The tests
 * use that difference to tell a remembered answer from a fresh one. A thumbnail made outside the
 * engine is handed in with a generation number read beforehand, which decides whether it is kept.
 * The helpers at the top generate the images in memory, so no data files are needed.
 */
#include "EngineTestFixture.h"
#include "RoomPictureEngine.h"
#include "UserPicture.h"
#include "UserPictureDao.h"
#include "UserPictureEngine.h"
#include "UserThumbnail.h"

#include "test_support/EventLoopWaiter.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QtEndian>

#include <functional>

namespace {

// Encodes a picture of one colour into memory. The format name selects Qt's image writer, and a
// format Qt cannot write leaves the array empty.
QByteArray encodedImage(int width, int height, const char *format)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// The CRC-32 that PNG uses, one bit at a time. 0u - (crc & 1u) is all ones when the lowest bit is
// set and 0 otherwise, so the polynomial is applied without a branch. The cast to quint8 matters
// where char is signed: a byte of 0x80 or more would otherwise extend its sign and flip the upper
// 24 bits too.
quint32 pictureTestCrc32(const QByteArray &bytes)
{
    quint32 crc = 0xffffffffu;
    for (const char byte : bytes) {
        crc ^= quint8(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return crc ^ 0xffffffffu;
}

// A small PNG whose header announces width x height pixels (with a correct header checksum).
QByteArray pngAnnouncing(quint32 width, quint32 height)
{
    // The image data goes on describing 2 x 2 pixels and only the header is altered, so a few
    // bytes can announce 50000 x 50000, which is 2.5 billion pixels.
    QByteArray png = encodedImage(2, 2, "PNG");
    // Signature (8), length (4), "IHDR" (4), width (4), height (4), ... then the CRC of type and data.
    qToBigEndian(width, png.data() + 16);
    qToBigEndian(height, png.data() + 20);
    // The 17 bytes from offset 12 are the chunk type (4) and the header data (13); they end at 29,
    // where the checksum stands. It must be computed after both sizes are written: with the old
    // value the file would count as damaged, and the test would no longer be about the announced
    // size.
    qToBigEndian(pictureTestCrc32(png.mid(12, 17)), png.data() + 29);
    return png;
}

class PictureEngineTest : public EngineTestFixture
{
protected:
    void SetUp() override
    {
        EngineTestFixture::SetUp();
        addUser(1);
        addUser(2);
        addRoom(10);
    }

    UserPictureEngine *userPictures() const { return engine()->userPictureEngine(); }
    RoomPictureEngine *roomPictures() const { return engine()->roomPictureEngine(); }
};

TEST_F(PictureEngineTest, TheByteOverloadKeepsTheFirstCreationTime)
{
    userPictures()->createOrUpdateUserPicture(1, "first", {});
    const UserPicture first = userPictures()->userPictureByUserId(1);
    // The times are in milliseconds. Without the pause both writes could fall into the same one,
    // and the later modification time would not be greater.
    test_support::runEventLoopFor(5);
    userPictures()->createOrUpdateUserPicture(1, "second", {});
    const UserPicture second = userPictures()->userPictureByUserId(1);
    EXPECT_EQ(first.createdUtcMillis(), first.lastModifiedUtcMillis());
    EXPECT_EQ(second.createdUtcMillis(), first.createdUtcMillis());
    EXPECT_GT(second.lastModifiedUtcMillis(), first.lastModifiedUtcMillis());
    EXPECT_EQ(second.imageData(), "second");

    roomPictures()->createOrUpdateRoomPicture(10, "a", {});
    const qint64 roomCreated = roomPictures()->roomPictureByRoomId(10).createdUtcMillis();
    test_support::runEventLoopFor(5);
    roomPictures()->createOrUpdateRoomPicture(10, "b", {});
    EXPECT_EQ(roomPictures()->roomPictureByRoomId(10).createdUtcMillis(), roomCreated);
    EXPECT_EQ(roomPictures()->roomPictureLastModifiedByRoomId(10),
        roomPictures()->roomPictureByRoomId(10).lastModifiedUtcMillis());

    // Neither user 9 nor room 99 exists. Each of the three calls logs one critical line and
    // announces nothing, so the event list below holds just the four successful writes.
    userPictures()->createOrUpdateUserPicture(9, "x", {});
    userPictures()->createOrUpdateUserPicture(UserPicture(9, "x", {}, 1, 1));
    roomPictures()->createOrUpdateRoomPicture(99, "x", {});
    EXPECT_EQ(logLines(QtCriticalMsg),
        (QStringList {"\"User not found by userId=9.\"", "\"User not found by userId=9.\"",
            "\"Room not found by roomId=99.\""}));
    EXPECT_EQ(m_events.summaries(),
        (QStringList {"UserPictureChangedEngineEvent[m_userId=1]",
            "UserPictureChangedEngineEvent[m_userId=1]", "RoomPictureUpdatedEngineEvent[m_roomId=10]",
            "RoomPictureUpdatedEngineEvent[m_roomId=10]"}));
}

TEST_F(PictureEngineTest, DeletionAndCountsOfEachKind)
{
    userPictures()->createOrUpdateUserPicture(1, "u1", {});
    userPictures()->createOrUpdateUserPicture(2, "u2", {});
    roomPictures()->createOrUpdateRoomPicture(10, "r", {});
    EXPECT_EQ(userPictures()->userPictureCount(), 2);
    EXPECT_EQ(roomPictures()->roomPictureCount(), 1);
    EXPECT_EQ(userPictures()->userPictureLastModifiedByUserIds({1, 2}).size(), 20);
    m_events.clear();
    userPictures()->deleteUserPictureByUserId(2);
    userPictures()->deleteUserPictureByUserId(2); // none left: announced all the same
    roomPictures()->deleteRoomPictureByRoomId(10);
    EXPECT_EQ(m_events.summaries(),
        (QStringList {"UserPictureDeletedEngineEvent[m_userId=2]",
            "UserPictureDeletedEngineEvent[m_userId=2]", "RoomPictureDeletedEngineEvent[m_roomId=10]"}));
    EXPECT_EQ(userPictures()->userPictureCount(), 1);
    EXPECT_EQ(roomPictures()->roomPictureCount(), 0);
    finishTurn();
    EXPECT_EQ(committedValue("SELECT COUNT(*) FROM USER_PICTURE"), 1);
}

TEST_F(PictureEngineTest, AThumbnailIsA64By64Jpeg)
{
    ASSERT_TRUE(QImageWriter::supportedImageFormats().contains("jpeg")) << "the JPEG image plugin is missing";
    // Neither this source nor the 300 x 120 one below is square, so a result of 64 x 64 shows that
    // the proportions are not kept.
    userPictures()->createOrUpdateUserPicture(1, encodedImage(100, 200, "PNG"), {});
    const QByteArray thumbnail = userPictures()->userThumbnailByUserId(1);
    ASSERT_GE(thumbnail.size(), 2);
    // A JPEG stream starts with the bytes ff d8, so the format is checked on the raw data before
    // anything decodes it.
    EXPECT_EQ(thumbnail.left(2), QByteArray("\xff\xd8", 2));
    QImage decoded;
    ASSERT_TRUE(decoded.loadFromData(thumbnail, "JPEG"));
    EXPECT_EQ(decoded.size(), QSize(64, 64));
    // A JPEG of another size is stretched the same way.
    userPictures()->createOrUpdateUserPicture(2, encodedImage(300, 120, "JPEG"), {});
    ASSERT_TRUE(decoded.loadFromData(userPictures()->userThumbnailByUserId(2), "JPEG"));
    EXPECT_EQ(decoded.size(), QSize(64, 64));
}

TEST_F(PictureEngineTest, PicturesWithoutAThumbnail)
{
    struct Case
    {
        const char *name;
        QByteArray imageData; // empty: no picture
    };
    const QList<Case> cases {
        {"no picture", QByteArray()},
        {"undecodable bytes", QByteArray("not an image at all")},
        {"50000 x 50000 announced", pngAnnouncing(50000, 50000)},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Deleting through the engine removes both the picture that the previous case wrote past
        // it and the remembered answer, so each case starts afresh.
        userPictures()->deleteUserPictureByUserId(1);
        if (!testCase.imageData.isEmpty())
            userPictures()->createOrUpdateUserPicture(1, testCase.imageData, {});
        // The first request finds no usable picture and remembers that. A valid picture is then
        // stored directly, so an engine that looked again would return a thumbnail at the second
        // request.
        EXPECT_TRUE(userPictures()->userThumbnailByUserId(1).isEmpty());
        // Remembered: a picture stored behind the engine's back is not seen.
        storage()->userPictureDao()->insertOrReplaceUserPicture(
            UserPicture(1, encodedImage(8, 8, "PNG"), {}, 1, 1));
        EXPECT_TRUE(userPictures()->userThumbnailByUserId(1).isEmpty());
    }
    // A change of the picture through the engine drops the remembered thumbnail.
    userPictures()->createOrUpdateUserPicture(1, encodedImage(8, 8, "PNG"), {});
    EXPECT_FALSE(userPictures()->userThumbnailByUserId(1).isEmpty());
}

TEST_F(PictureEngineTest, AMissingUserGetsNoThumbnailAndNoCacheEntry)
{
    EXPECT_TRUE(userPictures()->userThumbnailByUserId(9).isEmpty());
    addUser(9);
    // Written past the engine, so nothing tells it to forget an earlier answer. Had the empty
    // result for the missing user been remembered, as it is for an existing user without a
    // picture, the last check would still get it.
    storage()->userPictureDao()->insertOrReplaceUserPicture(
        UserPicture(9, encodedImage(8, 8, "PNG"), {}, 1, 1));
    EXPECT_FALSE(userPictures()->userThumbnailByUserId(9).isEmpty());
}

// A thumbnail made elsewhere from a picture read earlier is kept only while no picture changed
// since: else it may show a picture that is no longer stored.
TEST_F(PictureEngineTest, AThumbnailMadeElsewhereIsKeptOnlyWhileNoPictureChanged)
{
    const QByteArray oldPicture = encodedImage(20, 10, "PNG");
    userPictures()->createOrUpdateUserPicture(1, oldPicture, {});
    // This call only looks up a thumbnail already held and makes none, so it has no value right
    // after the picture was stored.
    EXPECT_FALSE(userPictures()->madeUserThumbnailByUserId(1).has_value());
    struct Case
    {
        const char *name;
        std::function<void()> change; // between the read and the keeping
        bool kept;
    };
    // The generation is shared by all users: in the third case removing the picture of user 2, who
    // has none, is enough to refuse the thumbnail of user 1, whose picture did not change.
    const QList<Case> cases {
        {"nothing changed", [] {}, true},
        {"the picture replaced",
            [this] { userPictures()->createOrUpdateUserPicture(1, encodedImage(8, 8, "PNG"), {}); }, false},
        {"another user's picture removed", [this] { userPictures()->deleteUserPictureByUserId(2); }, false},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Storing the picture again drops the thumbnail kept in the case before. It has to happen
        // before the generation is read, as it counts as a change itself.
        userPictures()->createOrUpdateUserPicture(1, oldPicture, {});
        // Read before the picture, so that a change between the two reads makes the number
        // outdated. In the opposite order an old picture could be paired with a new generation,
        // and its thumbnail would be kept.
        const quint64 generation = userPictures()->userThumbnailGeneration();
        const QByteArray made
            = UserThumbnail::fromImageData(userPictures()->userPictureByUserId(1).imageData());
        testCase.change();
        userPictures()->keepUserThumbnail(1, made, generation);
        EXPECT_EQ(userPictures()->madeUserThumbnailByUserId(1).has_value(), testCase.kept);
        if (testCase.kept) {
            EXPECT_EQ(userPictures()->userThumbnailByUserId(1), made);
        }
    }
}

// A thumbnail made from a picture of a rolled-back turn must not outlive the picture.
TEST_F(PictureEngineTest, ARolledBackPictureLeavesNoThumbnail)
{
    userPictures()->createOrUpdateUserPicture(2, encodedImage(8, 8, "PNG"), {});
    finishTurn();
    const QByteArray committedThumbnail = userPictures()->userThumbnailByUserId(2);
    ASSERT_FALSE(committedThumbnail.isEmpty());

    userPictures()->createOrUpdateUserPicture(1, encodedImage(8, 8, "PNG"), {});
    userPictures()->deleteUserPictureByUserId(2);
    // These requests make the engine remember two answers that hold only inside the open turn: a
    // thumbnail for user 1 and none for user 2. The rollback makes both wrong, in opposite ways,
    // since user 1 loses the picture and user 2 gets the old one back.
    EXPECT_FALSE(userPictures()->userThumbnailByUserId(1).isEmpty());
    EXPECT_TRUE(userPictures()->userThumbnailByUserId(2).isEmpty());
    // Must come while the turn with both changes is open, so that the refused COMMIT takes them
    // back together; finishTurn() then returns once the rollback has closed the transaction.
    spoilTurn();
    finishTurn();
    EXPECT_TRUE(m_log.contains(QtCriticalMsg, "COMMIT failed"));

    EXPECT_TRUE(userPictures()->userPictureByUserId(1).isNull());
    EXPECT_TRUE(userPictures()->userThumbnailByUserId(1).isEmpty());
    // The thumbnail is made anew from the restored picture; equal bytes show that it is the
    // committed picture again.
    EXPECT_EQ(userPictures()->userThumbnailByUserId(2), committedThumbnail);
}

} // namespace
