/*
 * Pins down the exact text that ArgList::toString() produces and how that text is cut when a list
 * is long. Lists come from three routes: append calls, raw bytes parsed by fromByteArray(), and
 * payloads passed straight to elementText() or listText() in arg_list_impl, which skips the
 * parser's checks. The later tests also cover valueCountAt(), elementToString() and the element
 * bound of fromByteArray(). Each test builds its own lists, so no state passes between them.
 */
#include "serialization/ArgList.h"
#include "serialization/impl/ArgListPrinter.h"

#include "test_support/HexBytes.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>

namespace {

using test_support::hex;

// Parses one hex row as a whole list and prints it. A parse failure is recorded with the hex text
// but does not stop the run, so the caller's text comparison still follows.
QString printedBytes(const char *hexText)
{
    ArgList list;
    EXPECT_TRUE(ArgList::fromByteArray(hex(hexText), &list)) << hexText;
    return list.toString();
}

} // namespace

TEST(ArgListToStringTest, ListsAndNesting)
{
    EXPECT_EQ(ArgList().toString(), QStringLiteral("ArgList[]"));

    ArgList list;
    list.appendBool(true);
    list.appendInt8(-5);
    list.appendString(QStringLiteral("ab"));
    EXPECT_EQ(list.toString(), QStringLiteral("ArgList[Bool:true, Int8:-5, String[ab]]"));

    ArgList inner;
    inner.appendInt32(7);
    ArgList outer;
    outer.appendArgList(inner);
    EXPECT_EQ(outer.toString(), QStringLiteral("ArgList[ArgList[Int32:7]]"));
    // Appending after a print must show up in the next print, so text from the first toString()
    // call cannot be reused. An empty nested list keeps its brackets and is not dropped.
    outer.appendArgList(ArgList());
    EXPECT_EQ(outer.toString(), QStringLiteral("ArgList[ArgList[Int32:7], ArgList[]]"));
}

TEST(ArgListToStringTest, ElementTextsByKind)
{
    // Each row is a type byte followed by the payload in little-endian order: 04 00 80 is type 04
    // with 0x8000, read as Int16 -32768. Variable-length kinds put a four-byte count first, so 0E
    // 03 00 00 00 announces three Int16 values. Floating-point values print with six significant
    // digits, which turns 1234567 into 1.23457e+06, and the sign of zero and NaN is kept. Strings
    // are not escaped, so commas and brackets inside them look like list syntax. A StringList
    // count of FF FF FF FF parses and prints as empty.
    const QList<QPair<const char *, const char *>> cases = {
        {"01 00", "Bool:false"},
        {"01 05", "Bool:true"},
        {"03 FF", "UInt8:255"},
        {"04 00 80", "Int16:-32768"},
        {"05 FF FF", "UInt16:65535"},
        {"06 FF FF FF FF", "Int32:-1"},
        {"07 FF FF FF FF", "UInt32:4294967295"},
        {"08 FF FF FF FF FF FF FF FF", "Int64:-1"},
        {"09 FF FF FF FF FF FF FF FF", "UInt64:18446744073709551615"},
        {"0A 00 00 00 3F", "Float:0.5"},
        {"0B 9A 99 99 99 99 99 B9 3F", "Double:0.1"},
        {"0B 00 00 00 00 80 84 2E 41", "Double:1e+06"},
        {"0B 00 00 00 00 87 D6 32 41", "Double:1.23457e+06"},
        {"0B 00 00 00 00 00 00 00 80", "Double:-0"},
        {"0A 00 00 00 80", "Float:-0"},
        {"0B 00 00 00 00 00 00 F8 FF", "Double:-nan"},
        {"0C 03 00 00 00 01 FE 03", "Int8List(3)[1, -2, 3]"},
        {"0D 02 00 00 00 01 FE", "UInt8List(2)[1, 254]"},
        {"0E 03 00 00 00 01 00 FE FF 03 00", "Int16List(3)[1, -2, 3]"},
        {"0F 01 00 00 00 FE FF", "UInt16List(1)[65534]"},
        {"10 01 00 00 00 FE FF FF FF", "Int32List(1)[-2]"},
        {"11 01 00 00 00 FE FF FF FF", "UInt32List(1)[4294967294]"},
        {"12 00 00 00 00", "Int64List(0)[]"},
        {"13 01 00 00 00 FF FF FF FF FF FF FF FF", "UInt64List(1)[18446744073709551615]"},
        {"14 02 00 00 00 00 00 C0 3F 00 00 20 C1", "FloatList(2)[1.5, -10]"},
        {"15 01 00 00 00 00 00 00 00 00 00 E0 3F", "DoubleList(1)[0.5]"},
        {"18 03 00 00 00 01 FF 7F", "ByteArray(3)[1, -1, 127]"},
        {"18 00 00 00 00", "ByteArray(0)[]"},
        {"1A 0A 00 00 00 61 2C 20 5B 62 5D 3D 22 63 22", "String[a, [b]=\"c\"]"},
        {"1A 00 00 00 00", "String[]"},
        {"1B 02 00 00 00 01 00 00 00 61 01 00 00 00 62", "StringList[a, b]"},
        {"1B 00 00 00 00", "StringList[]"},
        {"1B FF FF FF FF", "StringList[]"},
        {"1C 03 00 00 00 FC FF FF FF", "Point[3, -4]"},
        {"1E 80 02 00 00 E0 01 00 00", "Size[640, 480]"},
        {"22 0A 00 00 00 14 00 00 00 80 02 00 00 E0 01 00 00", "Rect[10, 20, 640x480]"},
    };
    for (const auto &[bytes, text] : cases) {
        // Names the row in a failure message, since all rows share the same assertion.
        SCOPED_TRACE(bytes);
        EXPECT_EQ(
            printedBytes(bytes), QStringLiteral("ArgList[") + QString::fromUtf8(text) + QLatin1Char(']'));
    }
}

TEST(ArgListToStringTest, TypedListsAreCutBeyondSevenValues)
{
    ArgList list;
    list.appendInt64List({1, 2, 3, 4, 5, 6, 7});
    // Eight values are the smallest list that is cut: the first three and last three stay, and
    // only 4 and 5 are dropped. The number in parentheses remains the full count.
    list.appendInt64List({1, 2, 3, 4, 5, 6, 7, 8});
    list.appendInt8List({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    list.appendByteArray(QByteArray(1000, '\x05'));
    EXPECT_EQ(list.toString(),
        QStringLiteral("ArgList[Int64List(7)[1, 2, 3, 4, 5, 6, 7], "
                       "Int64List(8)[1, 2, 3 .. 6, 7, 8], "
                       "Int8List(10)[1, 2, 3 .. 8, 9, 10], "
                       "ByteArray(1000)[5, 5, 5 .. 5, 5, 5]]"));
}

TEST(ArgListToStringTest, UnreadableAndUnprintableElements)
{
    // Payloads that do not hold their value (never found in a parsed or written list).
    using arg_list_impl::elementText;
    // Lengths are passed explicitly because the payloads contain zero bytes. Here Int32 needs four
    // bytes and gets one.
    EXPECT_EQ(elementText(ArgType::Int32, "\x01", 1), QStringLiteral("Int32:?"));
    EXPECT_EQ(elementText(ArgType::Bool, "", 0), QStringLiteral("Bool:?"));
    // The prefix promises five bytes of text but only one follows, so nothing of the text is
    // shown.
    EXPECT_EQ(elementText(ArgType::String, "\x05\0\0\0a", 5), QStringLiteral("String[?]"));
    // Two Int16 values need four bytes after the count, and only two are there.
    EXPECT_EQ(elementText(ArgType::Int16List, "\x02\0\0\0\x01\0", 6), QStringLiteral("Int16List[?]"));
    EXPECT_EQ(elementText(ArgType::ArgList, "\x01\0\0\0\x17", 5), QStringLiteral("ArgList[?]"));
    EXPECT_EQ(elementText(ArgType::Size, "\0\0\0\0", 4), QStringLiteral("Size[?]"));
    // The count says two texts, but the remaining four bytes hold just one zero length, so the
    // second text is missing.
    EXPECT_EQ(elementText(ArgType::StringList, "\x02\0\0\0\0\0\0\0", 8), QStringLiteral("StringList[?]"));
    EXPECT_EQ(elementText(ArgType::BitArray, "", 0), QStringLiteral("BitArray:?"));
    EXPECT_EQ(elementText(ArgType::Invalid, "", 0), QStringLiteral("Invalid:?"));
}

// The print form goes into log lines about what peers sent: millions of tiny elements (a
// small compressed message) or one huge text must not make a line of gigabytes.
TEST(ArgListToStringTest, LongListsAndLongTextsAreCut)
{
    ArgList many;
    for (int i = 0; i < 1000000; ++i)
        many.appendBool(true);
    const QString manyText = many.toString();
    // The limit is not exact: the slack leaves room for closing text such as the count of elements
    // left out.
    EXPECT_LE(manyText.size(), ArgList::MaxPrintLength + 64);
    EXPECT_TRUE(manyText.startsWith(QStringLiteral("ArgList[Bool:true, Bool:true")));
    EXPECT_TRUE(manyText.endsWith(QStringLiteral(" more]")));
    // Counting the printed elements keeps the check independent of MaxPrintLength: shown plus left
    // out must equal 1000000.
    const qsizetype shown = manyText.count(QStringLiteral("Bool:true"));
    EXPECT_TRUE(manyText.contains(
        QStringLiteral(" .. ") + QString::number(1000000 - shown) + QStringLiteral(" more]")));

    ArgList longText;
    longText.appendString(QString(1000000, QLatin1Char('x')));
    longText.appendInt32(7);
    const QString longTextText = longText.toString();
    EXPECT_LE(longTextText.size(), ArgList::MaxPrintLength + 64);
    EXPECT_TRUE(longTextText.startsWith(QStringLiteral("ArgList[String[xxx")));
    // The cut string counts as shown, so the one element left out is the Int32.
    EXPECT_TRUE(longTextText.endsWith(QStringLiteral(" .. 1 more]")));

    // Short lists print whole.
    ArgList few;
    few.appendBool(false);
    few.appendInt32(-3);
    EXPECT_EQ(few.toString(), QStringLiteral("ArgList[Bool:false, Int32:-3]"));
}

// Nested lists, text lists and byte arrays are printed from their bytes: only the shown part
// is read, and a nested list is cut like the outer one.
TEST(ArgListToStringTest, NestedListsTextListsAndByteArraysAreCut)
{
    ArgList inner;
    for (int i = 0; i < 300000; ++i)
        inner.appendBool(false);
    ArgList outer;
    outer.appendArgList(inner);
    outer.appendInt8(4);
    const QString nestedText = outer.toString();
    EXPECT_LE(nestedText.size(), ArgList::MaxPrintLength + 64);
    EXPECT_TRUE(nestedText.startsWith(QStringLiteral("ArgList[ArgList[Bool:false, Bool:false")));
    // This count belongs to the outer list and means the Int8, not the Bool elements dropped
    // inside the nested list.
    EXPECT_TRUE(nestedText.endsWith(QStringLiteral(" .. 1 more]"))) << nestedText.right(40).toStdString();
    // Access by index still reaches an element that the cut text leaves out.
    EXPECT_EQ(outer.elementToString(1), QStringLiteral("Int8:4"));
    // The list printer's own cut tells how many elements were left out, counted from the
    // bytes without an index.
    const QByteArray innerBytes = inner.toByteArray();
    const QString nestedShown = arg_list_impl::listText(innerBytes.constData(), innerBytes.size());
    const qsizetype shownInner = nestedShown.count(QStringLiteral("Bool:false"));
    EXPECT_TRUE(nestedShown.contains(
        QStringLiteral(" .. ") + QString::number(300000 - shownInner) + QStringLiteral(" more]")));

    ArgList texts;
    texts.appendStringList(QStringList(200000, QStringLiteral("ab")));
    const QString textsText = texts.toString();
    EXPECT_LE(textsText.size(), ArgList::MaxPrintLength + 64);
    EXPECT_TRUE(textsText.startsWith(QStringLiteral("ArgList[StringList[ab, ab")));
    // The cut element is the last one, so no later element remains to be counted and the text
    // closes without a number.
    EXPECT_TRUE(textsText.endsWith(QStringLiteral(" ..]")));

    ArgList bytes;
    QByteArray data(10 * 1024 * 1024, '\x05');
    // Distinct first and last bytes prove that the tail is read from the real end of the data.
    data[0] = 1;
    data[data.size() - 1] = 9;
    bytes.appendByteArray(data);
    EXPECT_EQ(bytes.toString(), QStringLiteral("ArgList[ByteArray(10485760)[1, 5, 5 .. 5, 5, 9]]"));

    // Indexes past the end or below zero give an empty string.
    EXPECT_EQ(bytes.elementToString(1), QString());
    EXPECT_EQ(bytes.elementToString(-1), QString());
}

TEST(ArgListToStringTest, CountsAndElementBound)
{
    ArgList list;
    list.appendInt16List({1, 2, 3});
    list.appendString(QStringLiteral("abcd"));
    list.appendStringList({QStringLiteral("x"), QStringLiteral("y")});
    list.appendInt32(5);
    EXPECT_EQ(list.valueCountAt(0), 3);
    EXPECT_EQ(list.valueCountAt(1), 4);
    EXPECT_EQ(list.valueCountAt(2), 2);
    // A single value such as Int32 has no count and gives -1, the same result as the out-of-range
    // index 4 below.
    EXPECT_EQ(list.valueCountAt(3), -1);
    EXPECT_EQ(list.valueCountAt(4), -1);

    // A list with more elements than allowed fails; nested elements are not counted.
    ArgList read;
    // The bound is inclusive: four elements pass with a limit of 4 and fail with 3.
    EXPECT_TRUE(ArgList::fromByteArray(list.toByteArray(), &read, 4));
    EXPECT_EQ(read.size(), 4);
    ArgList untouched;
    // The target starts non-empty so that a failed parse which cleared or partly filled it would
    // be noticed.
    untouched.appendBool(true);
    const ArgList before = untouched;
    EXPECT_FALSE(ArgList::fromByteArray(list.toByteArray(), &untouched, 3));
    EXPECT_EQ(untouched, before);
    ArgList wrapper;
    wrapper.appendArgList(list);
    // The wrapper has one element of its own, so a limit of 1 accepts it although the nested list
    // holds four.
    EXPECT_TRUE(ArgList::fromByteArray(wrapper.toByteArray(), &read, 1));
}
