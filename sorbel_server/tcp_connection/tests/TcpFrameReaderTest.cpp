#include "impl/TcpFrameReader.h"
#include "serialization/DataFrame.h"
#include "test_support/LogCapture.h"
#include "test_support/QtPrinters.h"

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

} // namespace
