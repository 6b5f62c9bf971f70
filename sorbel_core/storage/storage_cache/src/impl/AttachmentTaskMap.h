#pragma once

#include <QList>
#include <QMap>
#include <QString>

#include <memory>

namespace storage_cache_impl {

// The memory of an attachment task cache: every task of its table by attachment id, or nothing
// while the table has not been read. Task is AttachmentUploadTask or AttachmentDownloadTask.
template<typename Task> class AttachmentTaskMap
{
public:
    bool isLoaded() const { return m_tasksByAttachmentIdPtr != nullptr; }

    // Reads the whole table with selectAll (the data-access object's list of every task) when it
    // has not been read; the map is kept only once the read has succeeded.
    template<typename SelectAll> QMap<qint64, Task> &loaded(SelectAll selectAll)
    {
        if (!m_tasksByAttachmentIdPtr) {
            const QList<Task> tasks = selectAll();
            auto map = std::make_unique<QMap<qint64, Task>>();
            for (const Task &task : tasks)
                map->insert(task.attachmentId(), task);
            m_tasksByAttachmentIdPtr = std::move(map);
        }
        return *m_tasksByAttachmentIdPtr;
    }

    void clear() { m_tasksByAttachmentIdPtr.reset(); }

    // The number of tasks held, 0 while the table has not been read.
    qsizetype size() const { return m_tasksByAttachmentIdPtr ? m_tasksByAttachmentIdPtr->size() : 0; }

private:
    std::unique_ptr<QMap<qint64, Task>> m_tasksByAttachmentIdPtr;
};

} // namespace storage_cache_impl
