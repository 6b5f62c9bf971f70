#include "MessageTablesFixture.h"

#include <QSet>

#include <sqlite3.h>

#include <functional>
#include <limits>

namespace {

class TextMessageDaoQueryPlanTest : public MessageTablesFixture
{
protected:
    // What the statements of an operation did: the rows they handed out and their virtual
    // machine's steps (which grow with every index entry a statement visits).
    struct Work
    {
        int rows = 0;
        int steps = 0;
    };

    Work workOf(const std::function<void()> &operation)
    {
        Work work;
        const auto count = [](unsigned type, void *context, void *statement, void *) {
            auto *counted = static_cast<Work *>(context);
            if (type == SQLITE_TRACE_ROW)
                ++counted->rows;
            else
                counted->steps += sqlite3_stmt_status(
                    static_cast<sqlite3_stmt *>(statement), SQLITE_STMTSTATUS_VM_STEP, 1);
            return 0;
        };
        sqlite3_trace_v2(m_database->handle(), SQLITE_TRACE_ROW | SQLITE_TRACE_PROFILE, count, &work);
        operation();
        sqlite3_trace_v2(m_database->handle(), 0, nullptr, nullptr);
        return work;
    }
    // The second of two runs: a cached statement's steps count from its last traced run.
    Work settledWorkOf(const std::function<void()> &operation)
    {
        workOf(operation);
        return workOf(operation);
    }

    // The detail lines of the statement's query plan.
    QStringList queryPlan(const QString &sql)
    {
        QStringList details;
        SQLiteStatementWrapper statement("EXPLAIN QUERY PLAN " + sql, m_database.get());
        while (statement.nextRow()) {
            statement.readInt(); // id
            statement.readInt(); // parent
            statement.readInt(); // not used
            details.append(statement.readString());
        }
        return details;
    }
};

// The statements that synchronisation, paging, unread counts and read marks run on every
// request must find their rows through an index or the row id, never by a full scan.
TEST_F(TextMessageDaoQueryPlanTest, HotStatementsUseAnIndex)
{
    insertMessages({1, 2, 3});
    insertMessages({4}, 1, 1);
    m_attachmentDao->insertAttachment(attachment(1, 1, 1));

    const QStringList statements = tracedStatements([this] {
        m_textMessageDao->insertTextMessage(message(5, 1));
        m_textMessageDao->updateTextMessage(message(5, 1, 0, 1, 1000, 1001));
        m_textMessageDao->selectTextMessageByTextMessageId(5);
        m_textMessageDao->selectTextMessagesNewerThan(1, 2, 50);
        m_textMessageDao->selectDiscussionTextMessagesBefore(1, 1, 10, 50);
        m_textMessageDao->selectDiscussionTextMessagesAfter(1, 1, 0, 50);
        m_textMessageDao->selectTextMessageSummaryChecksumByRoomId(1, 50);
        m_textMessageDao->selectTextMessageIdToLastModifiedMapByRoomIdAndIdRange(1, {1, 3});
        m_textMessageDao->selectTextMessagePropertiesInRoomsOfUserId(1);
        m_textMessageDao->setReadTimestampByRoomId(1, 2, 5000);
        m_textMessageDao->selectDiscussionChartByRoomId(1);
        m_textMessageDao->selectLastTopLevelTextMessageByRoomId(1);
        m_textMessageDao->selectLastTextMessageByUserIdAndRoomId(1, 1);
        m_textMessageDao->selectTopLevelTextMessageIdsByRoomIdAndCreatedTime(1, {0, 5000});
        m_textMessageDao->selectTextMessagesByTextMessageIds({1, 2});
        m_textMessageDao->selectTextMessageTextBytesByTextMessageId(1);
        m_textMessageDao->visitAdmittedTextMessagesNewerThan(
            1, 0, 10, 50, [](qint64, qint64) { return true; }, [](const TextMessage &) { return true; });
        m_attachmentDao->selectAttachmentsByTextMessageId(1);
        m_attachmentDao->selectAttachmentSummaryChecksumByRoomId(1, 50);
        m_attachmentDao->selectAttachmentIdToLastModifiedMapByRoomIdAndIdRange(1, {1, 3});
        m_attachmentDao->selectAttachmentIdsByUserId(1);
    });

    const QSet<QString> distinctStatements(statements.cbegin(), statements.cend());
    EXPECT_GE(distinctStatements.size(), 22);
    for (const QString &sql : distinctStatements) {
        const QStringList plan = queryPlan(sql);
        if (sql.startsWith("SELECT")) {
            EXPECT_FALSE(plan.isEmpty()) << sql.toStdString();
        }
        for (const QString &detail : plan) {
            EXPECT_FALSE(detail.startsWith("SCAN TEXT_MESSAGE") || detail.startsWith("SCAN ATTACHMENT"))
                << sql.toStdString() << " -> " << detail.toStdString();
        }
    }
}

// Discussion pages and the created-time range find their rows through the room-and-parent
// index; the newest top-level message is found by walking the room's index from its newest row
// (through the other index its parents below 1 would be read whole and sorted).
TEST_F(TextMessageDaoQueryPlanTest, DiscussionStatementsUseTheRoomAndParentIndex)
{
    insertMessages({1, 2, 3});
    insertMessages({4}, 1, 1);
    const QStringList statements = tracedStatements([this] {
        m_textMessageDao->selectDiscussionTextMessagesBefore(1, 1, 10, 50);
        m_textMessageDao->selectDiscussionTextMessagesAfter(1, 1, 0, 50);
        m_textMessageDao->selectTopLevelTextMessageIdsByRoomIdAndCreatedTime(1, {0, 5000});
        m_textMessageDao->selectLastTopLevelTextMessageByRoomId(1);
        // The heads of the same windows, their rows then read by id.
        for (const DiscussionWindowDirection direction :
            {DiscussionWindowDirection::Before, DiscussionWindowDirection::After}) {
            m_textMessageDao->visitAdmittedDiscussionTextMessages(
                1, 1, 3, direction, 50, [](qint64, qint64) { return false; },
                [](const TextMessage &) { return true; });
        }
    });
    const QSet<QString> distinctStatements(statements.cbegin(), statements.cend());
    ASSERT_EQ(distinctStatements.size(), 7);
    for (const QString &sql : distinctStatements) {
        const QString plan = queryPlan(sql).join(" + ");
        const bool lastTopLevel = sql.contains("PARENT_TEXT_MESSAGE_ID < 1");
        EXPECT_TRUE(
            plan.contains(lastTopLevel ? "USING INDEX IDX_TEXT_MESSAGE_ROOM_ID (ROOM_ID=?)"
                                       : "USING INDEX IDX_TEXT_MESSAGE_ROOM_ID_PARENT_TEXT_MESSAGE_ID "
                                         "(ROOM_ID=? AND PARENT_TEXT_MESSAGE_ID=?"))
            << sql.toStdString() << " -> " << plan.toStdString();
        EXPECT_FALSE(plan.contains("TEMP B-TREE")) << sql.toStdString() << " -> " << plan.toStdString();
    }
}

// The senders of a room are read a step of the (room, sender) index per sender: a slice hands out
// its own ids and no more, and a sender of many messages costs what a sender of one costs. The
// slices together are the room's senders, each once and in order.
TEST_F(TextMessageDaoQueryPlanTest, SenderSlicesStepOncePerSender)
{
    m_database->exec("WITH RECURSIVE n(i) AS (SELECT 4 UNION ALL SELECT i + 1 FROM n WHERE i < 300) "
                     "INSERT INTO USER SELECT i, 'user' || i, 'hash', 0, 0, x'', 1, 1 FROM n");
    // Room 1: user 1 wrote 500 messages, every even user one; room 2: every third user two.
    m_database->exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 500) "
                     "INSERT INTO TEXT_MESSAGE SELECT i, 1, 1, 0, 0, 0, 'text', x'', 1000, 1000 FROM n");
    m_database->exec("INSERT INTO TEXT_MESSAGE SELECT 1000 + USER_ID, USER_ID, 1, 0, 0, 0, 'text', x'', "
                     "1000, 1000 FROM USER WHERE USER_ID % 2 = 0");
    m_database->exec("INSERT INTO TEXT_MESSAGE SELECT 2000 + USER_ID * 2 + k, USER_ID, 2, 0, 0, 0, 'text', "
                     "x'', 1000, 1000 FROM USER, (SELECT 0 AS k UNION ALL SELECT 1) WHERE USER_ID % 3 = 0");

    const QStringList statements
        = tracedStatements([this] { m_textMessageDao->selectSenderUserIdsByRoomIdAfter(1, 0, 3); });
    ASSERT_EQ(QSet<QString>(statements.cbegin(), statements.cend()).size(), 1);
    EXPECT_EQ(queryPlan(statements.constFirst()),
        QStringList({"SEARCH TEXT_MESSAGE USING COVERING INDEX IDX_TEXT_MESSAGE_ROOM_ID_USER_ID "
                     "(ROOM_ID=? AND USER_ID>?)"}));

    // Ten senders after user 1's 500 messages, and ten of one message each.
    constexpr int SliceUsers = 10;
    const Work heavy = settledWorkOf([&] {
        EXPECT_EQ(m_textMessageDao->selectSenderUserIdsByRoomIdAfter(1, 0, SliceUsers).values(),
            QList<qint64>({1, 2, 4, 6, 8, 10, 12, 14, 16, 18}));
    });
    const Work light = settledWorkOf([&] {
        EXPECT_EQ(m_textMessageDao->selectSenderUserIdsByRoomIdAfter(1, 100, SliceUsers).size(), 10);
    });
    EXPECT_EQ(heavy.rows, SliceUsers) << "rows handed out for a slice";
    EXPECT_LE(heavy.steps, light.steps) << "a sender of 500 messages stepped over more than his id";

    struct Case
    {
        qint64 roomId;
        int sliceUsers;
    };
    for (const Case &c : {Case {1, 1}, Case {1, 7}, Case {1, 1000}, Case {2, 33}, Case {3, 5}}) {
        SCOPED_TRACE(testing::Message() << "room " << c.roomId << ", slices of " << c.sliceUsers);
        const FlatSet<qint64> whole = m_textMessageDao->selectSenderUserIdsByRoomId(c.roomId);
        QList<qint64> walked;
        qint64 after = std::numeric_limits<qint64>::min();
        for (int slices = 0; slices <= 300; ++slices) {
            const FlatSet<qint64> slice
                = m_textMessageDao->selectSenderUserIdsByRoomIdAfter(c.roomId, after, c.sliceUsers);
            ASSERT_LE(slice.size(), c.sliceUsers);
            walked.append(slice.values());
            if (slice.size() < c.sliceUsers)
                break;
            after = slice.values().constLast();
        }
        EXPECT_EQ(walked, whole.values());
    }
    EXPECT_TRUE(m_textMessageDao->selectSenderUserIdsByRoomIdAfter(1, 0, 0).isEmpty());
}

} // namespace
