/*
 * Copies one byte range of a seekable device to another device, piece by piece. setDevice() comes
 * first and clears the range, setRange() fixes it and positions the device, and writeTo() carries
 * on from wherever the device then stands.
 */
#include "HttpResponsePartitionReader.h"

#include <QIODevice>

namespace http_server_core_impl {

void HttpResponsePartitionReader::setDevice(QIODevice *device)
{
    m_source = device;
    m_size = device != nullptr ? device->size() : 0;
    m_first = -1;
    m_last = -1;
}

bool HttpResponsePartitionReader::setRange(qint64 first, qint64 last)
{
    if (m_source.isNull() || !m_source->isOpen()) {
        return false;
    }
    // On a device of 100 bytes, 90 to 200 becomes [90, 99], while a first of 100 is refused, as is
    // every range on an empty device.
    if (first < 0 || (last >= 0 && last < first) || first > m_size - 1) {
        m_source.clear();
        return false;
    }
    m_first = first;
    m_last = last < 0 ? m_size - 1 : qMin(last, m_size - 1);
    if (!m_source->seek(first)) {
        m_source.clear();
        return false;
    }
    return true;
}

qint64 HttpResponsePartitionReader::writeTo(QIODevice *out, qint64 maxSize)
{
    if (m_source.isNull() || !m_source->isOpen()) {
        return -1;
    }
    if (atEnd()) {
        return 0;
    }
    const qint64 position = m_source->pos();
    const qint64 wanted = qMin(m_last - position + 1, maxSize);
    if (wanted <= 0) {
        return 0;
    }
    // For this piece only: a response waiting for its peer holds no buffer of its own.
    QByteArray piece(wanted, Qt::Uninitialized);
    const qint64 read = m_source->read(piece.data(), wanted);
    if (read < 0) {
        return -1;
    }
    const qint64 written = out->write(piece.constData(), read);
    if (written < 0) {
        return -1;
    }
    // Bytes read but not accepted by the output are read again by the next call, so a short write
    // loses nothing.
    if (written < read && !m_source->seek(position + written)) {
        return -1;
    }
    return written;
}

bool HttpResponsePartitionReader::atEnd() const
{
    return m_source.isNull() || !m_source->isOpen() || m_first < 0 || m_source->pos() > m_last
        || m_source->atEnd();
}

} // namespace http_server_core_impl
