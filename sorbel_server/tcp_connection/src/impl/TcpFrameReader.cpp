#include "impl/TcpFrameReader.h"

#include "impl/TcpPeerFaultLog.h"

#include <QByteArrayView>
#include <QDebug>
#include <QtEndian>

#include <cstring>
#include <limits>
#include <utility>

namespace tcp_connection_impl {

TcpFrameReader::TcpFrameReader(qint64 capacityKeptWhenEmpty, TcpPeerFaultLog *faultLog)
    : m_capacityKeptWhenEmpty(capacityKeptWhenEmpty)
    , m_faultLog(faultLog)
{ }

bool TcpFrameReader::admitFault() const
{
    return m_faultLog == nullptr || m_faultLog->admit();
}

qsizetype TcpFrameReader::append(QByteArray bytes, int maxPayloadSize)
{
    const qsizetype size = bytes.size();
    const qsizetype capacity = capacityAfterAppend(size, maxPayloadSize);
    if (m_position == m_buffer.size()) {
        // Nothing unread: take the bytes as they are (not copied), without the room a read's
        // array may have beyond them or before them.
        m_buffer = std::move(bytes);
        m_position = 0;
        if (m_buffer.capacity() > capacity) {
            m_buffer.squeeze();
        }
        Q_ASSERT(m_buffer.capacity() <= capacity);
        return size;
    }
    if (roomAtEnd() < size) {
        // To exactly the predicted capacity, the unread bytes at the front of the new array.
        m_buffer.reserve(capacity);
    }
    m_buffer.append(bytes);
    Q_ASSERT(m_buffer.capacity() == capacity);
    return size;
}

qsizetype TcpFrameReader::roomAtEnd() const
{
    // The array's capacity counts the room before its bytes too, which an append cannot fill.
    auto &array = const_cast<QByteArray &>(m_buffer);
    return array.capacity() - array.data_ptr().freeSpaceAtBegin() - array.size();
}

qsizetype TcpFrameReader::capacityAfterAppend(qsizetype byteCount, int maxPayloadSize) const
{
    if (m_position == m_buffer.size()) {
        return byteCount;
    }
    if (byteCount <= roomAtEnd()) {
        return m_buffer.capacity();
    }
    // Doubling, so that a large frame costs few copies, but only up to the frame's end.
    const qsizetype needed = m_buffer.size() + byteCount;
    const qsizetype frameEnd = m_position + frontFrameSize(maxPayloadSize);
    return qMax(needed, qMin(frameEnd, 2 * m_buffer.capacity()));
}

qsizetype TcpFrameReader::heldAfterAppend(qsizetype byteCount, int maxPayloadSize) const
{
    // A frame is handed out in the buffer only when its payload is larger than the copied
    // ones: the bytes behind the first such frame are at most what follows its end.
    const qsizetype frontFrame = frontFrameSize(maxPayloadSize);
    const qsizetype smallestHandedOut = DataFrame::HeaderLength + CopiedPayloadLimit + 1;
    const qsizetype firstLargeFrameEnd = frontFrame >= smallestHandedOut ? frontFrame : smallestHandedOut;
    const qsizetype behind = unreadSize() + byteCount - firstLargeFrameEnd;
    return capacityAfterAppend(byteCount, maxPayloadSize) + qMax<qsizetype>(0, behind);
}

qsizetype TcpFrameReader::frontFrameSize(int maxPayloadSize) const
{
    const QByteArrayView unread = QByteArrayView(m_buffer).sliced(m_position);
    if (unread.size() < DataFrame::HeaderLength || !unread.startsWith(DataFrame::signature())) {
        return 0;
    }
    const qint32 length = qFromLittleEndian<qint32>(unread.data() + DataFrame::SignatureLength);
    if (length < 0 || length > qMax(0, maxPayloadSize)) {
        return 0;
    }
    return DataFrame::HeaderLength + qsizetype(length);
}

DataFrame TcpFrameReader::takeFrame(int maxPayloadSize)
{
    qsizetype growthNeeded = 0;
    return takeFrame(maxPayloadSize, std::numeric_limits<qsizetype>::max(), &growthNeeded);
}

DataFrame TcpFrameReader::takeFrame(int maxPayloadSize, qsizetype maxGrowth, qsizetype *growthNeeded)
{
    *growthNeeded = 0;
    const QByteArrayView signature = DataFrame::signature();
    const qint64 maxLength = qMax(0, maxPayloadSize);
    for (;;) {
        if (m_faultLog != nullptr && m_faultLog->isExhausted()) {
            return DataFrame();
        }
        const QByteArrayView unread = QByteArrayView(m_buffer).sliced(m_position);
        if (unread.isEmpty()) {
            return DataFrame();
        }
        const qsizetype index = unread.indexOf(signature);
        if (index < 0) {
            // No frame starts here but where a signature may be cut off at the end: skip the
            // rest silently, so that garbage is neither kept nor scanned twice.
            m_position = m_buffer.size() - signaturePrefixLengthAtEnd();
            return DataFrame();
        }
        if (index > 0) {
            if (admitFault()) {
                qCritical() << "Data frame signature " << DataFrame::SignatureText << " found at index"
                            << index << " while expected at zero index. All previous data will be ignored.";
            }
            m_position += index;
            continue;
        }
        if (unread.size() < DataFrame::HeaderLength) {
            return DataFrame();
        }
        const char *header = unread.data();
        const qint32 length = qFromLittleEndian<qint32>(header + DataFrame::SignatureLength);
        const qint32 storedChecksum = qFromLittleEndian<qint32>(header + DataFrame::SignatureLength + 4);
        if (length < 0 || length > maxLength) {
            if (admitFault()) {
                qCritical() << "Invalid dataLength: " << length;
            }
            m_position += DataFrame::SignatureLength;
            continue;
        }
        if (unread.size() < DataFrame::HeaderLength + qsizetype(length)) {
            return DataFrame();
        }
        const QByteArrayView payload = unread.sliced(DataFrame::HeaderLength, length);
        const qsizetype frameStart = m_position;
        const qsizetype frameEnd = frameStart + DataFrame::HeaderLength + qsizetype(length);
        const bool isVerified = std::exchange(m_verifiedFrameStart, -1) == frameStart;
        if (!isVerified) {
            const qint32 computedChecksum = DataFrame::checksum(payload);
            if (computedChecksum != storedChecksum) {
                if (admitFault()) {
                    qCritical() << "Wrong checksum: " << computedChecksum << ", while" << storedChecksum
                                << "expected";
                }
                m_position = frameEnd;
                continue;
            }
        }
        const bool isHandedOut = length > CopiedPayloadLimit;
        const qsizetype growth = isHandedOut ? m_buffer.size() - frameEnd : qsizetype(length);
        if (growth > maxGrowth) {
            m_verifiedFrameStart = frameStart;
            *growthNeeded = growth;
            return DataFrame();
        }
        m_position = frameEnd;
        if (isHandedOut) {
            // A large payload keeps the buffer it arrived in (the header and what follows are
            // cut off in place); the bytes after it, at most one read, move to a new buffer.
            QByteArray whole = std::move(m_buffer);
            m_buffer = QByteArray(whole.constData() + m_position, whole.size() - m_position);
            m_position = 0;
            whole.truncate(frameEnd);
            whole.remove(0, frameStart + DataFrame::HeaderLength);
            return DataFrame(whole);
        }
        return DataFrame(payload.toByteArray());
    }
}

bool TcpFrameReader::mayHoldCompleteFrame(int maxPayloadSize) const
{
    if (unreadSize() < DataFrame::HeaderLength) {
        return false;
    }
    // A valid header of a frame longer than what is there: only its start is held. Anything
    // else at the front was not looked at, or is a whole frame.
    const qsizetype frontFrame = frontFrameSize(maxPayloadSize);
    return frontFrame == 0 || frontFrame <= unreadSize();
}

void TcpFrameReader::compact()
{
    if (m_position == 0) {
        return;
    }
    // The bytes move: a frame left in place is looked at again.
    m_verifiedFrameStart = -1;
    const qsizetype rest = m_buffer.size() - m_position;
    if (rest == 0) {
        // The next read brings its own array (append takes it as it is): an idle connection
        // holds no buffer at all.
        m_buffer = QByteArray();
    } else if (m_buffer.capacity() > m_capacityKeptWhenEmpty && m_buffer.capacity() > 4 * rest) {
        // Little left in much room: the rest moves to an array of its own size.
        m_buffer = QByteArray(m_buffer.constData() + m_position, rest);
    } else {
        // The rest moves to the front of the same array, which keeps no room before its bytes
        // (removing them from the front would): what is charged is what the next append fills.
        char *data = m_buffer.data();
        std::memmove(data, data + m_position, size_t(rest));
        m_buffer.truncate(rest);
    }
    m_position = 0;
}

void TcpFrameReader::clear()
{
    m_buffer = QByteArray();
    m_position = 0;
    m_verifiedFrameStart = -1;
}

qsizetype TcpFrameReader::signaturePrefixLengthAtEnd() const
{
    const QByteArrayView signature = DataFrame::signature();
    const QByteArrayView unread = QByteArrayView(m_buffer).sliced(m_position);
    const qsizetype longest = qMin(unread.size(), signature.size() - 1);
    for (qsizetype length = longest; length > 0; --length) {
        if (unread.last(length) == signature.first(length)) {
            return length;
        }
    }
    return 0;
}

} // namespace tcp_connection_impl
