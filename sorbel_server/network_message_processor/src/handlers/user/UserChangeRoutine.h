#pragma once

#include "core/ResponseError.h"

#include <QString>
#include <QtGlobal>

#include <functional>

class Engine;
class User;

namespace network_message_processor_impl {

// The rewriting of a stored user that the user handlers share: the stored user is read, a copy
// is changed, given now as its modification time and handed to the user engine, which stores
// it and announces a user update. Id, user name (unless changed), creation time and every field
// the change leaves alone stay as stored.
class UserChangeRoutine
{
public:
    // A missing user is answered with the engine's "User not found by userId=" text and nothing
    // is written.
    static client_server_protocol::ResponseError rewriteUser(
        Engine *engine, qint64 userId, const std::function<void(User &user)> &change);

    // Writes the changed copy of an already read user.
    static void rewriteReadUser(Engine *engine, User user, const std::function<void(User &user)> &change);

    // 16 random bytes as 32 hexadecimal digits, in the given letter case.
    enum class LetterCase {
        Lower,
        Upper,
    };
    static QString randomPassword(LetterCase letterCase);
};

} // namespace network_message_processor_impl
