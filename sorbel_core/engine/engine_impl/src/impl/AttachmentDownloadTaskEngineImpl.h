#pragma once

#include "AttachmentDownloadTaskEngine.h"
#include "EngineTimings.h"

#include <chrono>

class Engine;
class EngineEvent;
class QTimer;
class Storage;

namespace engine_impl {

class AttachmentDownloadTaskEngineImpl : public AttachmentDownloadTaskEngine
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds defaultDanglingTaskCleanUpInterval
        = EngineTimings().danglingTaskCleanUpInterval;

    // The engine becomes the parent; neither pointer is owned. Dangling tasks are removed
    // every interval, the first time one interval after construction.
    AttachmentDownloadTaskEngineImpl(Storage *storage, Engine *engine,
        std::chrono::milliseconds danglingTaskCleanUpInterval = defaultDanglingTaskCleanUpInterval);

    void createAttachmentDownloadTask(const AttachmentDownloadTask &task) override;
    void updateAttachmentDownloadTask(const AttachmentDownloadTask &task) override;
    void deleteAttachmentDownloadTaskByAttachmentId(qint64 attachmentId) override;
    void deleteAttachmentDownloadTasksByAttachmentIds(const FlatSet<qint64> &attachmentIds) override;
    AttachmentDownloadTask attachmentDownloadTaskByAttachmentId(qint64 attachmentId) override;
    QList<AttachmentDownloadTask> allAttachmentDownloadTasks() override;
    void deleteDanglingAttachmentDownloadTasks() override;

signals:
    void engineEvent(const EngineEvent &event);

private:
    // A completed task whose file is missing, or whose size differs from its attachment's, or
    // whose attachment is gone.
    bool isDangling(const AttachmentDownloadTask &task) const;

    Storage *m_storage;
    Engine *m_engine;
    QTimer *m_danglingTaskCleanUpTimer;
};

} // namespace engine_impl
