#pragma once

#include "UserPicture.h"
#include "core/NetworkMessage.h"

namespace client_server_protocol {

// Tells clients that a user's picture was created, changed or deleted (then a picture of
// that user with no image bytes and times 0). Arguments: [ByteArray picture (picture form)].
class UserPictureChangedEvent : public NetworkMessage
{
public:
    UserPictureChangedEvent();
    explicit UserPictureChangedEvent(const UserPicture &userPicture);
    UserPictureChangedEvent(const UserPictureChangedEvent &other) = default;

    static UserPictureChangedEvent fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    const UserPicture &userPicture() const { return m_userPicture; }

private:
    UserPicture m_userPicture;
};

} // namespace client_server_protocol
