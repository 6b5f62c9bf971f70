/*
 * Converts a user picture by way of PictureBytes, which does the encoding and the checking; only
 * the null picture is handled here. The picture's properties are not part of the bytes, so a
 * picture read back has default ones.
 */
#include "impl/UserPictureSerializer.h"

#include "impl/PictureBytes.h"

namespace client_server_protocol_impl {

QByteArray UserPictureSerializer::toByteArray(const UserPicture &picture)
{
    if (picture.isNull()) {
        return QByteArray();
    }
    // The initialiser is positional: owner id, image data, creation time, modification time. The
    // two times could be swapped without a compile error.
    return PictureBytes {
        picture.userId(), picture.imageData(), picture.createdUtcMillis(), picture.lastModifiedUtcMillis()}
        .toByteArray();
}

bool UserPictureSerializer::fromByteArray(const QByteArray &bytes, UserPicture *out)
{
    if (bytes.isEmpty()) {
        *out = UserPicture();
        return true;
    }
    PictureBytes picture;
    if (!PictureBytes::fromByteArray(bytes, &picture)) {
        return false;
    }
    *out = UserPicture(picture.ownerId, picture.imageData, UserPictureProperties(), picture.createdUtcMillis,
        picture.lastModifiedUtcMillis);
    return true;
}

} // namespace client_server_protocol_impl
