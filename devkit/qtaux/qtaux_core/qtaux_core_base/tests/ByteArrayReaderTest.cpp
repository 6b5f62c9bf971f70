/*
 * Checks the untagged little-endian byte reader and writer, first each against fixed bytes and
 * then together in a round trip. Nothing in the bytes marks type or length, so the reading side
 * must use the same order and widths as the writing side. A read that lacks enough bytes consumes
 * nothing, which lets the caller try a narrower read or take the remainder.
 */
#include "prime/ByteArrayReader.h"
#include "prime/ByteArrayWriter.h"

#include "test_support/HexBytes.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <limits>

namespace {

using test_support::hex;

} // namespace

TEST(ByteArrayReaderTest, ReadsUntilTheDataEnds)
{
    ByteArrayReader reader(hex("34 12 AB"));
    EXPECT_EQ(reader.bytesAvailable(), 3);
    quint16 value = 0;
    EXPECT_TRUE(reader.readUInt16(&value));
    EXPECT_EQ(value, 0x1234);
    // One byte is left where two are needed: the read fails, the value keeps 0x1234 and AB stays
    // available for readRemaining.
    EXPECT_FALSE(reader.readUInt16(&value));
    EXPECT_EQ(value, 0x1234);
    EXPECT_EQ(reader.bytesAvailable(), 1);
    EXPECT_EQ(reader.readRemaining(), hex("AB"));
    EXPECT_EQ(reader.bytesAvailable(), 0);
    EXPECT_TRUE(reader.readRemaining().isEmpty());
    EXPECT_EQ(reader.readUInt16OrZero(), 0);
}

TEST(ByteArrayReaderTest, ShortReadsLeaveThePosition)
{
    ByteArrayReader reader(hex("01 02 03 04 05 06 07"));
    // Seven bytes are one short of a qint64. The zero result looks like real data, so the
    // unchanged position is what shows that nothing was read.
    EXPECT_EQ(reader.readInt64OrZero(), 0);
    EXPECT_EQ(reader.position(), 0);
    qint64 value = 5;
    EXPECT_FALSE(reader.readInt64(&value));
    EXPECT_EQ(value, 5);
    EXPECT_EQ(reader.readUInt16OrZero(), 0x0201);
    EXPECT_EQ(reader.position(), 2);
}

TEST(ByteArrayReaderTest, ReadTimePairsUntilTheEnd)
{
    // Seventeen bytes: two full 64-bit values, then one stray byte that ends the reading.
    ByteArrayReader reader(hex("FE FF FF FF FF FF FF FF 00 00 00 00 00 00 00 80 01"));
    EXPECT_EQ(reader.readInt64OrZero(), -2);
    qint64 value = 0;
    EXPECT_TRUE(reader.readInt64(&value));
    EXPECT_EQ(value, std::numeric_limits<qint64>::min());
    EXPECT_FALSE(reader.readInt64(&value));
    EXPECT_EQ(reader.bytesAvailable(), 1);
}

TEST(ByteArrayReaderTest, ReaderKeepsItsOwnCopy)
{
    QByteArray data = hex("05 00");
    ByteArrayReader reader(data);
    data[0] = 9;
    data.clear();
    EXPECT_EQ(reader.readUInt16OrZero(), 5);
    // Built from a temporary.
    ByteArrayReader fromTemporary(QByteArray(hex("07 00")));
    EXPECT_EQ(fromTemporary.readUInt16OrZero(), 7);
}

TEST(ByteArrayWriterTest, WritesLittleEndianWithoutTags)
{
    ByteArrayWriter writer;
    EXPECT_TRUE(writer.toByteArray().isEmpty());
    writer.appendInt16(qint16(0x7F00));
    writer.appendInt16(5);
    EXPECT_EQ(writer.toByteArray(), hex("00 7F 05 00"));

    ByteArrayWriter other;
    other.appendInt64(-2);
    EXPECT_EQ(other.toByteArray(), hex("FE FF FF FF FF FF FF FF"));
    other.appendInt8(-1);
    other.appendByteArray("ab");
    // The bit pattern FFFE is -2 as a qint16 and is written low byte first as FE FF. The text
    // before it adds just 61 62, with no length in front.
    other.appendInt16(qint16(quint16(0xFFFE)));
    EXPECT_EQ(other.toByteArray(), hex("FE FF FF FF FF FF FF FF FF 61 62 FE FF"));
}

TEST(ByteArrayWriterTest, RoundTripThroughReader)
{
    ByteArrayWriter writer;
    // Written as a signed value but read back as unsigned 0xABCD; only the bits have to survive.
    writer.appendInt16(qint16(quint16(0xABCD)));
    writer.appendInt64(1234567890123LL);
    writer.appendByteArray("rest");
    ByteArrayReader reader(writer.toByteArray());
    EXPECT_EQ(reader.readUInt16OrZero(), 0xABCD);
    EXPECT_EQ(reader.readInt64OrZero(), 1234567890123LL);
    EXPECT_EQ(reader.readRemaining(), QByteArray("rest"));
}
