/*
 * Moves a new temporary password, with the user id and an error, to and from four arguments. The
 * reads in fromArgs() take no positions, so their order alone ties each value to its argument and
 * has to follow the appends in toArgs(). A list that can't be read gives a default-constructed
 * response.
 */
#include "user/update/ForceUserToChangeItsPasswordResponse.h"

#include "impl/SecretArgsText.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

namespace client_server_protocol {

ForceUserToChangeItsPasswordResponse::ForceUserToChangeItsPasswordResponse()
    : Response(NetworkMessageType::ForceUserToChangeItsPasswordResponse)
{ }

// Success and failure share this constructor, which stores what it is given. On failure it is the
// caller who passes the empty password.
ForceUserToChangeItsPasswordResponse::ForceUserToChangeItsPasswordResponse(
    qint32 requestId, const ResponseError &error, qint64 userId, const QString &newTemporaryPassword)
    : Response(NetworkMessageType::ForceUserToChangeItsPasswordResponse, requestId, error)
    , m_userId(userId)
    , m_newTemporaryPassword(newTemporaryPassword)
{ }

ForceUserToChangeItsPasswordResponse ForceUserToChangeItsPasswordResponse::fromArgs(const ArgList &args)
{
    ArgReader reader(args);
    const qint32 requestId = reader.readInt32();
    const QByteArray errorBytes = reader.readByteArray();
    const qint64 userId = reader.readInt64();
    const QString newTemporaryPassword = reader.readString();
    // This check has to follow the last read: a list that ends after the user id fails only at
    // readString().
    if (reader.hasError()) {
        // A list can be wrong in one place and still hold a real password, for example when only
        // the user id is of another kind, so args.toString() isn't used here.
        qCritical() << "Wrong args:"
                    << client_server_protocol_impl::SecretArgsText::toStringWithoutTexts(args);
        return ForceUserToChangeItsPasswordResponse();
    }
    return ForceUserToChangeItsPasswordResponse(
        requestId, ResponseError::fromByteArray(errorBytes), userId, newTemporaryPassword);
}

ArgList ForceUserToChangeItsPasswordResponse::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    args.appendByteArray(error().toByteArray());
    args.appendInt64(m_userId);
    args.appendString(m_newTemporaryPassword);
    return args;
}

QString ForceUserToChangeItsPasswordResponse::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(QStringLiteral(
                                "client_server_protocol::ForceUserToChangeItsPasswordResponse::toString")),
        Response::toString());
    builder.add(QStringLiteral("m_userId"), QString::number(m_userId));
    builder.add(
        QStringLiteral("m_newTemporaryPassword.length()"), QString::number(m_newTemporaryPassword.length()));
    return builder.toString();
}

} // namespace client_server_protocol
