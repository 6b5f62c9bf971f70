#pragma once

#include "serialization/DataFrame.h"

#include <QByteArray>
#include <QtGlobal>

namespace tcp_connection_impl {

class TcpPeerFaultLog;

// Cuts a connection's incoming byte stream into frames. Frames are taken by moving a read
// position, and the consumed bytes are dropped once per read (compact), so a read that
// brings many small frames costs time in proportion to its size. Damaged data is skipped
// and logged as the framing layer does: bytes before a signature, a signature with a length
// outside 0..maxPayloadSize (the signature alone is dropped and the rest is scanned again),
// and a frame with a wrong checksum. With a fault log each of these counts as a fault, its
// line is logged only when the fault log admits it, and reading stops once the fault log is
// exhausted.
//
// Between reads the buffer holds at most one incomplete frame, or the start of a signature
// cut off at the end of the stream. The buffer grows with the bytes that arrived, never
// past the frame it holds: a peer that declares a large frame and sends little makes it hold
// little. A large frame is handed out in the buffer it arrived in, without a copy.
class TcpFrameReader
{
public:
    // Payloads up to this size are copied out of the buffer; larger ones take it over.
    static constexpr qsizetype CopiedPayloadLimit = 16 * 1024;

    explicit TcpFrameReader(qint64 capacityKeptWhenEmpty, TcpPeerFaultLog *faultLog = nullptr);

    // Returns the number of bytes appended. The buffer's capacity afterwards is exactly
    // capacityAfterAppend of their count, whatever room the array they came in had.
    qsizetype append(QByteArray bytes, int maxPayloadSize = DataFrame::DefaultMaxDataLength);
    // The capacity (the whole allocation) the buffer has after appending that many bytes.
    qsizetype capacityAfterAppend(qsizetype byteCount, int maxPayloadSize) const;
    // What the reader may hold after appending that many bytes and taking the frames they
    // complete: the buffer's capacity, and the array of their own that the bytes behind a
    // large frame move to when the frame is handed out in the buffer.
    qsizetype heldAfterAppend(qsizetype byteCount, int maxPayloadSize) const;
    // The size (header included) of the frame whose valid header starts the unread bytes;
    // 0 while no such header is complete.
    qsizetype frontFrameSize(int maxPayloadSize) const;
    // The next complete, valid frame, or a null frame when the buffer holds none.
    DataFrame takeFrame(int maxPayloadSize);
    // The same, where taking a frame may make the reader hold at most maxGrowth bytes more than
    // it did: a copied payload is that many bytes more, and the array that the bytes behind a
    // payload handed out in the buffer move to is as many as they are. A frame that would take
    // more stays where it is (its checksum is not computed again when it is asked for next)
    // and a null frame comes back with *growthNeeded set to what taking it adds; otherwise
    // *growthNeeded is 0.
    DataFrame takeFrame(int maxPayloadSize, qsizetype maxGrowth, qsizetype *growthNeeded);
    // Whether the unread bytes may hold a complete frame that has not been taken: a frame whose
    // header and payload are all there, or bytes not looked at yet that a frame may follow.
    // False once takeFrame has returned a null frame for want of bytes (only the start of a
    // frame or of a signature is left).
    bool mayHoldCompleteFrame(int maxPayloadSize) const;
    // Drops the consumed bytes without allocating more: the rest moves to the front of the
    // array, or to an array of its own size when little is left in a large one; an emptied
    // buffer is let go.
    void compact();
    void clear();

    // Bytes held, consumed ones included until the next compact.
    qsizetype bufferSize() const { return m_buffer.size(); }
    qsizetype unreadSize() const { return m_buffer.size() - m_position; }
    qsizetype capacity() const { return m_buffer.capacity(); }

private:
    // What an append can fill without reallocating.
    qsizetype roomAtEnd() const;
    // Number of bytes at the end of the unread data that start a signature.
    qsizetype signaturePrefixLengthAtEnd() const;
    bool admitFault() const;

    const qint64 m_capacityKeptWhenEmpty;
    TcpPeerFaultLog *const m_faultLog;
    QByteArray m_buffer;
    qsizetype m_position = 0;
    // Where the frame left in place by a takeFrame with too little room starts, its checksum
    // verified; -1 for none.
    qsizetype m_verifiedFrameStart = -1;
};

} // namespace tcp_connection_impl
