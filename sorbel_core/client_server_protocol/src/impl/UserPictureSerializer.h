#pragma once

#include "UserPicture.h"

#include <QByteArray>

namespace client_server_protocol_impl {

// The byte form of a user picture inside message arguments (the same as a room picture's); a
// null picture is zero bytes. The reader returns false (after one Critical line) on
// malformed bytes and leaves *out unchanged.
class UserPictureSerializer
{
public:
    static QByteArray toByteArray(const UserPicture &picture);
    static bool fromByteArray(const QByteArray &bytes, UserPicture *out);
};

} // namespace client_server_protocol_impl
