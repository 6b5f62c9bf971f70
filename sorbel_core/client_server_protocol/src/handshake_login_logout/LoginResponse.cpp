/*
 * Converts the login answer to an argument list and back, and prints it for logs. Request id,
 * status and session id are required; the user id and the cloud mode may be missing from the end.
 * The error of the base class is not written, so a receiver learns of a failure from the status
 * alone.
 */
#include "handshake_login_logout/LoginResponse.h"

#include "impl/SecretArgsText.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

namespace client_server_protocol {

LoginResponse::LoginResponse()
    : Response(NetworkMessageType::LoginResponse)
{ }

// The status stays UnknownError whatever the error says, and the error itself is lost once toArgs
// is used.
LoginResponse::LoginResponse(qint32 requestId, const ResponseError &error)
    : Response(NetworkMessageType::LoginResponse, requestId, error)
{ }

LoginResponse::LoginResponse(qint32 requestId, LoginResponseStatus status, const QByteArray &userSessionId,
    qint64 userId, bool isCloudModeEnabled)
    : Response(NetworkMessageType::LoginResponse, requestId, ResponseError())
    , m_status(status)
    , m_userSessionId(userSessionId)
    , m_userId(userId)
    , m_isCloudModeEnabled(isCloudModeEnabled)
{ }

LoginResponse LoginResponse::fromArgs(const ArgList &args)
{
    ArgReader reader(args);
    const qint32 requestId = reader.readInt32();
    const qint8 statusValue = reader.readInt8();
    const QByteArray userSessionId = reader.readByteArray();
    qint64 userId = -1;
    bool isCloudModeEnabled = false;
    // Three elements give user id -1 and cloud mode off; four give the user id only. The -1 marks
    // an id that was not sent, while the failure reply sends 0.
    if (reader.hasNext()) {
        userId = reader.readInt64();
        if (reader.hasNext()) {
            isCloudModeEnabled = reader.readBool();
        }
    }
    if (reader.hasError()) {
        // The list may hold a session id, so it is printed without its texts.
        qCritical() << "Wrong args:"
                    << client_server_protocol_impl::SecretArgsText::toStringWithoutTexts(args);
        return LoginResponse();
    }
    return LoginResponse(
        requestId, LoginResponseStatus::fromInt(statusValue), userSessionId, userId, isCloudModeEnabled);
}

ArgList LoginResponse::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    args.appendInt8(m_status.value());
    args.appendByteArray(m_userSessionId);
    // Both optional elements are written each time, so a response read from three elements is
    // written back with five, -1 included.
    args.appendInt64(m_userId);
    args.appendBool(m_isCloudModeEnabled);
    return args;
}

QString LoginResponse::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
                                QStringLiteral("client_server_protocol::LoginResponse::toString")),
        Response::toString());
    builder.add(QStringLiteral("m_status.name()"), m_status.name());
    // The session id is a secret: only its length is shown.
    builder.add(QStringLiteral("m_userSessionId.size()"), QString::number(m_userSessionId.size()));
    builder.add(QStringLiteral("m_userId"), QString::number(m_userId));
    builder.addBool(QStringLiteral("m_isCloudModeEnabled"), m_isCloudModeEnabled);
    return builder.toString();
}

} // namespace client_server_protocol
