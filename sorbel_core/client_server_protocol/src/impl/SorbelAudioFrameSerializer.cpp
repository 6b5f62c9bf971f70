/*
 * Carries an audio frame as an argument list of encoded data, RTP sequence number and RTP
 * timestamp. The null frame is mapped to zero bytes and back before any list is built or read.
 */
#include "impl/SorbelAudioFrameSerializer.h"

#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

namespace client_server_protocol_impl {

QByteArray SorbelAudioFrameSerializer::toByteArray(const SorbelAudioFrame &frame)
{
    if (frame.isNull()) {
        return QByteArray();
    }
    ArgList args;
    args.appendByteArray(frame.encodedData());
    args.appendUInt16(frame.rtpSequenceNumber());
    args.appendUInt32(frame.rtpTimestamp());
    return args.toByteArray();
}

bool SorbelAudioFrameSerializer::fromByteArray(const QByteArray &bytes, SorbelAudioFrame *out)
{
    if (bytes.isEmpty()) {
        *out = SorbelAudioFrame();
        return true;
    }
    ArgReader reader(bytes);
    const QByteArray encodedData = reader.readByteArray();
    const quint16 rtpSequenceNumber = reader.readUInt16();
    const quint32 rtpTimestamp = reader.readUInt32();
    // Checked once after the three reads and before the assignment, so a failed read leaves the
    // caller's frame alone.
    if (reader.hasError()) {
        return false;
    }
    *out = SorbelAudioFrame(encodedData, rtpSequenceNumber, rtpTimestamp);
    return true;
}

} // namespace client_server_protocol_impl
