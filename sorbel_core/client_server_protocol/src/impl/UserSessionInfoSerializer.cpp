#include "impl/UserSessionInfoSerializer.h"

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
    if (reader.hasError()) {
        qCritical() << reader.errorText();
        return false;
    }
    *out = UserSessionInfo(
        userSessionIdHash, createdUtcInMillis, clientIpV4Address, ClientType::fromInt(clientType));
    return true;
}

QByteArray UserSessionInfoSerializer::toByteArray(const QList<UserSessionInfo> &infos)
{
    ArgList args;
    for (const UserSessionInfo &info : infos) {
        args.appendByteArray(toByteArray(info));
    }
    return args.toByteArray();
}

bool UserSessionInfoSerializer::fromByteArray(const QByteArray &bytes, QList<UserSessionInfo> *out)
{
    ArgReader reader(bytes);
    if (reader.hasError()) {
        qCritical() << reader.errorText();
        return false;
    }
    QList<UserSessionInfo> infos;
    while (reader.hasNext()) {
        const QByteArray element = reader.readByteArray();
        if (reader.hasError()) {
            qCritical() << reader.errorText();
            return false;
        }
        UserSessionInfo info;
        if (!fromByteArray(element, &info)) {
            return false;
        }
        infos.append(info);
    }
    *out = infos;
    return true;
}

} // namespace client_server_protocol_impl
