/*
 * Stores attachments and thumbnails as files whose paths follow from the owner's folder and the
 * attachment id. Chunk appends become routines in a queue and are answered later through
 * appendAttachmentChunkDone, while chunk reads are answered at once from pooled files. Whole files
 * and thumbnails are handled by path, without the pool, and their folders are created just before
 * writing.
 */
#include "impl/AttachmentFileStorageImpl.h"

#include "AttachmentFileStorageOwner.h"
#include "impl/AppendAttachmentChunkRoutine.h"
#include "impl/AttachmentFile.h"
#include "impl/AttachmentFilePool.h"
#include "impl/AttachmentFileStorageUtil.h"
#include "impl/EngineEventHandler.h"
#include "misc/FileUtil.h"

#include <QFile>
#include <QFileInfo>

namespace attachment_file_storage_impl {

AttachmentFileStorageImpl::AttachmentFileStorageImpl(QObject *owner)
    : AttachmentFileStorage(owner)
    , m_owner(owner)
    , m_filePool(new AttachmentFilePool(
          owner, AttachmentFileStorageUtil::owner(owner)->attachmentFileStorageTimings().idleCloseMillis, this))
{
    new EngineEventHandler(this);
}

AttachmentFileStorageImpl::~AttachmentFileStorageImpl()
{
    // Routines hold a pointer to the store, so they are deleted while all its members still exist;
    // the queue's own destructor would do it only during member destruction.
    m_chunkQueue.deleteAllRoutines();
}

QString AttachmentFileStorageImpl::attachmentFilePath(qint64 attachmentId)
{
    return AttachmentFileStorageUtil::attachmentFilePath(
        AttachmentFileStorageUtil::owner(m_owner)->attachmentsFolder(), attachmentId);
}

bool AttachmentFileStorageImpl::deleteAttachmentFile(qint64 attachmentId)
{
    // The pooled handle goes first: left open, it could keep serving the removed file or, on
    // Windows, block the removal.
    m_filePool->closeAttachmentFile(attachmentId);
    const QString path = attachmentFilePath(attachmentId);
    // A file that does not exist counts as deleted, so repeating the call succeeds.
    if (!QFileInfo::exists(path))
        return true;
    if (!QFile::remove(path))
        return false;
    AttachmentFileStorageUtil::removeEmptiedFolders(AttachmentFileStorageUtil::folderOf(path));
    return true;
}

void AttachmentFileStorageImpl::appendAttachmentChunk(
    const client_server_protocol::AppendAttachmentChunkRequest &request, quint64 *serial)
{
    auto *routine = new AppendAttachmentChunkRoutine(this, request, ++m_lastAppendSerial);
    // Handed out before scheduling, because the routine can finish inside scheduleExecution, and
    // the caller needs the number to recognise the answer.
    if (serial != nullptr)
        *serial = routine->serial();
    m_chunkQueue.scheduleExecution(routine);
    // A routine refused by the queue is finished but was never listed there, so it is deleted
    // here.
    if (routine->isFinished())
        delete routine;
}

client_server_protocol::AttachmentChunkResponse AttachmentFileStorageImpl::readAttachmentChunk(
    const client_server_protocol::AttachmentChunkRequest &request)
{
    QByteArray data;
    bool ok = false;
    // Checked before the pool is asked, so a bad request opens no file. The upper bound, 8384512
    // bytes and itself allowed, also keeps the length within an int.
    if (request.dataChunkOffset() >= 0 && request.dataChunkLength() >= 0
        && request.dataChunkLength() <= MaxReadChunkLength) {
        ok = m_filePool->attachmentFile(request.attachmentId())
                 ->readAttachmentChunk(request.dataChunkOffset(), request.dataChunkLength(), &data);
    }
    if (!ok)
        data.clear();
    return client_server_protocol::AttachmentChunkResponse(request.requestId(),
        ok ? client_server_protocol::ResponseError()
           : client_server_protocol::ResponseError(QStringLiteral("Cannot read attachment chunk")),
        request.attachmentId(), request.dataChunkOffset(), data);
}

bool AttachmentFileStorageImpl::writeWholeFile(const QString &path, const QByteArray &data)
{
    // For empty data the old file is removed first; if that fails, the call ends before touching
    // anything else.
    if (data.isEmpty() && QFileInfo::exists(path) && !QFile::remove(path))
        return false;
    if (!AttachmentFileStorageUtil::makeFolder(AttachmentFileStorageUtil::folderOf(path)))
        return false;
    return FileUtil::writeAll(path, data);
}

bool AttachmentFileStorageImpl::writeAttachmentFile(qint64 attachmentId, const QByteArray &data)
{
    return writeWholeFile(attachmentFilePath(attachmentId), data);
}

bool AttachmentFileStorageImpl::copyToAttachmentFile(qint64 attachmentId, QFile *sourceFile)
{
    if (sourceFile == nullptr || !sourceFile->exists())
        return false;
    const QString path = attachmentFilePath(attachmentId);
    if (!AttachmentFileStorageUtil::makeFolder(AttachmentFileStorageUtil::folderOf(path)))
        return false;
    // QFile::copy does not overwrite, so this returns false when the attachment already has a
    // file.
    return sourceFile->copy(path);
}

bool AttachmentFileStorageImpl::writeThumbnailFile(qint64 attachmentId, const QByteArray &data)
{
    return writeWholeFile(AttachmentFileStorageUtil::thumbnailFilePath(attachmentFilePath(attachmentId)), data);
}

bool AttachmentFileStorageImpl::readThumbnailFile(qint64 attachmentId, QByteArray *data)
{
    const QFileInfo info(AttachmentFileStorageUtil::thumbnailFilePath(attachmentFilePath(attachmentId)));
    // Without a thumbnail the result is false and the output stays untouched.
    if (!info.isFile())
        return false;
    return FileUtil::readAll(info.absoluteFilePath(), data);
}

void AttachmentFileStorageImpl::emitAppendAttachmentChunkDone(
    const client_server_protocol::AppendAttachmentChunkResponse &response, quint64 serial)
{
    // The serial is the number given out by appendAttachmentChunk, which ties the answer to its
    // request.
    emit appendAttachmentChunkDone(response, serial);
}

} // namespace attachment_file_storage_impl
