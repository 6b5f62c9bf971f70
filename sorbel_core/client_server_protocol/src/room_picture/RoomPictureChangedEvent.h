#pragma once

#include "RoomPicture.h"
#include "core/NetworkMessage.h"

namespace client_server_protocol {

// Tells the clients concerned that a room's picture changed. Arguments: [ByteArray picture
// (the form of RoomPictureSerializer)]. A removed picture travels as a picture of the room
// with no image data and both times 0.
class RoomPictureChangedEvent : public NetworkMessage
{
public:
    RoomPictureChangedEvent();
    explicit RoomPictureChangedEvent(const RoomPicture &roomPicture);
    RoomPictureChangedEvent(const RoomPictureChangedEvent &other) = default;

    static RoomPictureChangedEvent fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    const RoomPicture &roomPicture() const { return m_roomPicture; }

private:
    RoomPicture m_roomPicture;
};

} // namespace client_server_protocol
