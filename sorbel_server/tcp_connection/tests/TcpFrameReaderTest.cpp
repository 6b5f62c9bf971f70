#include "impl/TcpFrameReader.h"
#include "serialization/DataFrame.h"
#include "test_support/LogCapture.h"
#include "test_support/QtPrinters.h"

#include <QList>

#include <cstring>

#include <gtest/gtest.h>

namespace {

using tcp_connection_impl::TcpFrameReader;

constexpr qint64 FrameReaderTestKeptCapacity = 64 * 1024;

TEST(TcpFrameReaderTest, TakesManyFramesOfOneReadInOrderAndKeepsOnlyTheIncompleteRest)
{
    TcpFrameReader reader(FrameReaderTestKeptCapacity);
    QByteArray read;
    for (int i = 0; i < 1000; ++i) {
        read += DataFrame(QByteArray::number(i)).toByteArray();
    }
    const QByteArray last = DataFrame(QByteArray(100, 'x')).toByteArray();
    read += last.left(30);
    reader.append(read);
    for (int i = 0; i < 1000; ++i) {
        ASSERT_EQ(reader.takeFrame(DataFrame::DefaultMaxDataLength).data(), QByteArray::number(i));
    }
    EXPECT_TRUE(reader.takeFrame(DataFrame::DefaultMaxDataLength).isNull());
    reader.compact();
    EXPECT_EQ(reader.bufferSize(), 30);

    reader.append(last.mid(30));
    EXPECT_EQ(reader.takeFrame(DataFrame::DefaultMaxDataLength).data(), QByteArray(100, 'x'));
    reader.compact();
    EXPECT_EQ(reader.bufferSize(), 0);
}

TEST(TcpFrameReaderTest, GivesItsCapacityBackOnceEmptiedAfterALargeFrame)
{
    TcpFrameReader reader(FrameReaderTestKeptCapacity);
    const QByteArray large = DataFrame(QByteArray(1024 * 1024, 'L')).toByteArray();
    reader.append(large.left(4096));
    reader.append(large.mid(4096));
    ASSERT_FALSE(reader.takeFrame(DataFrame::DefaultMaxDataLength).isNull());
    reader.compact();
    EXPECT_EQ(reader.bufferSize(), 0);
    EXPECT_LE(reader.capacity(), FrameReaderTestKeptCapacity);
}

TEST(TcpFrameReaderTest, GarbageWithoutSignatureKeepsOnlyACutOffSignatureAndLogsNothing)
{
    test_support::LogCapture log;
    TcpFrameReader reader(FrameReaderTestKeptCapacity);
    reader.append(QByteArray(10000, 'g') + "REDOD");
    EXPECT_TRUE(reader.takeFrame(DataFrame::DefaultMaxDataLength).isNull());
    reader.compact();
    EXPECT_EQ(reader.bufferSize(), 5);
    reader.append(DataFrame("ok").toByteArray().mid(5));
    EXPECT_EQ(reader.takeFrame(DataFrame::DefaultMaxDataLength).data(), QByteArray("ok"));
    EXPECT_TRUE(log.lines().isEmpty());
}

// A frame that declares 8 MiB and brings a little holds a little; as it arrives in reads the
// buffer grows by doubling but never past the frame, the frame is handed out in that buffer
// (no second copy), and the bytes behind it stay for the next frame.
TEST(TcpFrameReaderTest, GrowsWithWhatArrivedUpToTheFrameAndHandsALargeFrameOutUncopied)
{
    TcpFrameReader reader(FrameReaderTestKeptCapacity);
    const QByteArray payload(DataFrame::DefaultMaxDataLength, 'p');
    const QByteArray next = DataFrame(QByteArray("next")).toByteArray();
    const QByteArray bytes = DataFrame(payload).toByteArray() + next;
    const qsizetype frameSize = DataFrame::HeaderLength + payload.size();

    reader.append(bytes.left(1000));
    EXPECT_TRUE(reader.takeFrame(DataFrame::DefaultMaxDataLength).isNull());
    reader.compact();
    EXPECT_LE(reader.capacity(), 1000 + 64);
    EXPECT_EQ(reader.frontFrameSize(DataFrame::DefaultMaxDataLength), frameSize);
    EXPECT_EQ(reader.frontFrameSize(DataFrame::DefaultMaxDataLength - 1), 0);

    constexpr qsizetype ReadSize = 256 * 1024;
    qsizetype position = 1000;
    while (position < frameSize) {
        const QByteArray read = bytes.mid(position, ReadSize);
        const qsizetype predicted = reader.capacityAfterAppend(read.size(), DataFrame::DefaultMaxDataLength);
        reader.append(read);
        position += read.size();
        ASSERT_EQ(reader.capacity(), predicted);
        // Never more than twice what arrived, and never past the frame while inside it.
        ASSERT_LE(reader.capacity(), qMax<qsizetype>(2 * position, ReadSize));
        if (position <= frameSize) {
            ASSERT_LE(reader.capacity(), frameSize);
        }
        if (position < frameSize) {
            ASSERT_TRUE(reader.takeFrame(DataFrame::DefaultMaxDataLength).isNull());
        }
    }
    const qsizetype capacityBefore = reader.capacity();
    const DataFrame frame = reader.takeFrame(DataFrame::DefaultMaxDataLength);
    ASSERT_FALSE(frame.isNull());
    EXPECT_EQ(frame.data(), payload);
    // The payload kept the buffer it arrived in.
    EXPECT_EQ(frame.data().capacity(), capacityBefore);
    reader.append(bytes.mid(position));
    EXPECT_EQ(reader.takeFrame(DataFrame::DefaultMaxDataLength).data(), QByteArray("next"));
    EXPECT_TRUE(reader.takeFrame(DataFrame::DefaultMaxDataLength).isNull());
}

// The worker charges, before each read, what the reader will then hold: the capacity
// capacityAfterAppend predicts, with the array that the bytes behind a large frame move to
// (heldAfterAppend), at least the whole frame that has begun. Whatever the stream and however
// it is cut, and whatever room the arrays the reads come in have (a socket's read may hand out
// an array larger than its bytes, or with room before them), the reader never holds more than
// that charge: after the append, with a large frame it hands out, and after the compaction
// that follows the frames taken; and every frame comes out whole, in order.
TEST(TcpFrameReaderTest, CapacityNeverPassesTheChargeMadeBeforeEachReadWhateverTheChunking)
{
    const int maxPayload = DataFrame::DefaultMaxDataLength;
    QList<QByteArray> smallPayloads;
    QByteArray smallFrames;
    for (int i = 0; i < 300; ++i) {
        smallPayloads << QByteArray(7 + i % 50, char('a' + i % 26));
        smallFrames += DataFrame(smallPayloads.last()).toByteArray();
    }
    const QByteArray sixMiB(6 * 1024 * 1024, 'L');
    const QByteArray medium(40 * 1024, 'm');
    const QByteArray largeAfterSmall = smallFrames + DataFrame(sixMiB).toByteArray() + smallFrames;
    const QList<QByteArray> largeAfterSmallPayloads
        = smallPayloads + QList<QByteArray> {sixMiB} + smallPayloads;
    const QByteArray mediumPayload(60000 - DataFrame::HeaderLength, 'M');
    const QByteArray mediumAfterSmall = smallFrames + DataFrame(mediumPayload).toByteArray() + smallFrames;
    const QList<QByteArray> mediumAfterSmallPayloads
        = smallPayloads + QList<QByteArray> {mediumPayload} + smallPayloads;
    QByteArray mixed;
    QList<QByteArray> mixedPayloads;
    for (int i = 0; i < 40; ++i) {
        const QByteArray payload = i % 3 == 0 ? medium : smallPayloads.at(i);
        mixed += DataFrame(payload).toByteArray();
        mixedPayloads << payload;
    }
    const QByteArray garbageThenFrames = QByteArray(5000, 'g') + "REDOD" + smallFrames;

    enum class Room { Exact, After, Before };
    struct Case
    {
        const char *name;
        QByteArray stream;
        QList<QByteArray> payloads;
        QList<qsizetype> chunkSizes; // used in turn, cycling
        Room room;
    };
    const QList<Case> cases = {
        // A read that ends inside a frame after small ones leaves the frame's start behind
        // the consumed bytes; the next read fits the array but not the room after the frame's
        // start, and must not make the append reallocate past the charge.
        {"small frames, then 60000 bytes, a full read then a short one", mediumAfterSmall,
            mediumAfterSmallPayloads, {65536, 10000}, Room::Exact},
        {"small frames, one byte at a time", smallFrames, smallPayloads, {1}, Room::Exact},
        {"small frames, odd chunks with room after", smallFrames, smallPayloads, {7, 1000, 13, 4096},
            Room::After},
        {"small frames, then 6 MiB, then small, 64 KiB reads", largeAfterSmall, largeAfterSmallPayloads,
            {65536}, Room::Exact},
        {"small frames, then 6 MiB, then small, reads with room before", largeAfterSmall,
            largeAfterSmallPayloads, {65536, 1000, 60000}, Room::Before},
        {"small frames, then 6 MiB, then small, uneven large reads", largeAfterSmall, largeAfterSmallPayloads,
            {3000, 1 << 20, 777, 300000}, Room::After},
        {"frames of 40 KiB between small ones", mixed, mixedPayloads, {16 * 1024, 5, 50000}, Room::Before},
        {"garbage, a cut signature, then frames", garbageThenFrames, smallPayloads, {333, 4096}, Room::After},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TcpFrameReader reader(FrameReaderTestKeptCapacity);
        QList<QByteArray> taken;
        qsizetype position = 0;
        for (qsizetype step = 0; position < c.stream.size(); ++step) {
            const qsizetype size
                = qMin(c.chunkSizes.at(step % c.chunkSizes.size()), c.stream.size() - position);
            // The array as a read may hand it out.
            QByteArray chunk;
            if (c.room == Room::Before) {
                chunk = QByteArray(size + 100, 'x');
                chunk.remove(0, 100);
                std::memcpy(chunk.data(), c.stream.constData() + position, size_t(size));
            } else {
                chunk.reserve(c.room == Room::After ? 2 * size + 64 : size);
                chunk.append(c.stream.constData() + position, size);
            }
            const qsizetype charge
                = qMax(reader.heldAfterAppend(size, maxPayload), reader.frontFrameSize(maxPayload));
            reader.append(std::move(chunk), maxPayload);
            position += size;
            ASSERT_LE(reader.capacity(), charge) << "step " << step << " after the append";
            for (DataFrame frame = reader.takeFrame(maxPayload); !frame.isNull();
                 frame = reader.takeFrame(maxPayload)) {
                taken << frame.data();
                if (frame.data().size() > TcpFrameReader::CopiedPayloadLimit) {
                    // Handed out in the buffer it arrived in, the rest moved to an array of its own.
                    ASSERT_LE(reader.capacity() + frame.data().capacity(), charge) << "step " << step;
                }
            }
            reader.compact();
            ASSERT_LE(reader.capacity(), charge) << "step " << step << " after the compaction";
        }
        EXPECT_EQ(taken.size(), c.payloads.size());
        EXPECT_TRUE(taken == c.payloads);
        EXPECT_EQ(reader.capacity(), 0);
    }
}

// A take is told how much more the reader may hold: a copied payload adds its size, a payload
// handed out in the buffer adds the array the bytes behind it move to. A frame that would add
// more stays in place (damaged bytes before it are skipped once) and is taken as it was once
// the room is given.
TEST(TcpFrameReaderTest, ATakeThatWouldHoldMoreThanItsRoomLeavesTheFrameInPlaceAndNamesWhatItAdds)
{
    test_support::LogCapture log;
    const int maxPayload = DataFrame::DefaultMaxDataLength;
    TcpFrameReader reader(FrameReaderTestKeptCapacity);
    QByteArray damaged = DataFrame(QByteArray(50, 'd')).toByteArray();
    damaged[DataFrame::HeaderLength] = 'D';
    const QByteArray small(100, 's');
    const QByteArray large(TcpFrameReader::CopiedPayloadLimit + 1, 'l');
    const QByteArray next = DataFrame(QByteArray(1000, 'n')).toByteArray().first(300);
    reader.append(
        damaged + DataFrame(small).toByteArray() + DataFrame(large).toByteArray() + next, maxPayload);
    EXPECT_TRUE(reader.mayHoldCompleteFrame(maxPayload));

    qsizetype growth = -1;
    EXPECT_TRUE(reader.takeFrame(maxPayload, small.size() - 1, &growth).isNull());
    EXPECT_EQ(growth, small.size());
    EXPECT_EQ(log.linesContaining(QStringLiteral("Wrong checksum")).size(), 1);
    const qsizetype capacity = reader.capacity();
    DataFrame frame = reader.takeFrame(maxPayload, small.size(), &growth);
    EXPECT_EQ(growth, 0);
    EXPECT_EQ(frame.data(), small);
    EXPECT_EQ(reader.capacity() + frame.data().capacity(), capacity + small.size());
    EXPECT_EQ(log.linesContaining(QStringLiteral("Wrong checksum")).size(), 1) << "skipped twice";

    EXPECT_TRUE(reader.takeFrame(maxPayload, next.size() - 1, &growth).isNull());
    EXPECT_EQ(growth, next.size());
    frame = reader.takeFrame(maxPayload, next.size(), &growth);
    EXPECT_EQ(frame.data(), large);
    EXPECT_EQ(reader.capacity() + frame.data().capacity(), capacity + next.size());

    EXPECT_TRUE(reader.takeFrame(maxPayload, 0, &growth).isNull());
    EXPECT_EQ(growth, 0);
    EXPECT_FALSE(reader.mayHoldCompleteFrame(maxPayload)) << "only the start of a frame is left";
    reader.clear();
    reader.append(QByteArray(DataFrame::HeaderLength, 'g'), maxPayload);
    EXPECT_TRUE(reader.mayHoldCompleteFrame(maxPayload)) << "bytes not looked at yet";
}

} // namespace
