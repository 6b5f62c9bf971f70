/*
 * Hands out unwritten frames in order as views into the front one. A writer calls next, writes,
 * then reports the count to consume; the view must not be used after consume or clear, which may
 * free its frame.
 */
#include "impl/TcpOutQueue.h"

namespace tcp_connection_impl {

void TcpOutQueue::push(const QByteArray &frame)
{
    // An empty frame would leave m_frames filled while isEmpty returns true.
    if (frame.isEmpty()) {
        return;
    }
    m_frames.push_back(frame);
    m_size += frame.size();
}

QByteArrayView TcpOutQueue::next(qint64 maxBytes) const
{
    if (m_frames.isEmpty() || maxBytes <= 0) {
        return {};
    }
    const QByteArray &front = m_frames.front();
    return QByteArrayView(front).sliced(m_frontOffset, qMin<qint64>(maxBytes, front.size() - m_frontOffset));
}

void TcpOutQueue::consume(qint64 bytes)
{
    // One call may span frames: with 5 and 8 bytes queued, consume(7) removes the first and leaves
    // offset 2 and size 6.
    while (bytes > 0 && !m_frames.isEmpty()) {
        const qint64 rest = m_frames.front().size() - m_frontOffset;
        const qint64 taken = qMin(bytes, rest);
        m_frontOffset += taken;
        m_size -= taken;
        bytes -= taken;
        if (m_frontOffset == m_frames.front().size()) {
            // A frame written whole is let go at once.
            m_frames.removeFirst();
            m_frontOffset = 0;
        }
    }
    if (m_frames.isEmpty()) {
        // All written: the list's own block goes too.
        m_frames = QList<QByteArray>();
    }
}

void TcpOutQueue::clear()
{
    m_frames = QList<QByteArray>();
    m_frontOffset = 0;
    m_size = 0;
}

} // namespace tcp_connection_impl
