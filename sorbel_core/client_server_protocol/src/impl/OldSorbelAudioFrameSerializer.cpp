/*
 * Packs an audio frame as a fixed header followed directly by the encoded data, with no length
 * field, and unpacks it by the same offsets. Writer and reader share the layout constants, so they
 * must change together. A null frame and zero bytes stand for each other.
 */
#include "impl/OldSorbelAudioFrameSerializer.h"

#include <QtEndian>

namespace client_server_protocol_impl {

namespace {

// The fixed header: format byte 1, six constant bytes, the timestamp and the sequence
// number, both 64-bit little-endian.
constexpr qsizetype HeaderSize = 23;
constexpr char FormatByte = 1;
constexpr char ConstantBytes[] = {1, 1, char(0x80), char(0xBB), 1, 10, 0};
constexpr qsizetype TimestampOffset = 7;
// The constant bytes fill 0 to 6, the timestamp 7 to 14, this number 15 to 22, so the data starts
// at 23.
constexpr qsizetype SequenceNumberOffset = 15;

} // namespace

QByteArray OldSorbelAudioFrameSerializer::toByteArray(const OldSorbelAudioFrame &frame)
{
    if (frame.isNull()) {
        return QByteArray();
    }
    // The buffer starts uninitialized, so the four writes below must together cover every byte.
    QByteArray bytes(HeaderSize + frame.encodedData().size(), Qt::Uninitialized);
    std::copy(std::begin(ConstantBytes), std::end(ConstantBytes), bytes.begin());
    qToLittleEndian(frame.timestampUtcMillis(), bytes.data() + TimestampOffset);
    qToLittleEndian(frame.sequenceNumber(), bytes.data() + SequenceNumberOffset);
    std::copy(frame.encodedData().cbegin(), frame.encodedData().cend(), bytes.begin() + HeaderSize);
    return bytes;
}

bool OldSorbelAudioFrameSerializer::fromByteArray(const QByteArray &bytes, OldSorbelAudioFrame *out)
{
    if (bytes.isEmpty()) {
        *out = OldSorbelAudioFrame();
        return true;
    }
    // The size test comes first to keep at(0) and both eight-byte reads inside the buffer. Exactly
    // 23 bytes give empty data.
    if (bytes.size() < HeaderSize || bytes.at(0) != FormatByte) {
        return false;
    }
    const qint64 timestamp = qFromLittleEndian<qint64>(bytes.constData() + TimestampOffset);
    const qint64 sequenceNumber = qFromLittleEndian<qint64>(bytes.constData() + SequenceNumberOffset);
    *out = OldSorbelAudioFrame(bytes.sliced(HeaderSize), sequenceNumber, timestamp);
    return true;
}

} // namespace client_server_protocol_impl
