/*
 * Checks the BER identifier and length coders against hex vectors, in both directions. Plain tests
 * cover the writers, the constants and the tag comparison, while two parameterised suites run the
 * readers over tables of good and malformed input. Each table row gives the input, the expected
 * fields and the octets that must stay behind after the take call. Failure is signalled by a null
 * object, with the input array left whole.
 */
#include <gtest/gtest.h>

#include "Asn1Length.h"
#include "Asn1PredefinedTags.h"
#include "Asn1Tag.h"
#include "test_support/LogCapture.h"
#include "test_support/QtPrinters.h"

#include <limits>

namespace {

// QByteArray::fromHex skips characters that are not hex digits, so a mistyped vector gives a
// different array instead of an error.
QByteArray tagLengthHex(const char *hex)
{
    return QByteArray::fromHex(hex);
}

} // namespace

TEST(Asn1Tag, PredefinedTagsHaveTheirIdentifierOctets)
{
    EXPECT_EQ(Asn1BooleanTag.toByteArray(), tagLengthHex("01"));
    EXPECT_EQ(Asn1IntegerTag.toByteArray(), tagLengthHex("02"));
    EXPECT_EQ(Asn1OctetStringTag.toByteArray(), tagLengthHex("04"));
    EXPECT_EQ(Asn1NullTag.toByteArray(), tagLengthHex("05"));
    EXPECT_EQ(Asn1EnumeratedTag.toByteArray(), tagLengthHex("0a"));
    EXPECT_EQ(Asn1SequenceTag.toByteArray(), tagLengthHex("30"));
    EXPECT_EQ(Asn1SetTag.toByteArray(), tagLengthHex("31"));
    EXPECT_EQ(Asn1SequenceTagBytes, tagLengthHex("30"));
    // A default tag holds -1 in both fields, which no decoded identifier can give: the class
    // ranges from 0 to 3 and the constructed flag is 0 or 1.
    EXPECT_TRUE(Asn1Tag().m_isNull);
    EXPECT_EQ(Asn1Tag().m_tagClass, -1);
    EXPECT_EQ(Asn1Tag().m_isConstructed, -1);
}

TEST(Asn1Tag, WritesShortAndTwoOctetForms)
{
    // Class in the top two bits, constructed flag in the next, number in the low five: 0x40 + 0x20
    // + 3 = 0x63.
    EXPECT_EQ(Asn1Tag(Asn1Tag::ApplicationClass, Asn1Tag::Constructed, 3).toByteArray(), tagLengthHex("63"));
    EXPECT_EQ(Asn1Tag(Asn1Tag::ApplicationClass, Asn1Tag::Primitive, 10).toByteArray(), tagLengthHex("4a"));
    EXPECT_EQ(
        Asn1Tag(Asn1Tag::ContextSpecificClass, Asn1Tag::Primitive, 30).toByteArray(), tagLengthHex("9e"));
    // 31 is the first number that needs a second octet, because five low bits all set announce
    // that the number follows: 0x80 + 0x1f = 0x9f, then 0x1f.
    EXPECT_EQ(
        Asn1Tag(Asn1Tag::ContextSpecificClass, Asn1Tag::Primitive, 31).toByteArray(), tagLengthHex("9f1f"));
    EXPECT_EQ(Asn1Tag(Asn1Tag::PrivateClass, Asn1Tag::Constructed, 127).toByteArray(), tagLengthHex("ff7f"));
    // 128 no longer fits the seven number bits of one following octet, and the writer answers with
    // an empty array instead of a longer form.
    EXPECT_TRUE(Asn1Tag(Asn1Tag::ContextSpecificClass, Asn1Tag::Primitive, 128).toByteArray().isEmpty());
}

// One input for the tag reader. For a row with isNull set, expected is not looked at.
struct TagReadCase
{
    const char *input;
    bool isNull;
    Asn1Tag expected;
    // What stays in the array after the call.
    const char *rest;
};

class Asn1TagRead : public testing::TestWithParam<TagReadCase>
{
};

TEST_P(Asn1TagRead, TakesTheIdentifierOrNothing)
{
    const TagReadCase &c = GetParam();
    // A modifiable copy, since the call removes the octets it has read from the front.
    QByteArray bytes = tagLengthHex(c.input);
    const Asn1Tag tag = Asn1Tag::takeFromByteArray(bytes);
    EXPECT_EQ(tag.m_isNull, c.isNull);
    if (!c.isNull) {
        EXPECT_EQ(tag.m_tagClass, c.expected.m_tagClass);
        EXPECT_EQ(tag.m_isConstructed, c.expected.m_isConstructed);
        EXPECT_EQ(tag.m_tagNumber, c.expected.m_tagNumber);
    } else {
        EXPECT_EQ(tag.m_tagClass, -1);
    }
    EXPECT_EQ(bytes, tagLengthHex(c.rest));
}

// In 9f1f05 the first two octets give class 2, primitive, number 31, and 05 stays. 1f81 and 1f8101
// are both refused: the top bit of 0x81 says that the number goes on, and the reader accepts one
// number octet only. 0000 and 2000 carry number 0 in the universal class, refused with or without
// the constructed bit.
INSTANTIATE_TEST_SUITE_P(Vectors, Asn1TagRead,
    testing::Values(TagReadCase {"9f1f05", false, Asn1Tag(2, 0, 31), "05"},
        TagReadCase {"0201", false, Asn1IntegerTag, "01"}, TagReadCase {"63", false, Asn1Tag(1, 1, 3), ""},
        TagReadCase {"ff7f", false, Asn1Tag(3, 1, 127), ""},
        // Tag number 0 outside the universal class: controls [0], [APPLICATION 0].
        TagReadCase {"a000", false, Asn1Tag(2, 1, 0), "00"},
        TagReadCase {"4000", false, Asn1Tag(1, 0, 0), "00"}, TagReadCase {"c0", false, Asn1Tag(3, 0, 0), ""},
        // Failures leave the array as it was.
        TagReadCase {"1f81", true, Asn1Tag(), "1f81"}, TagReadCase {"1f8101", true, Asn1Tag(), "1f8101"},
        TagReadCase {"1f", true, Asn1Tag(), "1f"}, TagReadCase {"", true, Asn1Tag(), ""},
        TagReadCase {"0000", true, Asn1Tag(), "0000"}, TagReadCase {"2000", true, Asn1Tag(), "2000"}));

// The last three checks change class, constructed flag and number one at a time, so each field
// alone must make tags differ. Code that cares about null has to test m_isNull itself.
TEST(Asn1Tag, InequalityIgnoresTheNullFlag)
{
    Asn1Tag nullInteger = Asn1IntegerTag;
    nullInteger.m_isNull = true;
    EXPECT_FALSE(nullInteger != Asn1IntegerTag);
    EXPECT_TRUE(Asn1Tag(0, 1, 2) != Asn1IntegerTag);
    EXPECT_TRUE(Asn1Tag(2, 0, 2) != Asn1IntegerTag);
    EXPECT_TRUE(Asn1Tag(0, 0, 3) != Asn1IntegerTag);
}

TEST(Asn1Length, WritesTheShortestOfShortOneTwoAndFourOctetForms)
{
    // octets counts the length octets after the first one, so the short form has 0. The values sit
    // on both sides of each border: 127 and 128, 255 and 256, 65535 and 65536. The writer has no
    // three-octet form, so 65536 becomes 84 00 01 00 00 with a leading zero octet.
    const struct
    {
        quint32 value;
        const char *hex;
        int octets;
    } cases[]
        = {{0, "00", 0}, {1, "01", 0}, {127, "7f", 0}, {128, "8180", 1}, {200, "81c8", 1}, {255, "81ff", 1},
            {256, "820100", 2}, {300, "82012c", 2}, {65535, "82ffff", 2}, {65536, "8400010000", 4},
            {70000, "8400011170", 4}, {std::numeric_limits<quint32>::max(), "84ffffffff", 4}};
    for (const auto &c : cases) {
        const Asn1Length length(c.value);
        EXPECT_FALSE(length.m_isNull);
        EXPECT_EQ(length.m_octetsNumber, c.octets) << c.value;
        EXPECT_EQ(length.toByteArray(), tagLengthHex(c.hex)) << c.value;
        const Asn1Length back = Asn1Length::fromByteArray(length.toByteArray());
        EXPECT_EQ(back.m_value, c.value);
        EXPECT_EQ(back.m_octetsNumber, c.octets);
    }
    // A null length writes nothing, and its count is -1 because 0 already means the short form.
    EXPECT_TRUE(Asn1Length().toByteArray().isEmpty());
    EXPECT_EQ(Asn1Length().m_octetsNumber, -1);
}

// One input for the length reader. Null rows expect -1 octets and value 0.
struct LengthReadCase
{
    const char *input;
    bool isNull;
    int octets;
    quint32 value;
    // The Critical line expected, empty for none.
    const char *log;
    // What takeFromByteArray leaves.
    const char *rest;
};

class Asn1LengthRead : public testing::TestWithParam<LengthReadCase>
{
};

TEST_P(Asn1LengthRead, ReadsDefiniteLengthsAndRefusesTheRest)
{
    const LengthReadCase &c = GetParam();
    // Has to exist before the reader runs, or its messages would be missed.
    test_support::LogCapture log;
    const QByteArray input = tagLengthHex(c.input);
    const Asn1Length length = Asn1Length::fromByteArray(input);
    EXPECT_EQ(length.m_isNull, c.isNull);
    EXPECT_EQ(length.m_octetsNumber, c.octets);
    EXPECT_EQ(length.m_value, c.value);
    if (QByteArray(c.log).isEmpty()) {
        EXPECT_TRUE(log.lines().isEmpty());
    } else {
        // ASSERT stops the test here, as first() must not be called on an empty list.
        ASSERT_EQ(log.lines().size(), 1);
        EXPECT_EQ(log.lines().first().type, QtCriticalMsg);
        EXPECT_EQ(log.lines().first().text, QString::fromLatin1(c.log));
    }
    QByteArray bytes = input;
    // Comes after the log checks, so a message from this second read cannot upset the expected
    // count of one.
    Asn1Length::takeFromByteArray(bytes);
    EXPECT_EQ(bytes, tagLengthHex(c.rest));
}

// 82012c reads as 1 * 256 + 44 = 300. An unsupported count is logged, but input that ends too
// early fails silently: 85 alone gives no message, while 85 with its five octets does, even though
// their value is just 1.
INSTANTIATE_TEST_SUITE_P(Vectors, Asn1LengthRead,
    testing::Values(LengthReadCase {"05ff", false, 0, 5, "", "ff"},
        LengthReadCase {"8400010000", false, 4, 65536, "", ""},
        LengthReadCase {"81c8aa", false, 1, 200, "", "aa"}, LengthReadCase {"82012c", false, 2, 300, "", ""},
        // Three value octets: the minimal form for 65,536 to 16,777,215.
        LengthReadCase {"83000001", false, 3, 1, "", ""},
        LengthReadCase {"83ffffff00", false, 3, 0xFFFFFF, "", "00"},
        // Non-minimal forms are valid BER and keep their octet count.
        LengthReadCase {"8400000005", false, 4, 5, "", ""},
        LengthReadCase {"84ffffffff", false, 4, 0xFFFFFFFFu, "", ""},
        LengthReadCase {"80", true, -1, 0, "Unsupported Length octets number: 0", "80"},
        LengthReadCase {"850000000001", true, -1, 0, "Unsupported Length octets number: 5", "850000000001"},
        LengthReadCase {"ff", true, -1, 0, "", "ff"}, LengthReadCase {"8201", true, -1, 0, "", "8201"},
        LengthReadCase {"85", true, -1, 0, "", "85"}, LengthReadCase {"", true, -1, 0, "", ""}));
