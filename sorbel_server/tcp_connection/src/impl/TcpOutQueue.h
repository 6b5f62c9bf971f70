#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QtGlobal>

namespace tcp_connection_impl {

// The frames a socket worker has not handed to its socket yet, in order. Each frame is kept as
// it came (a frame shared by the recipients of one message stays one buffer), and what has
// been written of the first is skipped, not removed: nothing is copied on the way out. An
// empty queue holds no memory: most connections are idle most of the time.
class TcpOutQueue
{
public:
    void push(const QByteArray &frame);
    bool isEmpty() const { return m_size == 0; }
    // Bytes not written yet.
    qint64 size() const { return m_size; }
    // Bytes the queue keeps in memory: the first frame stays whole until it has been written to
    // its end, so what was written of it still counts here.
    qint64 heldBytes() const { return m_size + m_frontOffset; }
    // The next bytes to write, at most maxBytes, all from one frame.
    QByteArrayView next(qint64 maxBytes) const;
    // That many bytes of next() were written.
    void consume(qint64 bytes);
    void clear();

private:
    // Not a std::deque, which allocates its first block when it is made and keeps it.
    QList<QByteArray> m_frames;
    qsizetype m_frontOffset = 0;
    qint64 m_size = 0;
};

} // namespace tcp_connection_impl
