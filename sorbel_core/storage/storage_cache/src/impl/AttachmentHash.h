#pragma once

#include "Attachment.h"
#include "AttachmentSet.h"
#include "FlatSet.h"
#include "impl/LruCache.h"

#include <QHash>
#include <QString>
#include <QtGlobal>

class AttachmentDao;

namespace storage_cache_impl {

// The most recently used attachments by id (at most 1024, and at most a budget of bytes: the
// file names come from clients) and, for each text message asked
// for, the ids of all its attachments. An id listed for a message may have been evicted; it
// is then read from the database again. Only reads fill it; writes only remove entries.
class AttachmentHash
{
public:
    static constexpr qint64 DefaultByteBudget = qint64(16) * 1024 * 1024;

    explicit AttachmentHash(AttachmentDao *attachmentDao, qint64 byteBudget = DefaultByteBudget);
    AttachmentHash(const AttachmentHash &) = delete;
    AttachmentHash &operator=(const AttachmentHash &) = delete;

    // From memory, or from the database and then kept; a missing id is not remembered.
    Attachment attachment(qint64 attachmentId);
    // The attachments of the ids that exist, sorted by id.
    AttachmentSet attachmentsByAttachmentIds(const FlatSet<qint64> &attachmentIds);
    AttachmentSet attachmentsByTextMessageId(qint64 textMessageId);

    // Forgets the attachment and the attachment ids of its text message.
    void remove(const Attachment &attachment);
    void onInserted(const Attachment &attachment) { remove(attachment); }
    void onUpdated(const Attachment &newAttachment, const Attachment &oldAttachment);
    void clear();

    qsizetype size() const { return m_hash.size(); }
    qint64 bytes() const { return m_hash.bytes(); }
    // The bytes an attachment holds in memory, its file name and checksum included.
    static qint64 approximateBytes(const Attachment &attachment);
    QString toString() const;

private:
    AttachmentDao *m_attachmentDao;
    LruCache<Attachment> m_hash;
    QHash<qint64, FlatSet<qint64>> m_textMessageIdToAttachmentIdsMap;
};

} // namespace storage_cache_impl
