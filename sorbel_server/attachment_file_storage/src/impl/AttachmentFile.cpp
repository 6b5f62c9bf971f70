/*
 * Reads and writes chunks of one attachment's file through a QFile that stays open between calls.
 * A read opens it read-only, a write opens or reopens it for both directions, and later reads use
 * whichever handle is open. A write first cuts the file at the chunk's offset, so after success
 * the file ends with the bytes just written, and an upload can resume from an earlier offset.
 */
#include "impl/AttachmentFile.h"

#include "AttachmentFileStorageOwner.h"
#include "impl/AttachmentFileStorageUtil.h"

#include <QDebug>
#include <QFileInfo>

namespace attachment_file_storage_impl {

AttachmentFile::AttachmentFile(qint64 attachmentId, QObject *owner)
    : m_attachmentId(attachmentId)
    , m_owner(owner)
{
    // Only the name is set here; the first read or write opens the file.
    m_file.setFileName(AttachmentFileStorageUtil::attachmentFilePath(
        AttachmentFileStorageUtil::owner(owner)->attachmentsFolder(), attachmentId));
}

AttachmentFile::~AttachmentFile() = default;

bool AttachmentFile::readAttachmentChunk(qint64 chunkOffset, int chunkLength, QByteArray *chunkData)
{
    if (!m_file.isOpen() && !m_file.open(QIODevice::ReadOnly)) {
        qCritical() << "Cannot open the file for reading:" << m_file.fileName() << ";" << m_file.errorString();
        return false;
    }
    if (chunkOffset < 0 || !m_file.seek(chunkOffset)) {
        qCritical() << "Cannot seek the file:" << m_file.fileName() << ";" << m_file.errorString()
                    << "; chunkOffset:" << chunkOffset;
        return false;
    }
    // A negative length counts as zero. The buffer starts uninitialized, so the truncation below
    // is what keeps stray memory out of the result.
    QByteArray bytes(qMax(chunkLength, 0), Qt::Uninitialized);
    const qint64 read = m_file.read(bytes.data(), bytes.size());
    if (read < 0) {
        qCritical() << "Cannot read from the file:" << m_file.fileName() << ";" << m_file.errorString()
                    << "; chunkLength:" << chunkLength << "; chunkOffset:" << chunkOffset;
        return false;
    }
    // Fewer bytes than asked is still a success: in a file of 10 bytes, offset 8 and length 4 give
    // 2 bytes. The output is assigned only after this point, so a failure leaves it untouched.
    bytes.truncate(read);
    *chunkData = bytes;
    return true;
}

// NoError does not mean that the whole chunk is stored: *actuallyWritten may be smaller than the
// chunk, and it is for the caller to continue with the rest at the advanced offset.
AppendAttachmentChunkError AttachmentFile::writeAttachmentChunk(qint64 chunkOffset, const QByteArray &chunkData,
    qint64 attachmentFileSizeReportedByClient, qint64 *actuallyWritten)
{
    *actuallyWritten = 0;
    // A file that a download opened read-only is reopened for writing.
    if (m_file.isOpen() && !m_file.isWritable())
        m_file.close();
    if (!m_file.isOpen()) {
        const QString folder = QFileInfo(m_file.fileName()).absolutePath();
        if (!AttachmentFileStorageUtil::makeFolder(AttachmentFileStorageUtil::folderOf(m_file.fileName()))) {
            qCritical() << "Cannot create directory:" << folder;
            return AppendAttachmentChunkError::FileWriteError;
        }
        // ReadWrite keeps the bytes already uploaded, whereas QFile truncates on WriteOnly alone.
        // Unbuffered makes the write below report what the system accepted rather than what went
        // into a buffer.
        if (!m_file.open(QIODevice::ReadWrite | QIODevice::Unbuffered)) {
            qCritical() << "Cannot open the file for read/write:" << m_file.fileName() << ";" << m_file.errorString();
            return AppendAttachmentChunkError::FileWriteError;
        }
    }
    const qint64 size = m_file.size();
    if (chunkOffset < 0) {
        qCritical() << "Cannot seek the file:" << m_file.fileName() << ";" << m_file.errorString()
                    << "; chunkOffset:" << chunkOffset;
        return AppendAttachmentChunkError::FileWriteError;
    }
    // An offset equal to the size is a plain append; a larger one would leave a gap of bytes that
    // were never uploaded.
    if (chunkOffset > size) {
        qCritical() << "Chunk offset is greater than file size:" << m_file.fileName() << ";" << m_file.errorString()
                    << "; chunkOffset:" << chunkOffset << "; m_file.size():" << size;
        return AppendAttachmentChunkError::WrongChunkOffsetError;
    }
    // Checked against the size after the truncation, but before anything is changed.
    if (attachmentFileSizeReportedByClient < chunkOffset + chunkData.size()) {
        qCritical() << "chunkData too long:" << m_file.fileName() << ";" << m_file.errorString()
                    << "; attachmentFileSizeReportedByClient:" << attachmentFileSizeReportedByClient
                    << "; m_file.size():" << size << "; chunkData.length():" << chunkData.size();
        return AppendAttachmentChunkError::ChunkDataTooLongError;
    }
    // Drops what lies beyond the offset: with 100 bytes stored, a 20-byte chunk at offset 60 cuts
    // the file to 60 and leaves it at 80.
    if (chunkOffset < size && !m_file.resize(chunkOffset)) {
        qCritical() << "Cannot resize file:" << m_file.fileName() << ";" << m_file.errorString()
                    << "; chunkOffset:" << chunkOffset << "; m_file.size():" << size;
        return AppendAttachmentChunkError::FileWriteError;
    }
    if (!m_file.seek(chunkOffset)) {
        qCritical() << "Cannot seek the file:" << m_file.fileName() << ";" << m_file.errorString()
                    << "; chunkOffset:" << chunkOffset;
        return AppendAttachmentChunkError::FileWriteError;
    }
    const qint64 written = m_file.write(chunkData);
    // Zero bytes written from a non-empty chunk is an error, since a caller repeating the write
    // would make no progress. An empty chunk rightly writes nothing.
    if (written < 0 || (written == 0 && !chunkData.isEmpty())) {
        qCritical() << m_file.fileName() << ";" << m_file.errorString();
        return AppendAttachmentChunkError::FileWriteError;
    }
    *actuallyWritten = written;
    // A failure here is returned with *actuallyWritten already set, so the return value has to be
    // checked first.
    if (!m_file.flush()) {
        qCritical() << "m_file.flush() failed:" << m_file.fileName() << ";" << m_file.errorString();
        return AppendAttachmentChunkError::FileWriteError;
    }
    return AppendAttachmentChunkError::NoError;
}

} // namespace attachment_file_storage_impl
