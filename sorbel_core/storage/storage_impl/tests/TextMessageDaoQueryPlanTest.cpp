#include "MessageTablesFixture.h"

#include <QSet>

namespace {

class TextMessageDaoQueryPlanTest : public MessageTablesFixture
{
protected:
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

} // namespace
