/*
 * Writes and reads a picture as one fixed sequence of typed elements. The elements carry no names,
 * so both methods must keep the same order.
 */
#include "impl/PictureBytes.h"

#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

namespace client_server_protocol_impl {

QByteArray PictureBytes::toByteArray() const
{
    ArgList args;
    args.appendInt64(ownerId);
    args.appendByteArray(imageData);
    // Holds the place of the properties, so that the two times stay fourth and fifth.
    args.appendByteArray(QByteArray());
    args.appendInt64(createdUtcMillis);
    args.appendInt64(lastModifiedUtcMillis);
    return args.toByteArray();
}

bool PictureBytes::fromByteArray(const QByteArray &bytes, PictureBytes *out)
{
    ArgReader reader(bytes);
    PictureBytes picture;
    picture.ownerId = reader.readInt64();
    picture.imageData = reader.readByteArray();
    reader.readByteArray();
    picture.createdUtcMillis = reader.readInt64();
    picture.lastModifiedUtcMillis = reader.readInt64();
    // One check covers the five reads; until it passes, only the local picture has been filled.
    if (reader.hasError()) {
        qCritical() << reader.errorText();
        return false;
    }
    *out = picture;
    return true;
}

} // namespace client_server_protocol_impl
