#pragma once

#include "CZipAbstractFile.h"

#include <QByteArray>

// A file in memory whose bytes are a byte array that the caller owns and keeps alive: what
// is written lands in the array itself, so it needs no copy afterwards. The array grows as
// written (geometrically); reserve room in it beforehand to avoid growing. Every failure
// raises cause 505 with an empty file name.
class CZipByteArrayFile : public CZipAbstractFile
{
public:
    explicit CZipByteArrayFile(QByteArray &bytes);
    CZipByteArrayFile(const CZipByteArrayFile &) = delete;
    CZipByteArrayFile &operator=(const CZipByteArrayFile &) = delete;

    // The array stays as it is; the file keeps working on it.
    qint32 close() override { return 0; }
    void flush() override { }
    quint64 position() const override { return m_position; }
    quint64 seek(qint64 offset, int origin) override;
    quint64 length() const override { return quint64(m_bytes.size()); }
    bool setLength(quint64 length) override;
    QString filePath() const override { return QString(); }
    quint32 read(void *buffer, quint32 count) override;
    void write(const void *buffer, quint32 count) override;
    bool isClosed() const override { return false; }

private:
    QByteArray &m_bytes;
    quint64 m_position = 0;
};
