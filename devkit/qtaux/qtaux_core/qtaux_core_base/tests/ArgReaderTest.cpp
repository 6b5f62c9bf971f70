/*
 * Checks sequential, typed reading of an ArgList through ArgReader. A reader takes a list or its
 * bytes, keeps its own copy, and moves one element forward on each successful read. The first
 * failure, whether in construction or in a read, fixes the error text and stops progress: hasNext
 * turns false, the index stays put, and later reads return defaults. Callers can therefore do a
 * whole run of reads and check hasError once at the end.
 */
#include "serialization/ArgReader.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QSize>
#include <QString>

TEST(ArgReaderTest, ReadsEveryKindInOrder)
{
    ArgList list;
    list.appendBool(true);
    list.appendByteArray("ab");
    list.appendDouble(2.5);
    list.appendInt16(-3);
    list.appendInt16List({1, 2});
    list.appendInt32(-4);
    list.appendInt64(-5);
    list.appendInt64List({6});
    list.appendInt8(-7);
    list.appendInt8List({8});
    list.appendSize(QSize(9, 10));
    list.appendString(QStringLiteral("s"));
    list.appendUInt16(11);
    list.appendUInt32(12);
    list.appendStringList({QStringLiteral("t")});
    ArgList inner;
    inner.appendInt8(13);
    list.appendArgList(inner);

    // A reader built from the bytes of a temporary list keeps its own copy.
    ArgReader reader(ArgList(list).toByteArray());
    EXPECT_TRUE(reader.hasNext());
    EXPECT_EQ(reader.readBool(), true);
    EXPECT_EQ(reader.readByteArray(), QByteArray("ab"));
    // 2.5 has an exact binary form, so plain equality is enough here.
    EXPECT_EQ(reader.readDouble(), 2.5);
    EXPECT_EQ(reader.readInt16(), -3);
    EXPECT_EQ(reader.readInt16List(), (QList<qint16> {1, 2}));
    EXPECT_EQ(reader.readInt32(), -4);
    EXPECT_EQ(reader.readInt64(), -5);
    EXPECT_EQ(reader.readInt64List(), QList<qint64> {6});
    EXPECT_EQ(reader.readInt8(), -7);
    EXPECT_EQ(reader.readInt8List(), QList<qint8> {8});
    EXPECT_EQ(reader.readSize(), QSize(9, 10));
    EXPECT_EQ(reader.readString(), QStringLiteral("s"));
    EXPECT_EQ(reader.readUInt16(), 11);
    EXPECT_EQ(reader.readUInt32(), 12u);
    EXPECT_EQ(reader.readStringList(), QStringList {QStringLiteral("t")});
    EXPECT_EQ(reader.readArgList(), inner);
    // The index counts elements, not bytes: after the sixteen reads above it equals the list size
    // of 16.
    EXPECT_EQ(reader.nextIndex(), list.size());
    EXPECT_FALSE(reader.hasNext());
    EXPECT_FALSE(reader.hasError());
    EXPECT_TRUE(reader.errorText().isEmpty());
}

TEST(ArgReaderTest, FirstFailureWinsAndLaterReadsReturnDefaults)
{
    ArgList list;
    list.appendInt16(5);
    list.appendString(QStringLiteral("a"));
    list.appendSize(QSize(1, 2));
    ArgReader reader(list);
    EXPECT_EQ(reader.readInt16(), 5);
    EXPECT_EQ(reader.nextIndex(), 1);
    // Element 1 is a String, so the Int32 read fails. It returns 0, which could also be real data;
    // only hasError tells the two apart.
    EXPECT_EQ(reader.readInt32(), 0);
    EXPECT_TRUE(reader.hasError());
    EXPECT_EQ(reader.errorText(), QStringLiteral("Cannot read qint32 by index 1"));
    EXPECT_EQ(reader.nextIndex(), 1);
    // Two elements are still unread, but the error makes hasNext false, so a loop driven by it
    // ends instead of spinning on index 1.
    EXPECT_FALSE(reader.hasNext());
    // Element 1 is a String, but an error is already set.
    EXPECT_TRUE(reader.readString().isNull());
    // The default size is QSize(-1, -1), Qt's invalid size, and not 0 by 0. Element 2 really is a
    // Size, but the earlier error keeps it from being read.
    EXPECT_EQ(reader.readSize(), QSize(-1, -1));
    EXPECT_EQ(reader.errorText(), QStringLiteral("Cannot read qint32 by index 1"));
    EXPECT_EQ(reader.nextIndex(), 1);
}

TEST(ArgReaderTest, FailureTextAndDefaultOfEveryRead)
{
    // Each read on a list whose only element is a Rect (which no read accepts).
    ArgList rect;
    // The assertion matters: if the parse failed and left the list empty, the reads below would
    // fail with the same text at index 0, and the test would pass without ever meeting an element
    // of the wrong kind.
    ASSERT_TRUE(ArgList::fromByteArray(QByteArray(17, '\0').replace(0, 1, "\x22"), &rect));
    // Makes a new reader for each call, since an error sticks and a shared reader would keep
    // reporting the first type word. The callback does the read and tells whether the default came
    // back.
    const auto failing = [&](const std::function<bool(ArgReader &)> &readIsDefault, const char *typeWord) {
        // All rows share the expectations in this lambda, so the trace is what names the failing
        // type in the test output.
        SCOPED_TRACE(typeWord);
        ArgReader reader(rect);
        EXPECT_TRUE(readIsDefault(reader));
        EXPECT_EQ(
            reader.errorText(), QStringLiteral("Cannot read %1 by index 0").arg(QLatin1String(typeWord)));
    };
    failing([](ArgReader &r) { return r.readBool() == false; }, "bool");
    failing([](ArgReader &r) { return r.readByteArray().isEmpty(); }, "QByteArray");
    failing([](ArgReader &r) { return r.readDouble() == 0.0; }, "double");
    failing([](ArgReader &r) { return r.readInt16() == 0; }, "qint16");
    failing([](ArgReader &r) { return r.readInt16List().isEmpty(); }, "QList<qint16>");
    failing([](ArgReader &r) { return r.readInt32() == 0; }, "qint32");
    failing([](ArgReader &r) { return r.readInt64() == 0; }, "qint64");
    failing([](ArgReader &r) { return r.readInt64List().isEmpty(); }, "QList<qint64>");
    failing([](ArgReader &r) { return r.readInt8() == 0; }, "qint8");
    failing([](ArgReader &r) { return r.readInt8List().isEmpty(); }, "QList<qint8>");
    failing([](ArgReader &r) { return r.readSize() == QSize(-1, -1); }, "QSize");
    failing([](ArgReader &r) { return r.readString().isNull(); }, "QString");
    failing([](ArgReader &r) { return r.readUInt16() == 0; }, "quint16");
    failing([](ArgReader &r) { return r.readUInt32() == 0; }, "quint32");
    failing([](ArgReader &r) { return r.readStringList().isEmpty(); }, "QStringList");
    failing([](ArgReader &r) { return r.readArgList().isEmpty(); }, "ArgList");
}

TEST(ArgReaderTest, NoConversionBetweenKinds)
{
    ArgList list;
    list.appendInt8(1);
    list.appendInt32(1);
    ArgReader reader(list);
    EXPECT_EQ(reader.readInt16(), 0);
    EXPECT_EQ(reader.errorText(), QStringLiteral("Cannot read qint16 by index 0"));

    ArgReader second(list);
    // Moves past the Int8 so that the next read meets the Int32. Equal width does not help: an
    // Int32 holding 1 is still refused as a quint32, and the message names index 1.
    second.readInt8();
    EXPECT_EQ(second.readUInt32(), 0u);
    EXPECT_EQ(second.errorText(), QStringLiteral("Cannot read quint32 by index 1"));
}

TEST(ArgReaderTest, EmptyAndMalformedInput)
{
    // Braces are needed here and for the QByteArray case below; with parentheses the line would
    // declare a function instead of creating a reader.
    ArgReader empty {ArgList()};
    EXPECT_FALSE(empty.hasNext());
    EXPECT_FALSE(empty.readBool());
    EXPECT_EQ(empty.errorText(), QStringLiteral("Cannot read bool by index 0"));

    // Zero bytes parse as an empty list, so there is no error until something is read.
    ArgReader fromNoBytes {QByteArray()};
    EXPECT_FALSE(fromNoBytes.hasError());
    EXPECT_FALSE(fromNoBytes.hasNext());

    // Bytes that do not parse put the reader in the error state from the start. The read that
    // follows must not replace this message with one about index 0.
    ArgReader malformed {QByteArray::fromHex("0601")};
    EXPECT_TRUE(malformed.hasError());
    EXPECT_EQ(malformed.errorText(), QStringLiteral("Cannot create ArgList from QByteArray"));
    EXPECT_FALSE(malformed.hasNext());
    EXPECT_EQ(malformed.readInt32(), 0);
    EXPECT_EQ(malformed.errorText(), QStringLiteral("Cannot create ArgList from QByteArray"));

    // Reading past the end names the element count as the index.
    ArgList two;
    two.appendBool(false);
    two.appendBool(true);
    ArgReader past(two);
    EXPECT_TRUE(past.hasNext());
    past.readBool();
    EXPECT_TRUE(past.hasNext());
    past.readBool();
    EXPECT_FALSE(past.hasNext());
    past.readBool();
    EXPECT_EQ(past.errorText(), QStringLiteral("Cannot read bool by index 2"));
}

TEST(ArgReaderTest, ReaderKeepsItsOwnCopy)
{
    ArgList list;
    list.appendInt32(1);
    ArgReader reader(list);
    // The list is emptied and refilled with a String. A reader that only referred to it would now
    // fail to read an Int32.
    list.clear();
    list.appendString(QStringLiteral("changed"));
    EXPECT_EQ(reader.readInt32(), 1);
    EXPECT_FALSE(reader.hasError());
}

TEST(ArgReaderTest, PrintForm)
{
    ArgList list;
    list.appendInt16(5);
    ArgReader reader(list);
    EXPECT_EQ(
        reader.toString(), QStringLiteral("ArgReader[m_args=ArgList[Int16:5], m_nextIndex=0, m_errorText=]"));
    // Asking for a Bool where an Int16 stands changes only the error text; the printed index stays
    // 0.
    reader.readBool();
    EXPECT_EQ(reader.toString(),
        QStringLiteral("ArgReader[m_args=ArgList[Int16:5], m_nextIndex=0, "
                       "m_errorText=Cannot read bool by index 0]"));
}
