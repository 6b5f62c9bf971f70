/*
 * A test double for text messages that records which data-access operations pass through it. Each
 * override raises a tally named after itself before calling the same operation on the wrapped
 * object, with arguments, callbacks and results handed through untouched. Only calls made on this
 * wrapper are seen: if the wrapped object uses one of its own operations to carry out another,
 * that inner call is not counted. The tallies build up until reset(), so a test that cares about
 * one step clears them just before it.
 */
#pragma once

#include "TextMessageDao.h"

#include <QHash>
#include <QString>

// Forwards every call to the wrapped data-access object and counts the calls by operation name,
// so that tests can tell whether a cache reached the database.
class CountingTextMessageDao : public TextMessageDao
{
public:
    // Borrows the object without taking ownership; it must be non-null and stay alive as long as
    // calls are made through the wrapper.
    explicit CountingTextMessageDao(TextMessageDao *dao)
        : m_dao(dao)
    { }

    // value() returns 0 for an unknown key without adding it. A test that expects 0 should
    // therefore spell the method name exactly, since a wrong name would pass as well.
    int count(const QString &operation) const { return m_counts.value(operation); }
    // Covers reads, writes and id requests alike, so a total of 0 means that nothing at all came
    // through since the last reset().
    int total() const
    {
        int sum = 0;
        for (const int count : m_counts)
            sum += count;
        return sum;
    }
    // Leaves the wrapped object and its messages as they are; only the counting starts afresh.
    void reset() { m_counts.clear(); }

    qint64 nextTextMessageId() override
    {
        // The literal repeats the method name by hand, and nothing checks that they agree. A new
        // override needs its own literal, or its calls would be added to another operation's
        // tally.
        ++m_counts[QStringLiteral("nextTextMessageId")];
        return m_dao->nextTextMessageId();
    }
    void insertTextMessage(const TextMessage &textMessage) override
    {
        ++m_counts[QStringLiteral("insertTextMessage")];
        // Runs after the tally is raised, so an insert that throws has been counted, and the
        // exception reaches the caller because nothing here catches it.
        m_dao->insertTextMessage(textMessage);
    }
    void updateTextMessage(const TextMessage &textMessage) override
    {
        ++m_counts[QStringLiteral("updateTextMessage")];
        m_dao->updateTextMessage(textMessage);
    }
    void deleteTextMessageByTextMessageId(qint64 textMessageId) override
    {
        ++m_counts[QStringLiteral("deleteTextMessageByTextMessageId")];
        m_dao->deleteTextMessageByTextMessageId(textMessageId);
    }
    void deleteTextMessagesByUserId(qint64 userId) override
    {
        ++m_counts[QStringLiteral("deleteTextMessagesByUserId")];
        m_dao->deleteTextMessagesByUserId(userId);
    }
    void deleteTextMessagesByRoomId(qint64 roomId) override
    {
        ++m_counts[QStringLiteral("deleteTextMessagesByRoomId")];
        m_dao->deleteTextMessagesByRoomId(roomId);
    }
    // Counted separately from the deletion of a whole room above, even if the range happens to
    // cover all its messages.
    void deleteTextMessagesByRoomIdAndIdRange(qint64 roomId, const EntityIdRange &range) override
    {
        ++m_counts[QStringLiteral("deleteTextMessagesByRoomIdAndIdRange")];
        m_dao->deleteTextMessagesByRoomIdAndIdRange(roomId, range);
    }
    TextMessage selectTextMessageByTextMessageId(qint64 textMessageId) override
    {
        ++m_counts[QStringLiteral("selectTextMessageByTextMessageId")];
        return m_dao->selectTextMessageByTextMessageId(textMessageId);
    }
    TextMessage selectLastTextMessageByUserIdAndRoomId(qint64 userId, qint64 roomId) override
    {
        ++m_counts[QStringLiteral("selectLastTextMessageByUserIdAndRoomId")];
        return m_dao->selectLastTextMessageByUserIdAndRoomId(userId, roomId);
    }
    TextMessage selectLastTopLevelTextMessageByRoomId(qint64 roomId) override
    {
        ++m_counts[QStringLiteral("selectLastTopLevelTextMessageByRoomId")];
        return m_dao->selectLastTopLevelTextMessageByRoomId(roomId);
    }
    // A single call covers all the given rooms and adds 1, so a caller that asks room by room
    // shows up as a higher count.
    TextMessageSet selectTextMessagesByRoomIdsAndTextMessageType(
        const FlatSet<qint64> &roomIds, const TextMessageType &textMessageType) override
    {
        ++m_counts[QStringLiteral("selectTextMessagesByRoomIdsAndTextMessageType")];
        return m_dao->selectTextMessagesByRoomIdsAndTextMessageType(roomIds, textMessageType);
    }
    // The room and type conditions travel inside the filter, which is passed on unread; calls with
    // different filters share one tally.
    IssueChart selectTextMessagePropertiesByTextMessageTypeAndRoomIds(const IssueChartFilter &filter) override
    {
        ++m_counts[QStringLiteral("selectTextMessagePropertiesByTextMessageTypeAndRoomIds")];
        return m_dao->selectTextMessagePropertiesByTextMessageTypeAndRoomIds(filter);
    }
    FlatSet<qint64> selectAllTextMessageIds() override
    {
        ++m_counts[QStringLiteral("selectAllTextMessageIds")];
        return m_dao->selectAllTextMessageIds();
    }
    FlatSet<qint64> selectTextMessageIdsByUserId(qint64 userId) override
    {
        ++m_counts[QStringLiteral("selectTextMessageIdsByUserId")];
        return m_dao->selectTextMessageIdsByUserId(userId);
    }
    FlatSet<qint64> selectTextMessageIdsByUserIdAndRoomId(qint64 userId, qint64 roomId) override
    {
        ++m_counts[QStringLiteral("selectTextMessageIdsByUserIdAndRoomId")];
        return m_dao->selectTextMessageIdsByUserIdAndRoomId(userId, roomId);
    }
    // Adds 1 per call and not per id: fetching 50 messages in one set counts 1, fetching them one
    // at a time through this method counts 50.
    TextMessageSet selectTextMessagesByTextMessageIds(const FlatSet<qint64> &textMessageIds) override
    {
        ++m_counts[QStringLiteral("selectTextMessagesByTextMessageIds")];
        return m_dao->selectTextMessagesByTextMessageIds(textMessageIds);
    }
    // The whole-room form of the id to time map. The form for an id range has its own tally, so a
    // test can check that a range was served without a range query.
    EntityIdToLastModifiedMap selectTextMessageIdToLastModifiedMapByRoomId(qint64 roomId) override
    {
        ++m_counts[QStringLiteral("selectTextMessageIdToLastModifiedMapByRoomId")];
        return m_dao->selectTextMessageIdToLastModifiedMapByRoomId(roomId);
    }
    EntityIdToLastModifiedMap selectTextMessageIdToLastModifiedMapByRoomIdAndIdRange(
        qint64 roomId, const EntityIdRange &range) override
    {
        ++m_counts[QStringLiteral("selectTextMessageIdToLastModifiedMapByRoomIdAndIdRange")];
        return m_dao->selectTextMessageIdToLastModifiedMapByRoomIdAndIdRange(roomId, range);
    }
    // Calls with different page sizes count under the same name, so the tally alone does not tell
    // them apart.
    QByteArray selectTextMessageSummaryChecksumByRoomId(qint64 roomId, int pageSize) override
    {
        ++m_counts[QStringLiteral("selectTextMessageSummaryChecksumByRoomId")];
        return m_dao->selectTextMessageSummaryChecksumByRoomId(roomId, pageSize);
    }
    // Returns a finished set. The visiting form below is a separate operation with its own tally,
    // even for the same room and starting id.
    TextMessageSet selectTextMessagesNewerThan(qint64 roomId, qint64 textMessageId, int limit) override
    {
        ++m_counts[QStringLiteral("selectTextMessagesNewerThan")];
        return m_dao->selectTextMessagesNewerThan(roomId, textMessageId, limit);
    }
    // The two directions are tallied apart here, whereas visitDiscussionTextMessages takes the
    // direction as an argument and has one tally for both.
    TextMessageSet selectDiscussionTextMessagesBefore(
        qint64 roomId, qint64 parentTextMessageId, qint64 textMessageId, int limit) override
    {
        ++m_counts[QStringLiteral("selectDiscussionTextMessagesBefore")];
        return m_dao->selectDiscussionTextMessagesBefore(roomId, parentTextMessageId, textMessageId, limit);
    }
    TextMessageSet selectDiscussionTextMessagesAfter(
        qint64 roomId, qint64 parentTextMessageId, qint64 textMessageId, int limit) override
    {
        ++m_counts[QStringLiteral("selectDiscussionTextMessagesAfter")];
        return m_dao->selectDiscussionTextMessagesAfter(roomId, parentTextMessageId, textMessageId, limit);
    }
    // Counts the visit, not the messages: a visit that yields 20 messages adds 1. The visitor is
    // handed to the wrapped object as it is, so its bool answer goes there and is not looked at
    // here.
    void visitTextMessagesNewerThan(qint64 roomId, qint64 textMessageId, qint64 belowTextMessageId, int limit,
        const std::function<bool(const TextMessage &)> &visitor) override
    {
        ++m_counts[QStringLiteral("visitTextMessagesNewerThan")];
        m_dao->visitTextMessagesNewerThan(roomId, textMessageId, belowTextMessageId, limit, visitor);
    }
    // Since the direction is not recorded, a test that needs to know it must look at the messages
    // the visitor received.
    void visitDiscussionTextMessages(qint64 roomId, qint64 parentTextMessageId, qint64 boundaryTextMessageId,
        DiscussionWindowDirection direction, int limit,
        const std::function<bool(const TextMessage &)> &visitor) override
    {
        ++m_counts[QStringLiteral("visitDiscussionTextMessages")];
        m_dao->visitDiscussionTextMessages(
            roomId, parentTextMessageId, boundaryTextMessageId, direction, limit, visitor);
    }
    // Tallied apart from the read of the message itself, so a test can tell a question about size
    // from a load of the message.
    qint64 selectTextMessageTextBytesByTextMessageId(qint64 textMessageId) override
    {
        ++m_counts[QStringLiteral("selectTextMessageTextBytesByTextMessageId")];
        return m_dao->selectTextMessageTextBytesByTextMessageId(textMessageId);
    }
    // Both callbacks go to the wrapped object unwrapped. How often admit or the visitor runs
    // leaves no trace in the tallies; a test that needs those numbers has to count inside its own
    // callbacks.
    void visitAdmittedTextMessagesNewerThan(qint64 roomId, qint64 textMessageId, qint64 belowTextMessageId,
        int limit, const TextMessageAdmission &admit,
        const std::function<bool(const TextMessage &)> &visitor) override
    {
        ++m_counts[QStringLiteral("visitAdmittedTextMessagesNewerThan")];
        m_dao->visitAdmittedTextMessagesNewerThan(
            roomId, textMessageId, belowTextMessageId, limit, admit, visitor);
    }
    // Has a name of its own beside visitDiscussionTextMessages, so visits with and without an
    // admission check can be told apart.
    void visitAdmittedDiscussionTextMessages(qint64 roomId, qint64 parentTextMessageId,
        qint64 boundaryTextMessageId, DiscussionWindowDirection direction, int limit,
        const TextMessageAdmission &admit, const std::function<bool(const TextMessage &)> &visitor) override
    {
        ++m_counts[QStringLiteral("visitAdmittedDiscussionTextMessages")];
        m_dao->visitAdmittedDiscussionTextMessages(
            roomId, parentTextMessageId, boundaryTextMessageId, direction, limit, admit, visitor);
    }
    UnreadTextMessagesSummary selectTextMessagePropertiesInRoomsOfUserId(qint64 userId) override
    {
        ++m_counts[QStringLiteral("selectTextMessagePropertiesInRoomsOfUserId")];
        return m_dao->selectTextMessagePropertiesInRoomsOfUserId(userId);
    }
    // One call may mark many messages and still adds 1; an empty set is forwarded and counted like
    // any other.
    void setReadTimestampByTextMessageIds(
        const FlatSet<qint64> &textMessageIds, qint64 readerUserId, qint64 readUtcMillis) override
    {
        ++m_counts[QStringLiteral("setReadTimestampByTextMessageIds")];
        m_dao->setReadTimestampByTextMessageIds(textMessageIds, readerUserId, readUtcMillis);
    }
    // Unlike the marking by message ids, this one returns a set of ids, which is passed back
    // unchanged.
    FlatSet<qint64> setReadTimestampByRoomId(
        qint64 roomId, qint64 readerUserId, qint64 readUtcMillis) override
    {
        ++m_counts[QStringLiteral("setReadTimestampByRoomId")];
        return m_dao->setReadTimestampByRoomId(roomId, readerUserId, readUtcMillis);
    }
    FlatSet<qint64> selectSenderUserIdsByRoomId(qint64 roomId) override
    {
        ++m_counts[QStringLiteral("selectSenderUserIdsByRoomId")];
        return m_dao->selectSenderUserIdsByRoomId(roomId);
    }
    // Each page is a call of its own: walking the senders in three pages adds 3 here and nothing
    // to the unpaged read above.
    FlatSet<qint64> selectSenderUserIdsByRoomIdAfter(qint64 roomId, qint64 afterUserId, int limit) override
    {
        ++m_counts[QStringLiteral("selectSenderUserIdsByRoomIdAfter")];
        return m_dao->selectSenderUserIdsByRoomIdAfter(roomId, afterUserId, limit);
    }
    DiscussionChart selectDiscussionChartByRoomId(qint64 roomId) override
    {
        ++m_counts[QStringLiteral("selectDiscussionChartByRoomId")];
        return m_dao->selectDiscussionChartByRoomId(roomId);
    }
    qint64 selectTextMessageCount() override
    {
        ++m_counts[QStringLiteral("selectTextMessageCount")];
        return m_dao->selectTextMessageCount();
    }
    // The time range goes in and an id range comes out, both untouched by the wrapper.
    EntityIdRange selectTopLevelTextMessageIdsByRoomIdAndCreatedTime(
        qint64 roomId, const TimeRange &range) override
    {
        ++m_counts[QStringLiteral("selectTopLevelTextMessageIdsByRoomIdAndCreatedTime")];
        return m_dao->selectTopLevelTextMessageIdsByRoomIdAndCreatedTime(roomId, range);
    }

private:
    TextMessageDao *m_dao;
    // Keyed by method name. An operation gets its entry on its first call, and reset() drops all
    // entries.
    QHash<QString, int> m_counts;
};
