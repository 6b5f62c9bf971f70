/*
 * Carries a room's own permission record to and from the network's argument list, with no user id,
 * since the record belongs to the room as a whole. toArgs nests the bytes of the record behind the
 * two ids, and fromArgs unpacks them in the same order. Either the whole request is decoded or the
 * null request comes back, never a partly filled one.
 */
#include "permissions/SetSpecificRoomPermissionsRequest.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

namespace client_server_protocol {

SetSpecificRoomPermissionsRequest::SetSpecificRoomPermissionsRequest()
    : Request(NetworkMessageType::SetSpecificRoomPermissionsRequest)
{ }

SetSpecificRoomPermissionsRequest::SetSpecificRoomPermissionsRequest(
    qint32 requestId, qint64 roomId, const RoomPermissions &specificRoomPermissions)
    : Request(NetworkMessageType::SetSpecificRoomPermissionsRequest, requestId)
    , m_roomId(roomId)
    , m_specificRoomPermissions(specificRoomPermissions)
{ }

SetSpecificRoomPermissionsRequest SetSpecificRoomPermissionsRequest::fromArgs(const ArgList &args)
{
    ArgReader reader(args);
    const qint32 requestId = reader.readInt32();
    const qint64 roomId = reader.readInt64();
    const QByteArray recordBytes = reader.readByteArray();
    RoomPermissions specificRoomPermissions;
    // The reader's error is tested first, so the record is decoded only from bytes that were read;
    // bytes that RoomPermissions refuses end in the same branch.
    if (reader.hasError() || !RoomPermissions::fromByteArray(recordBytes, &specificRoomPermissions)) {
        qCritical() << "Wrong args:" << args.toString();
        return SetSpecificRoomPermissionsRequest();
    }
    return SetSpecificRoomPermissionsRequest(requestId, roomId, specificRoomPermissions);
}

ArgList SetSpecificRoomPermissionsRequest::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    args.appendInt64(m_roomId);
    args.appendByteArray(m_specificRoomPermissions.toByteArray());
    return args;
}

QString SetSpecificRoomPermissionsRequest::toString() const
{
    // The printed name comes from this literal, which the compiler does not tie to the class, so
    // renaming the class means editing the text too.
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(QStringLiteral(
                                "client_server_protocol::SetSpecificRoomPermissionsRequest::toString")),
        QString());
    builder.addBool(QStringLiteral("m_isNull"), isNull());
    builder.add(QStringLiteral("m_roomId"), QString::number(m_roomId));
    builder.add(QStringLiteral("m_specificRoomPermissions.toString()"), m_specificRoomPermissions.toString());
    return builder.toString();
}

} // namespace client_server_protocol
