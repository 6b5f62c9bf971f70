#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

namespace attachment_file_storage_impl {

class AppendAttachmentChunkRoutine;

// Runs the chunk routines of each attachment one after another, with a bound on waiting bytes.
class AppendAttachmentChunkRoutineQueue : public QObject
{
public:
    static constexpr qint64 MaxSummaryChunkDataSize = 134217728;

    AppendAttachmentChunkRoutineQueue();
    ~AppendAttachmentChunkRoutineQueue() override;

    void scheduleExecution(AppendAttachmentChunkRoutine *routine);
    void deleteAllRoutines();
    qint64 summaryChunkDataSize() const;
    QString toString() const;

private:
    void onRoutineAboutToBeDestroyed(AppendAttachmentChunkRoutine *routine);

    QHash<qint64, QList<AppendAttachmentChunkRoutine *>> m_hash;
};

} // namespace attachment_file_storage_impl
