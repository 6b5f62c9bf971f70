/*
 * Looks attachments up in two steps: a message id leads to a set of attachment ids, and each id
 * leads to an attachment in a bounded LRU cache. The id sets hold no attachments themselves, so an
 * eviction leaves them correct and costs one more database read. Writers must report both the old
 * and the new state of a row, because a stale id set would otherwise go on being used.
 */
#include "impl/AttachmentHash.h"

#include "AttachmentDao.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"

namespace storage_cache_impl {

AttachmentHash::AttachmentHash(AttachmentDao *attachmentDao, qint64 byteBudget)
    : m_attachmentDao(attachmentDao)
    , m_hash(LruCache<Attachment>::DefaultCapacity, byteBudget, &AttachmentHash::approximateBytes)
{ }

// The size charged against the byte budget. A 10-character file name with a 32-byte checksum
// counts as sizeof(Attachment) + 20 + 32, as a QChar takes two bytes.
qint64 AttachmentHash::approximateBytes(const Attachment &attachment)
{
    return qint64(sizeof(Attachment)) + attachment.fileName().size() * qint64(sizeof(QChar))
        + attachment.fileChecksum().size();
}

Attachment AttachmentHash::attachment(qint64 attachmentId)
{
    if (m_hash.contains(attachmentId))
        return m_hash.value(attachmentId);
    const Attachment attachment = m_attachmentDao->selectAttachmentByAttachmentId(attachmentId);
    if (!attachment.isNull())
        m_hash.insert(attachmentId, attachment);
    return attachment;
}

AttachmentSet AttachmentHash::attachmentsByAttachmentIds(const FlatSet<qint64> &attachmentIds)
{
    QList<Attachment> attachments;
    attachments.reserve(attachmentIds.size());
    for (const qint64 attachmentId : attachmentIds) {
        // Ids not in memory are queried one at a time, and ids that no longer exist are left out
        // of the result.
        const Attachment attachment = this->attachment(attachmentId);
        if (!attachment.isNull())
            attachments.append(attachment);
    }
    return AttachmentSet(attachments);
}

AttachmentSet AttachmentHash::attachmentsByTextMessageId(qint64 textMessageId)
{
    const auto it = m_textMessageIdToAttachmentIdsMap.constFind(textMessageId);
    if (it != m_textMessageIdToAttachmentIdsMap.cend())
        return attachmentsByAttachmentIds(it.value());
    const AttachmentSet attachments = m_attachmentDao->selectAttachmentsByTextMessageId(textMessageId);
    // A message without attachments is remembered too, as an empty set, so asking again causes no
    // query. That is why an insert has to drop the set of its message.
    m_textMessageIdToAttachmentIdsMap.insert(textMessageId, attachments.attachmentIds());
    for (const Attachment &attachment : attachments)
        m_hash.insert(attachment.attachmentId(), attachment);
    return attachments;
}

void AttachmentHash::remove(const Attachment &attachment)
{
    m_hash.remove(attachment.attachmentId());
    m_textMessageIdToAttachmentIdsMap.remove(attachment.textMessageId());
}

void AttachmentHash::onUpdated(const Attachment &newAttachment, const Attachment &oldAttachment)
{
    // Both states are removed because the text message may differ between them. The new attachment
    // is not stored; the next read fetches it from the database.
    remove(oldAttachment);
    remove(newAttachment);
}

void AttachmentHash::clear()
{
    m_hash.clear();
    m_textMessageIdToAttachmentIdsMap.clear();
}

QString AttachmentHash::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(Q_FUNC_INFO), QString());
    builder.add("m_hash.size()", QString::number(m_hash.size()));
    builder.add("m_textMessageIdToAttachmentIdsMap.size()",
        QString::number(m_textMessageIdToAttachmentIdsMap.size()));
    return builder.toString();
}

} // namespace storage_cache_impl
