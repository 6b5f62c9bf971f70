#pragma once

#include "User.h"

#include <QByteArray>
#include <QList>

namespace client_server_protocol_impl {

// The byte forms of a user and of a list of users inside message arguments; a null user
// is zero bytes. Readers return false (after one Critical line, which never shows the
// password hash) on malformed bytes and leave *out unchanged.
class UserSerializer
{
public:
    static QByteArray toByteArray(const User &user);
    static bool fromByteArray(const QByteArray &bytes, User *out);

    static QByteArray toByteArray(const QList<User> &users);
    static bool fromByteArray(const QByteArray &bytes, QList<User> *out);
};

} // namespace client_server_protocol_impl
