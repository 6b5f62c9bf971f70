#pragma once

#include "RoomPicture.h"

#include <QByteArray>

namespace client_server_protocol_impl {

// The byte form of a room picture inside message arguments (the same as a user picture's); a
// null picture is zero bytes. The reader returns false (after one Critical line) on
// malformed bytes and leaves *out unchanged.
class RoomPictureSerializer
{
public:
    static QByteArray toByteArray(const RoomPicture &picture);
    static bool fromByteArray(const QByteArray &bytes, RoomPicture *out);
};

} // namespace client_server_protocol_impl
