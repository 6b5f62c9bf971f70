#pragma once

#include "CZipAbstractFile.h"

// A file on disk, read and written through the system's descriptor calls, always in binary
// mode. Every failure that raises throws a CZipException whose cause is the error number
// (errno) of the moment and whose file name is the file's path.
class CZipFile : public CZipAbstractFile
{
public:
    // Open flags (bits of one value).
    static constexpr quint32 ModeRead = 0x0000;
    static constexpr quint32 ModeWrite = 0x0001;
    static constexpr quint32 ModeReadWrite = 0x0002;
    static constexpr quint32 ModeAccessMask = 0x0003;
    static constexpr quint32 ShareExclusive = 0x0010;
    static constexpr quint32 ShareDenyWrite = 0x0020;
    static constexpr quint32 ShareDenyRead = 0x0030;
    static constexpr quint32 ShareDenyNone = 0x0040;
    static constexpr quint32 ModeCreate = 0x1000;
    static constexpr quint32 ModeNoTruncate = 0x2000;

    CZipFile() = default;
    ~CZipFile() override;
    CZipFile(const CZipFile &) = delete;
    CZipFile &operator=(const CZipFile &) = delete;

    // Closes an open file first. A file created here gets read and write permission for its
    // owner only. The sharing bits are accepted but not enforced: POSIX has no sharing modes.
    bool open(const QString &path, quint32 openFlags, ErrorMode errorMode) override;
    qint32 close() override;
    void flush() override;
    quint64 position() const override;
    quint64 seek(qint64 offset, int origin) override;
    quint64 length() const override;
    bool setLength(quint64 length) override;
    QString filePath() const override { return m_filePath; }
    quint32 read(void *buffer, quint32 count) override;
    void write(const void *buffer, quint32 count) override;
    bool isClosed() const override { return m_descriptor == -1; }

private:
    [[noreturn]] void raiseError() const;
    [[noreturn]] void raiseError(int error) const;

    int m_descriptor = -1;
    QString m_filePath;
};
