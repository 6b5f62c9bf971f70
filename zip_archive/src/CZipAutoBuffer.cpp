/*
 * Owns a block of bytes with its size and converts it to Qt types. Size 0 goes together with a
 * null pointer, and allocate and release keep the two in step.
 */
#include "CZipAutoBuffer.h"

#include "impl/ZipCodePages.h"

#include <QByteArray>

#include <cstring>
#include <limits>
#include <utility>

CZipAutoBuffer::CZipAutoBuffer(quint32 size, Fill fill)
{
    allocate(size, fill);
}

CZipAutoBuffer::CZipAutoBuffer(const char *data, quint32 size)
{
    if (allocate(size) && data)
        std::memcpy(m_data.get(), data, size);
}

CZipAutoBuffer::CZipAutoBuffer(const CZipAutoBuffer &other)
    : CZipAutoBuffer(other.m_data.get(), other.m_size)
{ }

// Zeroing the source's size keeps it in step with its pointer, which the move leaves null.
CZipAutoBuffer::CZipAutoBuffer(CZipAutoBuffer &&other) noexcept
    : m_data(std::move(other.m_data))
    , m_size(std::exchange(other.m_size, 0))
{ }

CZipAutoBuffer &CZipAutoBuffer::operator=(const CZipAutoBuffer &other)
{
    if (this != &other) {
        // Copying first means that a failed allocation leaves this buffer's contents unchanged.
        CZipAutoBuffer copy(other);
        *this = std::move(copy);
    }
    return *this;
}

CZipAutoBuffer &CZipAutoBuffer::operator=(CZipAutoBuffer &&other) noexcept
{
    if (this != &other) {
        m_data = std::move(other.m_data);
        m_size = std::exchange(other.m_size, 0);
    }
    return *this;
}

CZipAutoBuffer::~CZipAutoBuffer()
{
    release();
}

char *CZipAutoBuffer::allocate(quint32 size, Fill fill)
{
    // An equal size reuses the block, and its old bytes stay unless Zeroed is asked for.
    if (size == m_size) {
        if (m_data && fill == Fill::Zeroed)
            std::memset(m_data.get(), 0, m_size);
        return m_data.get();
    }
    // Released before the new allocation, so if that throws, the buffer is empty with size 0.
    release();
    if (size == 0)
        return nullptr;
    m_data = std::make_unique_for_overwrite<char[]>(size);
    m_size = size;
    if (fill == Fill::Zeroed)
        std::memset(m_data.get(), 0, size);
    return m_data.get();
}

void CZipAutoBuffer::release()
{
    m_data.reset();
    m_size = 0;
}

QByteArray CZipAutoBuffer::toByteArray() const
{
    return m_size == 0 ? QByteArray() : QByteArray(m_data.get(), qsizetype(m_size));
}

int CZipAutoBuffer::toWideString(QString &out, quint32 codePage) const
{
    if (m_size == 0) {
        out.clear();
        return 0;
    }
    out = zip_archive_impl::ZipCodePages::toUnicode(m_data.get(), qsizetype(m_size), codePage);
    // Bytes were present but gave no text: -1 marks this, while an empty buffer gives 0.
    if (out.isEmpty())
        return -1;
    return int(qMin<qsizetype>(out.size(), std::numeric_limits<int>::max()));
}
