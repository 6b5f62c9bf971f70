/*
 * Moves uploaded bytes to disk in large blocks: put() fills the buffer, flush() writes it out, and
 * takeFile() writes the remainder before it gives the file away. Without a file, whether it could
 * not be opened or was already taken, these calls report failure.
 */
#include "TemporaryFileWriter.h"

#include "UnbufferedTemporaryFile.h"

#include <QDebug>

#include <cstring>

namespace http_server_core_impl {

TemporaryFileWriter::TemporaryFileWriter(const QString &folder)
    : m_file(std::make_unique<UnbufferedTemporaryFile>(folder))
    , m_buffer(BufferSize, Qt::Uninitialized)
{
    if (!m_file->open()) {
        qCritical() << "Cannot create a temporary file for an uploaded part:" << m_file->errorString();
        m_file.reset();
    }
}

TemporaryFileWriter::~TemporaryFileWriter() = default;

bool TemporaryFileWriter::put(const char *data, qint64 size)
{
    if (!m_file) {
        return false;
    }
    while (size > 0) {
        const qint64 room = BufferSize - m_filled;
        const qint64 n = qMin(room, size);
        std::memcpy(m_buffer.data() + m_filled, data, size_t(n));
        m_filled += n;
        data += n;
        size -= n;
        // Flushing as soon as the buffer is full leaves room above zero for the next round.
        if (m_filled == BufferSize && !flush()) {
            return false;
        }
    }
    return true;
}

bool TemporaryFileWriter::flush()
{
    if (!m_file) {
        return false;
    }
    qint64 written = 0;
    // write() may take fewer bytes than offered, so the rest is offered again.
    while (written < m_filled) {
        const qint64 n = m_file->write(m_buffer.constData() + written, m_filled - written);
        if (n <= 0) {
            qCritical() << "Cannot write an uploaded part to" << m_file->fileName() << ":"
                        << m_file->errorString();
            return false;
        }
        written += n;
    }
    m_filled = 0;
    return true;
}

std::unique_ptr<QTemporaryFile> TemporaryFileWriter::takeFile()
{
    if (!m_file || !flush()) {
        return nullptr;
    }
    // The move leaves m_file null, so later calls to put() and flush() return false.
    return std::move(m_file);
}

} // namespace http_server_core_impl
