#pragma once

#include "AttachmentDao.h"

class SQLiteStatementWrapper;

namespace storage_impl {

class DaoContext;

// The attachment records in table ATTACHMENT; the files themselves are in the attachment
// file store.
class AttachmentDaoImpl : public AttachmentDao
{
public:
    // Creates the table and its indexes when they are missing.
    explicit AttachmentDaoImpl(DaoContext *daoContext);
    ~AttachmentDaoImpl() override;
    AttachmentDaoImpl(const AttachmentDaoImpl &) = delete;
    AttachmentDaoImpl &operator=(const AttachmentDaoImpl &) = delete;

    qint64 nextAttachmentId() override;
    void insertAttachment(const Attachment &attachment) override;
    void updateAttachment(const Attachment &attachment) override;
    void deleteAttachmentByAttachmentId(qint64 attachmentId) override;
    void deleteAttachmentsByRoomId(qint64 roomId) override;
    Attachment selectAttachmentByAttachmentId(qint64 attachmentId) override;
    AttachmentSet selectAttachmentsByTextMessageId(qint64 textMessageId) override;
    AttachmentSet selectAttachmentsByAttachmentIds(const FlatSet<qint64> &attachmentIds) override;
    EntityIdToLastModifiedMap selectAttachmentIdToLastModifiedMapByRoomIdAndIdRange(
        qint64 roomId, const EntityIdRange &range) override;
    EntityIdToLastModifiedMap selectAttachmentIdToLastModifiedMapByRoomId(qint64 roomId) override;
    FlatSet<qint64> selectAttachmentIdsByUserId(qint64 userId) override;
    void deleteAttachmentsByTextMessageId(qint64 textMessageId) override;
    void deleteAttachmentsByUserId(qint64 userId) override;
    QByteArray selectAttachmentSummaryChecksumByRoomId(qint64 roomId, int pageSize) override;
    qint64 selectAttachmentCount() override;

    // The attachment of the current row of a "SELECT *" of the table.
    static Attachment fromRow(SQLiteStatementWrapper &row);

private:
    void execWithId(const char *sql, qint64 id);

    DaoContext *m_daoContext;
};

} // namespace storage_impl
