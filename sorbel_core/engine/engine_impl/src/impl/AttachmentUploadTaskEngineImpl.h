/*
 * Declares the upload-task engine that works on the storage's data-access objects and reports the
 * changes it makes through its own signal.
 */
#pragma once

#include "AttachmentUploadTaskEngine.h"

class Engine;
class EngineEvent;
class Storage;

namespace engine_impl {

class AttachmentUploadTaskEngineImpl : public AttachmentUploadTaskEngine
{
    Q_OBJECT

public:
    // The engine becomes the parent; neither pointer is owned.
    AttachmentUploadTaskEngineImpl(Storage *storage, Engine *engine);

    void createAttachmentUploadTask(const AttachmentUploadTask &task) override;
    void updateAttachmentUploadTask(const AttachmentUploadTask &task) override;
    void deleteAttachmentUploadTaskByAttachmentId(qint64 attachmentId) override;
    void deleteAttachmentUploadTasksByAttachmentIds(const FlatSet<qint64> &attachmentIds) override;
    AttachmentUploadTask attachmentUploadTaskByAttachmentId(qint64 attachmentId) override;
    QList<AttachmentUploadTask> allAttachmentUploadTasks() override;

signals:
    // Emitted after the storage write. The implementation passes a local event object, so the
    // reference holds only while the slots run directly; a receiver must not keep its address.
    void engineEvent(const EngineEvent &event);

private:
    Storage *m_storage;
    Engine *m_engine;
};

} // namespace engine_impl
