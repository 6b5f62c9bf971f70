/*
 * Declares what callers can do with attachment records: write them whole, by state or as a set,
 * move or delete them, and read them by attachment, by text message or by room. All operations are
 * pure virtual, so nothing here decides how records are stored. The class declares no signal of
 * its own; changes reach listeners through Engine::engineEvent, which EngineImpl feeds from the
 * implementation class.
 */
#pragma once

#include "Attachment.h"
#include "AttachmentSet.h"
#include "AttachmentState.h"
#include "EntityIdRange.h"
#include "EntityIdToLastModifiedMap.h"
#include "EntityPageList.h"
#include "FlatSet.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QtGlobal>

// The records of the files attached to text messages.
// Reached through Engine; only the engine creates the implementation.
class AttachmentEngine : public QObject
{
public:
    // As with any QObject, a non-null parent owns this object and deletes it along with itself.
    explicit AttachmentEngine(QObject *parent)
        : QObject(parent)
    { }

    // Takes a ready record and returns nothing, while the overload below gets only the parts and
    // hands back the record, so its callers need to check for the null attachment.
    virtual void createAttachment(const Attachment &attachment, bool isNewlyCreated) = 0;
    // The new record, or the null attachment when the message is not stored.
    virtual Attachment createAttachment(qint64 textMessageId, const QString &fileName, qint64 fileSize) = 0;
    virtual void updateAttachment(const Attachment &attachment) = 0;
    virtual void updateAttachmentState(qint64 attachmentId, const AttachmentState &attachmentState) = 0;
    virtual void createOrUpdateAttachments(const AttachmentSet &attachments) = 0;
    virtual void deleteAttachmentByAttachmentId(qint64 attachmentId) = 0;
    virtual void deleteAttachmentsByRoomIdAndIdRange(qint64 roomId, const EntityIdRange &range) = 0;
    virtual void moveAttachmentToAnotherTextMessage(qint64 attachmentId, qint64 textMessageId) = 0;
    virtual Attachment attachmentByAttachmentId(qint64 attachmentId) = 0;
    virtual AttachmentSet attachmentsByTextMessageId(qint64 textMessageId) = 0;
    virtual AttachmentSet attachmentsByAttachmentIds(const FlatSet<qint64> &attachmentIds) = 0;
    virtual EntityPageList attachmentPagesByRoomId(qint64 roomId, int pageSize) = 0;
    virtual QByteArray attachmentSummaryChecksumByRoomId(qint64 roomId, int pageSize) = 0;
    virtual EntityIdToLastModifiedMap attachmentIdToLastModifiedMapByRoomIdAndIdRange(
        qint64 roomId, const EntityIdRange &range)
        = 0;
    virtual EntityIdToLastModifiedMap attachmentIdToLastModifiedMapByRoomId(qint64 roomId) = 0;
    virtual qint64 attachmentCount() = 0;
};
