/*
 * Encodes, decodes and prints the reply that lists the sessions of one user. The arguments are
 * read in sequence, so the order of the reads in fromArgs has to match the order of the appends in
 * toArgs. The sessions travel together as one byte array that UserSessionInfoSerializer packs and
 * unpacks.
 */
#include "user_session/UserSessionInfosResponse.h"

#include "impl/UserSessionInfoSerializer.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

namespace client_server_protocol {

UserSessionInfosResponse::UserSessionInfosResponse()
    : Response(NetworkMessageType::UserSessionInfosResponse)
{ }

UserSessionInfosResponse::UserSessionInfosResponse(
    qint32 requestId, const ResponseError &error, qint64 userId, const UserSessionInfoList &userSessionInfos)
    : Response(NetworkMessageType::UserSessionInfosResponse, requestId, error)
    , m_userId(userId)
    , m_userSessionInfos(userSessionInfos)
{ }

UserSessionInfosResponse UserSessionInfosResponse::fromArgs(const ArgList &args)
{
    ArgReader reader(args);
    const qint32 requestId = reader.readInt32();
    const QByteArray errorBytes = reader.readByteArray();
    const qint64 userId = reader.readInt64();
    const QByteArray infoBytes = reader.readByteArray();
    UserSessionInfoList userSessionInfos;
    // The reader is asked once for all four reads, before the session bytes are unpacked. One bad
    // record rejects the whole reply, so a caller does not get a partial list.
    if (reader.hasError()
        || !client_server_protocol_impl::UserSessionInfoSerializer::fromByteArray(
            infoBytes, &userSessionInfos)) {
        qCritical() << "Wrong args:" << args.toString();
        return UserSessionInfosResponse();
    }
    // The error is decoded only after the list was accepted, so its content plays no part in the
    // choice of the null message above.
    return UserSessionInfosResponse(
        requestId, ResponseError::fromByteArray(errorBytes), userId, userSessionInfos);
}

ArgList UserSessionInfosResponse::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    args.appendByteArray(error().toByteArray());
    args.appendInt64(m_userId);
    args.appendByteArray(
        client_server_protocol_impl::UserSessionInfoSerializer::toByteArray(m_userSessionInfos));
    return args;
}

QString UserSessionInfosResponse::toString() const
{
    // The base class text goes in as the second argument, so its fields are left to
    // Response::toString().
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
                                QStringLiteral("client_server_protocol::UserSessionInfosResponse::toString")),
        Response::toString());
    builder.add(QStringLiteral("m_userId"), QString::number(m_userId));
    // Just the count is printed: three sessions show as 3, without their descriptions.
    builder.add(QStringLiteral("m_userSessionInfos.size()"), QString::number(m_userSessionInfos.size()));
    return builder.toString();
}

} // namespace client_server_protocol
