/*
 * Turns a layered video frame into one flat argument list and back. The layers are not nested: a
 * count comes first, then three elements per layer, then the original size, so the count alone
 * tells the reader where the layers end.
 */
#include "impl/SvcVideoFrameSerializer.h"

#include "SvcVideoFrameLayer.h"

#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

namespace client_server_protocol_impl {

QByteArray SvcVideoFrameSerializer::toByteArray(const SvcVideoFrame &frame)
{
    if (frame.isNull()) {
        return QByteArray();
    }
    ArgList args;
    args.appendInt32(frame.sequenceNumber());
    args.appendBool(frame.isKeyFrame());
    // Two layers make ten elements: the count 2 at index 2, the layers at 3 to 5 and 6 to 8, the
    // original size at 9.
    args.appendInt32(qint32(frame.layers().size()));
    for (const SvcVideoFrameLayer &layer : frame.layers()) {
        args.appendSize(layer.size());
        args.appendInt32(layer.layerTag());
        args.appendByteArray(layer.encodedData());
    }
    args.appendSize(frame.originalSize());
    return args.toByteArray();
}

bool SvcVideoFrameSerializer::fromByteArray(const QByteArray &bytes, SvcVideoFrame *out)
{
    if (bytes.isEmpty()) {
        *out = SvcVideoFrame();
        return true;
    }
    ArgReader reader(bytes);
    const qint32 sequenceNumber = reader.readInt32();
    const bool isKeyFrame = reader.readBool();
    const qint32 layerCount = reader.readInt32();
    QList<SvcVideoFrameLayer> layers;
    // The count is the peer's word: layers are read only while elements are there, so a
    // huge count ends at the first missing element.
    for (qint32 i = 0; i < layerCount && !reader.hasError(); ++i) {
        const QSize size = reader.readSize();
        const qint32 layerTag = reader.readInt32();
        const QByteArray encodedData = reader.readByteArray();
        // An error can arise in the middle of a layer, after the loop condition was tested; a
        // half-read layer is not kept.
        if (!reader.hasError()) {
            layers.append(SvcVideoFrameLayer(size, layerTag, encodedData));
        }
    }
    const QSize originalSize = reader.readSize();
    // Also refuses a count that is too high: with two layers and a count of 3, the third round
    // takes the original size as a layer size and then finds no layer tag.
    if (reader.hasError()) {
        return false;
    }
    *out = SvcVideoFrame(sequenceNumber, isKeyFrame, layers, originalSize);
    return true;
}

} // namespace client_server_protocol_impl
