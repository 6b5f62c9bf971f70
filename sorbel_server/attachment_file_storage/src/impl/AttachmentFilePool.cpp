/*
 * Keeps at most one AttachmentFile per attachment id, each with a single-shot idle timer found as
 * a named child of the file. Every request through attachmentFile() restarts that timer, and its
 * timeout deletes the file object, which closes the file. A returned pointer should therefore not
 * be kept across event loop turns but requested again.
 */
#include "impl/AttachmentFilePool.h"

#include "impl/AttachmentFile.h"
#include "timers/GreenTimer.h"

#include <QDebug>

namespace attachment_file_storage_impl {

AttachmentFilePool::AttachmentFilePool(QObject *owner, qint64 idleCloseMillis, QObject *parent)
    : QObject(parent)
    , m_owner(owner)
    , m_idleCloseMillis(idleCloseMillis)
{ }

AttachmentFilePool::~AttachmentFilePool()
{
    // The files are created without a QObject parent, so the pool has to delete them itself.
    qDeleteAll(m_attachmentFiles);
}

AttachmentFile *AttachmentFilePool::attachmentFile(qint64 attachmentId)
{
    AttachmentFile *file = m_attachmentFiles.value(attachmentId);
    if (file == nullptr) {
        file = new AttachmentFile(attachmentId, m_owner);
        m_attachmentFiles.insert(attachmentId, file);
    }
    auto *timer = idleTimer(file);
    if (timer == nullptr) {
        timer = new GreenTimer(file);
        timer->setObjectName(QStringLiteral("timeoutTimer"));
        timer->setSingleShot(true);
        connect(timer, &GreenTimer::timeout, this, &AttachmentFilePool::onAttachmentFileTimeout);
    }
    // Reads the idle time at this moment, so a changed value reaches an already pooled file at its
    // next use.
    timer->start(m_idleCloseMillis);
    return file;
}

qint64 AttachmentFilePool::idleTimeLeft(qint64 attachmentId) const
{
    const AttachmentFile *file = m_attachmentFiles.value(attachmentId);
    const GreenTimer *timer = file != nullptr ? idleTimer(file) : nullptr;
    return timer != nullptr ? timer->remainingTime() : -1;
}

GreenTimer *AttachmentFilePool::idleTimer(const AttachmentFile *file)
{
    return file->findChild<GreenTimer *>(QStringLiteral("timeoutTimer"), Qt::FindDirectChildrenOnly);
}

void AttachmentFilePool::closeAttachmentFile(qint64 attachmentId)
{
    // For an unknown id take() yields null and the delete does nothing.
    delete m_attachmentFiles.take(attachmentId);
}

void AttachmentFilePool::onAttachmentFileTimeout()
{
    auto *timer = qobject_cast<GreenTimer *>(sender());
    if (timer == nullptr) {
        qCritical() << "GreenTimer type expected";
        return;
    }
    auto *file = qobject_cast<AttachmentFile *>(timer->parent());
    if (file == nullptr) {
        qCritical() << "AttachmentFile type expected";
        return;
    }
    m_attachmentFiles.remove(file->attachmentId());
    // The timer is a child of the file and is still emitting its signal. It is detached so that
    // deleting the file does not destroy it in mid-emission.
    timer->setParent(nullptr);
    delete file;
    timer->deleteLater();
}

} // namespace attachment_file_storage_impl
