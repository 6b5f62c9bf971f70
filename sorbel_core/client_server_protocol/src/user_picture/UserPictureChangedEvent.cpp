/*
 * Wraps one changed picture in a message with a single argument. The picture is serialized to
 * bytes first and those bytes become the argument, so decoding has two stages, and a failure in
 * either one gives the default-constructed event.
 */
#include "user_picture/UserPictureChangedEvent.h"

#include "impl/UserPictureSerializer.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

namespace client_server_protocol {

// The true passed here, against false in the other constructor, is what sets a failed decode apart
// from an event that holds a picture.
UserPictureChangedEvent::UserPictureChangedEvent()
    : NetworkMessage(NetworkMessageType::UserPictureChangedEvent, true)
{ }

UserPictureChangedEvent::UserPictureChangedEvent(const UserPicture &userPicture)
    : NetworkMessage(NetworkMessageType::UserPictureChangedEvent, false)
    , m_userPicture(userPicture)
{ }

UserPictureChangedEvent UserPictureChangedEvent::fromArgs(const ArgList &args)
{
    QByteArray pictureBytes;
    UserPicture userPicture;
    // The order matters: the serializer may only see pictureBytes after the getter has filled it,
    // and the || guarantees that.
    if (!args.getByteArray(0, &pictureBytes)
        || !client_server_protocol_impl::UserPictureSerializer::fromByteArray(pictureBytes, &userPicture)) {
        qCritical() << "Wrong args:" << args.toString();
        return UserPictureChangedEvent();
    }
    return UserPictureChangedEvent(userPicture);
}

ArgList UserPictureChangedEvent::toArgs() const
{
    ArgList args;
    args.appendByteArray(client_server_protocol_impl::UserPictureSerializer::toByteArray(m_userPicture));
    return args;
}

QString UserPictureChangedEvent::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
                                QStringLiteral("client_server_protocol::UserPictureChangedEvent::toString")),
        QString());
    builder.addBool(QStringLiteral("m_isNull"), isNull());
    // The picture describes itself.
    builder.add(QStringLiteral("m_userPicture.toString()"), m_userPicture.toString());
    return builder.toString();
}

} // namespace client_server_protocol
