#pragma once

#include "TextMessageDao.h"

#include <functional>
#include <initializer_list>

class SQLiteStatementWrapper;

namespace storage_impl {

class DaoContext;

// The text messages of every room in table TEXT_MESSAGE. Keeps no state of its own beside the
// depth of the discussion reads under way: every call goes to the database.
class TextMessageDaoImpl : public TextMessageDao
{
public:
    // Creates the table and its indexes when they are missing.
    explicit TextMessageDaoImpl(DaoContext *daoContext);
    ~TextMessageDaoImpl() override;
    TextMessageDaoImpl(const TextMessageDaoImpl &) = delete;
    TextMessageDaoImpl &operator=(const TextMessageDaoImpl &) = delete;

    qint64 nextTextMessageId() override;
    void insertTextMessage(const TextMessage &textMessage) override;
    void updateTextMessage(const TextMessage &textMessage) override;
    void deleteTextMessageByTextMessageId(qint64 textMessageId) override;
    void deleteTextMessagesByUserId(qint64 userId) override;
    void deleteTextMessagesByRoomId(qint64 roomId) override;
    void deleteTextMessagesByRoomIdAndIdRange(qint64 roomId, const EntityIdRange &range) override;
    TextMessage selectTextMessageByTextMessageId(qint64 textMessageId) override;
    TextMessage selectLastTextMessageByUserIdAndRoomId(qint64 userId, qint64 roomId) override;
    TextMessage selectLastTopLevelTextMessageByRoomId(qint64 roomId) override;
    TextMessageSet selectTextMessagesByRoomIdsAndTextMessageType(
        const FlatSet<qint64> &roomIds, const TextMessageType &textMessageType) override;
    IssueChart selectTextMessagePropertiesByTextMessageTypeAndRoomIds(
        const IssueChartFilter &filter) override;
    FlatSet<qint64> selectAllTextMessageIds() override;
    FlatSet<qint64> selectTextMessageIdsByUserId(qint64 userId) override;
    FlatSet<qint64> selectTextMessageIdsByUserIdAndRoomId(qint64 userId, qint64 roomId) override;
    TextMessageSet selectTextMessagesByTextMessageIds(const FlatSet<qint64> &textMessageIds) override;
    EntityIdToLastModifiedMap selectTextMessageIdToLastModifiedMapByRoomId(qint64 roomId) override;
    EntityIdToLastModifiedMap selectTextMessageIdToLastModifiedMapByRoomIdAndIdRange(
        qint64 roomId, const EntityIdRange &range) override;
    QByteArray selectTextMessageSummaryChecksumByRoomId(qint64 roomId, int pageSize) override;
    TextMessageSet selectTextMessagesNewerThan(qint64 roomId, qint64 textMessageId, int limit) override;
    TextMessageSet selectDiscussionTextMessagesBefore(
        qint64 roomId, qint64 parentTextMessageId, qint64 textMessageId, int limit) override;
    TextMessageSet selectDiscussionTextMessagesAfter(
        qint64 roomId, qint64 parentTextMessageId, qint64 textMessageId, int limit) override;
    void visitTextMessagesNewerThan(qint64 roomId, qint64 textMessageId, qint64 belowTextMessageId, int limit,
        const std::function<bool(const TextMessage &)> &visitor) override;
    void visitDiscussionTextMessages(qint64 roomId, qint64 parentTextMessageId, qint64 boundaryTextMessageId,
        DiscussionWindowDirection direction, int limit,
        const std::function<bool(const TextMessage &)> &visitor) override;
    qint64 selectTextMessageTextBytesByTextMessageId(qint64 textMessageId) override;
    void visitAdmittedTextMessagesNewerThan(qint64 roomId, qint64 textMessageId, qint64 belowTextMessageId,
        int limit, const TextMessageAdmission &admit,
        const std::function<bool(const TextMessage &)> &visitor) override;
    void visitAdmittedDiscussionTextMessages(qint64 roomId, qint64 parentTextMessageId,
        qint64 boundaryTextMessageId, DiscussionWindowDirection direction, int limit,
        const TextMessageAdmission &admit, const std::function<bool(const TextMessage &)> &visitor) override;
    UnreadTextMessagesSummary selectTextMessagePropertiesInRoomsOfUserId(qint64 userId) override;
    void setReadTimestampByTextMessageIds(
        const FlatSet<qint64> &textMessageIds, qint64 readerUserId, qint64 readUtcMillis) override;
    FlatSet<qint64> setReadTimestampByRoomId(
        qint64 roomId, qint64 readerUserId, qint64 readUtcMillis) override;
    FlatSet<qint64> selectSenderUserIdsByRoomId(qint64 roomId) override;
    FlatSet<qint64> selectSenderUserIdsByRoomIdAfter(qint64 roomId, qint64 afterUserId, int limit) override;
    DiscussionChart selectDiscussionChartByRoomId(qint64 roomId) override;
    qint64 selectTextMessageCount() override;
    EntityIdRange selectTopLevelTextMessageIdsByRoomIdAndCreatedTime(
        qint64 roomId, const TimeRange &range) override;

    // The message of the current row of a "SELECT *" of the table; never null.
    static TextMessage fromRow(SQLiteStatementWrapper &row);

private:
    void execWithId(const char *sql, qint64 id);
    FlatSet<qint64> selectIds(SQLiteStatementWrapper &statement);
    TextMessage selectOne(SQLiteStatementWrapper &statement);
    // Every row, newest first, as a set ordered by id.
    TextMessageSet selectSetFromDescendingRows(SQLiteStatementWrapper &statement);
    TextMessageSet selectSet(const QString &sql);
    // Runs sql with values and then limit bound, handing each row to visitor until it declines.
    void visitRows(const char *sql, std::initializer_list<qint64> values, int limit,
        const std::function<bool(const TextMessage &)> &visitor);
    // Runs sql (which gives each row's id and its text's bytes) with values and then limit bound,
    // showing each row to admit and reading those it admits, each then handed to visitor, until
    // either declines.
    void visitAdmittedRows(const char *sql, std::initializer_list<qint64> values, int limit,
        const TextMessageAdmission &admit, const std::function<bool(const TextMessage &)> &visitor);

    DaoContext *m_daoContext;
    // How many visited reads (a discussion's window, the newest of a room) are stepping through
    // their rows: a read that starts while another one is under way (from its visitor) takes a
    // statement of its own, since stepping the cached one would reset the outer read.
    int m_discussionReadDepth = 0;
};

} // namespace storage_impl
