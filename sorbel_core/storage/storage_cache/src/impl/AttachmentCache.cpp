/*
 * Answers attachment queries from three sub-caches and passes writes on to the database object.
 * Single-row writes reach the database first and are then reported to the hash, the last-modified
 * maps and the checksum cache, which must all be told or they would disagree with each other.
 * Updates and deletes also need the previously stored row, because the sub-caches file entries
 * under its room and message. Bulk deletes empty all three instead. New ids, the attachment ids of
 * a user and the total count go straight to the database object.
 */
#include "impl/AttachmentCache.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"

#include <QDebug>

namespace storage_cache_impl {

// The checksum cache is given this object instead of the database's, so the queries it makes here
// can be served by the other two sub-caches. Those are declared before it and are therefore
// already constructed.
AttachmentCache::AttachmentCache(AttachmentDao *attachmentDao)
    : m_attachmentDao(attachmentDao)
    , m_attachmentHash(attachmentDao)
    , m_attachmentIdToLastModifiedCache(attachmentDao)
    , m_attachmentSummaryChecksumCache(this)
{ }

AttachmentCache::~AttachmentCache() = default;

qint64 AttachmentCache::nextAttachmentId()
{
    return m_attachmentDao->nextAttachmentId();
}

void AttachmentCache::insertAttachment(const Attachment &attachment)
{
    m_attachmentDao->insertAttachment(attachment);
    m_attachmentHash.onInserted(attachment);
    m_attachmentIdToLastModifiedCache.onInserted(attachment);
    m_attachmentSummaryChecksumCache.onInserted(attachment);
}

void AttachmentCache::updateAttachment(const Attachment &attachment)
{
    // The old row has to be read before the write, since afterwards its former room and message
    // ids could no longer be found. If an attachment moves from message 5 to message 8, the id
    // lists of both messages must be dropped, and 5 is known only from this row. It is taken from
    // the database object, not from the hash.
    const Attachment oldAttachment
        = m_attachmentDao->selectAttachmentByAttachmentId(attachment.attachmentId());
    if (oldAttachment.isNull()) {
        qCritical() << "Attachment not found by attachmentId" << attachment.attachmentId();
        return;
    }
    m_attachmentDao->updateAttachment(attachment);
    m_attachmentHash.onUpdated(attachment, oldAttachment);
    m_attachmentIdToLastModifiedCache.onUpdated(attachment, oldAttachment);
    m_attachmentSummaryChecksumCache.onUpdated(attachment, oldAttachment);
}

void AttachmentCache::deleteAttachmentByAttachmentId(qint64 attachmentId)
{
    // This read may come from memory or may load the row into the hash; the removal below takes it
    // out again in either case. An unknown id ends here without a database delete and, unlike in
    // an update, without a log entry.
    const Attachment oldAttachment = selectAttachmentByAttachmentId(attachmentId);
    if (oldAttachment.isNull())
        return;
    m_attachmentDao->deleteAttachmentByAttachmentId(attachmentId);
    m_attachmentHash.remove(oldAttachment);
    m_attachmentIdToLastModifiedCache.onDeleted(oldAttachment);
    m_attachmentSummaryChecksumCache.onDeleted(oldAttachment);
}

void AttachmentCache::deleteAttachmentsByRoomId(qint64 roomId)
{
    // The rows a bulk delete hits are not known here, so single entries cannot be picked out.
    // Everything is forgotten, including other rooms' data, and later reads load it again.
    clear();
    m_attachmentDao->deleteAttachmentsByRoomId(roomId);
}

Attachment AttachmentCache::selectAttachmentByAttachmentId(qint64 attachmentId)
{
    return m_attachmentHash.attachment(attachmentId);
}

AttachmentSet AttachmentCache::selectAttachmentsByTextMessageId(qint64 textMessageId)
{
    return m_attachmentHash.attachmentsByTextMessageId(textMessageId);
}

AttachmentSet AttachmentCache::selectAttachmentsByAttachmentIds(const FlatSet<qint64> &attachmentIds)
{
    return m_attachmentHash.attachmentsByAttachmentIds(attachmentIds);
}

EntityIdToLastModifiedMap AttachmentCache::selectAttachmentIdToLastModifiedMapByRoomIdAndIdRange(
    qint64 roomId, const EntityIdRange &range)
{
    return m_attachmentIdToLastModifiedCache.mapByRoomIdAndIdRange(roomId, range);
}

EntityIdToLastModifiedMap AttachmentCache::selectAttachmentIdToLastModifiedMapByRoomId(qint64 roomId)
{
    return m_attachmentIdToLastModifiedCache.mapByRoomId(roomId);
}

FlatSet<qint64> AttachmentCache::selectAttachmentIdsByUserId(qint64 userId)
{
    return m_attachmentDao->selectAttachmentIdsByUserId(userId);
}

void AttachmentCache::deleteAttachmentsByTextMessageId(qint64 textMessageId)
{
    clear();
    m_attachmentDao->deleteAttachmentsByTextMessageId(textMessageId);
}

void AttachmentCache::deleteAttachmentsByUserId(qint64 userId)
{
    clear();
    m_attachmentDao->deleteAttachmentsByUserId(userId);
}

QByteArray AttachmentCache::selectAttachmentSummaryChecksumByRoomId(qint64 roomId, int pageSize)
{
    return m_attachmentSummaryChecksumCache.checksum(roomId, pageSize);
}

qint64 AttachmentCache::selectAttachmentCount()
{
    return m_attachmentDao->selectAttachmentCount();
}

void AttachmentCache::clear()
{
    m_attachmentHash.clear();
    m_attachmentIdToLastModifiedCache.clear();
    m_attachmentSummaryChecksumCache.clear();
}

QString AttachmentCache::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(Q_FUNC_INFO), QString());
    builder.add("m_attachmentHash.toString()", m_attachmentHash.toString());
    builder.add("m_attachmentIdToLastModifiedCache.size()",
        QString::number(m_attachmentIdToLastModifiedCache.size()));
    builder.add(
        "m_attachmentSummaryChecksumCache.size()", QString::number(m_attachmentSummaryChecksumCache.size()));
    return builder.toString();
}

} // namespace storage_cache_impl
