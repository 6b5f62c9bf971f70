#pragma once

#include "Attachment.h"
#include "AttachmentSet.h"
#include "EntityIdRange.h"
#include "EntityIdToLastModifiedMap.h"
#include "FlatSet.h"

#include <QByteArray>
#include <QtGlobal>

// Data access to the records of the files attached to text messages. Reads that match
// nothing give the null attachment, empty sets and maps; updates and deletes that match
// nothing change nothing. Database failures are thrown as DataLayerException.
class AttachmentDao
{
public:
    virtual ~AttachmentDao() = default;

    // A new id from the attachment sequence; the first is 1.
    virtual qint64 nextAttachmentId() = 0;
    virtual void insertAttachment(const Attachment &attachment) = 0;
    // Rewrites every column of the stored attachment with the same id.
    virtual void updateAttachment(const Attachment &attachment) = 0;
    virtual void deleteAttachmentByAttachmentId(qint64 attachmentId) = 0;
    virtual void deleteAttachmentsByRoomId(qint64 roomId) = 0;
    virtual Attachment selectAttachmentByAttachmentId(qint64 attachmentId) = 0;
    virtual AttachmentSet selectAttachmentsByTextMessageId(qint64 textMessageId) = 0;
    virtual AttachmentSet selectAttachmentsByAttachmentIds(const FlatSet<qint64> &attachmentIds) = 0;
    virtual EntityIdToLastModifiedMap selectAttachmentIdToLastModifiedMapByRoomIdAndIdRange(
        qint64 roomId, const EntityIdRange &range)
        = 0;
    virtual EntityIdToLastModifiedMap selectAttachmentIdToLastModifiedMapByRoomId(qint64 roomId) = 0;
    // The attachments of the messages that the user wrote, in any room.
    virtual FlatSet<qint64> selectAttachmentIdsByUserId(qint64 userId) = 0;
    virtual void deleteAttachmentsByTextMessageId(qint64 textMessageId) = 0;
    // Deletes the attachments of the user's messages; runs while those messages still exist.
    virtual void deleteAttachmentsByUserId(qint64 userId) = 0;
    // The SHA-1 over the page checksums of the room's id-to-last-modified map.
    virtual QByteArray selectAttachmentSummaryChecksumByRoomId(qint64 roomId, int pageSize) = 0;
    virtual qint64 selectAttachmentCount() = 0;
};
