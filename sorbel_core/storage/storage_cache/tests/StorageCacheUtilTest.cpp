/*
 * Pins down how hashes keyed by 64-bit integers are turned into bytes and back, both flat and with
 * a second hash as the value. A nested hash is written as a flat one whose values are encoded
 * inner hashes, so its decoder relies on the flat one. Decoding replaces the output on success and
 * leaves it untouched on failure.
 */
#include "impl/StorageCacheUtil.h"

#include "serialization/ArgList.h"

#include "test_support/LogCapture.h"
#include "test_support/QtPrinters.h"

#include <gtest/gtest.h>

using storage_cache_impl::StorageCacheUtil;

namespace {

using FlatHash = QHash<qint64, QByteArray>;
using NestedHash = QHash<qint64, QHash<qint64, QByteArray>>;

// The key is a type byte 08 and 5 in eight little-endian bytes; the value is a type byte 18, a
// four-byte length of 2 and "ab". That makes 16 bytes, the length 10 in hex expected below.
const QByteArray flatFiveAb = QByteArray::fromHex("08050000000000000018020000006162");

} // namespace

TEST(StorageCacheUtilTest, WritesTheDocumentedBytes)
{
    EXPECT_EQ(StorageCacheUtil::toByteArray(FlatHash {{5, "ab"}}), flatFiveAb);
    EXPECT_EQ(StorageCacheUtil::toByteArray(NestedHash {{7, FlatHash {{5, "ab"}}}}),
        QByteArray::fromHex("08070000000000000018100000") + QByteArray(1, '\0') + flatFiveAb);
    EXPECT_EQ(StorageCacheUtil::toByteArray(FlatHash()), QByteArray());
    EXPECT_EQ(StorageCacheUtil::toByteArray(NestedHash()), QByteArray());
}

TEST(StorageCacheUtilTest, ReadsBackWhatItWrote)
{
    // The keys cover a negative number and one beyond 32 bits, and the 300-byte value needs more
    // than one length byte. The old entry in the output must vanish, since decoding replaces and
    // does not merge.
    const FlatHash flat {{1, "x"}, {-3, QByteArray()}, {1LL << 40, QByteArray(300, '\x7f')}};
    FlatHash flatOut {{99, "old"}};
    ASSERT_TRUE(StorageCacheUtil::fromByteArray(StorageCacheUtil::toByteArray(flat), &flatOut));
    EXPECT_EQ(flatOut, flat);

    // Key 8 must come back with an empty inner hash instead of being lost, although that hash
    // encodes to no bytes.
    const NestedHash nested {{7, flat}, {8, FlatHash()}, {9, FlatHash {{50, QByteArray(20, 'c')}}}};
    NestedHash nestedOut {{1, FlatHash {{2, "old"}}}};
    ASSERT_TRUE(StorageCacheUtil::fromByteArray(StorageCacheUtil::toByteArray(nested), &nestedOut));
    EXPECT_EQ(nestedOut, nested);

    ASSERT_TRUE(StorageCacheUtil::fromByteArray(QByteArray(), &flatOut));
    EXPECT_TRUE(flatOut.isEmpty());
    ASSERT_TRUE(StorageCacheUtil::fromByteArray(QByteArray(), &nestedOut));
    EXPECT_TRUE(nestedOut.isEmpty());
}

TEST(StorageCacheUtilTest, ARepeatedKeyKeepsItsLastValue)
{
    // Written by hand because a QHash cannot hold the same key twice.
    ArgList list;
    list.appendInt64(4);
    list.appendByteArray("first");
    list.appendInt64(4);
    list.appendByteArray("last");
    FlatHash out;
    ASSERT_TRUE(StorageCacheUtil::fromByteArray(list.toByteArray(), &out));
    EXPECT_EQ(out, (FlatHash {{4, "last"}}));
}

TEST(StorageCacheUtilTest, RefusesMalformedBlobsAndKeepsTheOutput)
{
    ArgList keyWithoutValue;
    keyWithoutValue.appendInt64(5);
    keyWithoutValue.appendByteArray("ab");
    keyWithoutValue.appendInt64(6);

    ArgList stringKey;
    stringKey.appendString("5");
    stringKey.appendByteArray("ab");

    ArgList int32Value;
    int32Value.appendInt64(5);
    int32Value.appendInt32(1);

    struct Case
    {
        const char *name;
        QByteArray bytes;
        QString error;
    };
    const QList<Case> cases {
        {"last key without value", keyWithoutValue.toByteArray(), "Cannot read QByteArray by index 3"},
        {"key not an Int64", stringKey.toByteArray(), "Cannot read qint64 by index 0"},
        {"value not a ByteArray", int32Value.toByteArray(), "Cannot read QByteArray by index 1"},
        {"not an ArgList", QByteArray("\xff\x01", 2), "Cannot create ArgList from QByteArray"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const FlatHash before {{1, "kept"}};
        FlatHash out = before;
        test_support::LogCapture log;
        EXPECT_FALSE(StorageCacheUtil::fromByteArray(c.bytes, &out));
        EXPECT_EQ(out, before);
        EXPECT_EQ(log.linesContaining(c.error).size(), 1);
        EXPECT_EQ(log.lines().size(), 1);

        // The nested decoder may stop elsewhere, since "ab" would itself have to be an inner blob,
        // so here just the refusal and the untouched output are checked.
        NestedHash nestedOut {{1, before}};
        EXPECT_FALSE(StorageCacheUtil::fromByteArray(c.bytes, &nestedOut));
        EXPECT_EQ(nestedOut, (NestedHash {{1, before}}));
    }
}

// The bad blob is argument 3 of the outer list, but the message names index 1, its position inside
// the inner list, so the flat decoder reported it. The good entry for key 7 must not reach the
// output.
TEST(StorageCacheUtilTest, NestedBlobWithABadInnerBlobFailsInTheFlatDecoder)
{
    ArgList inner;
    inner.appendInt64(50);
    inner.appendString("not bytes");
    ArgList outer;
    outer.appendInt64(7);
    outer.appendByteArray(StorageCacheUtil::toByteArray(FlatHash {{1, "a"}}));
    outer.appendInt64(8);
    outer.appendByteArray(inner.toByteArray());

    const NestedHash before {{3, FlatHash {{4, "kept"}}}};
    NestedHash out = before;
    test_support::LogCapture log;
    EXPECT_FALSE(StorageCacheUtil::fromByteArray(outer.toByteArray(), &out));
    EXPECT_EQ(out, before);
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(log.lines().first().text.contains("Cannot read QByteArray by index 1"));
    EXPECT_EQ(log.lines().first().type, QtCriticalMsg);
}
