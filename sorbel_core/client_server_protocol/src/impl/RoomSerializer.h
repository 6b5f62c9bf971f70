#pragma once

#include "Room.h"
#include "RoomSet.h"

#include <QByteArray>

namespace client_server_protocol_impl {

// The byte forms of a room and of a room set inside message arguments; a null room is zero
// bytes. Readers return false (after one Critical line) on malformed bytes and leave *out
// unchanged.
class RoomSerializer
{
public:
    static QByteArray toByteArray(const Room &room);
    static bool fromByteArray(const QByteArray &bytes, Room *out);

    static QByteArray toByteArray(const RoomSet &rooms);
    static bool fromByteArray(const QByteArray &bytes, RoomSet *out);
};

} // namespace client_server_protocol_impl
