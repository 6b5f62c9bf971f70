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

} // namespace
