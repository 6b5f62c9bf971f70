/*
 * Turns one video frame into a positional argument list and back. The bytes carry no field names,
 * so the writer and the reader agree only through the order and types of the nine elements; an
 * element added, moved or retyped in one method needs the same change in the other.
 */
#include "impl/SorbelVideoFrameSerializer.h"

#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

namespace client_server_protocol_impl {

QByteArray SorbelVideoFrameSerializer::toByteArray(const SorbelVideoFrame &frame)
{
    if (frame.isNull()) {
        return QByteArray();
    }
    ArgList args;
    // The format travels as one signed byte, so its number must lie in -128 to 127; 200 would come
    // back as -56.
    args.appendInt8(qint8(frame.videoCodingFormat().intValue()));
    args.appendByteArray(frame.encodedData());
    args.appendInt32(frame.streamIndex());
    args.appendBool(frame.isKeyFrame());
    args.appendInt64(frame.duration());
    args.appendInt64(frame.presentationTimestamp());
    args.appendInt64(frame.decompressionTimestamp());
    args.appendSize(frame.timestampsTimeBase());
    args.appendByteArray(frame.auxiliaryData());
    return args.toByteArray();
}

bool SorbelVideoFrameSerializer::fromByteArray(const QByteArray &bytes, SorbelVideoFrame *out)
{
    if (bytes.isEmpty()) {
        *out = SorbelVideoFrame();
        return true;
    }
    ArgReader reader(bytes);
    const qint8 format = reader.readInt8();
    const QByteArray encodedData = reader.readByteArray();
    const qint32 streamIndex = reader.readInt32();
    const bool isKeyFrame = reader.readBool();
    const qint64 duration = reader.readInt64();
    const qint64 presentationTimestamp = reader.readInt64();
    const qint64 decompressionTimestamp = reader.readInt64();
    const QSize timestampsTimeBase = reader.readSize();
    const QByteArray auxiliaryData = reader.readByteArray();
    // The reads above are not tested one by one: this check covers all nine, and it must stay
    // ahead of the assignment to *out.
    if (reader.hasError()) {
        return false;
    }
    *out = SorbelVideoFrame(VideoCodingFormat::fromInt(format), encodedData, streamIndex, isKeyFrame,
        duration, presentationTimestamp, decompressionTimestamp, timestampsTimeBase, auxiliaryData);
    return true;
}

} // namespace client_server_protocol_impl
