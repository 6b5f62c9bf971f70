/*
 * A test double that stands between a cache and another attachment data-access object. Each
 * override raises the tally stored under its own method name and then passes its arguments on
 * unchanged, so results and exceptions are those of the wrapped object. A test can prepare its
 * data through the wrapper, clear the tallies with reset(), and then read count() or total() to
 * see which later calls came through.
 */
#pragma once

#include "AttachmentDao.h"

#include <QHash>
#include <QString>

// Forwards every call to the wrapped data-access object and counts the calls by operation name,
// so that tests can tell whether a cache reached the database.
class CountingAttachmentDao : public AttachmentDao
{
public:
    // The pointer is kept but not owned: nothing here deletes it. It must be non-null and outlive
    // this object, since each forwarded call dereferences it.
    explicit CountingAttachmentDao(AttachmentDao *dao)
        : m_dao(dao)
    { }

    // The name must match the method name exactly. An operation that was not called gives 0, and
    // so does a misspelt name.
    int count(const QString &operation) const { return m_counts.value(operation); }
    int total() const
    {
        int sum = 0;
        // Iterating a QHash yields its values, so two selectAttachmentCount calls and one
        // insertAttachment call sum to 3.
        for (const int count : m_counts)
            sum += count;
        return sum;
    }
    // Clears the tallies only; rows already written through the wrapper stay in the wrapped
    // object.
    void reset() { m_counts.clear(); }

    qint64 nextAttachmentId() override
    {
        // operator[] starts a missing tally at 0. Counting comes before forwarding, so a call that
        // throws is counted too; the other overrides keep this order.
        ++m_counts[QStringLiteral("nextAttachmentId")];
        return m_dao->nextAttachmentId();
    }
    void insertAttachment(const Attachment &attachment) override
    {
        ++m_counts[QStringLiteral("insertAttachment")];
        m_dao->insertAttachment(attachment);
    }
    void updateAttachment(const Attachment &attachment) override
    {
        ++m_counts[QStringLiteral("updateAttachment")];
        m_dao->updateAttachment(attachment);
    }
    void deleteAttachmentByAttachmentId(qint64 attachmentId) override
    {
        ++m_counts[QStringLiteral("deleteAttachmentByAttachmentId")];
        m_dao->deleteAttachmentByAttachmentId(attachmentId);
    }
    void deleteAttachmentsByRoomId(qint64 roomId) override
    {
        ++m_counts[QStringLiteral("deleteAttachmentsByRoomId")];
        m_dao->deleteAttachmentsByRoomId(roomId);
    }
    Attachment selectAttachmentByAttachmentId(qint64 attachmentId) override
    {
        ++m_counts[QStringLiteral("selectAttachmentByAttachmentId")];
        return m_dao->selectAttachmentByAttachmentId(attachmentId);
    }
    AttachmentSet selectAttachmentsByTextMessageId(qint64 textMessageId) override
    {
        ++m_counts[QStringLiteral("selectAttachmentsByTextMessageId")];
        return m_dao->selectAttachmentsByTextMessageId(textMessageId);
    }
    // One call counts once, however many ids it asks for.
    AttachmentSet selectAttachmentsByAttachmentIds(const FlatSet<qint64> &attachmentIds) override
    {
        ++m_counts[QStringLiteral("selectAttachmentsByAttachmentIds")];
        return m_dao->selectAttachmentsByAttachmentIds(attachmentIds);
    }
    // Tallied apart from the whole-room query below, so a test can tell which of the two was used.
    EntityIdToLastModifiedMap selectAttachmentIdToLastModifiedMapByRoomIdAndIdRange(
        qint64 roomId, const EntityIdRange &range) override
    {
        ++m_counts[QStringLiteral("selectAttachmentIdToLastModifiedMapByRoomIdAndIdRange")];
        return m_dao->selectAttachmentIdToLastModifiedMapByRoomIdAndIdRange(roomId, range);
    }
    EntityIdToLastModifiedMap selectAttachmentIdToLastModifiedMapByRoomId(qint64 roomId) override
    {
        ++m_counts[QStringLiteral("selectAttachmentIdToLastModifiedMapByRoomId")];
        return m_dao->selectAttachmentIdToLastModifiedMapByRoomId(roomId);
    }
    FlatSet<qint64> selectAttachmentIdsByUserId(qint64 userId) override
    {
        ++m_counts[QStringLiteral("selectAttachmentIdsByUserId")];
        return m_dao->selectAttachmentIdsByUserId(userId);
    }
    void deleteAttachmentsByTextMessageId(qint64 textMessageId) override
    {
        ++m_counts[QStringLiteral("deleteAttachmentsByTextMessageId")];
        m_dao->deleteAttachmentsByTextMessageId(textMessageId);
    }
    void deleteAttachmentsByUserId(qint64 userId) override
    {
        ++m_counts[QStringLiteral("deleteAttachmentsByUserId")];
        m_dao->deleteAttachmentsByUserId(userId);
    }
    // The page size is not part of the tally's name: calls with different sizes add to the same
    // count.
    QByteArray selectAttachmentSummaryChecksumByRoomId(qint64 roomId, int pageSize) override
    {
        ++m_counts[QStringLiteral("selectAttachmentSummaryChecksumByRoomId")];
        return m_dao->selectAttachmentSummaryChecksumByRoomId(roomId, pageSize);
    }
    qint64 selectAttachmentCount() override
    {
        ++m_counts[QStringLiteral("selectAttachmentCount")];
        return m_dao->selectAttachmentCount();
    }

private:
    AttachmentDao *m_dao;
    // Has entries only for operations called since construction or the last reset().
    QHash<QString, int> m_counts;
};
