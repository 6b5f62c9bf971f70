#include "CZipByteArrayFile.h"

#include "CZipException.h"

#include <QtNumeric>

#include <cstring>
#include <limits>

namespace {

// Largest array the file makes: sizes and positions must stay addressable.
constexpr quint64 ZipByteArrayFileMaxLength = quint64(std::numeric_limits<qsizetype>::max()) / 2;

} // namespace

CZipByteArrayFile::CZipByteArrayFile(QByteArray &bytes)
    : m_bytes(bytes)
{ }

quint64 CZipByteArrayFile::seek(qint64 offset, int origin)
{
    qint64 base = 0;
    switch (origin) {
    case Begin:
        break;
    case Current:
        base = qint64(m_position);
        break;
    case End:
        base = m_bytes.size();
        break;
    default:
        return m_position;
    }
    // A position before the start, or one the array could never reach, is refused; a seek
    // beyond the end leaves the array as it is until something is written there.
    qint64 target = 0;
    if (qAddOverflow(base, offset, &target) || target < 0 || quint64(target) > ZipByteArrayFileMaxLength)
        CZipException::raise(CZipException::ZlibMemError);
    m_position = quint64(target);
    return m_position;
}

bool CZipByteArrayFile::setLength(quint64 length)
{
    if (length > ZipByteArrayFileMaxLength)
        return false;
    const qsizetype oldSize = m_bytes.size();
    m_bytes.resize(qsizetype(length));
    if (qsizetype(length) > oldSize)
        std::memset(m_bytes.data() + oldSize, 0, size_t(qsizetype(length) - oldSize));
    if (m_position > length)
        m_position = length;
    return true;
}

quint32 CZipByteArrayFile::read(void *buffer, quint32 count)
{
    const quint64 size = quint64(m_bytes.size());
    if (m_position >= size)
        return 0;
    const quint32 toRead = quint32(qMin<quint64>(count, size - m_position));
    if (toRead > 0)
        std::memcpy(buffer, m_bytes.constData() + m_position, toRead);
    m_position += toRead;
    return toRead;
}

void CZipByteArrayFile::write(const void *buffer, quint32 count)
{
    if (count == 0)
        return;
    const quint64 end = m_position + count;
    if (end > ZipByteArrayFileMaxLength)
        CZipException::raise(CZipException::ZlibMemError);
    const auto *bytes = static_cast<const char *>(buffer);
    const quint64 size = quint64(m_bytes.size());
    if (m_position == size) {
        // The usual case: appending, which grows the array geometrically.
        m_bytes.append(bytes, qsizetype(count));
    } else {
        // A gap left by a seek beyond the end reads as zeros.
        if (m_position > size)
            m_bytes.append(qsizetype(m_position - size), '\0');
        const quint64 overwritten = qMin<quint64>(count, quint64(m_bytes.size()) - m_position);
        std::memcpy(m_bytes.data() + m_position, bytes, size_t(overwritten));
        if (overwritten < count)
            m_bytes.append(bytes + overwritten, qsizetype(count - overwritten));
    }
    m_position = end;
}
