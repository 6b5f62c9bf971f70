/*
 * Turns rooms and room sets into bytes and back. A single room is an argument list of six elements
 * in fixed order; a set goes through EntityListBytes, which is handed the single-room overloads to
 * convert its elements.
 */
#include "impl/RoomSerializer.h"

#include "impl/EntityListBytes.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

namespace client_server_protocol_impl {

QByteArray RoomSerializer::toByteArray(const Room &room)
{
    if (room.isNull()) {
        return QByteArray();
    }
    ArgList args;
    args.appendInt64(room.roomId());
    // The type travels as one signed byte, so its number must lie within -128 to 127 to survive
    // the cast.
    args.appendInt8(qint8(room.roomType().value()));
    args.appendString(room.roomName());
    args.appendByteArray(room.properties().toByteArray());
    args.appendInt64(room.createdUtcMillis());
    args.appendInt64(room.lastModifiedUtcMillis());
    return args.toByteArray();
}

bool RoomSerializer::fromByteArray(const QByteArray &bytes, Room *out)
{
    // Zero bytes are the null room and must be caught before the reader, which would expect six
    // elements.
    if (bytes.isEmpty()) {
        *out = Room();
        return true;
    }
    // The reads follow the order of the appends in toByteArray; a new element has to be placed
    // alike in both.
    ArgReader reader(bytes);
    const qint64 roomId = reader.readInt64();
    const qint8 roomType = reader.readInt8();
    const QString roomName = reader.readString();
    const QByteArray properties = reader.readByteArray();
    const qint64 createdUtcMillis = reader.readInt64();
    const qint64 lastModifiedUtcMillis = reader.readInt64();
    if (reader.hasError()) {
        qCritical() << reader.errorText();
        return false;
    }
    *out = Room(roomId, RoomType::fromInt(roomType), roomName, RoomProperties::fromByteArray(properties),
        createdUtcMillis, lastModifiedUtcMillis);
    return true;
}

QByteArray RoomSerializer::toByteArray(const RoomSet &rooms)
{
    return EntityListBytes::write<Room>(rooms.rooms(), &RoomSerializer::toByteArray);
}

bool RoomSerializer::fromByteArray(const QByteArray &bytes, RoomSet *out)
{
    // Collected in a local list first, so a failure leaves the caller's set as it was.
    QList<Room> rooms;
    if (!EntityListBytes::read<Room>(bytes, &rooms, &RoomSerializer::fromByteArray)) {
        return false;
    }
    *out = RoomSet(rooms);
    return true;
}

} // namespace client_server_protocol_impl
