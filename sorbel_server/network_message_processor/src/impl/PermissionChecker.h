#pragma once

#include "Permission.h"

#include <QtGlobal>

#include <functional>

class Engine;

namespace client_server_protocol {
class NetworkMessage;
}

namespace network_message_processor_impl {

// Decides whether one logged-in user may perform one client message: some types are always
// allowed, administrative ones need an active administrator, the rest are asked of the
// engine's permission watcher for the message's subject, built for the one question and
// thrown away. Nothing is cached: a change in the database applies to the next message.
// A small value made for one check. Main thread only.
class PermissionChecker
{
public:
    // UTC milliseconds now; the message-age rule of attachments reads it.
    using UtcClock = std::function<qint64()>;

    // Attachments added within this time of their message's creation count as part of
    // creating the message.
    static constexpr qint64 NewTextMessageAgeInMillis = 15000;

    // Without a clock the system clock is read.
    PermissionChecker(qint64 userId, Engine *engine, UtcClock clock = {});

    Permission checkPermission(const client_server_protocol::NetworkMessage &message) const;

private:
    template<typename Watcher, typename... Args> Permission ask(const Args &...args) const;

    Permission checkCreateAttachment(const client_server_protocol::NetworkMessage &message) const;
    Permission checkCreateTextMessage(const client_server_protocol::NetworkMessage &message) const;
    Permission checkUpdateTextMessage(const client_server_protocol::NetworkMessage &message) const;
    Permission checkUserSessionInfos(const client_server_protocol::NetworkMessage &message) const;
    // An active administrator, or a moderator of the room.
    bool isActiveAdminOrModerator(qint64 roomId) const;
    Permission unexpected(const client_server_protocol::NetworkMessage &message) const;
    qint64 now() const;

    qint64 m_userId = -1;
    Engine *m_engine = nullptr;
    UtcClock m_clock;
};

} // namespace network_message_processor_impl
