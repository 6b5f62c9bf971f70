/*
 * Pins down the byte form of ArgMap and the rules of its typed access. Most cases fill a map
 * through setters or parse fixed bytes, then read it back through getters, which report a kind
 * mismatch, and value calls, which fall back to a default. The tests compare both maps and bytes,
 * since the written form is canonical: ascending keys, one pair for each key. Setters, parsing and
 * copying are also checked for what they replace and what they leave alone.
 */
#include "serialization/ArgMap.h"

#include "test_support/HexBytes.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>

namespace {

using test_support::hex;

} // namespace

TEST(ArgMapTest, SpecimenBytes)
{
    ArgMap map;
    map.setBool(3, true);
    const QByteArray expected = hex("04 03 00 18 02 00 00 00 01 01");
    EXPECT_EQ(map.toByteArray(), expected);

    ArgMap back;
    ASSERT_TRUE(ArgMap::fromByteArray(expected, &back));
    bool value = false;
    EXPECT_TRUE(back.getBool(3, &value));
    EXPECT_TRUE(value);
    // Starts at 1 so that a failed getter which still wrote its output would show. Key 3 exists
    // but holds a Bool, so the Int8 read must fail and valueInt8 must give its default, 7.
    qint8 i8 = 1;
    EXPECT_FALSE(back.getInt8(3, &i8));
    EXPECT_EQ(i8, 1);
    EXPECT_EQ(back.valueInt8(3, 7), 7);
    EXPECT_EQ(back, map);
}

TEST(ArgMapTest, EmptyMap)
{
    EXPECT_TRUE(ArgMap().toByteArray().isEmpty());
    ArgMap map;
    map.setInt32(1, 1);
    // No bytes at all is a valid empty map, not an error, so the parse succeeds and must also
    // clear key 1 set above.
    EXPECT_TRUE(ArgMap::fromByteArray(QByteArray(), &map));
    EXPECT_TRUE(map.isEmpty());
}

TEST(ArgMapTest, EveryKindRoundTripsAndIsReturnedOnlyAsItself)
{
    ArgMap map;
    map.setBool(1, true);
    // The explicit length 2 is needed because the data begins with a zero byte; a length taken
    // from the C string would be 0.
    map.setByteArray(2, QByteArray("\0\1", 2));
    map.setInt32(3, -70000);
    map.setInt64(4, -5000000000LL);
    map.setInt64List(5, {1, -2});
    map.setInt8(6, -8);
    map.setString(7, QStringLiteral("\u00fc"));
    map.setStringList(8, {QStringLiteral("a"), QString()});

    ArgMap back;
    ASSERT_TRUE(ArgMap::fromByteArray(map.toByteArray(), &back));
    EXPECT_EQ(back, map);
    EXPECT_EQ(back.toByteArray(), map.toByteArray());
    EXPECT_EQ(back.valueBool(1, false), true);
    EXPECT_EQ(back.valueByteArray(2, {}), QByteArray("\0\1", 2));
    EXPECT_EQ(back.valueInt32(3, 0), -70000);
    EXPECT_EQ(back.valueInt64(4, 0), -5000000000LL);
    EXPECT_EQ(back.valueInt64List(5, {}), (QList<qint64> {1, -2}));
    EXPECT_EQ(back.valueInt8(6, 0), -8);
    EXPECT_EQ(back.valueString(7, {}), QStringLiteral("\u00fc"));
    EXPECT_EQ(back.valueStringList(8, {}), (QStringList {QStringLiteral("a"), QString()}));

    // No conversion, not even from a narrower integer to a wider one.
    qint32 i32 = 99;
    EXPECT_FALSE(back.getInt32(6, &i32));
    EXPECT_EQ(i32, 99);
    qint64 i64 = 99;
    EXPECT_FALSE(back.getInt64(3, &i64));
    EXPECT_EQ(i64, 99);
    // Key 6 holds -8, which a conversion would turn into true, so getting false shows that the
    // default was used.
    EXPECT_EQ(back.valueBool(6, false), false);
    EXPECT_EQ(back.valueString(2, QStringLiteral("d")), QStringLiteral("d"));
    EXPECT_EQ(back.valueStringList(7, {QStringLiteral("d")}), QStringList {QStringLiteral("d")});
    // Key 42 was never set: a missing key gives the default just as a wrong kind does.
    EXPECT_EQ(back.valueInt64List(42, {7}), QList<qint64> {7});
}

TEST(ArgMapTest, KeysAreWrittenInAscendingSignedOrder)
{
    // Keys go in as 5, 0, -1 and must come out reversed. Key -1 is written as FF FF, so sorting by
    // unsigned value would put it last instead of first.
    ArgMap map;
    map.setInt8(5, 5);
    map.setInt8(0, 0);
    map.setInt8(-1, -1);
    EXPECT_EQ(map.toByteArray(),
        hex("04 FF FF 18 02 00 00 00 02 FF"
            "04 00 00 18 02 00 00 00 02 00"
            "04 05 00 18 02 00 00 00 02 05"));
    EXPECT_EQ(map.keys(), (QList<qint16> {-1, 0, 5}));
}

TEST(ArgMapTest, NonCanonicalInputParsesToCanonicalMap)
{
    // Descending keys, and key 3 twice (Bool, then Int32): the last pair wins.
    const QByteArray data = hex("04 05 00 18 02 00 00 00 01 00"
                                "04 03 00 18 02 00 00 00 01 01"
                                "04 03 00 18 05 00 00 00 06 2A 00 00 00");
    ArgMap map;
    ASSERT_TRUE(ArgMap::fromByteArray(data, &map));
    EXPECT_EQ(map.size(), 2);
    bool b = true;
    EXPECT_FALSE(map.getBool(3, &b));
    EXPECT_EQ(map.valueInt32(3, 0), 42);
    // The default is the opposite of the stored value, so false can only come from the parsed
    // pair.
    EXPECT_EQ(map.valueBool(5, true), false);
    EXPECT_EQ(map.toByteArray(),
        hex("04 03 00 18 05 00 00 00 06 2A 00 00 00"
            "04 05 00 18 02 00 00 00 01 00"));
}

TEST(ArgMapTest, ValueOfAnyKindIsCarriedAlong)
{
    // Keys nobody asks for (here a nested list and a Double) survive a parse and a write.
    const QByteArray data = hex("04 01 00 18 07 00 00 00 16 02 00 00 00 01 01"
                                "04 02 00 18 09 00 00 00 0B 00 00 00 00 00 00 F0 3F");
    ArgMap map;
    ASSERT_TRUE(ArgMap::fromByteArray(data, &map));
    // Adding and removing an unrelated key forces a real change to the map, yet the other two
    // values must still be written back byte for byte.
    map.setInt8(3, 1);
    map.remove(3);
    EXPECT_EQ(map.toByteArray(), data);
}

TEST(ArgMapTest, SuccessfulParseReplacesTheWholeTarget)
{
    ArgMap target;
    // Key 9 is absent from the parsed bytes, so a parse that merged into the target would leave it
    // behind.
    target.setString(9, QStringLiteral("old"));
    ASSERT_TRUE(ArgMap::fromByteArray(hex("04 03 00 18 02 00 00 00 01 01"), &target));
    EXPECT_FALSE(target.contains(9));
    EXPECT_TRUE(target.contains(3));
}

TEST(ArgMapTest, SetterReplacesValueOfAnyKind)
{
    ArgMap map;
    map.setString(4, QStringLiteral("text"));
    // A key has one slot whatever the kind, so the Int32 displaces the String and the size stays
    // 1.
    map.setInt32(4, 12);
    QString text;
    EXPECT_FALSE(map.getString(4, &text));
    EXPECT_EQ(map.valueInt32(4, 0), 12);
    EXPECT_EQ(map.size(), 1);
}

TEST(ArgMapTest, CopiesAreIndependent)
{
    ArgMap a;
    a.setInt8(1, 1);
    ArgMap b = a;
    b.setInt8(1, 2);
    EXPECT_EQ(a.valueInt8(1, 0), 1);
    EXPECT_EQ(b.valueInt8(1, 0), 2);
}

TEST(ArgMapTest, PrintForm)
{
    ArgMap map;
    EXPECT_EQ(map.toString(), QStringLiteral("ArgMap[]"));
    map.setBool(3, true);
    // Added after key 3 but printed before it, because the text form follows key order too.
    map.setString(-2, QStringLiteral("x"));
    EXPECT_EQ(map.toString(), QStringLiteral("ArgMap[-2=String[x], 3=Bool:true]"));
}
