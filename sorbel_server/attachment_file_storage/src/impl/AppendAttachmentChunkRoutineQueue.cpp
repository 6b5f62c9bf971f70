/*
 * Runs chunk appends one at a time per attachment: the head of each list in m_hash is the started
 * routine and those behind it wait. A routine leaves its list when it announces its destruction,
 * and the departure of a head starts the next one, so destruction is what moves a list forward.
 * Lists of different attachments advance independently but share one limit on pending bytes.
 */
#include "impl/AppendAttachmentChunkRoutineQueue.h"

#include "impl/AppendAttachmentChunkRoutine.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"

#include <QDebug>
#include <QStringList>

namespace attachment_file_storage_impl {

AppendAttachmentChunkRoutineQueue::AppendAttachmentChunkRoutineQueue() = default;

AppendAttachmentChunkRoutineQueue::~AppendAttachmentChunkRoutineQueue()
{
    // Done in the body, while m_hash still exists for the handlers these deletions may call.
    deleteAllRoutines();
}

void AppendAttachmentChunkRoutineQueue::scheduleExecution(AppendAttachmentChunkRoutine *routine)
{
    // The newcomer is not in the sum yet: at exactly 134217728 pending bytes one more chunk is
    // accepted, at 134217729 it is refused.
    if (summaryChunkDataSize() > MaxSummaryChunkDataSize) {
        // Only the newcomer is refused: the waiting chunks keep their places and their answers.
        qCritical().noquote() << "Max summaryChunkDataSize exceeded;" << toString();
        routine->finish(AppendAttachmentChunkError::UnknownError);
        return;
    }
    connect(routine, &AppendAttachmentChunkRoutine::isAboutToBeDestroyed, this,
        [this](AppendAttachmentChunkRoutine *destroyed) { onRoutineAboutToBeDestroyed(destroyed); });
    QList<AppendAttachmentChunkRoutine *> &list = m_hash[routine->attachmentId()];
    list.append(routine);
    // A size of one means nothing was ahead of it; otherwise the destruction of its predecessor
    // starts it.
    if (list.size() == 1)
        routine->startAndDeleteLater();
}

void AppendAttachmentChunkRoutineQueue::onRoutineAboutToBeDestroyed(AppendAttachmentChunkRoutine *routine)
{
    const auto it = m_hash.find(routine->attachmentId());
    if (it == m_hash.end())
        return;
    // Read before the removal. When a waiting routine goes away, the head is already running and
    // must not be started a second time.
    const bool wasFirst = !it->isEmpty() && it->first() == routine;
    it->removeOne(routine);
    if (it->isEmpty()) {
        // Empty lists are dropped, so m_hash holds only attachments with pending work.
        m_hash.erase(it);
        return;
    }
    if (wasFirst)
        it->first()->startAndDeleteLater();
}

void AppendAttachmentChunkRoutineQueue::deleteAllRoutines()
{
    QList<AppendAttachmentChunkRoutine *> all;
    for (const QList<AppendAttachmentChunkRoutine *> &list : std::as_const(m_hash))
        all.append(list);
    // Taken out first so that no deletion starts the next routine of its attachment.
    m_hash.clear();
    qDeleteAll(all);
}

qint64 AppendAttachmentChunkRoutineQueue::summaryChunkDataSize() const
{
    qint64 sum = 0;
    for (const QList<AppendAttachmentChunkRoutine *> &list : m_hash) {
        for (const AppendAttachmentChunkRoutine *routine : list)
            sum += routine->pendingChunkDataSize();
    }
    return sum;
}

QString AppendAttachmentChunkRoutineQueue::toString() const
{
    QStringList entries;
    for (auto it = m_hash.cbegin(); it != m_hash.cend(); ++it)
        entries.append(QString::number(it.key()) + QLatin1Char(':') + QString::number(it->size()));
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(Q_FUNC_INFO), QString());
    builder.add(
        QStringLiteral("m_hash"), QLatin1Char('{') + entries.join(QStringLiteral(", ")) + QLatin1Char('}'));
    builder.add(QStringLiteral("summaryChunkDataSize()"), QString::number(summaryChunkDataSize()));
    return builder.toString();
}

} // namespace attachment_file_storage_impl
