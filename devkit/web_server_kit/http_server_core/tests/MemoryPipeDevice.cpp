/*
 * Serves appended bytes to a reader from a memory buffer and discards whatever is written.
 */
#include "MemoryPipeDevice.h"

#include <cstring>

MemoryPipeDevice::MemoryPipeDevice(QObject *parent)
    : QIODevice(parent)
{
    open(QIODevice::ReadWrite);
}

void MemoryPipeDevice::append(const QByteArray &bytes)
{
    m_bytes.append(bytes);
    emit readyRead();
}

qint64 MemoryPipeDevice::bytesAvailable() const
{
    // The base class counts bytes QIODevice has already moved into its own read buffer, which
    // m_bytes no longer holds.
    return m_bytes.size() + QIODevice::bytesAvailable();
}

bool MemoryPipeDevice::canReadLine() const
{
    return m_bytes.contains('\n') || QIODevice::canReadLine();
}

qint64 MemoryPipeDevice::readData(char *data, qint64 maxSize)
{
    const qint64 n = qMin(maxSize, qint64(m_bytes.size()));
    if (data != nullptr) {
        std::memcpy(data, m_bytes.constData(), size_t(n));
    }
    m_bytes.remove(0, n);
    return n;
}

qint64 MemoryPipeDevice::writeData(const char *, qint64 size)
{
    // Reports full success so that writers carry on.
    return size;
}
