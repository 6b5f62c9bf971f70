/*
 * Pins down the byte format of ArgList and how it behaves at its limits. A table of writer calls
 * with their expected bytes drives the round-trip test, first one element at a time and then as
 * one combined list. Other tests feed hand-written hex or generated nested lists to the parser and
 * check that rejected input leaves the target as it was. The malformed inputs are run against
 * ArgMap too, since a map is itself read from a list of key and value elements. The rest covers
 * removal, copies, sharing of the parsed buffer, the nesting bound and the size limit.
 */
#include "serialization/ArgList.h"
#include "serialization/ArgMap.h"

#include "test_support/HexBytes.h"
#include "test_support/LogCapture.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>
#include <limits>

namespace {

using test_support::hex;

// A failed parse is recorded with the bytes in hex, but the test goes on with whatever the list
// then holds. Callers that index into the result therefore check its size first where it matters.
ArgList parsed(const QByteArray &bytes)
{
    ArgList list;
    EXPECT_TRUE(ArgList::fromByteArray(bytes, &list)) << bytes.toHex(' ').constData();
    return list;
}

// One writer call, the exact bytes it must produce, and a check that the matching getter
// reads the value back at the given index.
struct WriterCase
{
    // Shown in the failure trace, so it should tell the cases apart.
    const char *name;
    std::function<void(ArgList &)> write;
    const char *expectedHex;
    // Takes an index because the same check runs at 0 in a list of its own and at the case's
    // position in the combined list.
    std::function<bool(const ArgList &, qsizetype)> readBack;
};

// Built once and shared. The order counts: the combined list is written in this order, and case i
// is then read back at index i.
const QList<WriterCase> &writerCases()
{
    static const QList<WriterCase> cases = {
        {"Bool true", [](ArgList &l) { l.appendBool(true); }, "01 01",
            [](const ArgList &l, qsizetype i) {
                // Starts as the opposite of the expected value, so a getter that reports success
                // without writing is noticed.
                bool v = false;
                return l.getBool(i, &v) && v;
            }},
        {"Bool false", [](ArgList &l) { l.appendBool(false); }, "01 00",
            [](const ArgList &l, qsizetype i) {
                bool v = true;
                return l.getBool(i, &v) && !v;
            }},
        {"Int8", [](ArgList &l) { l.appendInt8(-5); }, "02 FB",
            [](const ArgList &l, qsizetype i) {
                // The payload is -5 in two's complement: 256 - 5 = 251 = 0xFB.
                qint8 v = 0;
                return l.getInt8(i, &v) && v == -5;
            }},
        {"Int16", [](ArgList &l) { l.appendInt16(-2); }, "04 FE FF",
            [](const ArgList &l, qsizetype i) {
                // -2 is 0xFFFE in 16 bits and is stored low byte first, as FE FF.
                qint16 v = 0;
                return l.getInt16(i, &v) && v == -2;
            }},
        {"UInt16", [](ArgList &l) { l.appendUInt16(0xF234); }, "05 34 F2",
            [](const ArgList &l, qsizetype i) {
                // The top bit is set, so a value that passed through a signed 16-bit number would
                // come back negative.
                quint16 v = 0;
                return l.getUInt16(i, &v) && v == 0xF234;
            }},
        {"Int32", [](ArgList &l) { l.appendInt32(std::numeric_limits<qint32>::min()); }, "06 00 00 00 80",
            [](const ArgList &l, qsizetype i) {
                // The smallest value has just bit 31 set, which must land in the last of the four
                // bytes.
                qint32 v = 0;
                return l.getInt32(i, &v) && v == std::numeric_limits<qint32>::min();
            }},
        {"UInt32", [](ArgList &l) { l.appendUInt32(0xF1020304u); }, "07 04 03 02 F1",
            [](const ArgList &l, qsizetype i) {
                // Four different bytes reveal a wrong byte order, and the high byte F1 also sets
                // the sign bit.
                quint32 v = 0;
                return l.getUInt32(i, &v) && v == 0xF1020304u;
            }},
        {"Int64", [](ArgList &l) { l.appendInt64(0x0102030405060708LL); }, "08 08 07 06 05 04 03 02 01",
            [](const ArgList &l, qsizetype i) {
                // Eight different bytes, so that two swapped ones cannot go unnoticed.
                qint64 v = 0;
                return l.getInt64(i, &v) && v == 0x0102030405060708LL;
            }},
        {"Double", [](ArgList &l) { l.appendDouble(-1.5); }, "0B 00 00 00 00 00 00 F8 BF",
            [](const ArgList &l, qsizetype i) {
                // -1.5 is 0xBFF8000000000000 as an IEEE double: sign bit set, exponent field 1023,
                // top mantissa bit set for the half.
                double v = 0;
                return l.getDouble(i, &v) && v == -1.5;
            }},
        {"Int8List",
            [](ArgList &l) {
                l.appendInt8List({1, -1});
            },
            "0C 02 00 00 00 01 FF",
            [](const ArgList &l, qsizetype i) {
                // The target starts longer than the result, so a getter that overwrites in place
                // or appends instead of replacing would fail the comparison.
                QList<qint8> v {9, 9, 9};
                return l.getInt8List(i, &v) && v == QList<qint8> {1, -1};
            }},
        {"Int16List",
            [](ArgList &l) {
                l.appendInt16List({1, -2});
            },
            "0E 02 00 00 00 01 00 FE FF",
            [](const ArgList &l, qsizetype i) {
                QList<qint16> v {9, 9, 9};
                return l.getInt16List(i, &v) && v == QList<qint16> {1, -2};
            }},
        {"Int64List", [](ArgList &l) { l.appendInt64List({-1}); }, "12 01 00 00 00 FF FF FF FF FF FF FF FF",
            [](const ArgList &l, qsizetype i) {
                QList<qint64> v {9, 9};
                return l.getInt64List(i, &v) && v == QList<qint64> {-1};
            }},
        {"empty Int64List", [](ArgList &l) { l.appendInt64List({}); }, "12 00 00 00 00",
            [](const ArgList &l, qsizetype i) {
                // The old values must be gone: an empty list is a result and not a reason to leave
                // the target alone.
                QList<qint64> v {9, 9};
                return l.getInt64List(i, &v) && v.isEmpty();
            }},
        {"ArgList",
            [](ArgList &l) {
                ArgList inner;
                // The inner list is one element of two bytes, and the length field written for it
                // is 2: it counts bytes, not elements.
                inner.appendBool(true);
                l.appendArgList(inner);
            },
            "16 02 00 00 00 01 01",
            [](const ArgList &l, qsizetype i) {
                ArgList v;
                bool b = false;
                return l.getArgList(i, &v) && v.size() == 1 && v.getBool(0, &b) && b;
            }},
        {"ByteArray", [](ArgList &l) { l.appendByteArray(QByteArray("a\0b", 3)); }, "18 03 00 00 00 61 00 62",
            [](const ArgList &l, qsizetype i) {
                // The size is passed explicitly, as a plain C string would end at the zero byte in
                // the middle.
                QByteArray v;
                return l.getByteArray(i, &v) && v == QByteArray("a\0b", 3);
            }},
        {"String non-ASCII", [](ArgList &l) { l.appendString(QStringLiteral("\u00e9t\u00e9")); },
            "1A 05 00 00 00 C3 A9 74 C3 A9",
            [](const ArgList &l, qsizetype i) {
                // Three characters become five bytes, as each accented letter takes two in UTF-8.
                // The length field holds 5, the number of bytes.
                QString v;
                return l.getString(i, &v) && v == QStringLiteral("\u00e9t\u00e9");
            }},
        {"null String", [](ArgList &l) { l.appendString(QString()); }, "1A 00 00 00 00",
            [](const ArgList &l, qsizetype i) {
                // Null and empty strings share the same bytes, so the check asks for an empty
                // result, not for a null one.
                QString v = QStringLiteral("x");
                return l.getString(i, &v) && v.isEmpty();
            }},
        {"StringList",
            [](ArgList &l) {
                // The count 2 comes first, then each item with a length of its own: 1 for "a", 2
                // for "bc".
                l.appendStringList({QStringLiteral("a"), QStringLiteral("bc")});
            },
            "1B 02 00 00 00 01 00 00 00 61 02 00 00 00 62 63",
            [](const ArgList &l, qsizetype i) {
                QStringList v {QStringLiteral("old")};
                return l.getStringList(i, &v) && v == QStringList {QStringLiteral("a"), QStringLiteral("bc")};
            }},
        {"Size", [](ArgList &l) { l.appendSize(QSize(640, -480)); }, "1E 80 02 00 00 20 FE FF FF",
            [](const ArgList &l, qsizetype i) {
                // Width and height are two signed 32-bit numbers: 640 is 0x280, and -480 is
                // 0xFFFFFE20.
                QSize v;
                return l.getSize(i, &v) && v == QSize(640, -480);
            }},
    };
    return cases;
}

} // namespace

TEST(ArgTypeTest, FromIntAndNames)
{
    EXPECT_EQ(ArgType::fromInt(1), ArgType::Bool);
    // 35 is the last valid code and 36 the first beyond it. The negative inputs matter because a
    // tag byte of 0x80 or more is read as a signed number.
    EXPECT_EQ(ArgType::fromInt(35), ArgType::RectF);
    EXPECT_EQ(ArgType::fromInt(0), ArgType::Invalid);
    EXPECT_EQ(ArgType::fromInt(36), ArgType::Invalid);
    EXPECT_EQ(ArgType::fromInt(-1), ArgType::Invalid);
    EXPECT_EQ(ArgType::fromInt(-128), ArgType::Invalid);
    EXPECT_EQ(ArgType(ArgType::Invalid).name(), QStringLiteral("Invalid"));
    EXPECT_EQ(ArgType(ArgType::UInt16List).name(), QStringLiteral("UInt16List"));
    EXPECT_EQ(ArgType(ArgType::ArgList).name(), QStringLiteral("ArgList"));
    EXPECT_EQ(ArgType(ArgType::RectF).name(), QStringLiteral("RectF"));
    // The cast makes a value that fromInt would not return; its name is then the number in
    // decimal.
    EXPECT_EQ(ArgType(static_cast<ArgType::Value>(40)).name(), QStringLiteral("40"));
}

// A worked example of the format: 02 05 is the tag and value of the Int8, and 1A is the String
// tag, followed by the length 3 in four bytes and the letters of abc.
TEST(ArgListTest, SpecimenBytesOfInt8AndString)
{
    ArgList list;
    list.appendInt8(5);
    list.appendString(QStringLiteral("abc"));
    const QByteArray expected = hex("02 05 1A 03 00 00 00 61 62 63");
    EXPECT_EQ(list.toByteArray(), expected);

    const ArgList back = parsed(expected);
    ASSERT_EQ(back.size(), 2);
    qint8 i8 = 0;
    QString text;
    EXPECT_TRUE(back.getInt8(0, &i8));
    EXPECT_EQ(i8, 5);
    EXPECT_TRUE(back.getString(1, &text));
    EXPECT_EQ(text, QStringLiteral("abc"));
    // A list filled by the writers and one filled by a parse must compare equal when their bytes
    // agree.
    EXPECT_EQ(back, list);
}

TEST(ArgListTest, EveryWriterProducesItsBytesAndRoundTrips)
{
    ArgList all;
    QByteArray allExpected;
    for (const WriterCase &c : writerCases()) {
        SCOPED_TRACE(c.name);
        ArgList single;
        c.write(single);
        // Both sides go through toHex, so a mismatch prints as readable bytes and the spelling of
        // the hex in the table does not matter.
        EXPECT_EQ(single.toByteArray().toHex(' '), hex(c.expectedHex).toHex(' '));
        EXPECT_EQ(single.size(), 1);
        // The first check uses the list as the writer left it, the second one a list rebuilt by
        // the parser. A mistake in just one of the two ways of finding elements shows up this way.
        EXPECT_TRUE(c.readBack(single, 0));
        EXPECT_TRUE(c.readBack(parsed(single.toByteArray()), 0));
        c.write(all);
        allExpected += hex(c.expectedHex);
    }
    // All kinds in one list: same bytes, and every element reads back through the parse.
    EXPECT_EQ(all.toByteArray(), allExpected);
    const ArgList back = parsed(allExpected);
    // This has to stop the test on a mismatch, as the loop below reads index i for each case.
    ASSERT_EQ(back.size(), writerCases().size());
    for (qsizetype i = 0; i < writerCases().size(); ++i) {
        SCOPED_TRACE(writerCases().at(i).name);
        EXPECT_TRUE(writerCases().at(i).readBack(back, i));
        EXPECT_EQ(back.typeAt(i), all.typeAt(i));
    }
}

TEST(ArgListTest, GettersNeverConvertBetweenKindsAndLeaveResultOnFailure)
{
    // One element of each writable kind; every getter must accept only its own kind.
    ArgList list;
    // The numeric elements hold 1, which fits all numeric kinds, so a getter that converted
    // between them would succeed and be caught.
    list.appendBool(true);
    list.appendInt8(1);
    list.appendInt16(1);
    list.appendUInt16(1);
    list.appendInt32(1);
    list.appendUInt32(1);
    list.appendInt64(1);
    list.appendDouble(1);
    list.appendInt8List({1});
    list.appendInt16List({1});
    list.appendInt64List({1});
    list.appendArgList(ArgList());
    list.appendByteArray("1");
    list.appendString(QStringLiteral("1"));
    list.appendStringList({QStringLiteral("1")});
    list.appendSize(QSize(1, 1));
    // This kind is not among the elements written above, so it comes from bytes: tag 0F, count 1,
    // value 1.
    const ArgList withUInt16List = parsed(hex("0F 01 00 00 00 01 00"));

    using Getter = std::function<bool(const ArgList &, qsizetype)>;
    // Each getter writes into a sentinel and reports success; on failure the sentinel must hold.
    const QList<QPair<ArgType, Getter>> getters = {
        {ArgType::Bool,
            [](const ArgList &l, qsizetype i) {
                // The Bool element is true, so false serves as the sentinel here.
                bool v = false;
                const bool ok = l.getBool(i, &v);
                EXPECT_TRUE(ok || !v);
                return ok;
            }},
        {ArgType::Int8,
            [](const ArgList &l, qsizetype i) {
                // 42 differs from the stored 1, so a getter that writes and then reports failure
                // is caught. The same pair of values is used for the other numeric kinds.
                qint8 v = 42;
                const bool ok = l.getInt8(i, &v);
                EXPECT_TRUE(ok || v == 42);
                return ok;
            }},
        {ArgType::Int16,
            [](const ArgList &l, qsizetype i) {
                qint16 v = 42;
                const bool ok = l.getInt16(i, &v);
                EXPECT_TRUE(ok || v == 42);
                return ok;
            }},
        {ArgType::UInt16,
            [](const ArgList &l, qsizetype i) {
                quint16 v = 42;
                const bool ok = l.getUInt16(i, &v);
                EXPECT_TRUE(ok || v == 42);
                return ok;
            }},
        {ArgType::Int32,
            [](const ArgList &l, qsizetype i) {
                qint32 v = 42;
                const bool ok = l.getInt32(i, &v);
                EXPECT_TRUE(ok || v == 42);
                return ok;
            }},
        {ArgType::UInt32,
            [](const ArgList &l, qsizetype i) {
                quint32 v = 42;
                const bool ok = l.getUInt32(i, &v);
                EXPECT_TRUE(ok || v == 42);
                return ok;
            }},
        {ArgType::Int64,
            [](const ArgList &l, qsizetype i) {
                qint64 v = 42;
                const bool ok = l.getInt64(i, &v);
                EXPECT_TRUE(ok || v == 42);
                return ok;
            }},
        {ArgType::Double,
            [](const ArgList &l, qsizetype i) {
                double v = 42;
                const bool ok = l.getDouble(i, &v);
                EXPECT_TRUE(ok || v == 42);
                return ok;
            }},
        {ArgType::Int8List,
            [](const ArgList &l, qsizetype i) {
                // For lists the failure to catch includes clearing: a getter that empties its
                // target before it checks the kind would lose the 42.
                QList<qint8> v {42};
                const bool ok = l.getInt8List(i, &v);
                EXPECT_TRUE(ok || v == QList<qint8> {42});
                return ok;
            }},
        {ArgType::Int16List,
            [](const ArgList &l, qsizetype i) {
                QList<qint16> v {42};
                const bool ok = l.getInt16List(i, &v);
                EXPECT_TRUE(ok || v == QList<qint16> {42});
                return ok;
            }},
        {ArgType::UInt16List,
            [](const ArgList &l, qsizetype i) {
                QList<quint16> v {42};
                const bool ok = l.getUInt16List(i, &v);
                EXPECT_TRUE(ok || v == QList<quint16> {42});
                return ok;
            }},
        {ArgType::Int64List,
            [](const ArgList &l, qsizetype i) {
                QList<qint64> v {42};
                const bool ok = l.getInt64List(i, &v);
                EXPECT_TRUE(ok || v == QList<qint64> {42});
                return ok;
            }},
        {ArgType::ArgList,
            [](const ArgList &l, qsizetype i) {
                // The sentinel is a list with one element, compared as a whole with the copy taken
                // before the call.
                ArgList v;
                v.appendInt8(42);
                const ArgList before = v;
                const bool ok = l.getArgList(i, &v);
                EXPECT_TRUE(ok || v == before);
                return ok;
            }},
        {ArgType::ByteArray,
            [](const ArgList &l, qsizetype i) {
                QByteArray v("42");
                const bool ok = l.getByteArray(i, &v);
                EXPECT_TRUE(ok || v == "42");
                return ok;
            }},
        {ArgType::String,
            [](const ArgList &l, qsizetype i) {
                QString v(QStringLiteral("42"));
                const bool ok = l.getString(i, &v);
                EXPECT_TRUE(ok || v == QStringLiteral("42"));
                return ok;
            }},
        {ArgType::StringList,
            [](const ArgList &l, qsizetype i) {
                QStringList v {QStringLiteral("42")};
                const bool ok = l.getStringList(i, &v);
                EXPECT_TRUE(ok || v == QStringList {QStringLiteral("42")});
                return ok;
            }},
        {ArgType::Size,
            [](const ArgList &l, qsizetype i) {
                QSize v(42, 42);
                const bool ok = l.getSize(i, &v);
                EXPECT_TRUE(ok || v == QSize(42, 42));
                return ok;
            }},
    };
    for (const auto &[kind, get] : getters) {
        SCOPED_TRACE(kind.name().toStdString());
        // Success is expected exactly where the kinds match. The UInt16List getter must therefore
        // fail on all 16 elements here and succeed on the separate list below.
        for (qsizetype i = 0; i < list.size(); ++i)
            EXPECT_EQ(get(list, i), list.typeAt(i) == kind) << "element " << i;
        EXPECT_EQ(get(withUInt16List, 0), kind == ArgType::UInt16List);
        // Indexes just outside both ends, and index 0 of an empty list, must report failure and
        // keep the sentinel too.
        EXPECT_FALSE(get(list, -1));
        EXPECT_FALSE(get(list, list.size()));
        EXPECT_FALSE(get(ArgList(), 0));
    }
}

TEST(ArgListTest, EmptyDataAndSmallAcceptedInputs)
{
    ArgList list;
    list.appendInt8(1);
    // Empty data is a valid empty list, so the parse succeeds and must drop the element added
    // before.
    EXPECT_TRUE(ArgList::fromByteArray(QByteArray(), &list));
    EXPECT_EQ(list.size(), 0);
    EXPECT_TRUE(list.toByteArray().isEmpty());

    // Any non-zero Bool byte reads as true.
    bool value = false;
    EXPECT_TRUE(parsed(hex("01 02")).getBool(0, &value));
    EXPECT_TRUE(value);

    // A ByteArray of length 0 reads back empty.
    QByteArray bytes("x");
    EXPECT_TRUE(parsed(hex("18 00 00 00 00")).getByteArray(0, &bytes));
    EXPECT_TRUE(bytes.isEmpty());

    // A StringList count of zero or below means no items.
    for (const char *data : {"1B 00 00 00 00", "1B FF FF FF FF", "1B 00 00 00 80"}) {
        SCOPED_TRACE(data);
        // The counts tried are 0, -1 and the smallest 32-bit number. They read as a valid empty
        // list, so the old item has to disappear.
        QStringList items {QStringLiteral("old")};
        const ArgList l = parsed(hex(data));
        EXPECT_TRUE(l.getStringList(0, &items));
        EXPECT_TRUE(items.isEmpty());
    }
}

TEST(ArgListTest, KindsWithoutWritersAreAcceptedAndSkipped)
{
    // UInt8, UInt64, Float, UInt8List, Int32List, UInt32List, UInt64List, FloatList,
    // DoubleList, Point, Rect; each followed by an Int8 marker to prove the walk stayed aligned.
    const QByteArray data = hex("03 FF"
                                "09 01 02 03 04 05 06 07 08"
                                "0A 00 00 80 3F"
                                "0D 01 00 00 00 FF"
                                "10 01 00 00 00 01 00 00 00"
                                "11 00 00 00 00"
                                "13 01 00 00 00 01 00 00 00 00 00 00 00"
                                "14 01 00 00 00 00 00 80 3F"
                                "15 01 00 00 00 00 00 00 00 00 00 F0 3F"
                                "1C 03 00 00 00 FC FF FF FF"
                                "22 0A 00 00 00 14 00 00 00 80 02 00 00 E0 01 00 00"
                                "02 07");
    const ArgList list = parsed(data);
    // Eleven kinds and the Int8 make twelve. The position of an element follows from the widths of
    // those before it, so a wrong width would show in the count, in a type or in the last value.
    ASSERT_EQ(list.size(), 12);
    EXPECT_EQ(list.typeAt(0), ArgType::UInt8);
    EXPECT_EQ(list.typeAt(10), ArgType::Rect);
    qint8 marker = 0;
    EXPECT_TRUE(list.getInt8(11, &marker));
    EXPECT_EQ(marker, 7);
}

namespace {

// Lists nested levels deep: level 0 is the outer list; the innermost list holds one Int8.
QByteArray nestedBytes(int levels)
{
    ArgList list;
    list.appendInt8(1);
    // Wraps from the inside out, and each round adds a header of five bytes, so the result is 2 +
    // 5 * levels bytes long. Two levels give 16 07 00 00 00 16 02 00 00 00 02 01.
    for (int i = 0; i < levels; ++i) {
        ArgList outer;
        outer.appendArgList(list);
        list = outer;
    }
    return list.toByteArray();
}

} // namespace

TEST(ArgListTest, NestingDepthIsBounded)
{
    ArgList target;
    target.appendBool(true);
    const ArgList before = target;

    // Exactly at the bound the parse must still succeed; one level more is tried further down and
    // must fail.
    ArgList deepest = parsed(nestedBytes(ArgList::MaxNestingDepth));
    // Each round opens one level and goes on with the inner list, so after the last round the Int8
    // from the very middle is left.
    for (int i = 0; i < ArgList::MaxNestingDepth; ++i) {
        ArgList inner;
        ASSERT_TRUE(deepest.getArgList(0, &inner)) << i;
        deepest = inner;
    }
    qint8 value = 0;
    EXPECT_TRUE(deepest.getInt8(0, &value));

    // The target already holds an element, so a parse that wrote partial results before it noticed
    // the depth would be seen.
    EXPECT_FALSE(ArgList::fromByteArray(nestedBytes(ArgList::MaxNestingDepth + 1), &target));
    EXPECT_EQ(target, before);
    EXPECT_EQ(target.size(), 1);
}

TEST(ArgListTest, WriterBuiltListBeyondTheBoundStaysSafe)
{
    // The writers cannot fail, so they can nest deeper than a parse accepts. Reading and
    // printing such a list stops at the bound instead of recursing without end.
    ArgList list;
    list.appendInt8(1);
    for (int i = 0; i < 3 * ArgList::MaxNestingDepth; ++i) {
        ArgList wrapper;
        wrapper.appendArgList(list);
        list = wrapper;
    }
    EXPECT_EQ(list.toByteArray(), nestedBytes(3 * ArgList::MaxNestingDepth));
    ArgList inner;
    inner.appendBool(true);
    const ArgList before = inner;
    // The inner list is still far deeper than the bound, so taking it out fails and the target
    // keeps its Bool.
    EXPECT_FALSE(list.getArgList(0, &inner));
    EXPECT_EQ(inner, before);
    QString expected = QStringLiteral("ArgList[?]");
    // Runs MaxNestingDepth + 1 times, for the lists at depths 0 to MaxNestingDepth that are
    // opened; the next one is the "[?]" in the middle. This form holds as long as the nested text
    // stays within ArgList::MaxPrintLength, beyond which it would be cut.
    for (int i = 0; i <= ArgList::MaxNestingDepth; ++i)
        expected = QStringLiteral("ArgList[") + expected + QLatin1Char(']');
    EXPECT_EQ(list.toString(), expected);
}

namespace {

// total bytes holding a chain of nested lists: every level is a 5-byte ArgList header whose
// length covers the rest of the data, and the bytes after the innermost header are Bool
// elements (levels must leave an even number of them).
QByteArray nestedChain(qint64 total, qint64 levels)
{
    QByteArray data(total, '\0');
    // With total 12 and two levels, the header at 0 gets the length 12 - 0 - 5 = 7 and the header
    // at 5 gets 12 - 5 - 5 = 2, which leaves room for one Bool.
    for (qint64 level = 0; level < levels; ++level) {
        const qint64 at = level * 5;
        const qint32 length = qint32(total - at - 5);
        data[at] = char(ArgType::ArgList);
        // The length is written by hand, low byte first, as the format stores it.
        data[at + 1] = char(length & 0xFF);
        data[at + 2] = char((length >> 8) & 0xFF);
        data[at + 3] = char((length >> 16) & 0xFF);
        data[at + 4] = char((length >> 24) & 0xFF);
    }
    // Just the tags are set; the payload bytes stay zero, so these elements read as false.
    for (qint64 at = levels * 5; at + 1 < total; at += 2)
        data[at] = char(ArgType::Bool);
    return data;
}

} // namespace

TEST(ArgListTest, OneMebibyteNestedWithinTheBoundParses)
{
    // The shape used by the deepest malformed input below, within the bound, is well formed.
    ArgList shallow;
    // 1 MiB is even and a level takes five bytes, so MaxNestingDepth has to be even for the rest
    // to divide into Bool elements. With an odd bound a lone zero byte would be left, which is a
    // rejected tag.
    EXPECT_TRUE(ArgList::fromByteArray(nestedChain(1024 * 1024, ArgList::MaxNestingDepth), &shallow));
    EXPECT_EQ(shallow.size(), 1);
}

TEST(ArgListTest, MalformedInputsFailCleanlyForArgListAndArgMap)
{
    struct MalformedCase
    {
        QString name;
        QByteArray data;
        // Malformed only as an ArgMap: the bytes are a valid ArgList.
        bool validArgList = false;
    };
    // A well-formed map value: a ByteArray of two bytes that are themselves a list with a single
    // Bool. The map cases below pair it with wrong keys, or replace it with a wrong value after a
    // good key.
    const QByteArray boolTrueValue = hex("18 02 00 00 00 01 01");
    // The overflow cases use counts whose product with the width leaves 32 bits: 0x40000000 * 2 is
    // 2^31, while 0x40000000 * 4 and 0x20000000 * 8 are 2^32, which would wrap to 0 and look like
    // an empty list. In the 1 MiB case (1048576 - 6) / 5 gives 209714 levels and leaves six bytes,
    // enough for three Bool elements, so its depth is the sole reason to refuse it.
    QList<MalformedCase> cases = {
        {"Bool tag without payload", hex("01")},
        {"truncated Int16", hex("04 01")},
        {"truncated UInt16", hex("05 01")},
        {"truncated Int32", hex("06 01 02 03")},
        {"truncated Float", hex("0A 01 02 03")},
        {"truncated Int64", hex("08 01 02 03 04 05 06 07")},
        {"truncated Double", hex("0B 00 00 00 00 00 00 F0")},
        {"truncated Size", hex("1E 01 00 00 00 02 00 00")},
        {"truncated Point", hex("1C 01 00 00 00")},
        {"truncated Rect", hex("22 01 00 00 00 02 00 00 00 03 00 00 00 04 00 00")},
        {"truncated element after a valid one", hex("02 05 06 01")},
        {"truncated length field", hex("18 01 00 00")},
        {"ByteArray length past the end", hex("18 05 00 00 00 61 62")},
        {"negative ByteArray length", hex("18 FF FF FF FF")},
        {"negative String length", hex("1A FE FF FF FF 61")},
        {"negative Int8List count", hex("0C 00 00 00 80")},
        {"negative Int64List count", hex("12 FF FF FF FF")},
        {"Int64List count x width beyond 32 bits", hex("12 FF FF FF 7F 01 02 03 04 05 06 07 08")},
        {"Int16List count x width of exactly 2^31", hex("0E 00 00 00 40 01 00")},
        {"DoubleList count x width wraps to 0 in 32 bits", hex("15 00 00 00 20")},
        {"UInt32List count x width wraps to 0 in 32 bits", hex("11 00 00 00 40")},
        {"StringList count field truncated", hex("1B 01 00")},
        {"StringList missing item", hex("1B 02 00 00 00 01 00 00 00 61")},
        {"StringList item length past the end", hex("1B 01 00 00 00 05 00 00 00 61")},
        {"StringList negative item length", hex("1B 01 00 00 00 FF FF FF FF")},
        {"StringList huge count", hex("1B FF FF FF 7F 00 00 00 00")},
        {"nested length field truncated", hex("16 01 00")},
        {"nested negative length", hex("16 FF FF FF FF 01 01")},
        {"nested length past the end", hex("16 03 00 00 00 01 01")},
        {"nested truncated element, outer length right", hex("16 01 00 00 00 01")},
        {"nested rejected tag", hex("16 01 00 00 00 17")},
        {"doubly nested truncated element", hex("16 07 00 00 00 16 02 00 00 00 04 01")},
        {"nested one level beyond the bound", nestedBytes(ArgList::MaxNestingDepth + 1)},
        {"1 MiB nested as deep as it can be", nestedChain(1024 * 1024, (1024 * 1024 - 6) / 5)},

        {"ArgMap: odd element count", hex("04 03 00"), true},
        {"ArgMap: odd element count after a pair", hex("04 03 00") + boolTrueValue + hex("04 04 00"), true},
        {"ArgMap: UInt16 key", hex("05 03 00") + boolTrueValue, true},
        {"ArgMap: Int32 key", hex("06 03 00 00 00") + boolTrueValue, true},
        {"ArgMap: Int8 key", hex("02 03") + boolTrueValue, true},
        {"ArgMap: value is a String, not a ByteArray", hex("04 03 00 1A 02 00 00 00 01 01"), true},
        {"ArgMap: value is a nested ArgList, not a ByteArray", hex("04 03 00 16 02 00 00 00 01 01"), true},
        {"ArgMap: value bytes are not an ArgList", hex("04 03 00 18 01 00 00 00 01"), true},
        {"ArgMap: empty value", hex("04 03 00 18 00 00 00 00"), true},
        {"ArgMap: two-element value", hex("04 03 00 18 04 00 00 00 01 01 01 00"), true},
        {"ArgMap: bad pair after a good one",
            hex("04 03 00") + boolTrueValue + hex("04 04 00 18 00 00 00 00"), true},
        {"ArgMap: value nested beyond the bound",
            [] {
                // The value is an ordinary ByteArray to the list parser, which does not look
                // inside it. Just the map, which reads it as a list, meets the excessive depth.
                ArgList pairs;
                pairs.appendInt16(3);
                pairs.appendByteArray(nestedBytes(ArgList::MaxNestingDepth + 1));
                return pairs.toByteArray();
            }(),
            true},
    };
    // Every rejected tag (Invalid, BitArray, ByteArrayList, PointF, SizeF, Line, LineF, RectF,
    // codes above 35, bytes of 0x80 and above read as negative), alone, after a valid element,
    // and with enough bytes behind it for any payload.
    for (const quint8 tag :
        {0x00, 0x17, 0x19, 0x1D, 0x1F, 0x20, 0x21, 0x23, 0x24, 0x25, 0x40, 0x7F, 0x80, 0xFF}) {
        const QString name = QStringLiteral("rejected tag %1").arg(tag, 2, 16, QLatin1Char('0'));
        // Alone, the tag could also be refused for the missing payload. The form with 32 bytes
        // behind it has more room than the largest fixed payload, the 16 bytes of a Rect, so the
        // refusal must come from the tag.
        cases.append({name, QByteArray(1, char(tag))});
        cases.append({name + QStringLiteral(" after a valid element"), hex("01 01") + char(tag)});
        cases.append(
            {name + QStringLiteral(" with room behind"), hex("01 01") + char(tag) + QByteArray(32, '\0')});
    }

    // Both targets start with content, so a failed parse that clears or partly fills them is
    // noticed.
    ArgList listTarget;
    listTarget.appendString(QStringLiteral("keep"));
    const ArgList listBefore = listTarget;
    ArgMap mapTarget;
    mapTarget.setString(9, QStringLiteral("keep"));
    const ArgMap mapBefore = mapTarget;
    for (const MalformedCase &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        // A fresh copy for each case, because the inputs that are valid lists overwrite it. The
        // map target needs no copy, as every case has to fail for it, and a change made by one
        // case would show at once.
        ArgList list = listTarget;
        EXPECT_EQ(ArgList::fromByteArray(c.data, &list), c.validArgList);
        if (!c.validArgList) {
            EXPECT_EQ(list, listBefore);
            EXPECT_EQ(list.size(), 1);
        }
        EXPECT_FALSE(ArgMap::fromByteArray(c.data, &mapTarget));
        EXPECT_EQ(mapTarget, mapBefore);
        // The bytes are compared in addition to the equality operator, so the check does not rest
        // on that operator alone.
        EXPECT_EQ(mapTarget.toByteArray(), mapBefore.toByteArray());
    }
}

TEST(ArgListTest, RemoveAtCutsTheElementAndShiftsTheIndex)
{
    ArgList list;
    list.appendInt8(1);
    list.appendString(QStringLiteral("abc"));
    list.appendInt16(7);
    // The String takes 1 + 4 + 3 = 8 bytes, so the Int16 behind it moves from offset 10 to offset
    // 2. Reading it at index 1 afterwards shows that its stored position moved along.
    ASSERT_TRUE(list.removeAt(1));
    EXPECT_EQ(list.toByteArray(), hex("02 01 04 07 00"));
    ASSERT_EQ(list.size(), 2);
    qint16 value = 0;
    EXPECT_TRUE(list.getInt16(1, &value));
    EXPECT_EQ(value, 7);
    // The index agrees with a fresh parse of the remaining bytes.
    list.appendBool(true);
    // Printing visits the elements, so equal texts show that the positions kept through removal
    // and appending match those a new parse finds.
    EXPECT_EQ(parsed(list.toByteArray()).toString(), list.toString());

    // Indexes outside the list are refused and nothing is removed, which the size of 3 confirms.
    EXPECT_FALSE(list.removeAt(-1));
    EXPECT_FALSE(list.removeAt(list.size()));
    EXPECT_EQ(list.size(), 3);

    EXPECT_TRUE(list.removeLast());
    EXPECT_TRUE(list.removeLast());
    EXPECT_TRUE(list.removeLast());
    // On an empty list there is nothing to remove, and the call reports that instead of failing
    // hard.
    EXPECT_FALSE(list.removeLast());
    EXPECT_TRUE(list.toByteArray().isEmpty());
}

TEST(ArgListTest, CopiesAreIndependentAndClearEmpties)
{
    ArgList original;
    original.appendInt32(1);
    ArgList copy = original;
    copy.appendInt32(2);
    // The copy has both grown and shrunk by now, so shared data that was not separated before a
    // change would show in the original.
    copy.removeAt(0);
    EXPECT_EQ(original.size(), 1);
    EXPECT_EQ(original.toByteArray(), hex("06 01 00 00 00"));
    EXPECT_EQ(copy.toByteArray(), hex("06 02 00 00 00"));

    // Appending a list to itself reads the inner bytes before writing.
    original.appendArgList(original);
    // The original five bytes stay in front; behind them come the tag 16, the length 5 and the
    // same five bytes again, 15 in all.
    EXPECT_EQ(original.toByteArray(), hex("06 01 00 00 00 16 05 00 00 00 06 01 00 00 00"));

    original.clear();
    EXPECT_EQ(original.size(), 0);
    EXPECT_TRUE(original.toByteArray().isEmpty());
    qint32 value = 5;
    // No element may be reachable after clear, even though index 0 was valid before.
    EXPECT_FALSE(original.getInt32(0, &value));
}

TEST(ArgListTest, ParseSharesTheDataAndKeepsTheIndexOutOfTheBytes)
{
    const QByteArray data = hex("06 01 00 00 00 1A 01 00 00 00 7A");
    ArgList list;
    ASSERT_TRUE(ArgList::fromByteArray(data, &list));
    // Equal addresses show that the parse kept the caller's buffer and did not copy it. constData
    // is used because data() could detach the array and so change the address.
    EXPECT_EQ(list.toByteArray().constData(), data.constData());
    QString text;
    EXPECT_TRUE(list.getString(1, &text));
    EXPECT_EQ(text, QStringLiteral("z"));
}

TEST(ArgListTest, InvalidUtf8BecomesReplacementCharacter)
{
    QString text;
    // FF does not occur in valid UTF-8. The getter still succeeds: the 61 before it is kept and
    // the bad byte turns into U+FFFD.
    EXPECT_TRUE(parsed(hex("1A 02 00 00 00 61 FF")).getString(0, &text));
    EXPECT_EQ(text, QStringLiteral("a\uFFFD"));
}

TEST(ArgListTest, ElementThatWouldPassTheSizeLimitIsRefused)
{
    // A byte array that claims more bytes than exist: the writer must refuse it from its
    // size alone, before it reads a byte.
    static const char oneByte = 'x';
    // fromRawData wraps the pointer without copying, so the array has the claimed size but a
    // single real byte behind it. Reading further would leave the variable.
    const auto claimedBytes = [](qint64 size) { return QByteArray::fromRawData(&oneByte, qsizetype(size)); };

    ArgList list;
    ASSERT_TRUE(list.appendInt8(5));
    test_support::LogCapture log;
    // Two bytes so far, a tag and a length of five bytes: one byte more than the format holds.
    EXPECT_FALSE(list.appendByteArray(claimedBytes(ArgList::MaxByteSize - 6)));
    // Written between the two refusals to show that the list still takes elements. It adds five
    // bytes, a tag and a zero length.
    ASSERT_TRUE(list.appendString(QString()));
    // A length that a signed 32-bit field would wrap.
    EXPECT_FALSE(list.appendByteArray(claimedBytes(qint64(1) << 32)));
    // Just the Int8 and the empty String are left; neither refusal added an element or a stray
    // header. In the second, 2^32 cut to 32 bits would be 0 and pass for an empty array.
    EXPECT_EQ(list.size(), 2);
    EXPECT_EQ(list.toByteArray(), hex("02 05 1A 00 00 00 00"));
    // One line for each refusal, logged as critical. Just the start of the text is compared, since
    // the size that was asked for follows it.
    ASSERT_EQ(log.lines().size(), 2);
    EXPECT_EQ(log.lines().at(0).type, QtCriticalMsg);
    EXPECT_TRUE(log.lines().at(0).text.startsWith(QStringLiteral("ArgList element refused: ByteArray of ")))
        << log.lines().at(0).text.toStdString();

    // The list is still whole and parses.
    EXPECT_TRUE(parsed(list.toByteArray()).size() == 2);
    // A refusal has no lasting effect: the next element that fits is accepted and lands directly
    // behind the others.
    EXPECT_TRUE(list.appendBool(true));
    EXPECT_EQ(list.toByteArray(), hex("02 05 1A 00 00 00 00 01 01"));
}
