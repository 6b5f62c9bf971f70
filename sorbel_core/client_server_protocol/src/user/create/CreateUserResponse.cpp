/*
 * Moves the outcome of an account creation to and from three arguments: request id, error bytes
 * and serialized user. fromArgs() needs all three to be readable, also for a failure, where the
 * user bytes stand for the null user. UserSerializer is used in both directions, so the byte form
 * of the user is decided there.
 */
#include "user/create/CreateUserResponse.h"

#include "impl/SecretArgsText.h"
#include "impl/UserSerializer.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

namespace client_server_protocol {

CreateUserResponse::CreateUserResponse()
    : Response(NetworkMessageType::CreateUserResponse)
{ }

CreateUserResponse::CreateUserResponse(qint32 requestId, const ResponseError &error, const User &createdUser)
    : Response(NetworkMessageType::CreateUserResponse, requestId, error)
    , m_createdUser(createdUser)
{ }

CreateUserResponse CreateUserResponse::fromArgs(const ArgList &args)
{
    ArgReader reader(args);
    const qint32 requestId = reader.readInt32();
    const QByteArray errorBytes = reader.readByteArray();
    const QByteArray userBytes = reader.readByteArray();
    User createdUser;
    // The reader is tested first, so the user bytes are parsed only after all three reads
    // succeeded. A failure of either kind ends in the same default-constructed response.
    if (reader.hasError()
        || !client_server_protocol_impl::UserSerializer::fromByteArray(userBytes, &createdUser)) {
        qCritical() << "Wrong args:"
                    << client_server_protocol_impl::SecretArgsText::toStringWithoutTexts(args);
        return CreateUserResponse();
    }
    return CreateUserResponse(requestId, ResponseError::fromByteArray(errorBytes), createdUser);
}

ArgList CreateUserResponse::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    args.appendByteArray(error().toByteArray());
    args.appendByteArray(client_server_protocol_impl::UserSerializer::toByteArray(m_createdUser));
    return args;
}

QString CreateUserResponse::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
                                QStringLiteral("client_server_protocol::CreateUserResponse::toString")),
        Response::toString());
    // The response filters nothing itself: it relies on User::toString() to leave out the password
    // hash.
    builder.add(QStringLiteral("m_createdUser.toString()"), m_createdUser.toString());
    return builder.toString();
}

} // namespace client_server_protocol
