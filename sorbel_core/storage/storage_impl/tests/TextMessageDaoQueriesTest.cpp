/*
 * Checks the read queries and read marks of the text message DAO on small tables whose results can
 * be worked out by hand. Each test inserts its rows through the DAO, runs one family of queries
 * and compares ids, maps, digests, charts or whole messages. Windowed reads are also checked for
 * cost: a SQLite trace hook counts rows or statements into a local variable, so the hook is
 * cleared before the test returns. The numbers passed to message() are, in order, id, room, parent
 * (0 for top level), sender, created time and last-modified time, followed by text, properties and
 * type.
 */
#include "MessageTablesFixture.h"

namespace {

class TextMessageDaoQueriesTest : public MessageTablesFixture
{
protected:
    // Properties that hold read marks only, as user id to read time; the issue fields keep their
    // defaults.
    static TextMessageProperties readBy(const QMap<qint64, qint64> &readTimestamps)
    {
        TextMessageProperties properties;
        properties.m_textMessageReadTimestamps = readTimestamps;
        return properties;
    }

    // Hex form, so that results compare directly with the digests written out in the tests and a
    // mismatch prints as readable text.
    QByteArray summaryChecksum(qint64 roomId, int pageSize)
    {
        return m_textMessageDao->selectTextMessageSummaryChecksumByRoomId(roomId, pageSize).toHex();
    }
};

TEST_F(TextMessageDaoQueriesTest, IdToLastModifiedMapsOfARoom)
{
    m_textMessageDao->insertTextMessage(message(3, 1, 0, 1, 1000, 300));
    m_textMessageDao->insertTextMessage(message(5, 1, 3, 1, 1000, 500));
    // Id 6 lies between 5 and 9 but belongs to room 2, so the range query below must leave it out.
    m_textMessageDao->insertTextMessage(message(6, 2, 0, 1, 1000, 600));
    m_textMessageDao->insertTextMessage(message(9, 1, 0, 1, 1000, 900));
    m_textMessageDao->insertTextMessage(message(10, 1, 0, 1, 1000, 1000));

    EXPECT_EQ(m_textMessageDao->selectTextMessageIdToLastModifiedMapByRoomId(1),
        (EntityIdToLastModifiedMap {{3, 300}, {5, 500}, {9, 900}, {10, 1000}}));
    EXPECT_TRUE(m_textMessageDao->selectTextMessageIdToLastModifiedMapByRoomId(3).isEmpty());
    // Both ends of the range are inclusive: 5 and 9 are the bounds themselves and both come back.
    EXPECT_EQ(m_textMessageDao->selectTextMessageIdToLastModifiedMapByRoomIdAndIdRange(1, {5, 9}),
        (EntityIdToLastModifiedMap {{5, 500}, {9, 900}}));
    // A reversed range and a default one both select nothing; neither is swapped round or taken to
    // mean the whole room.
    EXPECT_TRUE(
        m_textMessageDao->selectTextMessageIdToLastModifiedMapByRoomIdAndIdRange(1, {9, 5}).isEmpty());
    EXPECT_TRUE(m_textMessageDao->selectTextMessageIdToLastModifiedMapByRoomIdAndIdRange(1, {}).isEmpty());
}

TEST_F(TextMessageDaoQueriesTest, SummaryChecksumsOfTheChatHistoryPages)
{
    // SHA-1 of empty input, for every page size.
    for (const int pageSize : {-1, 0, 1, 50})
        EXPECT_EQ(summaryChecksum(1, pageSize), "da39a3ee5e6b4b0d3255bfef95601890afd80709");

    m_textMessageDao->insertTextMessage(message(1, 1, 0, 1, 50, 100));
    m_textMessageDao->insertTextMessage(message(2, 1, 0, 1, 50, 200));
    // A row of another room, which must not enter the digests of room 1.
    m_textMessageDao->insertTextMessage(message(3, 2, 0, 1, 50, 300));
    // Page size 1: SHA-1 over SHA-1(1, 100) and SHA-1(2, 200), each value 8 bytes little-endian.
    const EntityPageList pages
        = m_textMessageDao->selectTextMessageIdToLastModifiedMapByRoomId(1).toEntityPages(1);
    // The pages built from the id map must agree with the summary that the DAO computes: page 0
    // holds message 1 alone, page 1 message 2 alone, and the summary digest is taken over these
    // two digests.
    ASSERT_EQ(pages.size(), 2);
    EXPECT_EQ(pages.at(0).checksum().toHex(), "eab68e18b90f8129622152ffcd7cfe35db533da9");
    EXPECT_EQ(pages.at(1).checksum().toHex(), "ff3b6e0ecb85b05fd4970603ae545b00d62aeb68");
    const QByteArray onePerPage = "9e00e1a02f657078acb11a438243938e1514452d";
    EXPECT_EQ(summaryChecksum(1, 1), onePerPage);
    // Page sizes below 1 act as 1, so 0 and -5 give the same digest as one message per page.
    EXPECT_EQ(summaryChecksum(1, 0), onePerPage);
    EXPECT_EQ(summaryChecksum(1, -5), onePerPage);
    // Page size 2: one page over the 32 bytes.
    EXPECT_EQ(summaryChecksum(1, 2), "427049f0f45ea30e3e0ab60387cc8531ce61735a");
    // Two messages fill a page of 2 and only part of a page of 50. The digest is the same because
    // it covers the ids and times, not the page size.
    EXPECT_EQ(summaryChecksum(1, 50), "427049f0f45ea30e3e0ab60387cc8531ce61735a");

    // A new last-modified time changes it; a read mark does not.
    m_textMessageDao->setReadTimestampByRoomId(1, 2, 7777);
    EXPECT_EQ(summaryChecksum(1, 1), onePerPage);
    // The time moves only from 200 to 201, and the digest must already differ.
    m_textMessageDao->updateTextMessage(message(2, 1, 0, 1, 50, 201));
    EXPECT_NE(summaryChecksum(1, 1), onePerPage);
}

TEST_F(TextMessageDaoQueriesTest, NewestPageAboveAnId)
{
    insertMessages({5, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20});
    // Id 21 is in another room and id 22 is a reply to 11. The page skips the first and includes
    // the second, since it covers a room's messages whatever their parent.
    m_textMessageDao->insertTextMessage(message(21, 2));
    m_textMessageDao->insertTextMessage(message(22, 1, 11));

    // The limit keeps the newest rows, not those closest to the boundary: above 10 there are 11 to
    // 20 and 22, and a limit of 3 leaves 19, 20 and 22.
    EXPECT_EQ(ids(m_textMessageDao->selectTextMessagesNewerThan(1, 10, 3)), (FlatSet<qint64> {19, 20, 22}));
    EXPECT_EQ(ids(m_textMessageDao->selectTextMessagesNewerThan(1, 19, 50)), (FlatSet<qint64> {20, 22}));
    // A limit of -1 means no limit: 5, the ten ids 11 to 20, and 22 make 12.
    EXPECT_EQ(ids(m_textMessageDao->selectTextMessagesNewerThan(1, 4, -1)).size(), 12);
    EXPECT_TRUE(m_textMessageDao->selectTextMessagesNewerThan(1, 10, 0).isEmpty());
    // The boundary is exclusive, so nothing is newer than 22 itself.
    EXPECT_TRUE(m_textMessageDao->selectTextMessagesNewerThan(1, 22, 5).isEmpty());
    EXPECT_TRUE(m_textMessageDao->selectTextMessagesNewerThan(3, 0, 5).isEmpty());
    // The rows are chosen from the newest end but come back in ascending id order, 20 before 22.
    const TextMessageSet page = m_textMessageDao->selectTextMessagesNewerThan(1, 17, 2);
    ASSERT_EQ(page.size(), 2);
    EXPECT_EQ(page.at(0), message(20, 1));
    EXPECT_EQ(page.at(1), message(22, 1, 11));
}

TEST_F(TextMessageDaoQueriesTest, DiscussionPagesBeforeAndAfterAnId)
{
    insertMessages({5, 11});
    insertMessages({6, 7, 8, 10}, 1, 5);
    insertMessages({12}, 1, 11);
    // Same parent id but another room: a discussion is found by room and parent together, so 13
    // must not show up below.
    m_textMessageDao->insertTextMessage(message(13, 2, 5));

    // Both directions keep the rows nearest to the boundary. Below 9 there are 6, 7 and 8, and the
    // limit of 2 drops 6; above 6 there are 7, 8 and 10, and it drops 10. Both pages therefore end
    // up as 7 and 8.
    EXPECT_EQ(
        ids(m_textMessageDao->selectDiscussionTextMessagesBefore(1, 5, 9, 2)), (FlatSet<qint64> {7, 8}));
    EXPECT_EQ(ids(m_textMessageDao->selectDiscussionTextMessagesAfter(1, 5, 6, 2)), (FlatSet<qint64> {7, 8}));
    EXPECT_EQ(ids(m_textMessageDao->selectDiscussionTextMessagesBefore(1, 5, 100, -1)),
        (FlatSet<qint64> {6, 7, 8, 10}));
    EXPECT_EQ(ids(m_textMessageDao->selectDiscussionTextMessagesAfter(1, 5, 8, 10)), (FlatSet<qint64> {10}));
    // The boundary itself is never part of the page: 6 is the first reply, so nothing comes before
    // it.
    EXPECT_TRUE(m_textMessageDao->selectDiscussionTextMessagesBefore(1, 5, 6, 10).isEmpty());
    EXPECT_TRUE(m_textMessageDao->selectDiscussionTextMessagesAfter(1, 5, 7, 0).isEmpty());
    // Parent 0: the top-level messages of the room.
    EXPECT_EQ(
        ids(m_textMessageDao->selectDiscussionTextMessagesBefore(1, 0, 100, 10)), (FlatSet<qint64> {5, 11}));
    EXPECT_EQ(ids(m_textMessageDao->selectDiscussionTextMessagesAfter(1, 0, 5, 10)), (FlatSet<qint64> {11}));
    EXPECT_EQ(m_textMessageDao->selectDiscussionTextMessagesAfter(1, 11, 0, 1).at(0), message(12, 1, 11));
}

// A visiting read steps through the window nearest to the boundary first and reads no row past
// the one its visitor stops at: the rows that the database hands out are counted.
TEST_F(TextMessageDaoQueriesTest, VisitingADiscussionWindowStopsWhereTheVisitorDoes)
{
    insertMessages({5, 11});
    insertMessages({6, 7, 8, 10, 14, 15}, 1, 5);
    // Ids 12 and 13 fall inside the windows by number, but 13 is in room 2 and 12 answers message
    // 11, so no case may visit them.
    m_textMessageDao->insertTextMessage(message(13, 2, 5));
    m_textMessageDao->insertTextMessage(message(12, 1, 11));

    int steppedRows = 0;
    // SQLite takes a plain function pointer here, so the lambda captures nothing and reaches its
    // counter through the context pointer.
    const auto countRow = [](unsigned, void *context, void *, void *) {
        ++*static_cast<int *>(context);
        return 0;
    };
    sqlite3_trace_v2(m_database->handle(), SQLITE_TRACE_ROW, countRow, &steppedRows);
    struct Case
    {
        const char *name;
        DiscussionWindowDirection direction;
        qint64 boundary;
        // -1 reads to the end of the discussion, 0 reads nothing.
        int limit;
        int stopAfter; // the visitor returns false on this visit; 0: never
        // In the order of the visits: descending ids for Before, ascending for After.
        QList<qint64> visited;
    };
    // The discussion under 5 holds 6, 7, 8, 10, 14 and 15. In the first case the rows below 15
    // come as 14, 10, 8, and the visitor stops on its third visit, although 7 and 6 would still
    // fit the limit of 10.
    const Case cases[] = {
        {"before, stopped", DiscussionWindowDirection::Before, 15, 10, 3, {14, 10, 8}},
        {"after, stopped", DiscussionWindowDirection::After, 6, 10, 2, {7, 8}},
        {"before, stopped on the first", DiscussionWindowDirection::Before, 100, -1, 1, {15}},
        {"before, to the limit", DiscussionWindowDirection::Before, 14, 3, 0, {10, 8, 7}},
        {"after, to the limit", DiscussionWindowDirection::After, 0, 4, 0, {6, 7, 8, 10}},
        {"after, to the end", DiscussionWindowDirection::After, 8, -1, 0, {10, 14, 15}},
        {"before, nothing below", DiscussionWindowDirection::Before, 6, 10, 0, {}},
        {"after, limit 0", DiscussionWindowDirection::After, 0, 0, 0, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The hook stays installed across the cases, so each one starts its own count.
        steppedRows = 0;
        QList<qint64> visited;
        m_textMessageDao->visitDiscussionTextMessages(
            1, 5, c.boundary, c.direction, c.limit, [&](const TextMessage &textMessage) {
                EXPECT_EQ(textMessage, message(textMessage.textMessageId(), 1, 5));
                visited.append(textMessage.textMessageId());
                // The current row is already appended, so a stopAfter of 3 returns false on the
                // third visit. With 0 the size is at least 1 here and never matches, so the visit
                // goes on.
                return visited.size() != c.stopAfter;
            });
        EXPECT_EQ(visited, c.visited);
        // The row the visitor stops on is counted, and one row more would mean that the read had
        // stepped past it.
        EXPECT_EQ(steppedRows, c.visited.size());
    }
    // The hook points at a counter on this test's stack and must not outlive it.
    sqlite3_trace_v2(m_database->handle(), 0, nullptr, nullptr);
}

// An admitted walk shows each row's id and its text's stored bytes (UTF-8) before the row is
// read, and reads only the rows admitted: the first turned away ends the walk, and it is never
// read (the full rows read by id are counted).
TEST_F(TextMessageDaoQueriesTest, AnAdmittedWalkShowsTextBytesAndReadsOnlyWhatIsAdmitted)
{
    insertMessages({5, 11});
    m_textMessageDao->insertTextMessage(message(6, 1, 5, 1, 1000, 1000, QStringLiteral("abc")));
    // Two bytes and three bytes of UTF-8 for one UTF-16 unit each.
    m_textMessageDao->insertTextMessage(message(7, 1, 5, 1, 1000, 1000, QStringLiteral("\u00e9\u4e2d")));
    // The row that the byte limits below turn away: 5000 ASCII characters take 5000 bytes.
    m_textMessageDao->insertTextMessage(message(8, 1, 5, 1, 1000, 1000, QString(5000, QLatin1Char('x'))));
    m_textMessageDao->insertTextMessage(message(9, 1, 5, 1, 1000, 1000, QStringLiteral("z")));
    // Two bytes for the first character and three for the second: the size is counted in stored
    // bytes, not in QString units.
    EXPECT_EQ(m_textMessageDao->selectTextMessageTextBytesByTextMessageId(7), 5);
    EXPECT_EQ(m_textMessageDao->selectTextMessageTextBytesByTextMessageId(8), 5000);
    // -1 reports an id without a row.
    EXPECT_EQ(m_textMessageDao->selectTextMessageTextBytesByTextMessageId(99), -1);

    int fullReads = 0;
    const auto countFullRead = [](unsigned, void *context, void *, void *sql) {
        // The statement text arrives with its placeholders unfilled, so one prefix matches the
        // read by id whatever the id. The statement that walks the ids and sizes does not match
        // and is not counted.
        if (QByteArray(static_cast<const char *>(sql))
                .startsWith("SELECT * FROM TEXT_MESSAGE WHERE TEXT_MESSAGE_ID = ?")) {
            ++*static_cast<int *>(context);
        }
        return 0;
    };
    sqlite3_trace_v2(m_database->handle(), SQLITE_TRACE_STMT, countFullRead, &fullReads);
    struct Case
    {
        const char *name;
        DiscussionWindowDirection direction;
        qint64 boundary;
        qint64 mostBytes; // admitted while a row's bytes are no more
        // Each row offered for admission, including the one that is refused.
        QList<std::pair<qint64, qint64>> shown;
        QList<qint64> visited;
    };
    // In the first case 6 (3 bytes) and 7 (5 bytes) pass the limit of 100 and 8 (5000 bytes) does
    // not. Message 9 would fit with its single byte but is never offered, because the refusal ends
    // the walk rather than skipping a row.
    const Case cases[] = {
        {"after, stopped before the large one", DiscussionWindowDirection::After, 0, 100,
            {{6, 3}, {7, 5}, {8, 5000}}, {6, 7}},
        {"before, stopped at once", DiscussionWindowDirection::Before, 100, 1000, {{9, 1}, {8, 5000}}, {9}},
        {"after, all admitted", DiscussionWindowDirection::After, 7, 10000, {{8, 5000}, {9, 1}}, {8, 9}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fullReads = 0;
        QList<std::pair<qint64, qint64>> shown;
        QList<qint64> visited;
        // The first callback decides from the id and size alone; the second receives the message
        // only after the first has returned true.
        m_textMessageDao->visitAdmittedDiscussionTextMessages(
            1, 5, c.boundary, c.direction, 10,
            [&](qint64 textMessageId, qint64 textBytes) {
                shown.append({textMessageId, textBytes});
                return textBytes <= c.mostBytes;
            },
            [&](const TextMessage &textMessage) {
                visited.append(textMessage.textMessageId());
                return true;
            });
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(visited, c.visited);
        // One full read per visited message: a refused row appears in shown but costs no read of
        // its text.
        EXPECT_EQ(fullReads, c.visited.size()) << "rows read in full";
    }
    // The newest of the room above an id and below another, newest first.
    fullReads = 0;
    QList<qint64> visited;
    m_textMessageDao->visitAdmittedTextMessagesNewerThan(
        1, 5, 9, 10, [](qint64, qint64 textBytes) { return textBytes < 5000; },
        [&](const TextMessage &textMessage) {
            visited.append(textMessage.textMessageId());
            return true;
        });
    // The walk starts at 8 and is refused there, so 7 and 6, which are small enough, are not
    // reached.
    EXPECT_TRUE(visited.isEmpty()) << "the newest below 9 is the large one";
    EXPECT_EQ(fullReads, 0);
    m_textMessageDao->visitAdmittedTextMessagesNewerThan(
        1, 6, 100, 2, [](qint64, qint64) { return true; },
        [&](const TextMessage &textMessage) {
            visited.append(textMessage.textMessageId());
            return true;
        });
    // Message 11 is top-level and 9 is a reply: this walk ignores the parent. The limit of 2 ends
    // it before 8.
    EXPECT_EQ(visited, QList<qint64>({11, 9}));
    sqlite3_trace_v2(m_database->handle(), 0, nullptr, nullptr);
}

// A visitor may read the same windows again while the outer read goes on: the outer read keeps
// its place and its own boundary.
TEST_F(TextMessageDaoQueriesTest, AVisitorMayReadTheDiscussionAgain)
{
    insertMessages({5, 11});
    insertMessages({6, 7, 8, 10}, 1, 5);
    QList<qint64> visited;
    QList<FlatSet<qint64>> innerReads;
    m_textMessageDao->visitDiscussionTextMessages(
        1, 5, 0, DiscussionWindowDirection::After, -1, [&](const TextMessage &textMessage) {
            visited.append(textMessage.textMessageId());
            // The same statement text as the outer read, with other values.
            innerReads.append(ids(m_textMessageDao->selectDiscussionTextMessagesAfter(1, 0, 0, 10)));
            // A nested visit over the same discussion with its own boundary and limit. If it
            // shared its position with the outer read, ids would be missing or repeated in the
            // list checked below.
            m_textMessageDao->visitDiscussionTextMessages(
                1, 5, 9, DiscussionWindowDirection::After, 1, [](const TextMessage &) { return true; });
            return true;
        });
    EXPECT_EQ(visited, QList<qint64>({6, 7, 8, 10}));
    // One inner result for each of the four outer visits, every one complete.
    EXPECT_EQ(innerReads, QList<FlatSet<qint64>>(4, FlatSet<qint64> {5, 11}));
    // The cached statement is whole for the next read.
    EXPECT_EQ(
        ids(m_textMessageDao->selectDiscussionTextMessagesAfter(1, 5, 7, 10)), (FlatSet<qint64> {8, 10}));
}

TEST_F(TextMessageDaoQueriesTest, UnreadSummaryCoversTheRoomsOfTheUser)
{
    // User 1 is a member of rooms 1 and 2; user 2 of room 1.
    m_textMessageDao->insertTextMessage(message(1, 1, 0, 1, 1000, 1000, "", readBy({{1, 50}})));
    m_textMessageDao->insertTextMessage(message(2, 1, 0, 2, 1000, 1000, "", readBy({{2, 50}, {3, 60}})));
    m_textMessageDao->insertTextMessage(message(3, 1, 2, 1)); // own message, no read mark
    m_textMessageDao->insertTextMessage(message(4, 2, 0, 2, 1000, 1000, "", readBy({{1, 70}})));
    m_textMessageDao->insertTextMessage(message(5, 2, 0, 2));
    m_textMessageDao->insertTextMessage(message(6, 3, 0, 2)); // a room user 1 is not a member of
    // Replaces the stored properties behind the DAO's back. Message 5 must still be counted as
    // unread, and the summary of the other rows must not suffer.
    m_database->exec("UPDATE TEXT_MESSAGE SET PROPERTIES = x'00ff' WHERE TEXT_MESSAGE_ID = 5");

    const UnreadTextMessagesSummary summary = m_textMessageDao->selectTextMessagePropertiesInRoomsOfUserId(1);
    EXPECT_FALSE(summary.isNull());
    EXPECT_EQ(summary.userId(), 1);
    // In room 1, message 1 carries user 1's mark, 2 carries only those of users 2 and 3, and 3
    // carries none, so 2 and 3 are unread. Being the sender does not make 3 read.
    EXPECT_EQ(summary.unreadTextMessageIdsByRoomId(),
        (QMap<qint64, FlatSet<qint64>> {{1, FlatSet<qint64> {2, 3}}, {2, FlatSet<qint64> {5}}}));

    EXPECT_EQ(m_textMessageDao->selectTextMessagePropertiesInRoomsOfUserId(2).unreadTextMessageIdsByRoomId(),
        (QMap<qint64, FlatSet<qint64>> {{1, FlatSet<qint64> {1, 3}}}));
    // A user without rooms gets an empty summary that still carries the user id, which is not the
    // same as a null one.
    const UnreadTextMessagesSummary noRooms = m_textMessageDao->selectTextMessagePropertiesInRoomsOfUserId(3);
    EXPECT_FALSE(noRooms.isNull());
    EXPECT_EQ(noRooms.userId(), 3);
    EXPECT_TRUE(noRooms.unreadTextMessageIdsByRoomId().isEmpty());
}

TEST_F(TextMessageDaoQueriesTest, ReadMarksChangeOnlyTheReadTimestamps)
{
    TextMessageProperties properties = readBy({{2, 100}, {3, 300}});
    properties.m_issueStatus = IssueStatus::ToVerify;
    properties.m_issueAssignees = {2};
    m_textMessageDao->insertTextMessage(message(1, 1, 0, 1, 1000, 1111, "a", properties));
    m_textMessageDao->insertTextMessage(message(2, 1, 0, 1, 1000, 2222, "b"));
    m_textMessageDao->insertTextMessage(message(3, 1, 0, 1, 1000, 3333, "c"));
    // Taken before the marks are set, to show afterwards that marking leaves every last-modified
    // time alone.
    const EntityIdToLastModifiedMap lastModified
        = m_textMessageDao->selectTextMessageIdToLastModifiedMapByRoomId(1);

    // Id 7 has no row: nothing happens to it and nothing is raised.
    m_textMessageDao->setReadTimestampByTextMessageIds({1, 2, 7}, 2, 5000);

    TextMessageProperties expected = properties;
    // Marking by message id replaces an earlier mark: user 2 goes from 100 to 5000, while user 3's
    // mark, the status and the assignees stay.
    expected.m_textMessageReadTimestamps.insert(2, 5000);
    EXPECT_EQ(m_textMessageDao->selectTextMessageByTextMessageId(1),
        message(1, 1, 0, 1, 1000, 1111, "a", expected));
    EXPECT_EQ(m_textMessageDao->selectTextMessageByTextMessageId(2),
        message(2, 1, 0, 1, 1000, 2222, "b", readBy({{2, 5000}})));
    EXPECT_EQ(m_textMessageDao->selectTextMessageByTextMessageId(3), message(3, 1, 0, 1, 1000, 3333, "c"));
    EXPECT_TRUE(m_textMessageDao->selectTextMessageByTextMessageId(7).isNull());
    // The summary checksums are built from these ids and times, so unchanged times also keep the
    // checksums stable.
    EXPECT_EQ(m_textMessageDao->selectTextMessageIdToLastModifiedMapByRoomId(1), lastModified);
}

TEST_F(TextMessageDaoQueriesTest, MarkingARoomReadReturnsWhatWasUnreadOnce)
{
    m_textMessageDao->insertTextMessage(message(1, 1, 0, 1, 1000, 1000, "", readBy({{2, 100}})));
    insertMessages({2, 3});
    m_textMessageDao->insertTextMessage(message(4, 2));

    // Only messages without a mark of user 2 are marked and returned: 1 already has one, and 4 is
    // in another room.
    EXPECT_EQ(m_textMessageDao->setReadTimestampByRoomId(1, 2, 900), (FlatSet<qint64> {2, 3}));
    EXPECT_TRUE(m_textMessageDao->setReadTimestampByRoomId(1, 2, 950).isEmpty());
    // An earlier read time stays.
    EXPECT_EQ(m_textMessageDao->selectTextMessageByTextMessageId(1).properties().m_textMessageReadTimestamps,
        TextMessageReadTimestamps({{2, 100}}));
    // Still 900: the second call, with 950, found nothing left to mark.
    EXPECT_EQ(m_textMessageDao->selectTextMessageByTextMessageId(3).properties().m_textMessageReadTimestamps,
        TextMessageReadTimestamps({{2, 900}}));
    EXPECT_TRUE(m_textMessageDao->selectTextMessageByTextMessageId(4)
                    .properties()
                    .m_textMessageReadTimestamps.isEmpty());
    // Message 4 is unmarked too, but user 2 is not a member of room 2, so the summary leaves it
    // out.
    EXPECT_TRUE(m_textMessageDao->selectTextMessagePropertiesInRoomsOfUserId(2)
                    .unreadTextMessageIdsByRoomId()
                    .isEmpty());
}

TEST_F(TextMessageDaoQueriesTest, DiscussionChartOfARoom)
{
    // A room without messages yields a chart that carries the room id, not a null chart.
    const DiscussionChart empty = m_textMessageDao->selectDiscussionChartByRoomId(1);
    EXPECT_FALSE(empty.isNull());
    EXPECT_EQ(empty, DiscussionChart(1, {}, {}, {}));

    m_textMessageDao->insertTextMessage(message(1, 1, 0, 1, 100));
    m_textMessageDao->insertTextMessage(message(2, 1, 0, 1, 200));
    m_textMessageDao->insertTextMessage(message(3, 1, 1, 1, 300));
    m_textMessageDao->insertTextMessage(message(4, 1, 1, 1, 400));
    m_textMessageDao->insertTextMessage(message(5, 1, 40, 1, 500)); // parent without a row
    m_textMessageDao->insertTextMessage(message(6, 2, 0, 1, 600));

    const DiscussionChart chart = m_textMessageDao->selectDiscussionChartByRoomId(1);
    // The parts are the room, the top-level ids, the replies by parent and the created times by
    // id. Parent 40 keeps its replies although it has no row, but it appears neither among the
    // top-level ids nor among the times.
    EXPECT_EQ(chart,
        DiscussionChart(1, {1, 2}, {{1, FlatSet<qint64> {3, 4}}, {40, FlatSet<qint64> {5}}},
            {{1, 100}, {2, 200}, {3, 300}, {4, 400}, {5, 500}}));
    EXPECT_FALSE(chart.hasDiscussion(2));
}

TEST_F(TextMessageDaoQueriesTest, TopLevelIdRangeOfAHalfOpenTimeRange)
{
    struct Case
    {
        const char *name;
        QList<qint64> topLevelCreatedTimes;
        EntityIdRange expected; // ids are the positions in the list, from 1
    };
    // The result runs from the first id created at or after 1000 to the last id created before
    // 2000. With both ends, 1000 (id 2) is in and 2000 (id 4) is out, giving 2 to 3. With only
    // outside times, the first is id 2 and the last id 1, so the range comes out reversed. When
    // either end finds no message, the range is the default one.
    const Case cases[] = {
        {"both ends", {999, 1000, 1999, 2000}, EntityIdRange(2, 3)},
        {"only outside", {500, 2500}, EntityIdRange(2, 1)},
        {"nothing from the start on", {500, 900}, EntityIdRange()},
        {"nothing before the end", {2000, 3000}, EntityIdRange()},
        {"no messages", {}, EntityIdRange()},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // The cases share one table and number their messages from 1 again, so room 1 is emptied
        // first.
        m_textMessageDao->deleteTextMessagesByRoomId(1);
        qint64 id = 0;
        for (const qint64 created : testCase.topLevelCreatedTimes)
            m_textMessageDao->insertTextMessage(message(++id, 1, 0, 1, created));
        // Discussion messages and other rooms do not count.
        m_textMessageDao->insertTextMessage(message(100, 1, 1, 1, 1500));
        // Created at 1500, inside the range, so that counting this row or the reply above would
        // change the result.
        m_textMessageDao->insertTextMessage(message(101, 2, 0, 1, 1500));
        EXPECT_EQ(
            m_textMessageDao->selectTopLevelTextMessageIdsByRoomIdAndCreatedTime(1, TimeRange(1000, 2000)),
            testCase.expected);
        m_textMessageDao->deleteTextMessageByTextMessageId(100);
        // Message 101 is in room 2, which the clearing at the top of the loop does not touch, and
        // the next case inserts it again.
        m_textMessageDao->deleteTextMessageByTextMessageId(101);
    }
}

TEST_F(TextMessageDaoQueriesTest, IssueChartsForFiltersWithAndWithoutRooms)
{
    const auto issue = [](IssueStatus status, const QList<qint64> &assignees) {
        TextMessageProperties properties;
        properties.m_issueStatus = status;
        properties.m_issueAssignees = assignees;
        return properties;
    };
    const auto insert
        = [this](qint64 id, qint64 roomId, qint64 userId, const TextMessageProperties &properties,
              const TextMessageType &type = TextMessageType::Issue) {
              m_textMessageDao->insertTextMessage(
                  message(id, roomId, 0, userId, 1000, 1000, "issue", properties, type));
          };
    insert(1, 1, 1, issue(IssueStatus::Done, {2, 3}));
    insert(2, 1, 2, issue(IssueStatus::Backlog, {}));
    insert(3, 2, 1, issue(IssueStatus::Done, {3}));
    insert(4, 3, 3, issue(IssueStatus::ToDo, {1}));
    // This row and the next carry a status and assignees like real issues, so only their message
    // type can keep them out of the charts.
    insert(5, 1, 1, issue(IssueStatus::Done, {2}), TextMessageType::Regular);
    insert(6, 2, 2, issue(IssueStatus::Backlog, {2}), TextMessageType::Meeting);

    // No rooms: the issues of every room; other message types never count.
    IssueChart chart;
    // The SQL is compared character by character, spaces included, and the list must hold exactly
    // one statement: the chart may not take a query per room.
    EXPECT_EQ(tracedStatements([&] {
        chart = m_textMessageDao->selectTextMessagePropertiesByTextMessageTypeAndRoomIds(IssueChartFilter());
    }),
        QStringList {"SELECT TEXT_MESSAGE_ID, USER_ID, ROOM_ID, PROPERTIES FROM TEXT_MESSAGE WHERE "
                     "TEXT_MESSAGE_TYPE = "
                     "256 ORDER BY TEXT_MESSAGE_ID ASC"});
    // After the ids by status come the rooms, the senders and the assignees of the issues counted.
    EXPECT_EQ(chart,
        IssueChart({{IssueStatus::Done, FlatSet<qint64> {1, 3}}, {IssueStatus::Backlog, FlatSet<qint64> {2}},
                       {IssueStatus::ToDo, FlatSet<qint64> {4}}},
            {1, 2, 3}, {1, 2, 3}, {1, 2, 3}));

    const IssueChartFilter inRooms({}, {1, 2}, {}, {}, {}, {}, false);
    EXPECT_EQ(tracedStatements([&] {
        chart = m_textMessageDao->selectTextMessagePropertiesByTextMessageTypeAndRoomIds(inRooms);
    }),
        QStringList {"SELECT TEXT_MESSAGE_ID, USER_ID, ROOM_ID, PROPERTIES FROM TEXT_MESSAGE WHERE "
                     "TEXT_MESSAGE_TYPE = "
                     "256 AND ROOM_ID IN (1,2)  ORDER BY TEXT_MESSAGE_ID ASC"});
    EXPECT_EQ(chart,
        IssueChart({{IssueStatus::Done, FlatSet<qint64> {1, 3}}, {IssueStatus::Backlog, FlatSet<qint64> {2}}},
            {1, 2}, {1, 2}, {2, 3}));

    // The rest of the filter is applied row by row.
    const IssueChartFilter assignedToThree({}, {1, 2, 3}, {3}, {}, {IssueStatus::Done}, {}, false);
    // Issues 1 and 3 are done and assigned to user 3. User 2 is still listed among the assignees
    // because issue 1 contributes its whole list.
    EXPECT_EQ(m_textMessageDao->selectTextMessagePropertiesByTextMessageTypeAndRoomIds(assignedToThree),
        IssueChart({{IssueStatus::Done, FlatSet<qint64> {1, 3}}}, {1, 2}, {1}, {2, 3}));
    const IssueChartFilter unassignedBySender({2}, {}, {}, {}, {}, {}, true);
    // The last flag asks for issues without assignees. Of user 2's rows only issue 2 qualifies,
    // since 6 is a meeting.
    EXPECT_EQ(m_textMessageDao->selectTextMessagePropertiesByTextMessageTypeAndRoomIds(unassignedBySender),
        IssueChart({{IssueStatus::Backlog, FlatSet<qint64> {2}}}, {1}, {2}, {}));
    // The only issue of room 3 is still to do, so nothing matches and the chart equals a default
    // one.
    EXPECT_EQ(m_textMessageDao->selectTextMessagePropertiesByTextMessageTypeAndRoomIds(
                  IssueChartFilter({}, {3}, {}, {}, {IssueStatus::Declined}, {}, false)),
        IssueChart());
}

} // namespace
