/*
 * Presents an archive as a byte stream over one file object, which is reopened on another path
 * when a read or write crosses into the next volume. Flags set by attachFile() and
 * setupSegmentation() select plain, split or binary split handling. Written bytes collect in a
 * buffer until it fills or flush() runs, so position and free space count them too. attachFile()
 * must come first, because reading, writing and seeking use the file unchecked;
 * setupSegmentation() creates the name handler that a volume switch needs.
 */
#include "CZipStorage.h"

#include "CZipAbstractFile.h"
#include "CZipBinSplitNamesHandler.h"
#include "CZipException.h"
#include "CZipFile.h"
#include "CZipRegularSplitNamesHandler.h"
#include "impl/ZipPlatform.h"

#include <QFileInfo>

#include <cstring>
#include <limits>

CZipStorage::CZipStorage() = default;

// Pending bytes are not written here, so flush() must have run before. The file is closed at most,
// not deleted.
CZipStorage::~CZipStorage()
{
    if ((m_flags & AutoClose) && m_file && !m_file->isClosed()) {
        try {
            m_file->close();
        } catch (const CZipException &) {
            // Nothing can be done about a failing close while the archive goes away.
        }
    }
}

void CZipStorage::attachFile(CZipAbstractFile *file, int openMode, bool closeWithArchive)
{
    m_writeBuffer.allocate(m_writeBufferSize);
    m_bufferedBytes = 0;
    // Plain assignment drops the segmentation flags left from an earlier attachment.
    m_flags = Opened;
    if (closeWithArchive)
        m_flags |= AutoClose;
    m_file = file;
    m_archivePath = file->filePath();
    // Bit 0x04 starts a new archive and empties the file, unless bit 0x08 is set too: then the
    // contents stay and writing continues at their end.
    if (openMode & 0x04) {
        m_currentVolume = 0;
        if ((openMode & 0x0C) == 0x0C)
            m_file->seekToEnd();
        else
            m_file->setLength(0);
    } else {
        m_flags |= ExistingArchive;
        if ((openMode & 0x03) == 0x03)
            m_flags |= ReadOnly;
        m_file->seekToBegin();
    }
}

quint32 CZipStorage::readBytes(void *buffer, quint32 count, Span span)
{
    if (count == 0)
        return 0;
    auto *bytes = static_cast<char *>(buffer);
    quint32 read = m_file->read(bytes, count);
    // Nothing read means this volume is used up, so empty ones are skipped. Without segments there
    // is nowhere to go on, and switchVolume() raises past the last volume of a regular split.
    while (read == 0) {
        if (!isSegmented())
            raiseError(CZipException::BadZipFile);
        switchVolume(m_currentVolume + 1);
        read = m_file->read(bytes, count);
    }
    if (read < count) {
        // A block read at once must lie within one volume of a regular split, while a binary split
        // may cut it anywhere.
        if (!isSegmented() || (span == Span::AtOnce && !isBinarySplit()))
            raiseError(CZipException::BadZipFile);
        while (read < count) {
            switchVolume(m_currentVolume + 1);
            const quint32 more = m_file->read(bytes + read, count - read);
            if (more == 0)
                raiseError(CZipException::BadZipFile);
            read += more;
        }
    }
    return count;
}

void CZipStorage::seekTo(quint64 offset, int seekType)
{
    if (seekType == SeekFromBeginning || seekType == SeekFromEnd) {
        if (m_currentVolume == 0) {
            // Tested before the addition, which could otherwise wrap to a small offset that passes
            // the length check.
            if (offset > std::numeric_limits<quint64>::max() - m_bytesBeforeArchive)
                raiseError(CZipException::BadZipFile);
            offset += m_bytesBeforeArchive;
        }
        if (isExistingArchive() && offset > m_file->length())
            raiseError(CZipException::BadZipFile);
        m_file->safeSeek(offset, seekType == SeekFromBeginning);
        return;
    }
    if (isExistingArchive()) {
        quint64 position = m_file->position();
        quint64 length = m_file->length();
        if (isSegmented()) {
            // Forward across volumes: whatever lies beyond this volume's end continues on
            // the next one.
            while (position > length || offset >= length - position) {
                // With length 100, position 90 and offset 25, 10 bytes are used up here and the
                // seek ends at 15 on the next volume. An offset that lands exactly on the end also
                // moves on, to position 0.
                offset -= length - qMin(position, length);
                switchVolume(m_currentVolume + 1);
                position = 0;
                length = m_file->length();
                m_file->seekToBegin();
            }
        } else if (position > length || offset > length - position) {
            raiseError(CZipException::BadZipFile);
        }
        m_file->seek(qint64(offset), CZipAbstractFile::Current);
        return;
    }
    // A larger value would turn negative in the cast and seek backwards.
    if (offset > quint64(std::numeric_limits<qint64>::max()))
        raiseError(CZipException::BadZipFile);
    m_file->seek(qint64(offset), CZipAbstractFile::Current);
}

// Adds up the sizes of the volumes before this one: with sizes 100 and 80, volume 2 starts at 180.
// Volume 0 needs no size table.
quint64 CZipStorage::volumeOffsetInArchive(quint32 volume) const
{
    quint64 offset = 0;
    for (quint32 i = 0; i < volume; ++i) {
        if (!m_volumeSizes || i >= m_volumeSizes->size())
            raiseError(CZipException::GenericError);
        offset += (*m_volumeSizes)[i];
    }
    return offset;
}

void CZipStorage::seekInBinarySplit(quint64 offset, BinarySeekOrigin origin)
{
    if (origin == BinarySeekOrigin::ArchiveStart)
        switchVolume(0);
    // Needed even after switchVolume(0), which returns without touching the file when volume 0 is
    // already current.
    if (origin != BinarySeekOrigin::CurrentPosition)
        m_file->seekToBegin();
    quint64 position = m_file->position();
    quint64 length = m_file->length();
    // With volumes of 100 and 80 bytes, offset 130 from the start leaves 30 on volume 1. Unlike
    // seekTo(), an offset exactly at the end stays on this volume.
    while (position > length || offset > length - position) {
        offset -= length - qMin(position, length);
        switchVolume(m_currentVolume + 1);
        position = 0;
        length = m_file->length();
        m_file->seekToBegin();
    }
    m_file->seek(qint64(offset), CZipAbstractFile::Current);
}

// Stays within the current volume; a short read raises instead of continuing on the next one.
void CZipStorage::readWhole(void *buffer, quint32 count)
{
    if (m_file->read(buffer, count) != count)
        raiseError(CZipException::BadZipFile);
}

// Scans from the end in chunks, matching the signature from its last byte to its first. The result
// is a position in the file of the volume that is current on return, not an offset in the whole
// archive.
quint64 CZipStorage::findSignatureBackwards(const char signature[4], quint64 maxDepth)
{
    const quint32 chunkSize = m_searchChunkSize;
    CZipAutoBuffer buffer(chunkSize);
    // Kept across chunks and volumes, so a signature lying over a boundary is still found.
    int matched = 0;
    quint64 searchedTotal = 0;
    for (;;) {
        const quint64 fileLength = m_file->seekToEnd();
        const quint64 depth = qMin(maxDepth - searchedTotal, fileLength);
        quint64 searched = 0;
        while (searched < depth) {
            // A depth of 2500 with chunks of 1024 is read as 1024, 1024 and 452 bytes.
            const quint32 piece = quint32(qMin<quint64>(chunkSize, depth - searched));
            seekTo(searched + piece, SeekFromEnd);
            const quint64 pieceStart = m_file->position();
            readWhole(buffer.data(), piece);
            for (qint64 i = qint64(piece) - 1; i >= 0; --i) {
                const char byte = buffer.data()[i];
                if (byte == signature[3 - matched]) {
                    if (++matched == 4)
                        return pieceStart + quint64(i);
                } else if (matched > 0) {
                    // The mismatching byte may itself start a new match. This restart is enough as
                    // long as the signature's last byte does not recur within it.
                    matched = byte == signature[3] ? 1 : 0;
                }
            }
            searched += piece;
        }
        searchedTotal += depth;
        // A binary split archive continues the search on the volumes before this one.
        if (!isBinarySplit() || m_currentVolume == 0 || m_currentVolume == NoVolume
            || searchedTotal >= maxDepth)
            break;
        switchVolume(m_currentVolume - 1);
    }
    return NotFound;
}

void CZipStorage::setupSegmentation(quint32 lastVolume)
{
    if (!isBinarySplit())
        m_currentVolume = lastVolume;
    // Last volume 0 means a single file, so segment flags are cleared and later volume switches do
    // nothing.
    if (lastVolume == 0 && !isBinarySplit()) {
        m_flags &= ~quint32(Segmented | Split | BinarySplit | Spanned);
        return;
    }
    if (!isSegmented()) {
        if (zip_archive_impl::ZipPlatform::isOnRemovableDrive(m_archivePath))
            m_flags |= Segmented | Spanned;
        else
            m_flags |= Segmented | Split;
    }
    if (isSpanned())
        raiseError(CZipException::NoCallback);
    makeSplitNamesHandler();
    m_lastVolume = lastVolume;
    // Once the buffer is released, writeBuffered() passes bytes straight to the file.
    m_writeBuffer.release();
}

void CZipStorage::makeSplitNamesHandler()
{
    if (isBinarySplit())
        m_splitNamesHandler = std::make_unique<CZipBinSplitNamesHandler>();
    else
        m_splitNamesHandler = std::make_unique<CZipRegularSplitNamesHandler>();
    m_splitNamesHandler->initialize(m_archivePath);
}

QString CZipStorage::volumePath() const
{
    if (!m_splitNamesHandler)
        raiseError(CZipException::GenericError);
    int flags = 0;
    if (m_currentVolume == m_lastVolume)
        flags |= CZipSplitNamesHandler::LastVolume;
    if (isExistingArchive())
        flags |= CZipSplitNamesHandler::ExistingArchive;
    // Volumes count from 0 in this class but from 1 in the names handler.
    return m_splitNamesHandler->volumeName(m_archivePath, m_currentVolume + 1, flags);
}

void CZipStorage::switchVolume(quint32 number)
{
    if (number == m_currentVolume || !isSegmented())
        return;
    // Reading never goes beyond the volume that holds the end record.
    if (isExistingArchive() && !isBinarySplit() && number > m_lastVolume)
        raiseError(CZipException::BadZipFile);
    // Set before volumePath(), which builds the name from this member.
    m_currentVolume = number;
    const QString path = volumePath();
    m_file->close();
    // A file that cannot open paths (a memory file) cannot reach other volumes: the read
    // ends here instead of asking for the next volume for ever.
    if (!m_file->open(path, CZipFile::ModeRead | CZipFile::ShareDenyWrite | CZipFile::ModeNoTruncate,
            CZipAbstractFile::ErrorMode::Raise))
        raiseError(CZipException::BadZipFile);
}

void CZipStorage::setVolumeSizes(std::vector<quint64> sizes)
{
    m_volumeSizes = std::make_unique<std::vector<quint64>>(std::move(sizes));
}

void CZipStorage::writeBuffered(const void *buffer, quint32 count)
{
    const auto *bytes = static_cast<const char *>(buffer);
    if (m_writeBuffer.isEmpty()) {
        m_file->write(bytes, count);
        if (isSegmented())
            m_volumeBytesWritten += count;
        return;
    }
    // With 10 bytes of room and 30 to write, 10 are copied, the buffer is flushed and 20 stay
    // pending if they fit. Flushing as soon as it is full guarantees room on the next pass.
    while (count > 0) {
        const quint32 room = m_writeBuffer.size() - m_bufferedBytes;
        const quint32 piece = qMin(room, count);
        std::memcpy(m_writeBuffer.data() + m_bufferedBytes, bytes, piece);
        m_bufferedBytes += piece;
        bytes += piece;
        count -= piece;
        if (m_bufferedBytes == m_writeBuffer.size())
            flush();
    }
}

void CZipStorage::flush()
{
    if (m_bufferedBytes == 0)
        return;
    m_file->write(m_writeBuffer.data(), m_bufferedBytes);
    if (isSegmented())
        m_volumeBytesWritten += m_bufferedBytes;
    // Cleared after the write, so bytes still count as pending if the write raises.
    m_bufferedBytes = 0;
}

quint64 CZipStorage::volumeFreeSpace() const
{
    quint64 space = 0;
    if (isSpanned()) {
        const QString folder = QFileInfo(volumePath()).absolutePath();
        // A failed query is repeated with exactly one trailing slash; if that fails too, the
        // volume counts as full.
        if (!zip_archive_impl::ZipPlatform::freeSpace(folder, &space)) {
            QString stripped = folder;
            while (stripped.endsWith(u'/') || stripped.endsWith(u'\\'))
                stripped.chop(1);
            if (!zip_archive_impl::ZipPlatform::freeSpace(stripped + u'/', &space))
                space = 0;
        }
    } else {
        // Here m_lastVolume is the byte limit of a volume, while switchVolume() reads it as a
        // volume number. Limit 1000 with 700 written and 100 pending leaves 200.
        space = m_lastVolume > m_volumeBytesWritten ? m_lastVolume - m_volumeBytesWritten : 0;
    }
    return space > m_bufferedBytes ? space - m_bufferedBytes : 0;
}

void CZipStorage::writeBytes(const void *buffer, quint32 count, Span span)
{
    if (!isSegmented()) {
        writeBuffered(buffer, count);
        return;
    }
    const auto *bytes = static_cast<const char *>(buffer);
    const bool atOnce = span == Span::AtOnce && !isBinarySplit();
    while (count > 0) {
        quint64 free = volumeFreeSpace();
        // For 30 bytes with 10 free, a block written at once goes whole to the next volume;
        // otherwise 10 bytes go here and 20 there.
        const quint64 needed = atOnce ? count : 1;
        if (free < needed) {
            // A fresh volume takes a block larger than its limit. Otherwise no volume would ever
            // fit it and the loop would not end.
            if (isSplit() && !isBinarySplit() && m_volumeBytesWritten == 0 && m_bufferedBytes == 0) {
                free = needed;
            } else {
                startNextVolume();
                continue;
            }
        }
        const quint32 piece = quint32(qMin<quint64>(free, count));
        writeBuffered(bytes, piece);
        bytes += piece;
        count -= piece;
    }
}

void CZipStorage::startNextVolume()
{
    // Must come first: it updates the byte count tested next, and the file is closed below.
    flush();
    // A volume that received nothing keeps its number and is opened again under the same name.
    if (m_volumeBytesWritten > 0) {
        if (m_currentVolume + 1 >= 0xFFFFFFFEu)
            raiseError(CZipException::TooManyVolumes);
        if (isBinarySplit()) {
            if (!m_volumeSizes)
                m_volumeSizes = std::make_unique<std::vector<quint64>>();
            // Taken while the file is still open and before the number advances, so that the table
            // index equals the volume number.
            m_volumeSizes->push_back(m_file->length());
        }
        ++m_currentVolume;
        m_volumeBytesWritten = 0;
    }
    m_file->close();
    if (isSpanned())
        raiseError(CZipException::InternalError);
    m_file->open(volumePath(), CZipFile::ModeReadWrite | CZipFile::ModeCreate | CZipFile::ShareDenyWrite,
        CZipAbstractFile::ErrorMode::Raise);
}

void CZipStorage::raiseError(int cause) const
{
    CZipException::raise(cause, m_file ? m_file->filePath() : QString());
}

// File position 500 with 20 bytes pending and 100 bytes before the archive gives 420 on volume 0.
// Later volumes of a binary split add the sizes before them; those of a regular split count from
// their own start.
quint64 CZipStorage::position() const
{
    quint64 position = m_file->position() + m_bufferedBytes;
    if (m_currentVolume == 0)
        position -= m_bytesBeforeArchive;
    else if (isBinarySplit() && m_currentVolume != NoVolume)
        position += volumeOffsetInArchive(m_currentVolume);
    return position;
}

bool CZipStorage::isClosed(bool wholeArchive) const
{
    if (wholeArchive)
        return !(m_flags & Opened);
    // A file attached without AutoClose counts as open here, whatever its own state.
    return !m_file || ((m_flags & AutoClose) && m_file->isClosed());
}
