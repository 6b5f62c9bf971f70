/*
 * Converts a room picture to and from bytes by way of PictureBytes, with the room id as the owner
 * id. Null is handled here, since PictureBytes has no null state.
 */
#include "impl/RoomPictureSerializer.h"

#include "impl/PictureBytes.h"

namespace client_server_protocol_impl {

QByteArray RoomPictureSerializer::toByteArray(const RoomPicture &picture)
{
    if (picture.isNull()) {
        return QByteArray();
    }
    return PictureBytes {
        picture.roomId(), picture.imageData(), picture.createdUtcMillis(), picture.lastModifiedUtcMillis()}
        .toByteArray();
}

bool RoomPictureSerializer::fromByteArray(const QByteArray &bytes, RoomPicture *out)
{
    if (bytes.isEmpty()) {
        *out = RoomPicture();
        return true;
    }
    // The room picture gets default-constructed properties, as PictureBytes hands none back.
    PictureBytes picture;
    if (!PictureBytes::fromByteArray(bytes, &picture)) {
        return false;
    }
    *out = RoomPicture(picture.ownerId, picture.imageData, RoomPictureProperties(), picture.createdUtcMillis,
        picture.lastModifiedUtcMillis);
    return true;
}

} // namespace client_server_protocol_impl
