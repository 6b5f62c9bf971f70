#include "impl/UserToImportSerializer.h"

#include "impl/EntityListBytes.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

namespace client_server_protocol_impl {

using client_server_protocol::UserToImport;

QByteArray UserToImportSerializer::toByteArray(const UserToImport &userToImport)
{
    if (userToImport.isNull()) {
        return QByteArray();
    }
    ArgList args;
    args.appendString(userToImport.userName());
    args.appendString(userToImport.password());
    args.appendInt8(qint8(userToImport.status().value()));
    args.appendBool(userToImport.isAdmin());
    args.appendByteArray(userToImport.properties().toByteArray());
    args.appendInt64List(userToImport.roomIds().values());
    args.appendInt64List(userToImport.moderatedRoomIds().values());
    return args.toByteArray();
}

bool UserToImportSerializer::fromByteArray(const QByteArray &bytes, UserToImport *out)
{
    if (bytes.isEmpty()) {
        *out = UserToImport();
        return true;
    }
    ArgReader reader(bytes);
    const QString userName = reader.readString();
    const QString password = reader.readString();
    const qint8 status = reader.readInt8();
    const bool isAdmin = reader.readBool();
    const QByteArray properties = reader.readByteArray();
    const QList<qint64> roomIds = reader.readInt64List();
    const QList<qint64> moderatedRoomIds = reader.readInt64List();
    if (reader.hasError()) {
        return false;
    }
    *out = UserToImport(userName, password, UserStatus::fromInt(status), isAdmin,
        UserProperties::fromByteArray(properties), FlatSet<qint64>(roomIds),
        FlatSet<qint64>(moderatedRoomIds));
    return true;
}

QByteArray UserToImportSerializer::toByteArray(const QList<UserToImport> &usersToImport)
{
    return EntityListBytes::write<UserToImport>(usersToImport, &UserToImportSerializer::toByteArray);
}

bool UserToImportSerializer::fromByteArray(const QByteArray &bytes, QList<UserToImport> *out)
{
    return EntityListBytes::read<UserToImport>(bytes, out, &UserToImportSerializer::fromByteArray);
}

} // namespace client_server_protocol_impl
