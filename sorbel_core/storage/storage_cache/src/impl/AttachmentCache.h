#pragma once

#include "AttachmentDao.h"
#include "impl/AttachmentHash.h"
#include "impl/IdToLastModifiedCache.h"
#include "impl/SummaryChecksumCache.h"

#include <QString>

namespace storage_cache_impl {

// The attachment table of the caching storage: writes go to the database first and then drop
// or adjust what memory holds; single attachments, a message's attachments, a room's
// id-to-last-modified map and its summary checksums are answered from memory once loaded.
// It starts empty at every start (it is not part of the snapshot).
class AttachmentCache : public AttachmentDao
{
public:
    // attachmentDao is the database's object (not owned).
    explicit AttachmentCache(AttachmentDao *attachmentDao);
    ~AttachmentCache() override;
    AttachmentCache(const AttachmentCache &) = delete;
    AttachmentCache &operator=(const AttachmentCache &) = delete;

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

    // Empties every sub-cache.
    void clear();
    QString toString() const;

private:
    using AttachmentIdToLastModifiedCache = IdToLastModifiedCache<Attachment, AttachmentDao,
        &AttachmentDao::selectAttachmentIdToLastModifiedMapByRoomId, &Attachment::attachmentId>;

    AttachmentDao *m_attachmentDao;
    AttachmentHash m_attachmentHash;
    AttachmentIdToLastModifiedCache m_attachmentIdToLastModifiedCache;
    SummaryChecksumCache<AttachmentCache> m_attachmentSummaryChecksumCache;
};

} // namespace storage_cache_impl
