/*
 * Checks Asn1ArgList against fixed BER vectors, by round trips and with malformed input. One table
 * pairs each writer call with the octets it must give, and a second one lists inputs that must be
 * refused. The single tests cover the getters' rules on kind and size, every truncation of a
 * realistic message, and very deep nesting. Where a read has to fail, the output is first given a
 * recognisable value and compared afterwards, which proves that the failure left it alone.
 */
#include <gtest/gtest.h>

#include "Asn1ArgList.h"
#include "Asn1PredefinedTags.h"
#include "test_support/LogCapture.h"
#include "test_support/QtPrinters.h"

#include <functional>
#include <limits>

namespace {

// QByteArray::fromHex skips characters that are not hex digits, so the vectors may contain spaces
// for readability.
QByteArray argListHex(const char *hex)
{
    return QByteArray::fromHex(hex);
}

// EXPECT_TRUE rather than ASSERT_TRUE, because the fatal macros need a function returning void.
// After a failed parse the caller gets an empty list, and the hex text in the message identifies
// the vector.
Asn1ArgList parsedArgList(const char *hex)
{
    Asn1ArgList list;
    EXPECT_TRUE(Asn1ArgList::fromByteArray(argListHex(hex), &list)) << hex;
    return list;
}

// Encodes to 04 02 61 62 04 01 63. These seven octets are the content behind the length 07 in the
// constructed vectors below.
Asn1ArgList twoOctetStrings()
{
    Asn1ArgList list;
    list.appendOctetString(QByteArray("ab"));
    list.appendOctetString(QStringLiteral("c"));
    return list;
}

// A list that is not empty, for checking that failed reads leave their output alone.
Asn1ArgList sentinelArgList()
{
    Asn1ArgList list;
    list.appendNull();
    return list;
}

} // namespace

// One row of the writer table. The write callable must append exactly one element and give the
// same octets on each call, since the test runs it twice on the same list.
struct WriterCase
{
    const char *name;
    std::function<void(Asn1ArgList *)> write;
    QByteArray expected;
};

class Asn1Writers : public testing::TestWithParam<WriterCase>
{
};

TEST_P(Asn1Writers, WriteTheVectorAsOneElement)
{
    const WriterCase &c = GetParam();
    Asn1ArgList list;
    c.write(&list);
    EXPECT_EQ(list.toByteArray(), c.expected);
    ASSERT_EQ(list.size(), 1);
    // The element appended second starts where the first one ends.
    c.write(&list);
    ASSERT_EQ(list.size(), 2);
    QByteArray second;
    ASSERT_TRUE(list.getElement(1, true, &second));
    EXPECT_EQ(second, c.expected);
    Asn1ArgList parsed;
    ASSERT_TRUE(Asn1ArgList::fromByteArray(list.toByteArray(), &parsed));
    // Equality also compares the start offsets, so the parser has to find the same element
    // boundaries that the writers recorded, not just hold the same octets.
    EXPECT_EQ(parsed, list);
}

// The integers sit on both sides of the points where the content grows: 127 fits in 7f, while 128
// needs 00 80 because a lone 80 means -128. The octet strings do the same for the length forms:
// 200 takes 81 c8, 300 takes 82 01 2c, and 70000 takes four value octets, 84 00 01 11 70. The row
// names become test names, so they must be unique and limited to letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Vectors, Asn1Writers,
    testing::Values(
        WriterCase {"Integer0", [](Asn1ArgList *l) { l->appendInteger(0); }, argListHex("020100")},
        WriterCase {"Integer1", [](Asn1ArgList *l) { l->appendInteger(1); }, argListHex("020101")},
        WriterCase {"Integer3", [](Asn1ArgList *l) { l->appendInteger(3); }, argListHex("020103")},
        WriterCase {"Integer127", [](Asn1ArgList *l) { l->appendInteger(127); }, argListHex("02017f")},
        WriterCase {"Integer128", [](Asn1ArgList *l) { l->appendInteger(128); }, argListHex("02020080")},
        WriterCase {"Integer200", [](Asn1ArgList *l) { l->appendInteger(200); }, argListHex("020200c8")},
        WriterCase {"Integer255", [](Asn1ArgList *l) { l->appendInteger(255); }, argListHex("020200ff")},
        WriterCase {"Integer256", [](Asn1ArgList *l) { l->appendInteger(256); }, argListHex("02020100")},
        WriterCase {"Integer300", [](Asn1ArgList *l) { l->appendInteger(300); }, argListHex("0202012c")},
        WriterCase {
            "Integer65536", [](Asn1ArgList *l) { l->appendInteger(65536); }, argListHex("0203010000")},
        WriterCase {"IntegerMinus1", [](Asn1ArgList *l) { l->appendInteger(-1); }, argListHex("0201ff")},
        WriterCase {"IntegerMinus128", [](Asn1ArgList *l) { l->appendInteger(-128); }, argListHex("020180")},
        WriterCase {
            "IntegerMinus129", [](Asn1ArgList *l) { l->appendInteger(-129); }, argListHex("0202ff7f")},
        WriterCase {"IntegerMax",
            [](Asn1ArgList *l) { l->appendInteger(std::numeric_limits<qint32>::max()); },
            argListHex("02047fffffff")},
        WriterCase {"IntegerMin",
            [](Asn1ArgList *l) { l->appendInteger(std::numeric_limits<qint32>::min()); },
            argListHex("020480000000")},
        WriterCase {"Enumerated2", [](Asn1ArgList *l) { l->appendEnumerated(2); }, argListHex("0a0102")},
        WriterCase {"BooleanTrue", [](Asn1ArgList *l) { l->appendBoolean(true); }, argListHex("0101ff")},
        WriterCase {"BooleanFalse", [](Asn1ArgList *l) { l->appendBoolean(false); }, argListHex("010100")},
        WriterCase {"Null", [](Asn1ArgList *l) { l->appendNull(); }, argListHex("0500")},
        WriterCase {"EmptyOctetString", [](Asn1ArgList *l) { l->appendOctetString(QByteArray()); },
            argListHex("0400")},
        WriterCase {
            "EmptySequence", [](Asn1ArgList *l) { l->appendSequence(Asn1ArgList()); }, argListHex("3000")},
        WriterCase {"EmptySet", [](Asn1ArgList *l) { l->appendSet(Asn1ArgList()); }, argListHex("3100")},
        WriterCase {"OctetString200", [](Asn1ArgList *l) { l->appendOctetString(QByteArray(200, 'x')); },
            argListHex("0481c8") + QByteArray(200, 'x')},
        WriterCase {"OctetString300", [](Asn1ArgList *l) { l->appendOctetString(QByteArray(300, 'y')); },
            argListHex("0482012c") + QByteArray(300, 'y')},
        WriterCase {"OctetString70000", [](Asn1ArgList *l) { l->appendOctetString(QByteArray(70000, 'z')); },
            argListHex("048400011170") + QByteArray(70000, 'z')},
        WriterCase {"TextIsUtf8", [](Asn1ArgList *l) { l->appendOctetString(QStringLiteral("\u00e9a")); },
            argListHex("0403c3a961")},
        WriterCase {"ContextPrimitive7",
            [](Asn1ArgList *l) { l->appendContextPrimitive(7, QStringLiteral("cn")); },
            argListHex("8702636e")},
        WriterCase {"ContextPrimitive0",
            [](Asn1ArgList *l) { l->appendContextPrimitive(0, QStringLiteral("\u00e9")); },
            argListHex("8002c3a9")},
        WriterCase {"ContextConstructed3",
            [](Asn1ArgList *l) { l->appendContextConstructed(3, twoOctetStrings()); },
            argListHex("a307040261620401 63")},
        WriterCase {"SequenceOfTwo", [](Asn1ArgList *l) { l->appendSequence(twoOctetStrings()); },
            argListHex("3007040261620401 63")},
        WriterCase {"SetOfTwo", [](Asn1ArgList *l) { l->appendSet(twoOctetStrings()); },
            argListHex("310704026162040163")}),
    [](const testing::TestParamInfo<WriterCase> &info) { return std::string(info.param.name); });

TEST(Asn1ArgList, EveryWriterRoundTripsThroughItsReader)
{
    // Negative values appear only where they need four content octets. Shorter contents are read
    // as unsigned, so -1, written as ff, would come back as 255. 0xFFFFFF is written as 00 ff ff
    // ff and therefore takes the two's-complement path with its sign bit clear.
    const qint32 integers[] = {0, 1, 127, 128, 255, 256, 32767, 32768, 65535, 65536, 0xFFFFFF, 0x1000000,
        std::numeric_limits<qint32>::max(), std::numeric_limits<qint32>::min(), -0x1000000 - 1};
    for (qint32 value : integers) {
        Asn1ArgList list;
        list.appendInteger(value);
        list.appendEnumerated(value);
        // 7 is not among the tested values, so a getter that returned true without writing its
        // output would be noticed.
        qint32 integer = 7;
        qint32 enumerated = 7;
        ASSERT_TRUE(list.getInteger(0, &integer)) << value;
        ASSERT_TRUE(list.getEnumerated(1, &enumerated)) << value;
        EXPECT_EQ(integer, value);
        EXPECT_EQ(enumerated, value);
    }

    // The binary value has zero octets and octets that look like BER headers, which must pass
    // through as plain content. The text mixes characters of one, two and three UTF-8 octets, so a
    // length counted in characters would be wrong.
    const QByteArray binary = argListHex("00ff30a08000");
    const QString text = QStringLiteral("cn=J\u00fcrgen,o=\u4e2d");
    Asn1ArgList inner;
    inner.appendOctetString(binary);
    inner.appendOctetString(text);
    Asn1ArgList list;
    list.appendSequence(inner);
    list.appendSet(inner);
    list.appendOctetString(binary);
    list.appendOctetString(text);

    Asn1ArgList sequence;
    Asn1ArgList set;
    QByteArray bytes;
    QString string;
    ASSERT_TRUE(list.getSequence(0, &sequence));
    ASSERT_TRUE(list.getSet(1, &set));
    EXPECT_EQ(sequence, inner);
    EXPECT_EQ(set, inner);
    ASSERT_TRUE(list.getOctetString(2, &bytes));
    ASSERT_TRUE(list.getOctetString(3, &string));
    EXPECT_EQ(bytes, binary);
    EXPECT_EQ(string, text);
    // Reads from the extracted list, which shows that a nested list has usable offsets of its own,
    // counted from the start of its content.
    ASSERT_TRUE(sequence.getOctetString(1, &string));
    EXPECT_EQ(string, text);
}

TEST(Asn1ArgList, ParsesElementsAndRecordsWhereEachStarts)
{
    // Two elements, starting at offsets 0 and 3; the second has no content.
    const Asn1ArgList list = parsedArgList("0201050400");
    ASSERT_EQ(list.size(), 2);
    QByteArray first;
    QByteArray second;
    ASSERT_TRUE(list.getElement(0, true, &first));
    ASSERT_TRUE(list.getElement(1, true, &second));
    EXPECT_EQ(first, argListHex("020105"));
    EXPECT_EQ(second, argListHex("0400"));

    // Starts out non-empty, so the checks show that parsing an empty array succeeds and clears
    // what the list held before.
    Asn1ArgList empty = sentinelArgList();
    ASSERT_TRUE(Asn1ArgList::fromByteArray(QByteArray(), &empty));
    EXPECT_EQ(empty.size(), 0);
    EXPECT_TRUE(empty.toByteArray().isEmpty());
}

TEST(Asn1ArgList, GettersReadOnlyTheirOwnKindAndSize)
{
    // Twelve elements, indices 0 to 11. The spaces do not always separate elements: the first one
    // falls inside element 1, 02 02 ff ff, and elements 5 and 6 are 02 01 00 and 02 01 ff.
    const Asn1ArgList list = parsedArgList("020301000002 02ffff 0a0101 2403040161 0403616263 020100 0201ff"
                                           "0204ffffffff 0200 020500000000ff 3000 3100");
    qint32 value = -7;
    EXPECT_TRUE(list.getInteger(0, &value));
    EXPECT_EQ(value, 65536);
    EXPECT_TRUE(list.getInteger(1, &value));
    EXPECT_EQ(value, 65535);
    EXPECT_TRUE(list.getInteger(5, &value));
    EXPECT_EQ(value, 0);
    // One octet reads unsigned; four octets are two's complement.
    EXPECT_TRUE(list.getInteger(6, &value));
    EXPECT_EQ(value, 255);
    EXPECT_TRUE(list.getInteger(7, &value));
    EXPECT_EQ(value, -1);

    // One sentinel serves all the failing calls that follow; a write by any of them other than -7
    // that is not overwritten shows at the single check after the group.
    value = -7;
    EXPECT_FALSE(list.getInteger(8, &value)) << "empty content";
    EXPECT_FALSE(list.getInteger(9, &value)) << "five octets";
    EXPECT_FALSE(list.getInteger(2, &value)) << "an ENUMERATED";
    EXPECT_FALSE(list.getEnumerated(0, &value)) << "an INTEGER";
    EXPECT_FALSE(list.getInteger(-1, &value));
    EXPECT_FALSE(list.getInteger(list.size(), &value));
    EXPECT_EQ(value, -7);
    EXPECT_TRUE(list.getEnumerated(2, &value));
    EXPECT_EQ(value, 1);

    QByteArray bytes = "unchanged";
    QString text = QStringLiteral("unchanged");
    // Identifier 24 is 04 with the constructed bit set. The tag comparison includes the form, so
    // it does not match the primitive OCTET STRING.
    EXPECT_FALSE(list.getOctetString(3, &bytes)) << "a constructed OCTET STRING";
    EXPECT_FALSE(list.getOctetString(3, &text));
    EXPECT_FALSE(list.getOctetString(0, &bytes));
    EXPECT_EQ(bytes, "unchanged");
    EXPECT_EQ(text, QStringLiteral("unchanged"));
    EXPECT_TRUE(list.getOctetString(4, &bytes));
    EXPECT_EQ(bytes, "abc");

    Asn1ArgList nested = sentinelArgList();
    EXPECT_FALSE(list.getSequence(11, &nested)) << "a SET";
    EXPECT_FALSE(list.getSet(10, &nested)) << "a SEQUENCE";
    // Element 3 is constructed as a SEQUENCE is, but its tag number is 4 instead of 16, so the
    // form alone must not be enough.
    EXPECT_FALSE(list.getSequence(3, &nested));
    EXPECT_EQ(nested, sentinelArgList());
    EXPECT_TRUE(list.getSequence(10, &nested));
    EXPECT_EQ(nested.size(), 0);

    EXPECT_EQ(list.tagAt(3), Asn1Tag(Asn1Tag::UniversalClass, Asn1Tag::Constructed, 4));
    // Index 12 is one past the last element.
    EXPECT_TRUE(list.tagAt(12).m_isNull);

    QByteArray element;
    ASSERT_TRUE(list.getElement(4, false, &element));
    EXPECT_EQ(element, "abc");
    ASSERT_TRUE(list.getElement(4, true, &element));
    EXPECT_EQ(element, argListHex("0403616263"));
    element = "unchanged";
    EXPECT_FALSE(list.getElement(12, true, &element));
    EXPECT_EQ(element, "unchanged");
}

TEST(Asn1ArgList, ASequenceWhoseContentDoesNotParseIsNotRead)
{
    // The outer element is complete; its content announces more than it holds.
    const Asn1ArgList list = parsedArgList("3003 040561");
    Asn1ArgList nested = sentinelArgList();
    EXPECT_FALSE(list.getSequence(0, &nested));
    EXPECT_EQ(nested, sentinelArgList());
    // The content can still be fetched raw, because getElement does not parse it: 04 05 61
    // announces five octets and holds one.
    QByteArray content;
    ASSERT_TRUE(list.getElement(0, false, &content));
    EXPECT_EQ(content, argListHex("040561"));
}

// Every reader must refuse malformed input without reading outside it, without logging
// more than the one unsupported-length line, and without changing its output.
struct MalformedCase
{
    const char *name;
    QByteArray input;
    bool logsUnsupportedLength;
};

class Asn1Malformed : public testing::TestWithParam<MalformedCase>
{
};

TEST_P(Asn1Malformed, FailsCleanlyAndLeavesTheOutput)
{
    const MalformedCase &c = GetParam();
    // Created before the parse, so that messages logged during it can be examined below.
    test_support::LogCapture log;
    Asn1ArgList list = sentinelArgList();
    EXPECT_FALSE(Asn1ArgList::fromByteArray(c.input, &list));
    EXPECT_EQ(list, sentinelArgList());
    EXPECT_EQ(log.contains(QtCriticalMsg, QStringLiteral("Unsupported Length octets number: ")),
        c.logsUnsupportedLength);
    EXPECT_LE(log.lines().size(), 1);
}

namespace {

QByteArray lengthHeaderAbove2To31()
{
    // The length is 0x80000000, with two content octets behind it. Narrowed to a signed 32-bit
    // integer it would turn negative and could slip under a bounds check.
    QByteArray bytes = argListHex("0484800000000000");
    return bytes;
}

// Nested SEQUENCE headers with four-octet lengths, each announcing far more than follows.
QByteArray nestedOverlongHeaders()
{
    QByteArray bytes;
    // Each header is six octets and announces 0x7ffffff0 = 2147483632 octets of content, while the
    // whole input is only about 1 MiB. The first header alone is therefore enough for a refusal.
    const QByteArray header = argListHex("3084 7ffffff0");
    while (bytes.size() < 1024 * 1024)
        bytes.append(header);
    return bytes;
}

} // namespace

// In SecondElementPastTheEnd the first element is valid, so a parser that filled the output as it
// went would be caught. FiveValueOctets supplies all five octets after 85; with fewer,
// Asn1Length::read would return null before it reaches the log call. IndefiniteLength has the
// octet count 0 and is logged too.
INSTANTIATE_TEST_SUITE_P(Table, Asn1Malformed,
    testing::Values(MalformedCase {"LengthPastTheEnd", argListHex("0202 05"), false},
        MalformedCase {"SecondElementPastTheEnd", argListHex("020105 0405 6162"), false},
        MalformedCase {"FourOctetLengthOf2To31", lengthHeaderAbove2To31(), false},
        MalformedCase {"FourOctetLengthAllOnes", argListHex("0484ffffffff00"), false},
        MalformedCase {"IndefiniteLength", argListHex("30800000"), true},
        MalformedCase {"FiveValueOctets", argListHex("0485000000000100"), true},
        MalformedCase {"MultiOctetTagNumber", argListHex("1f810100"), false},
        MalformedCase {"UniversalTagZero", argListHex("0000"), false},
        MalformedCase {"IdentifierOnly", argListHex("30"), false},
        MalformedCase {"NestedOverlongHeaders", nestedOverlongHeaders(), false}),
    [](const testing::TestParamInfo<MalformedCase> &info) { return std::string(info.param.name); });

TEST(Asn1ArgList, NoPrefixOfAMessageParses)
{
    // A search result entry with two attributes, as a directory server sends it.
    Asn1ArgList values;
    values.appendOctetString(QByteArray("person"));
    // 300 octets push this string and the structures around it into long-form lengths, so some of
    // the cuts below fall inside a multi-octet length.
    values.appendOctetString(QByteArray(300, 'p'));
    Asn1ArgList attribute;
    attribute.appendOctetString(QStringLiteral("objectClass"));
    attribute.appendSet(values);
    Asn1ArgList attributes;
    attributes.appendSequence(attribute);
    attributes.appendSequence(attribute);
    Asn1ArgList entry;
    entry.appendOctetString(QStringLiteral("uid=a,o=x"));
    entry.appendSequence(attributes);
    Asn1ArgList message;
    message.appendInteger(70000);
    message.appendContextConstructed(4, entry);
    Asn1ArgList outer;
    // The message is wrapped in one outer SEQUENCE. Each proper prefix thus cuts that single
    // element and cannot end on an element boundary, which would make it valid.
    outer.appendSequence(message);
    const QByteArray whole = outer.toByteArray();

    test_support::LogCapture log;
    // Starts at 1 because the empty prefix is valid and parses as an empty list.
    for (qsizetype size = 1; size < whole.size(); ++size) {
        Asn1ArgList list = sentinelArgList();
        EXPECT_FALSE(Asn1ArgList::fromByteArray(whole.left(size), &list)) << size;
        EXPECT_EQ(list, sentinelArgList());
    }
    // Truncation alone must not log; the critical message is reserved for unsupported length
    // forms.
    EXPECT_TRUE(log.lines().isEmpty());
    Asn1ArgList list;
    // The counterpart to the loop: the uncut message parses, so the failures above come from the
    // cuts.
    EXPECT_TRUE(Asn1ArgList::fromByteArray(whole, &list));
}

// Guards the rule that parsing does not descend into content. A parser that recursed into each
// SEQUENCE would need a stack frame per level and could exhaust the stack on this input.
TEST(Asn1ArgList, DeepNestingIsReadOneLevelPerCall)
{
    // 1 MiB of consistent SEQUENCE headers: valid BER, nested about 170,000 deep.
    constexpr int HeaderSize = 6;
    // 1048576 / 6 rounds down to 174762 levels.
    constexpr int Depth = 1024 * 1024 / HeaderSize;
    QByteArray bytes(Depth * HeaderSize, Qt::Uninitialized);
    for (int level = 0; level < Depth; ++level) {
        // Everything after this header is its content. The outermost level gets 174761 * 6 =
        // 1048566, written as 30 84 00 0f ff f6, and the innermost gets 0. The four-octet form is
        // used even for small sizes, which keeps each header at six octets and its position at
        // level * HeaderSize.
        const quint32 contentSize = quint32((Depth - level - 1) * HeaderSize);
        char *at = bytes.data() + level * HeaderSize;
        at[0] = char(0x30);
        at[1] = char(0x84);
        at[2] = char(contentSize >> 24);
        at[3] = char(contentSize >> 16);
        at[4] = char(contentSize >> 8);
        at[5] = char(contentSize);
    }
    Asn1ArgList list;
    ASSERT_TRUE(Asn1ArgList::fromByteArray(bytes, &list));
    ASSERT_EQ(list.size(), 1);
    // Each pass removes one header, and the content becomes the list for the next pass. Every
    // level must again hold exactly one element.
    for (int level = 0; level < 64; ++level) {
        Asn1ArgList inner;
        ASSERT_TRUE(list.getSequence(0, &inner)) << level;
        ASSERT_EQ(inner.size(), 1);
        list = inner;
    }
    // After 64 passes 174698 headers remain, which is 1048188 octets.
    EXPECT_EQ(list.toByteArray().size(), (Depth - 64) * HeaderSize);
}
