/*
 * Tests a LocalDataItem whose data bytes hold a map from message id to read time, stored as two
 * Int64 lists of equal length in an ArgList. The setter, the reader and toString are checked
 * against bytes built by readTimestampsItem. Bytes that do not fit this form must give an empty
 * map and one critical line.
 */
#include <gtest/gtest.h>

#include "LocalDataItem.h"
#include "serialization/ArgList.h"
#include "test_support/LogCapture.h"

namespace {

using ReadTimes = QMap<qint64, qint64>;

// Does not compare the lengths, so tests can also build items with mismatched lists.
LocalDataItem readTimestampsItem(const QList<qint64> &ids, const QList<qint64> &times)
{
    ArgList args;
    args.appendInt64List(ids);
    args.appendInt64List(times);
    return LocalDataItem(1, LocalDataItemDataType::TextMessagesReadTimestamps, args.toByteArray());
}

TEST(LocalDataItem, NullItem)
{
    const LocalDataItem null;
    EXPECT_TRUE(null.isNull());
    EXPECT_EQ(null.localDataItemId(), 0);
    EXPECT_EQ(null.dataType(), LocalDataItemDataType::Undefined);
    EXPECT_TRUE(null.data().isEmpty());
}

TEST(LocalDataItem, ReadTimestampsRoundTrip)
{
    // Starts with another type and other data to show that the setter replaces both and leaves the
    // id 5 alone.
    LocalDataItem item(5, LocalDataItemDataType::StorageCache, "snapshot");
    item.setDataAsTextMessagesReadTimestamps({{7, 100}, {3, 50}});
    EXPECT_EQ(item.dataType(), LocalDataItemDataType::TextMessagesReadTimestamps);
    EXPECT_EQ(item.localDataItemId(), 5);
    EXPECT_FALSE(item.isNull());
    // The ids come out ascending, 3 before 7, because a QMap iterates by key; each time keeps the
    // position of its id.
    EXPECT_EQ(item.data(), readTimestampsItem({3, 7}, {50, 100}).data());
    EXPECT_EQ(item.dataAsTextMessagesReadTimestamps(), (ReadTimes {{3, 50}, {7, 100}}));

    item.setDataAsTextMessagesReadTimestamps({});
    // An empty map still writes its two empty lists, so the data is not empty and reads back
    // without being malformed.
    EXPECT_EQ(item.data(), QByteArray::fromHex("12000000001200000000"));
    EXPECT_TRUE(item.dataAsTextMessagesReadTimestamps().isEmpty());
}

TEST(LocalDataItem, FirstOccurrenceOfARepeatedIdWins)
{
    // Id 5 comes with the times 1 and 2, and 1 stays. Plain inserts into a QMap in list order
    // would leave 2.
    EXPECT_EQ(readTimestampsItem({5, 5}, {1, 2}).dataAsTextMessagesReadTimestamps(), (ReadTimes {{5, 1}}));
}

TEST(LocalDataItem, MalformedDataGivesEmptyMapAndOneLine)
{
    struct Case
    {
        const char *what;
        LocalDataItem item;
        QString logLine;
    };
    ArgList oneList;
    oneList.appendInt64List({1});
    // The item of another type is refused for its type before its bytes matter. Bytes that cannot
    // be read as an ArgList are reported as an empty one.
    const QList<Case> cases {
        {"other type", LocalDataItem(1, LocalDataItemDataType::StorageCache, QByteArray()),
            "Wrong data type: \"StorageCache\""},
        {"lengths differ", readTimestampsItem({1, 2}, {1, 2, 3}),
            "Wrong args: \"ArgList[Int64List(2)[1, 2], Int64List(3)[1, 2, 3]]\""},
        {"one list",
            LocalDataItem(1, LocalDataItemDataType::TextMessagesReadTimestamps, oneList.toByteArray()),
            "Wrong args: \"ArgList[Int64List(1)[1]]\""},
        {"not an ArgList", LocalDataItem(1, LocalDataItemDataType::TextMessagesReadTimestamps, "\xff"),
            "Wrong args: \"ArgList[]\""},
    };
    for (const Case &c : cases) {
        test_support::LogCapture log;
        EXPECT_TRUE(c.item.dataAsTextMessagesReadTimestamps().isEmpty()) << c.what;
        ASSERT_EQ(log.lines().size(), 1) << c.what;
        EXPECT_EQ(log.lines().constFirst().type, QtCriticalMsg);
        EXPECT_EQ(log.lines().constFirst().text, c.logLine) << c.what;
    }
}

TEST(LocalDataItem, PrintForm)
{
    EXPECT_EQ(readTimestampsItem({3, 7}, {50, 100}).toString(),
        "LocalDataItem[m_dataType.name()=TextMessagesReadTimestamps, textMessageIds={3,7}, "
        "readTimestamps={50,100}]");
    // Only items of the timestamps type print decoded lists; other data shows just its type.
    EXPECT_EQ(LocalDataItem(1, LocalDataItemDataType::StorageCache, "x").toString(),
        "LocalDataItem[m_dataType.name()=StorageCache]");
}

} // namespace
