/*
 * Brings the self-registration options back to the asker together with the outcome of the request.
 * The id and the error are handed to the base class, and the options are kept here. On the wire
 * the three stand in a fixed order, id, error, options, which toArgs() and fromArgs() must share.
 */
#include "server_property/UserSelfRegistrationOptionsResponse.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

namespace client_server_protocol {

UserSelfRegistrationOptionsResponse::UserSelfRegistrationOptionsResponse()
    : Response(NetworkMessageType::UserSelfRegistrationOptionsResponse)
{ }

// Error and options are stored independently, so an answer may hold both. The caller decides what
// to pass as options when there is an error.
UserSelfRegistrationOptionsResponse::UserSelfRegistrationOptionsResponse(qint32 requestId,
    const ResponseError &error, const UserSelfRegistrationOptions &userSelfRegistrationOptions)
    : Response(NetworkMessageType::UserSelfRegistrationOptionsResponse, requestId, error)
    , m_userSelfRegistrationOptions(userSelfRegistrationOptions)
{ }

UserSelfRegistrationOptionsResponse UserSelfRegistrationOptionsResponse::fromArgs(const ArgList &args)
{
    ArgReader reader(args);
    const qint32 requestId = reader.readInt32();
    const QByteArray errorBytes = reader.readByteArray();
    const QByteArray userSelfRegistrationOptionsBytes = reader.readByteArray();
    if (reader.hasError()) {
        qCritical() << "Wrong args:" << args.toString();
        return UserSelfRegistrationOptionsResponse();
    }
    // Each record reads its own bytes, so options that cannot be read do not affect the id or the
    // error.
    return UserSelfRegistrationOptionsResponse(requestId, ResponseError::fromByteArray(errorBytes),
        UserSelfRegistrationOptions::fromByteArray(userSelfRegistrationOptionsBytes));
}

ArgList UserSelfRegistrationOptionsResponse::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    // Written whether or not the request failed, because the reader expects the options in third
    // place.
    args.appendByteArray(error().toByteArray());
    // The null record travels as no bytes, so that it reads back as the null record.
    args.appendByteArray(
        m_userSelfRegistrationOptions.isNull() ? QByteArray() : m_userSelfRegistrationOptions.toByteArray());
    return args;
}

QString UserSelfRegistrationOptionsResponse::toString() const
{
    // Id and error are not added here, as the text of the base class is passed in to cover its own
    // part.
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(QStringLiteral(
                                "client_server_protocol::UserSelfRegistrationOptionsResponse::toString")),
        Response::toString());
    builder.add(
        QStringLiteral("m_userSelfRegistrationOptions.toString()"), m_userSelfRegistrationOptions.toString());
    return builder.toString();
}

} // namespace client_server_protocol
