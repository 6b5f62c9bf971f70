/*
 * Serves file reads and writes from one contiguous block of memory, tracking capacity, data length
 * and position separately. Seeking, lengthening and writing share one routine that enlarges the
 * capacity, while a seek past the data changes the position but not the length. Attached memory is
 * used in place until more room is needed; the data then moves to a heap buffer that the object
 * frees itself.
 */
#include "CZipMemFile.h"

#include "CZipException.h"

#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

// Gives a null attach a non-null address, because isClosed() tests the buffer pointer.
quint8 zipMemFileEmptyBuffer[1] = {0};

// Largest buffer the memory file asks for: positions must stay addressable.
constexpr quint64 ZipMemFileMaxCapacity = quint64(std::numeric_limits<qsizetype>::max()) / 2;

} // namespace

CZipMemFile::CZipMemFile(quint64 growthStep, quint64 initialCapacity)
    : m_growthStep(growthStep)
{
    if (initialCapacity > 0) {
        const quint64 step = m_growthStep;
        // Borrowing the capacity as the step makes grow() take exactly one step, and lets a
        // reservation succeed even when the real growth step is 0.
        m_growthStep = initialCapacity;
        grow(initialCapacity);
        m_growthStep = step;
    }
}

CZipMemFile::~CZipMemFile()
{
    if (m_ownsBuffer)
        std::free(m_buffer);
}

void CZipMemFile::attach(quint8 *data, quint64 length, quint64 growthStep)
{
    close();
    if (!data)
        length = 0;
    m_buffer = data ? data : zipMemFileEmptyBuffer;
    m_capacity = length;
    m_length = length;
    m_position = 0;
    m_growthStep = growthStep;
    m_ownsBuffer = false;
    m_readOnly = false;
}

void CZipMemFile::attachReadOnly(const quint8 *data, quint64 length)
{
    // The bytes are never written: every write and growth is refused below.
    attach(const_cast<quint8 *>(data), length, 0);
    m_readOnly = true;
}

// Leaves step and capacity at 0, so a non-empty write raises until attach() supplies memory or a
// step.
qint32 CZipMemFile::close()
{
    if (m_ownsBuffer)
        std::free(m_buffer);
    m_growthStep = 0;
    m_position = 0;
    m_capacity = 0;
    m_length = 0;
    m_buffer = nullptr;
    m_ownsBuffer = true;
    m_readOnly = false;
    return 0;
}

void CZipMemFile::flush() { }

void CZipMemFile::grow(quint64 neededSize)
{
    if (m_capacity >= neededSize)
        return;
    if (m_growthStep == 0 || m_readOnly || neededSize > ZipMemFileMaxCapacity)
        CZipException::raise(CZipException::ZlibMemError);
    // As many whole steps as needed, computed at once rather than step by step.
    const quint64 steps = (neededSize - m_capacity + m_growthStep - 1) / m_growthStep;
    // Capacity 1024, step 1024 and a need of 2500 give (1476 + 1023) / 1024 = 2 steps, so 3072
    // bytes.
    const quint64 newCapacity = m_capacity + steps * m_growthStep;
    // The step count is tested as well because the product above may already have wrapped round.
    if (steps > ZipMemFileMaxCapacity / m_growthStep || newCapacity > ZipMemFileMaxCapacity)
        CZipException::raise(CZipException::ZlibMemError);
    quint8 *newBuffer = nullptr;
    if (m_ownsBuffer) {
        newBuffer = static_cast<quint8 *>(std::realloc(m_buffer, size_t(newCapacity)));
    } else {
        // Attached bytes belong to someone else: copy them into a buffer of our own.
        newBuffer = static_cast<quint8 *>(std::malloc(size_t(newCapacity)));
        if (newBuffer && m_length > 0)
            std::memcpy(newBuffer, m_buffer, size_t(m_length));
    }
    // A failed realloc leaves the old block valid, so m_buffer is replaced only after this test
    // and the file survives the exception unchanged.
    if (!newBuffer)
        CZipException::raise(CZipException::ZlibMemError);
    m_buffer = newBuffer;
    m_ownsBuffer = true;
    m_capacity = newCapacity;
}

void CZipMemFile::zeroFill(quint64 from, quint64 to)
{
    if (to > from)
        std::memset(m_buffer + from, 0, size_t(to - from));
}

quint64 CZipMemFile::seek(qint64 offset, int origin)
{
    quint64 target = 0;
    switch (origin) {
    case Begin:
        if (offset < 0)
            CZipException::raise(CZipException::ZlibMemError);
        target = quint64(offset);
        break;
    case Current:
    case End: {
        const quint64 base = origin == Current ? m_position : m_length;
        if (offset < 0) {
            // Negating as unsigned also handles the smallest qint64. From position 10, offset -3
            // gives magnitude 3 and target 7.
            const quint64 magnitude = quint64(0) - quint64(offset);
            if (magnitude > base)
                CZipException::raise(CZipException::ZlibMemError);
            target = base - magnitude;
        } else {
            target = base + quint64(offset);
            if (target < base)
                CZipException::raise(CZipException::ZlibMemError);
        }
        break;
    }
    default:
        return m_position;
    }
    // Growth comes before the position changes, so a refused seek leaves the position where it
    // was.
    if (target > m_length)
        grow(target);
    m_position = target;
    return m_position;
}

bool CZipMemFile::setLength(quint64 length)
{
    // Read-only bytes are reported by the return value here, whereas write() raises.
    if (m_readOnly)
        return false;
    if (m_capacity < length) {
        grow(length);
        zeroFill(m_length, length);
        m_length = length;
    } else {
        zeroFill(m_length, length);
        // When the capacity suffices the position follows the new end, so setLength(0) also
        // rewinds; the growing branch leaves the position alone.
        m_position = length;
        m_length = length;
    }
    return true;
}

quint32 CZipMemFile::read(void *buffer, quint32 count)
{
    // A seek may have left the position beyond the data; returning here keeps the subtraction
    // below from wrapping.
    if (m_position >= m_length)
        return 0;
    const quint64 available = m_length - m_position;
    const quint32 toRead = available < count ? quint32(available) : count;
    if (toRead > 0)
        std::memcpy(buffer, m_buffer + m_position, toRead);
    m_position += toRead;
    return toRead;
}

void CZipMemFile::write(const void *buffer, quint32 count)
{
    // An empty write returns before the read-only test and does not extend the length after a
    // seek.
    if (count == 0)
        return;
    if (m_readOnly)
        CZipException::raise(CZipException::ZlibMemError);
    const quint64 end = m_position + count;
    if (end < m_position)
        CZipException::raise(CZipException::ZlibMemError);
    if (end > m_capacity)
        grow(end);
    // A position beyond the data (after a seek) leaves a gap: it reads as zeros, never as
    // whatever the allocator left there.
    zeroFill(m_length, m_position);
    std::memcpy(m_buffer + m_position, buffer, count);
    m_position = end;
    if (m_position > m_length)
        m_length = m_position;
}
