#pragma once

#include "CZipAutoBuffer.h"

#include <QString>

#include <memory>
#include <vector>

class CZipAbstractFile;
class CZipSplitNamesHandler;

// The archive's byte store: every archive byte is read, sought and written through it. It
// sits on one file at a time, keeps a write buffer, finds signatures backwards from the end
// and, for an archive of several volumes, moves between the volume files.
class CZipStorage
{
public:
    enum Flag : quint32 {
        Opened = 0x01,
        ReadOnly = 0x02,
        AutoClose = 0x04,
        ExistingArchive = 0x08,
        Segmented = 0x10,
        Split = 0x20,
        BinarySplit = 0x40,
        Spanned = 0x80,
    };
    // Origins of seekTo.
    enum SeekType : int { SeekFromBeginning = 0, SeekFromEnd = 1, SeekCurrent = 2 };
    // Whether a read or write must happen in one volume or may continue on the next ones.
    enum class Span { AtOnce, AcrossVolumes };

    static constexpr quint32 NoVolume = 0xFFFFFFFF;
    static constexpr quint64 NotFound = ~quint64(0);
    static constexpr quint32 DefaultWriteBufferSize = 65536;
    static constexpr quint32 DefaultSearchChunkSize = 32768;

    CZipStorage();
    virtual ~CZipStorage();
    CZipStorage(const CZipStorage &) = delete;
    CZipStorage &operator=(const CZipStorage &) = delete;

    // Puts the storage on a file that the caller owns and keeps alive. Open modes: 1 and 3
    // open an existing archive (3 read-only), 4 creates one, 12 creates by appending. The
    // file's own path is the archive path from which volume names are made.
    void attachFile(CZipAbstractFile *file, int openMode, bool closeWithArchive);

    // Reads exactly count bytes or raises cause 101.
    quint32 readBytes(void *buffer, quint32 count, Span span);
    // Origin SeekFromBeginning counts from the start of the archive (after any bytes before
    // it on the first volume); SeekCurrent moves forward, across volumes in a segmented
    // archive. Reading an existing archive, a target beyond the data raises cause 101.
    void seekTo(quint64 offset, int seekType);
    // Where a seek in a binary split archive counts from.
    enum class BinarySeekOrigin { ArchiveStart, VolumeStart, CurrentPosition };
    // Moves forward by offset bytes across the volumes of a binary split archive.
    void seekInBinarySplit(quint64 offset, BinarySeekOrigin origin);
    // The position of the signature's first byte in the file in use (in a binary split
    // archive, the volume where it was found) within the last maxDepth bytes, or NotFound.
    quint64 findSignatureBackwards(const char signature[4], quint64 maxDepth);
    void setupSegmentation(quint32 lastVolume);
    void switchVolume(quint32 number);

    void writeBytes(const void *buffer, quint32 count, Span span);
    void writeBuffered(const void *buffer, quint32 count);
    // Writes what waits in the write buffer to the file.
    void flush();

    [[noreturn]] void raiseError(int cause) const;
    quint64 position() const;
    bool isClosed(bool wholeArchive) const;

    CZipAbstractFile *file() const { return m_file; }
    quint32 flags() const { return m_flags; }
    bool isSegmented() const { return m_flags & Segmented; }
    bool isSplit() const { return m_flags & Split; }
    bool isBinarySplit() const { return m_flags & BinarySplit; }
    bool isSpanned() const { return m_flags & Spanned; }
    bool isExistingArchive() const { return m_flags & ExistingArchive; }
    bool isReadOnly() const { return m_flags & ReadOnly; }
    quint32 currentVolume() const { return m_currentVolume; }
    quint64 lastVolume() const { return m_lastVolume; }
    quint64 bytesBeforeArchive() const { return m_bytesBeforeArchive; }
    void setBytesBeforeArchive(quint64 bytes) { m_bytesBeforeArchive = bytes; }
    QString archivePath() const { return m_archivePath; }
    void setSearchChunkSize(quint32 size) { m_searchChunkSize = size == 0 ? DefaultSearchChunkSize : size; }
    // Lengths of the finished volumes of a binary split archive.
    void setVolumeSizes(std::vector<quint64> sizes);

private:
    QString volumePath() const;
    void makeSplitNamesHandler();
    void startNextVolume();
    quint64 volumeFreeSpace() const;
    quint64 volumeOffsetInArchive(quint32 volume) const;
    void readWhole(void *buffer, quint32 count);

    CZipAbstractFile *m_file = nullptr;
    quint64 m_lastVolume = 0;
    quint32 m_bufferedBytes = 0;
    CZipAutoBuffer m_writeBuffer;
    quint64 m_volumeBytesWritten = 0;
    quint32 m_currentVolume = NoVolume;
    quint64 m_bytesBeforeArchive = 0;
    quint32 m_writeBufferSize = DefaultWriteBufferSize;
    quint32 m_searchChunkSize = DefaultSearchChunkSize;
    quint32 m_flags = 0;
    QString m_archivePath;
    std::unique_ptr<CZipSplitNamesHandler> m_splitNamesHandler;
    std::unique_ptr<std::vector<quint64>> m_volumeSizes;
};
