#pragma once

#include "CZipAbstractFile.h"

// A file held in memory: either its own buffer, which grows in steps, or outside bytes
// attached without copying. Every failure raises cause 505 with an empty file name.
class CZipMemFile : public CZipAbstractFile
{
public:
    static constexpr quint64 DefaultGrowthStep = 1024;

    // An empty memory file that owns its buffer. initialCapacity reserves room at once, so
    // that writing up to that many bytes never reallocates.
    explicit CZipMemFile(quint64 growthStep = DefaultGrowthStep, quint64 initialCapacity = 0);
    ~CZipMemFile() override;
    CZipMemFile(const CZipMemFile &) = delete;
    CZipMemFile &operator=(const CZipMemFile &) = delete;

    // Uses the bytes as the buffer without copying: capacity and length the given length,
    // position 0, not owned. With growth step 0 the file can never grow. A null pointer
    // stands for an empty buffer. Growing past attached bytes moves the data into a buffer
    // of the file's own.
    void attach(quint8 *data, quint64 length, quint64 growthStep);
    // The same over bytes that must not change: every write and growth raises cause 505.
    void attachReadOnly(const quint8 *data, quint64 length);

    qint32 close() override;
    void flush() override;
    quint64 position() const override { return m_position; }
    quint64 seek(qint64 offset, int origin) override;
    quint64 length() const override { return m_length; }
    bool setLength(quint64 length) override;
    QString filePath() const override { return QString(); }
    quint32 read(void *buffer, quint32 count) override;
    void write(const void *buffer, quint32 count) override;
    bool isClosed() const override { return m_buffer == nullptr; }

    quint64 capacity() const { return m_capacity; }
    quint64 growthStep() const { return m_growthStep; }
    const quint8 *data() const { return m_buffer; }

private:
    void grow(quint64 neededSize);
    void zeroFill(quint64 from, quint64 to);

    quint64 m_growthStep = DefaultGrowthStep;
    quint64 m_position = 0;
    quint64 m_capacity = 0;
    quint64 m_length = 0;
    quint8 *m_buffer = nullptr;
    bool m_ownsBuffer = true;
    bool m_readOnly = false;
};
