#include <gtest/gtest.h>

#include "UnreadTextMessagesSummary.h"

#include "serialization/ArgList.h"
#include "test_support/LogCapture.h"

TEST(UnreadTextMessagesSummaryTest, ExampleBytes)
{
    const UnreadTextMessagesSummary summary(5, {{7, FlatSet<qint64>({100, 101})}});
    const QByteArray expected = QByteArray::fromHex("08"
                                                    "0500000000000000"
                                                    "08"
                                                    "0700000000000000"
                                                    "12"
                                                    "02000000"
                                                    "6400000000000000"
                                                    "6500000000000000");
    EXPECT_EQ(expected.size(), 39);
    EXPECT_EQ(summary.toByteArray(), expected);
    EXPECT_EQ(UnreadTextMessagesSummary::fromByteArray(expected), summary);
    EXPECT_EQ(summary.unreadTextMessageCount(7), 2);
    EXPECT_EQ(summary.unreadTextMessageCount(8), 0);
}

TEST(UnreadTextMessagesSummaryTest, NullAndEmptyForms)
{
    test_support::LogCapture log;
    const UnreadTextMessagesSummary null = UnreadTextMessagesSummary::fromByteArray(QByteArray());
    EXPECT_TRUE(null.isNull());
    EXPECT_TRUE(null.toByteArray().isEmpty());
    EXPECT_EQ(null.unreadTextMessageCount(7), 0);
    EXPECT_TRUE(log.lines().isEmpty());

    const UnreadTextMessagesSummary empty(5, {});
    EXPECT_EQ(empty.toByteArray(), QByteArray::fromHex("080500000000000000"));
    const UnreadTextMessagesSummary emptyReadBack
        = UnreadTextMessagesSummary::fromByteArray(empty.toByteArray());
    EXPECT_FALSE(emptyReadBack.isNull());
    EXPECT_EQ(emptyReadBack.userId(), 5);
    EXPECT_TRUE(emptyReadBack.unreadTextMessageIdsByRoomId().isEmpty());

    const UnreadTextMessagesSummary emptyRoom(5, {{3, FlatSet<qint64>()}});
    const UnreadTextMessagesSummary emptyRoomReadBack
        = UnreadTextMessagesSummary::fromByteArray(emptyRoom.toByteArray());
    EXPECT_EQ(emptyRoomReadBack, emptyRoom);
    EXPECT_TRUE(emptyRoomReadBack.unreadTextMessageIdsByRoomId().contains(3));
}

TEST(UnreadTextMessagesSummaryTest, IdsAreSortedAndLaterRoomWins)
{
    ArgList args;
    args.appendInt64(1);
    args.appendInt64(9);
    args.appendInt64List({5, 3, 5, 1});
    args.appendInt64(4);
    args.appendInt64List({8});
    args.appendInt64(9);
    args.appendInt64List({2, 2});
    const UnreadTextMessagesSummary summary = UnreadTextMessagesSummary::fromByteArray(args.toByteArray());
    EXPECT_EQ(summary.unreadTextMessageIdsByRoomId().value(9).values(), QList<qint64>({2}));
    EXPECT_EQ(summary.unreadTextMessageIdsByRoomId().value(4).values(), QList<qint64>({8}));

    ArgList sorted;
    sorted.appendInt64(1);
    sorted.appendInt64(9);
    sorted.appendInt64List({5, 3, 5, 1});
    EXPECT_EQ(UnreadTextMessagesSummary::fromByteArray(sorted.toByteArray())
                  .unreadTextMessageIdsByRoomId()
                  .value(9)
                  .values(),
        QList<qint64>({1, 3, 5}));
}

TEST(UnreadTextMessagesSummaryTest, UnreadableInputGivesNullWithLog)
{
    ArgList roomWithoutList;
    roomWithoutList.appendInt64(1);
    roomWithoutList.appendInt64(9);

    ArgList wrongUserKind;
    wrongUserKind.appendInt32(1);

    struct Case
    {
        QByteArray bytes;
        QString error;
    };
    const Case cases[] = {
        {roomWithoutList.toByteArray(), QStringLiteral("Cannot read QList<qint64> by index 2")},
        {wrongUserKind.toByteArray(), QStringLiteral("Cannot read qint64 by index 0")},
        {QByteArray::fromHex("08"), QStringLiteral("Cannot create ArgList from QByteArray")},
    };
    for (const Case &c : cases) {
        test_support::LogCapture log;
        EXPECT_TRUE(UnreadTextMessagesSummary::fromByteArray(c.bytes).isNull());
        EXPECT_TRUE(log.contains(QtCriticalMsg, c.error)) << c.error.toStdString();
        EXPECT_EQ(log.lines().size(), 1);
    }
}
