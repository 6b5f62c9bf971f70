/*
 * Carries one user's personal global permission record to and from the network's argument list.
 * The record is nested: GlobalPermissions turns itself into bytes, and this class only places
 * those bytes after the request id and the user id. Decoding therefore has two stages, the outer
 * arguments and then the record, and a failure in either gives the null request.
 */
#include "permissions/SetPersonalGlobalPermissionsRequest.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

namespace client_server_protocol {

SetPersonalGlobalPermissionsRequest::SetPersonalGlobalPermissionsRequest()
    : Request(NetworkMessageType::SetPersonalGlobalPermissionsRequest)
{ }

SetPersonalGlobalPermissionsRequest::SetPersonalGlobalPermissionsRequest(
    qint32 requestId, qint64 userId, const GlobalPermissions &personalGlobalPermissions)
    : Request(NetworkMessageType::SetPersonalGlobalPermissionsRequest, requestId)
    , m_userId(userId)
    , m_personalGlobalPermissions(personalGlobalPermissions)
{ }

SetPersonalGlobalPermissionsRequest SetPersonalGlobalPermissionsRequest::fromArgs(const ArgList &args)
{
    ArgReader reader(args);
    const qint32 requestId = reader.readInt32();
    const qint64 userId = reader.readInt64();
    const QByteArray recordBytes = reader.readByteArray();
    GlobalPermissions personalGlobalPermissions;
    // The order matters: || skips the decoding when a read has failed, so fromByteArray sees only
    // bytes that were really read.
    if (reader.hasError() || !GlobalPermissions::fromByteArray(recordBytes, &personalGlobalPermissions)) {
        qCritical() << "Wrong args:" << args.toString();
        return SetPersonalGlobalPermissionsRequest();
    }
    return SetPersonalGlobalPermissionsRequest(requestId, userId, personalGlobalPermissions);
}

ArgList SetPersonalGlobalPermissionsRequest::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    args.appendInt64(m_userId);
    // A record that was read from the older list of two Bools is written back in the toByteArray
    // form, so the bytes can differ from those received.
    args.appendByteArray(m_personalGlobalPermissions.toByteArray());
    return args;
}

QString SetPersonalGlobalPermissionsRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(QStringLiteral(
                                "client_server_protocol::SetPersonalGlobalPermissionsRequest::toString")),
        QString());
    builder.addBool(QStringLiteral("m_isNull"), isNull());
    builder.add(QStringLiteral("m_userId"), QString::number(m_userId));
    builder.add(
        QStringLiteral("m_personalGlobalPermissions.toString()"), m_personalGlobalPermissions.toString());
    return builder.toString();
}

} // namespace client_server_protocol
