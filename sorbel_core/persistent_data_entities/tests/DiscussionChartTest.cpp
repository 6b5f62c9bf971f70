/*
 * Checks a per-room chart of which messages are top level, which belong to each discussion and
 * when they were created. Messages passed to the insert and delete methods update these parts
 * together: one with parent 0 is top level, another joins the discussion of its parent. The byte
 * form nests argument lists, with the room id and top-level ids first, then the discussions and
 * the times as byte arrays. Hand-built bytes check writing and reading separately, and broken ones
 * must give a null chart and one log line.
 */
#include <gtest/gtest.h>

#include "DiscussionChart.h"
#include "DiscussionChartSerializer.h"
#include "TextMessage.h"
#include "serialization/ArgList.h"
#include "test_support/LogCapture.h"

namespace {

using Ids = QList<qint64>;
using Times = QMap<qint64, qint64>;

constexpr qint64 roomId = 7;

// Uses one time for both creation and modification. A parent of 0 makes the message top level.
TextMessage chartMessage(
    qint64 textMessageId, qint64 parentTextMessageId, qint64 createdUtcMillis, qint64 inRoomId = roomId)
{
    return TextMessage(textMessageId, 1, inRoomId, parentTextMessageId, TextMessageType::Regular,
        TextMarkupType::TextPlain, "text", TextMessageProperties(), createdUtcMillis, createdUtcMillis);
}

// Empty but not null: it has a room and accepts messages, while a default-made chart refuses them.
DiscussionChart emptyChart()
{
    return DiscussionChart(roomId, FlatSet<qint64>(), {}, {});
}

// Message 3 has the discussion 4, 6. Message 5 has none and so no key in the discussion map, while
// the time map covers all four messages.
DiscussionChart exampleChart()
{
    return DiscussionChart(roomId, FlatSet<qint64> {3, 5}, {{3, FlatSet<qint64> {4, 6}}},
        {{3, 100}, {4, 110}, {5, 120}, {6, 130}});
}

// Builds the bytes expected for exampleChart() with ArgList calls alone, so a layout mistake made
// alike by writer and reader would still be caught.
QByteArray exampleChartBytes()
{
    ArgList discussion;
    // A discussion takes two elements, the top-level id and then one list with the ids of its
    // messages.
    discussion.appendInt64(3);
    discussion.appendInt64List({4, 6});
    ArgList times;
    // The time map is flat: id and time alternate, so four messages take eight elements.
    for (const auto &[id, time] : QList<std::pair<qint64, qint64>> {{3, 100}, {4, 110}, {5, 120}, {6, 130}}) {
        times.appendInt64(id);
        times.appendInt64(time);
    }
    ArgList chart;
    chart.appendInt64(7);
    chart.appendInt64List({3, 5});
    chart.appendByteArray(discussion.toByteArray());
    chart.appendByteArray(times.toByteArray());
    return chart.toByteArray();
}

TEST(DiscussionChart, FollowsInsertsAndDeletes)
{
    DiscussionChart chart = emptyChart();
    chart.onTextMessageInsertedOrUpdated_usedByDiscussionChartCacheOnly(chartMessage(10, 0, 1000));
    // Message 11 names 10 as its parent, so it joins the discussion of 10 and not the top-level
    // ids, while its time goes into the same map as that of 10.
    chart.onTextMessageInsertedOrUpdated_usedByDiscussionChartCacheOnly(chartMessage(11, 10, 1001));
    EXPECT_EQ(chart.topLevelTextMessageIds().values(), (Ids {10}));
    EXPECT_EQ(chart.discussionTextMessageIdsByTopLevelTextMessageId(10).values(), (Ids {11}));
    EXPECT_TRUE(chart.hasDiscussion(10));
    EXPECT_EQ(chart.createdUtcMillisByTextMessageId(), (Times {{10, 1000}, {11, 1001}}));

    // The same chartMessage again changes nothing.
    const DiscussionChart before = chart;
    chart.onTextMessageInsertedOrUpdated_usedByDiscussionChartCacheOnly(chartMessage(11, 10, 1001));
    EXPECT_EQ(chart, before);

    // Deleting 11 empties the discussion of 10, and the key must go with it; a leftover empty
    // entry would fail the isEmpty() check below.
    chart.onTextMessageDeleted_usedByDiscussionChartCacheOnly(chartMessage(11, 10, 1001));
    EXPECT_EQ(chart.topLevelTextMessageIds().values(), (Ids {10}));
    EXPECT_FALSE(chart.hasDiscussion(10));
    EXPECT_TRUE(chart.discussionTextMessageIdsByTopLevelTextMessageId().isEmpty());
    EXPECT_EQ(chart.createdUtcMillisByTextMessageId(), (Times {{10, 1000}}));
}

TEST(DiscussionChart, DiscussionMessageOfAnUnknownParentAddsTheParent)
{
    DiscussionChart chart = emptyChart();
    chart.onTextMessageInsertedOrUpdated_usedByDiscussionChartCacheOnly(chartMessage(21, 20, 5));
    // The chart knows the parent 20 only through message 21, so it lists 20 as top level but has
    // no creation time for it. Code that looks up times must allow for such ids.
    EXPECT_EQ(chart.topLevelTextMessageIds().values(), (Ids {20}));
    EXPECT_EQ(chart.createdUtcMillisByTextMessageId(), (Times {{21, 5}}));

    // Deleting a top-level chartMessage keeps the entry of its discussion.
    chart.onTextMessageDeleted_usedByDiscussionChartCacheOnly(chartMessage(20, 0, 4));
    EXPECT_TRUE(chart.topLevelTextMessageIds().isEmpty());
    EXPECT_TRUE(chart.hasDiscussion(20));
}

TEST(DiscussionChart, DeletingADiscussionMessageWithoutParentEntry)
{
    DiscussionChart chart = emptyChart();
    chart.onTextMessageInsertedOrUpdated_usedByDiscussionChartCacheOnly(chartMessage(30, 0, 1));
    // Message 31 was never inserted and 30 has no discussion entry. The deletion must neither
    // create one nor take 30 away.
    chart.onTextMessageDeleted_usedByDiscussionChartCacheOnly(chartMessage(31, 30, 2));
    EXPECT_FALSE(chart.hasDiscussion(30));
    EXPECT_EQ(chart.topLevelTextMessageIds().values(), (Ids {30}));
}

TEST(DiscussionChart, LookupOfAnIdWithoutDiscussionAddsNoEntry)
{
    const DiscussionChart chart = exampleChart();
    // Operator[] on a mutable QMap would add an empty entry for 5. The lookup must return an empty
    // set without that, which the size of 1 confirms.
    EXPECT_TRUE(chart.discussionTextMessageIdsByTopLevelTextMessageId(5).isEmpty());
    EXPECT_FALSE(chart.hasDiscussion(5));
    EXPECT_EQ(chart.discussionTextMessageIdsByTopLevelTextMessageId().size(), 1);
}

TEST(DiscussionChart, PrintFormShowsSizesOnly)
{
    EXPECT_EQ(DiscussionChart().toString(), QStringLiteral("DiscussionChart[Null]"));
    // The second size counts discussions, not their messages: the discussion of 3 holds 4 and 6
    // but counts as one.
    EXPECT_EQ(exampleChart().toString(),
        QStringLiteral("DiscussionChart[m_roomId=7, m_topLevelTextMessageIds.size()=2, "
                       "m_discussionTextMessageIdsByTopLevelTextMessageId.size()=1, "
                       "m_createdUtcMillisByTextMessageId.size()=4]"));
}

TEST(DiscussionChart, RefusesWrongRoomAndNullChart)
{
    struct Case
    {
        const char *what;
        DiscussionChart chart;
        TextMessage message;
        QString logLine;
    };
    // The room is checked for discussion messages too: 41 names the known parent 3 and is still
    // refused.
    const QList<Case> cases {
        {"wrong room", exampleChart(), chartMessage(40, 0, 1, roomId + 1), "Wrong roomId"},
        {"wrong room, discussion", exampleChart(), chartMessage(41, 3, 1, roomId + 1), "Wrong roomId"},
        {"null chart", DiscussionChart(), chartMessage(40, 0, 1),
            "The modifier method cannot be called on a null DiscussionChart."},
    };
    for (const Case &c : cases) {
        for (bool deletion : {false, true}) {
            // Works on a copy, so that c.chart stays as the reference and a partly applied change
            // would show as a difference.
            DiscussionChart chart = c.chart;
            test_support::LogCapture log;
            if (deletion)
                chart.onTextMessageDeleted_usedByDiscussionChartCacheOnly(c.message);
            else
                chart.onTextMessageInsertedOrUpdated_usedByDiscussionChartCacheOnly(c.message);
            EXPECT_EQ(chart, c.chart) << c.what;
            // ASSERT leaves the test here if nothing was logged, because constFirst() must not be
            // called on an empty list.
            ASSERT_EQ(log.lines().size(), 1) << c.what;
            EXPECT_EQ(log.lines().constFirst().type, QtCriticalMsg);
            EXPECT_EQ(log.lines().constFirst().text, c.logLine) << c.what;
        }
    }
}

TEST(DiscussionChartSerializer, ExampleBytes)
{
    EXPECT_EQ(exampleChart().toByteArray(), exampleChartBytes());
    const DiscussionChart decoded = DiscussionChart::fromByteArray(exampleChartBytes());
    EXPECT_FALSE(decoded.isNull());
    EXPECT_EQ(decoded, exampleChart());
}

TEST(DiscussionChartSerializer, NullAndEmptyForms)
{
    EXPECT_TRUE(DiscussionChart().toByteArray().isEmpty());
    // Empty bytes are the regular form of a null chart, so reading them is no error and must log
    // nothing.
    test_support::LogCapture log;
    EXPECT_TRUE(DiscussionChart::fromByteArray(QByteArray()).isNull());
    EXPECT_TRUE(log.lines().isEmpty());

    // A chart without discussions writes an empty element 2.
    const DiscussionChart withoutDiscussions(roomId, FlatSet<qint64> {1}, {}, {{1, 10}});
    ArgList args;
    ASSERT_TRUE(ArgList::fromByteArray(withoutDiscussions.toByteArray(), &args));
    // Starts non-empty, so the check below proves that an empty value was really read into it.
    QByteArray discussionBytes = "x";
    ASSERT_TRUE(args.getByteArray(2, &discussionBytes));
    EXPECT_TRUE(discussionBytes.isEmpty());
    EXPECT_EQ(DiscussionChart::fromByteArray(withoutDiscussions.toByteArray()), withoutDiscussions);
    // A chart without messages still writes its room id, so it comes back empty and not null.
    EXPECT_EQ(DiscussionChart::fromByteArray(emptyChart().toByteArray()), emptyChart());
}

TEST(DiscussionChartSerializer, UnsortedIdsReadBackSortedAndUnique)
{
    ArgList discussion;
    discussion.appendInt64(3);
    // Neither list is sorted and both hold a repeat. Reading into sets puts that right: 6, 4, 6
    // becomes 4, 6 and 5, 3, 5 becomes 3, 5.
    discussion.appendInt64List({6, 4, 6});
    ArgList chart;
    chart.appendInt64(roomId);
    chart.appendInt64List({5, 3, 5});
    chart.appendByteArray(discussion.toByteArray());
    // An empty array is a valid time map, so ids without a creation time are accepted.
    chart.appendByteArray(QByteArray());
    const DiscussionChart decoded = DiscussionChart::fromByteArray(chart.toByteArray());
    EXPECT_EQ(decoded.topLevelTextMessageIds().values(), (Ids {3, 5}));
    EXPECT_EQ(decoded.discussionTextMessageIdsByTopLevelTextMessageId(3).values(), (Ids {4, 6}));
}

TEST(DiscussionChartSerializer, MalformedInputGivesNullChartAndOneLogLine)
{
    // The inner list ends after key 3, while the outer one is complete. This shows that a failure
    // inside a nested array fails the whole chart.
    ArgList keyWithoutList;
    keyWithoutList.appendInt64(3);
    ArgList badDiscussion;
    badDiscussion.appendInt64(roomId);
    badDiscussion.appendInt64List({3});
    badDiscussion.appendByteArray(keyWithoutList.toByteArray());
    badDiscussion.appendByteArray(QByteArray());

    // The number is right but the type is not: an Int32 is not widened where an Int64 is expected.
    ArgList int32First;
    int32First.appendInt32(7);
    int32First.appendInt64List({});
    int32First.appendByteArray(QByteArray());
    int32First.appendByteArray(QByteArray());

    // Has three of the four elements. The time map must be present even when empty, and then as an
    // empty array.
    ArgList withoutTimeMap;
    withoutTimeMap.appendInt64(roomId);
    withoutTimeMap.appendInt64List({3});
    withoutTimeMap.appendByteArray(QByteArray());

    struct Case
    {
        const char *what;
        QByteArray bytes;
        // The quotation marks are part of the logged text, unlike in the refusal messages above,
        // and the comparison is exact.
        QString logLine;
    };
    // An index counts within the list being read: 1 refers to the inner discussion list, 0 and 3
    // to the chart itself.
    const QList<Case> cases {
        {"discussion key without list", badDiscussion.toByteArray(),
            "\"Cannot read QList<qint64> by index 1\""},
        {"Int32 room id", int32First.toByteArray(), "\"Cannot read qint64 by index 0\""},
        {"not an ArgList", QByteArray::fromHex("ff00"), "\"Cannot create ArgList from QByteArray\""},
        {"missing time map", withoutTimeMap.toByteArray(), "\"Cannot read QByteArray by index 3\""},
    };
    for (const Case &c : cases) {
        test_support::LogCapture log;
        EXPECT_TRUE(DiscussionChart::fromByteArray(c.bytes).isNull()) << c.what;
        ASSERT_EQ(log.lines().size(), 1) << c.what;
        EXPECT_EQ(log.lines().constFirst().type, QtCriticalMsg);
        EXPECT_EQ(log.lines().constFirst().text.toStdString(), c.logLine.toStdString()) << c.what;
    }
}

TEST(DiscussionChartSerializer, MapReadersKeepTheirTargetOnFailure)
{
    // Filled beforehand, so that a failed read which cleared or changed the target would be seen.
    // The key 1 without a time then makes the read fail.
    DiscussionChart::CreationTimeMap times {{1, 2}};
    ArgList odd;
    odd.appendInt64(1);
    test_support::LogCapture log;
    EXPECT_FALSE(DiscussionChartSerializer::fromByteArray(odd.toByteArray(), &times));
    EXPECT_EQ(times, (Times {{1, 2}}));
    // Empty bytes are a valid empty map, so this read succeeds and the old entry must be gone.
    EXPECT_TRUE(DiscussionChartSerializer::fromByteArray(QByteArray(), &times));
    EXPECT_TRUE(times.isEmpty());

    ArgList repeated;
    // Two pairs, 4:10 and 4:20, share a key. A repeat is no error: the later pair wins and one
    // entry remains.
    for (qint64 value : {4, 10, 4, 20})
        repeated.appendInt64(value);
    EXPECT_TRUE(DiscussionChartSerializer::fromByteArray(repeated.toByteArray(), &times));
    EXPECT_EQ(times, (Times {{4, 20}}));
}

} // namespace
