/*
 * Declares the attachment engine that works on Storage and reports changes by signal. The methods
 * that change records and return nothing give the caller no sign of a refusal: it shows only in
 * the log and in the absence of an event. Callers that must know the outcome have to listen or
 * read the record back.
 */
#pragma once

#include "AttachmentEngine.h"

class Engine;
class EngineEvent;
class Storage;

namespace engine_impl {

class AttachmentEngineImpl : public AttachmentEngine
{
    Q_OBJECT

public:
    // The engine becomes the parent; neither pointer is owned.
    AttachmentEngineImpl(Storage *storage, Engine *engine);

    // This overload keeps the id and times of the given record; the next one assigns both itself.
    void createAttachment(const Attachment &attachment, bool isNewlyCreated) override;
    Attachment createAttachment(qint64 textMessageId, const QString &fileName, qint64 fileSize) override;
    void updateAttachment(const Attachment &attachment) override;
    void updateAttachmentState(qint64 attachmentId, const AttachmentState &attachmentState) override;
    void createOrUpdateAttachments(const AttachmentSet &attachments) override;
    void deleteAttachmentByAttachmentId(qint64 attachmentId) override;
    void deleteAttachmentsByRoomIdAndIdRange(qint64 roomId, const EntityIdRange &range) override;
    void moveAttachmentToAnotherTextMessage(qint64 attachmentId, qint64 textMessageId) override;
    Attachment attachmentByAttachmentId(qint64 attachmentId) override;
    AttachmentSet attachmentsByTextMessageId(qint64 textMessageId) override;
    AttachmentSet attachmentsByAttachmentIds(const FlatSet<qint64> &attachmentIds) override;
    EntityPageList attachmentPagesByRoomId(qint64 roomId, int pageSize) override;
    QByteArray attachmentSummaryChecksumByRoomId(qint64 roomId, int pageSize) override;
    EntityIdToLastModifiedMap attachmentIdToLastModifiedMapByRoomIdAndIdRange(
        qint64 roomId, const EntityIdRange &range) override;
    EntityIdToLastModifiedMap attachmentIdToLastModifiedMapByRoomId(qint64 roomId) override;
    qint64 attachmentCount() override;

signals:
    // Emitted after the write. The event is a local object of the emitting method, so a receiver
    // must not keep its address beyond the slot.
    void engineEvent(const EngineEvent &event);

private:
    // The checks of a record's creation: the message exists and lies in the record's room.
    bool isPlacedOnStoredTextMessage(const Attachment &attachment);

    // Has to stay valid for as long as methods are called, because the DAOs are fetched from it
    // anew on each call.
    Storage *m_storage;
    Engine *m_engine;
};

} // namespace engine_impl
