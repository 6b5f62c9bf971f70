/*
 * Turns a user, or a list of users, into argument list bytes and back. The single-user methods fix
 * the order of the eight elements, and the list methods hand each user to them through
 * EntityListBytes, so a change to the record changes both forms.
 */
#include "impl/UserSerializer.h"

#include "impl/EntityListBytes.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

namespace client_server_protocol_impl {

QByteArray UserSerializer::toByteArray(const User &user)
{
    if (user.isNull()) {
        return QByteArray();
    }
    ArgList args;
    args.appendInt64(user.userId());
    args.appendString(user.userName());
    args.appendString(user.passwordHash());
    // The status is narrowed to a signed byte, so its number must stay within -128 to 127 to
    // survive the trip.
    args.appendInt8(qint8(user.status().value()));
    args.appendBool(user.isAdmin());
    // The profile is an argument list of its own, nested as one opaque element; its entries can
    // change without moving the elements after it.
    args.appendByteArray(user.properties().toByteArray());
    args.appendInt64(user.createdUtcMillis());
    args.appendInt64(user.lastModifiedUtcMillis());
    return args.toByteArray();
}

bool UserSerializer::fromByteArray(const QByteArray &bytes, User *out)
{
    if (bytes.isEmpty()) {
        *out = User();
        return true;
    }
    ArgReader reader(bytes);
    const qint64 userId = reader.readInt64();
    const QString userName = reader.readString();
    const QString passwordHash = reader.readString();
    const qint8 status = reader.readInt8();
    const bool isAdmin = reader.readBool();
    const QByteArray properties = reader.readByteArray();
    const qint64 createdUtcMillis = reader.readInt64();
    const qint64 lastModifiedUtcMillis = reader.readInt64();
    // Covers the outer list only. A profile that is no argument list does not fail the user: it
    // reads as the default profile.
    if (reader.hasError()) {
        qCritical() << reader.errorText();
        return false;
    }
    *out = User(userId, userName, passwordHash, UserStatus::fromInt(status), isAdmin,
        UserProperties::fromByteArray(properties), createdUtcMillis, lastModifiedUtcMillis);
    return true;
}

QByteArray UserSerializer::toByteArray(const QList<User> &users)
{
    // toByteArray is overloaded; the function type that write<User> expects selects the
    // single-user version, not this one.
    return EntityListBytes::write<User>(users, &UserSerializer::toByteArray);
}

bool UserSerializer::fromByteArray(const QByteArray &bytes, QList<User> *out)
{
    return EntityListBytes::read<User>(bytes, out, &UserSerializer::fromByteArray);
}

} // namespace client_server_protocol_impl
