/*
 * Turns a session summary, or a list of them, into argument list bytes and back. A summary is four
 * elements in a fixed order, which the single-summary writer and reader must share; the list
 * methods pass each summary through that pair by way of EntityListBytes.
 */
#include "impl/UserSessionInfoSerializer.h"

#include "impl/EntityListBytes.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

namespace client_server_protocol_impl {

QByteArray UserSessionInfoSerializer::toByteArray(const UserSessionInfo &info)
{
    if (info.isNull()) {
        return QByteArray();
    }
    ArgList args;
    args.appendByteArray(info.userSessionIdHash());
    args.appendInt64(info.userSessionCreatedUtcInMillis());
    // All 32 bits of the address are used, so it is written unsigned and must be read with
    // readUInt32.
    args.appendUInt32(info.clientIpV4Address());
    args.appendInt8(qint8(info.clientType().intValue()));
    return args.toByteArray();
}

bool UserSessionInfoSerializer::fromByteArray(const QByteArray &bytes, UserSessionInfo *out)
{
    if (bytes.isEmpty()) {
        *out = UserSessionInfo();
        return true;
    }
    ArgReader reader(bytes);
    const QByteArray userSessionIdHash = reader.readByteArray();
    const qint64 createdUtcInMillis = reader.readInt64();
    const quint32 clientIpV4Address = reader.readUInt32();
    const qint8 clientType = reader.readInt8();
    // One check after the last read stands for all four; *out is assigned only past it, so a
    // failed read cannot leave a half-filled summary.
    if (reader.hasError()) {
        qCritical() << reader.errorText();
        return false;
    }
    *out = UserSessionInfo(
        userSessionIdHash, createdUtcInMillis, clientIpV4Address, ClientType::fromInt(clientType));
    return true;
}

QByteArray UserSessionInfoSerializer::toByteArray(const UserSessionInfoList &infos)
{
    // The expected function type picks the overload for one summary, so this does not call itself.
    return EntityListBytes::write<UserSessionInfo>(infos, &UserSessionInfoSerializer::toByteArray);
}

bool UserSessionInfoSerializer::fromByteArray(const QByteArray &bytes, UserSessionInfoList *out)
{
    return EntityListBytes::read<UserSessionInfo>(bytes, out, &UserSessionInfoSerializer::fromByteArray);
}

} // namespace client_server_protocol_impl
