/*
 * Checks the queries of the text message engine, and the two ways of recording that a message was
 * read, against one fixed set of rooms, comments and senders. Set-up data is committed and the log
 * emptied before a test begins, so an empty log afterwards means that the calls under test were
 * silent. Further messages go in through the DAO instead of the engine, which keeps them out of
 * the events being compared.
 */
#include "EngineTestFixture.h"
#include "LocalDataItemEngine.h"
#include "TextMessageDao.h"
#include "TextMessageEngine.h"

#include <QDateTime>

namespace {

// Users 1, 2 and 3; user 1 is in rooms 10 and 11, user 2 in room 10, user 3 in room 12.
// Room 10: 101 (user 1), its comments 102 (user 2) and 104 (user 1), 103 (user 2), 105 and 106
// (user 1). Room 12: 201 (user 3).
class TextMessageEngineReadingTest : public EngineTestFixture
{
protected:
    void SetUp() override
    {
        EngineTestFixture::SetUp();
        for (qint64 userId = 1; userId <= 3; ++userId)
            addUser(userId);
        for (qint64 roomId = 10; roomId <= 12; ++roomId)
            addRoom(roomId);
        addMember(1, 10);
        addMember(1, 11);
        addMember(2, 10);
        addMember(3, 12);
        addTextMessage(101, 1, 10);
        addTextMessage(102, 2, 10, 101);
        addTextMessage(103, 2, 10);
        addTextMessage(104, 1, 10, 101);
        addTextMessage(105, 1, 10);
        addTextMessage(106, 1, 10);
        addTextMessage(201, 3, 12);
        finishTurn();
        // Drops the lines logged during set-up; the tests compare the log exactly or expect it to
        // be empty.
        m_log.clear();
    }

    TextMessageEngine *messages() const { return engine()->textMessageEngine(); }

    static FlatSet<qint64> idsOf(const TextMessageSet &set) { return set.textMessageIds(); }

    // Inserts a one-hour meeting (3600000 ms) from user 1 as a top-level message. The room is not
    // checked against the sender, which lets a test put a meeting in room 12, where user 1 is not
    // a member.
    void addMeeting(qint64 textMessageId, qint64 roomId, qint64 startUtcMillis)
    {
        TextMessageProperties properties;
        properties.m_dateTimeDuration = DateTimeDuration(startUtcMillis, 3600000);
        storage()->textMessageDao()->insertTextMessage(TextMessage(textMessageId, 1, roomId, 0,
            TextMessageType::Meeting, TextMarkupType::TextPlain, "meeting", properties, 1, 1));
    }
};

TEST_F(TextMessageEngineReadingTest, NeighboursAndLatestMessages)
{
    // 101 is the lowest id in its room, so it has no predecessor. An unknown id gives the same
    // null result, and the log check at the end shows that neither is reported.
    EXPECT_TRUE(messages()->previousTextMessageByTextMessageId(101).isNull());
    // Of a comment: the next lower id of the room, whatever its thread.
    EXPECT_EQ(messages()->previousTextMessageByTextMessageId(104).textMessageId(), 103);
    EXPECT_EQ(messages()->previousTextMessageByTextMessageId(103).textMessageId(), 102);
    EXPECT_TRUE(messages()->previousTextMessageByTextMessageId(999).isNull());

    EXPECT_EQ(messages()->lastTextMessageByRoomId(10).textMessageId(), 106);
    EXPECT_TRUE(messages()->lastTextMessageByRoomId(11).isNull());
    // User 2 wrote 102 and 103 in this room; the higher id wins.
    EXPECT_EQ(messages()->lastTextMessageByUserIdAndRoomId(2, 10).textMessageId(), 103);
    EXPECT_EQ(messages()->lastTopLevelTextMessageByRoomId(10).textMessageId(), 106);
    EXPECT_EQ(messages()->lastTopLevelTextMessageByUserIdAndRoomId(2, 10).textMessageId(), 103);
    EXPECT_TRUE(messages()->lastTopLevelTextMessageByUserIdAndRoomId(3, 10).isNull());

    // The newest of the newer ones, not the ones following the id.
    EXPECT_EQ(idsOf(messages()->textMessagesNewerThan(10, 101, 2)), (FlatSet<qint64> {105, 106}));
    // Only comments of 101 count: 103 lies between the ids but is a top-level message, and 101
    // itself is not part of the answer.
    EXPECT_EQ(idsOf(messages()->discussionTextMessagesBefore(10, 101, 104, 3)), FlatSet<qint64> {102});
    EXPECT_EQ(idsOf(messages()->discussionTextMessagesAfter(10, 101, 102, 3)), FlatSet<qint64> {104});
    EXPECT_TRUE(m_log.lines().isEmpty());
}

// Limits and page sizes reach storage as given (request processing bounds them); none of them
// may crash the engine.
TEST_F(TextMessageEngineReadingTest, LimitsAndPageSizesOfZeroAndBelowAreAnswered)
{
    for (const int limit : {0, -1}) {
        SCOPED_TRACE(limit);
        // The results of these three calls are not compared, since the point is that they return.
        // The checksum must keep its 20 bytes even with such a limit.
        messages()->textMessagesNewerThan(10, 0, limit);
        messages()->discussionTextMessagesBefore(10, 101, 200, limit);
        messages()->discussionTextMessagesAfter(10, 101, 0, limit);
        EXPECT_EQ(messages()->textMessageSummaryChecksumByRoomId(10, limit).size(), 20);
    }
    // All messages of the room are newer than id 0, so the empty answer comes from the limit
    // alone.
    EXPECT_TRUE(messages()->textMessagesNewerThan(10, 0, 0).isEmpty());
}

TEST_F(TextMessageEngineReadingTest, Threads)
{
    EXPECT_EQ(messages()->discussionTextMessageIdsByTopLevelTextMessageId(101), (FlatSet<qint64> {102, 104}));
    // A top-level message without comments is a normal empty case and stays silent. The comment
    // 102 and the unknown 999 below also give empty sets, but each logs a critical line.
    EXPECT_TRUE(messages()->discussionTextMessageIdsByTopLevelTextMessageId(105).isEmpty());
    EXPECT_EQ(messages()->discussionUserIdsByTopLevelTextMessageId(101), (FlatSet<qint64> {1, 2}));
    EXPECT_TRUE(m_log.lines().isEmpty());

    EXPECT_TRUE(messages()->discussionTextMessageIdsByTopLevelTextMessageId(102).isEmpty());
    EXPECT_TRUE(messages()->discussionTextMessageIdsByTopLevelTextMessageId(999).isEmpty());
    EXPECT_EQ(logLines(QtCriticalMsg),
        (QStringList {"\"Top level TextMessage expected by textMessageId=102.\"",
            "\"TextMessage not found by textMessageId=999.\""}));

    // The newest message of the user in the thread, the top-level message included.
    EXPECT_EQ(messages()->lastDiscussionTextMessageByUserId(1, 101).textMessageId(), 104);
    EXPECT_EQ(messages()->lastDiscussionTextMessageByUserId(2, 101).textMessageId(), 102);
    EXPECT_EQ(messages()->lastDiscussionTextMessageByUserId(1, 105).textMessageId(), 105);
    EXPECT_TRUE(messages()->lastDiscussionTextMessageByUserId(3, 101).isNull());
}

TEST_F(TextMessageEngineReadingTest, VisibilityMeetingsAndCounts)
{
    // Room 12 is not user 1's: its message is left out silently.
    EXPECT_EQ(
        idsOf(messages()->textMessagesByTextMessageIdsAndUserId({201, 101, 999}, 1)), FlatSet<qint64> {101});
    // Start times run against the ids, so an answer sorted by id would fail.
    addMeeting(301, 10, 9000);
    addMeeting(302, 11, 3000);
    addMeeting(303, 10, 6000);
    addMeeting(304, 12, 1000);
    // The list is ordered by start: 302 at 3000, 303 at 6000, 301 at 9000. Meeting 304 starts
    // first, at 1000, but is in room 12 and so not visible to user 1, although he is its sender.
    EXPECT_EQ(messages()->meetingTextMessagesByUserId(1), (QList<qint64> {302, 303, 301}));
    EXPECT_EQ(idsOf(messages()->textMessagesByRoomIdsAndTextMessageType({10, 12}, TextMessageType::Meeting)),
        (FlatSet<qint64> {301, 303, 304}));
    EXPECT_EQ(messages()->senderUserIdsByRoomId(10), (FlatSet<qint64> {1, 2}));
    // Seven messages from SetUp() and the four meetings.
    EXPECT_EQ(messages()->textMessageCount(), 11);
    // Both ends of the id range count: 102, 103 and 104.
    EXPECT_EQ(
        messages()->textMessageIdToLastModifiedMapByRoomIdAndIdRange(10, EntityIdRange(102, 104)).size(), 3);
    // The comments 102 and 104 are missing from the top level, while the two meetings of the room
    // belong to it.
    EXPECT_EQ(messages()->discussionChartByRoomId(10).topLevelTextMessageIds(),
        (FlatSet<qint64> {101, 103, 105, 106, 301, 303}));
    EXPECT_TRUE(m_log.lines().isEmpty());
}

// Reported read times: a future time reads as now, a time of 0 or below as 0, an earlier time
// replaces a later one; a message of a room the reader is not in is skipped with its line.
TEST_F(TextMessageEngineReadingTest, ReadTimestampsReportedByAClient)
{
    // Gives message 105 a read time of 50000 for user 2, so the 40000 reported below is earlier
    // than the stored one and has to replace it.
    TextMessage marked = messages()->textMessageByTextMessageId(105);
    TextMessageProperties properties = marked.properties();
    properties.m_textMessageReadTimestamps.insert(2, 50000);
    marked.setProperties(properties);
    storage()->textMessageDao()->updateTextMessage(marked);

    // The times taken before and after the call enclose the moment at which the engine reads the
    // clock, so the cut-off future time can be checked without knowing it exactly.
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    const qint64 future = before + 3600000;
    messages()->setTextMessageReadTimestamps(
        2, {{101, future}, {102, 0}, {103, -5}, {105, 40000}, {201, 10}, {999, 10}});
    const qint64 after = QDateTime::currentMSecsSinceEpoch();

    // The four accepted entries share one event; the two refused ones leave a log line each and do
    // not hold up the rest.
    EXPECT_EQ(m_events.summaries(), QStringList {"TextMessagesUpdatedEngineEvent({101,102,103,105})"});
    EXPECT_EQ(logLines(QtCriticalMsg),
        (QStringList {
            "Cannot set read timestamp because the reader is not related to the room in which the text "
            "message is located.",
            "\"TextMessage not found by textMessageId=999.\""}));
    // Exact times have equal bounds; only the cut-off future time needs a real interval.
    struct Expected
    {
        qint64 textMessageId;
        qint64 low;
        qint64 high;
    };
    for (const Expected &expected :
        QList<Expected> {{101, before, after}, {102, 0, 0}, {103, 0, 0}, {105, 40000, 40000}}) {
        const TextMessage message = messages()->textMessageByTextMessageId(expected.textMessageId);
        // The fallback of -1 lies below every lower bound, so a missing entry fails and is not
        // mistaken for a stored 0.
        const qint64 stamp = message.properties().m_textMessageReadTimestamps.value(2, -1);
        EXPECT_GE(stamp, expected.low) << expected.textMessageId;
        EXPECT_LE(stamp, expected.high) << expected.textMessageId;
        // The change counts as a modification, so clients synchronise the message again.
        EXPECT_GE(message.lastModifiedUtcMillis(), before) << expected.textMessageId;
    }
    // The refused message keeps the modification time from set-up, 1201, so it was not written.
    EXPECT_EQ(messages()->textMessageByTextMessageId(201).lastModifiedUtcMillis(), 1201);

    m_events.clear();
    // With no accepted entry left there is no event at all.
    messages()->setTextMessageReadTimestamps(2, {{201, 10}});
    EXPECT_TRUE(m_events.records().isEmpty());
}

TEST_F(TextMessageEngineReadingTest, MarkingAsReadAlwaysAnnounces)
{
    // User 2 has all six messages of the room unread, his own 102 and 103 included, so the item
    // covers 6 ids.
    messages()->markRoomTextMessagesAsRead(10, 2);
    EXPECT_EQ(m_events.summaries(),
        (QStringList {
            "LocalDataItemCreatedEngineEvent(1, 6 ids)", "TextMessagesMarkedAsReadEngineEvent(2)"}));
    // Marking as read leaves the modification time alone, unlike setTextMessageReadTimestamps().
    EXPECT_EQ(messages()->textMessageByTextMessageId(106).lastModifiedUtcMillis(), 1106);
    EXPECT_EQ(messages()->textMessagePropertiesInRoomsOfUserId(2).unreadTextMessageCount(10), 0);
    // Read state is kept for each reader: user 1 still has all six unread, among them those he
    // wrote.
    EXPECT_EQ(messages()->textMessagePropertiesInRoomsOfUserId(1).unreadTextMessageCount(10), 6);

    m_events.clear();
    messages()->markRoomTextMessagesAsRead(10, 2); // nothing unread: no item, still the event
    messages()->markTextMessagesAsRead({}, 3);
    // The unknown id 999 is not filtered out, since the item counts 2 ids.
    messages()->markTextMessagesAsRead({201, 999}, 3);
    EXPECT_EQ(m_events.summaries(),
        (QStringList {"TextMessagesMarkedAsReadEngineEvent(2)", "TextMessagesMarkedAsReadEngineEvent(3)",
            "LocalDataItemCreatedEngineEvent(2, 2 ids)", "TextMessagesMarkedAsReadEngineEvent(3)"}));
    EXPECT_TRUE(
        messages()->textMessageByTextMessageId(201).properties().m_textMessageReadTimestamps.contains(3));
    finishTurn();
    // Four marking calls leave two items, because the repeated call and the one with an empty set
    // create none.
    EXPECT_EQ(committedValue("SELECT COUNT(*) FROM LOCAL_DATA_ITEM WHERE DATA_TYPE = 1"), 2);
}

} // namespace
