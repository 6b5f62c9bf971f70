#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>

class Engine;

namespace client_server_protocol {
class NetworkMessage;
}

// Timings of the attachment file store; the defaults are those of a running server, tests
// shorten them and replace the clock.
struct AttachmentFileStorageTimings
{
    // An open attachment file is closed this long after its last use.
    qint64 idleCloseMillis = 5000;
    // Upload progress of one attachment is reported at most once per interval.
    qint64 progressIntervalMillis = 500;
    // The current UTC time in milliseconds; empty means the system clock.
    std::function<qint64()> utcMillisClock;

    qint64 nowUtcMillis() const;
};

// What the attachment file store needs of the object that owns it (the server object): it is
// the store's QObject parent and implements this interface too.
class AttachmentFileStorageOwner
{
public:
    virtual ~AttachmentFileStorageOwner() = default;

    // The absolute attachments folder, exactly as configured.
    virtual QString attachmentsFolder() const = 0;
    virtual Engine *engine() const = 0;
    // Hands the message to every connection of every member of the room.
    virtual void sendToRoomMembers(qint64 roomId, const client_server_protocol::NetworkMessage &message) = 0;
    virtual AttachmentFileStorageTimings attachmentFileStorageTimings() const
    {
        return AttachmentFileStorageTimings();
    }
};
