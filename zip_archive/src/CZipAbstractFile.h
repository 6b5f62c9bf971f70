#pragma once

#include <QString>
#include <QtGlobal>

// The file interface that the archive classes work on: a file on disk (CZipFile) or bytes
// in memory (CZipMemFile). Positions and lengths are unsigned 64-bit, counts 32-bit.
class CZipAbstractFile
{
public:
    enum SeekOrigin : int { Begin = 0, Current = 1, End = 2 };
    enum class ErrorMode { Raise, ReturnFalse };

    virtual ~CZipAbstractFile() = default;

    // Opens a path with the open flags of the disk file; a file kind that cannot open paths
    // returns false without raising.
    virtual bool open(const QString &path, quint32 openFlags, ErrorMode errorMode);
    virtual qint32 close() = 0;
    virtual void flush() = 0;
    virtual quint64 position() const = 0;
    virtual quint64 seek(qint64 offset, int origin) = 0;
    virtual quint64 length() const = 0;
    virtual bool setLength(quint64 length) = 0;
    virtual quint64 seekToBegin();
    virtual quint64 seekToEnd();
    virtual QString filePath() const = 0;
    virtual quint32 read(void *buffer, quint32 count) = 0;
    virtual void write(const void *buffer, quint32 count) = 0;
    virtual bool isClosed() const = 0;

    // Seeks to offset counted from the beginning (fromBeginning) or back from the end. An
    // offset with its top bit set counts from the other side: it becomes the length minus
    // the offset and the direction is inverted.
    quint64 safeSeek(quint64 offset, bool fromBeginning = true);
};
