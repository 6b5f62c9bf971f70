/*
 * Moves a renewed access token, or the lack of one, between object and argument list. Both the
 * success and the failure constructor end in the same two-element form, so a receiver tells them
 * apart by whether the token is empty, not by the error. Both places that produce log text, the
 * failure branch of fromArgs and toString, leave the token's content out.
 */
#include "handshake_login_logout/RenewWebApiAccessTokenResponse.h"

#include "impl/SecretArgsText.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

namespace client_server_protocol {

RenewWebApiAccessTokenResponse::RenewWebApiAccessTokenResponse()
    : Response(NetworkMessageType::RenewWebApiAccessTokenResponse)
{ }

RenewWebApiAccessTokenResponse::RenewWebApiAccessTokenResponse(
    qint32 requestId, const QByteArray &webApiAccessToken)
    : Response(NetworkMessageType::RenewWebApiAccessTokenResponse, requestId, ResponseError())
    , m_webApiAccessToken(webApiAccessToken)
{ }

RenewWebApiAccessTokenResponse::RenewWebApiAccessTokenResponse(qint32 requestId, const ResponseError &error)
    : Response(NetworkMessageType::RenewWebApiAccessTokenResponse, requestId, error)
{ }

RenewWebApiAccessTokenResponse RenewWebApiAccessTokenResponse::fromArgs(const ArgList &args)
{
    ArgReader reader(args);
    const qint32 requestId = reader.readInt32();
    const QByteArray webApiAccessToken = reader.readByteArray();
    if (reader.hasError()) {
        // The list may hold a readable token even when the read failed, for example if only the
        // request id has the wrong kind, so it is printed without its texts rather than with
        // args.toString().
        qCritical() << "Wrong args:"
                    << client_server_protocol_impl::SecretArgsText::toStringWithoutTexts(args);
        return RenewWebApiAccessTokenResponse();
    }
    // This picks the token constructor, which sets a default ResponseError. An error given to the
    // sending side is therefore not restored here.
    return RenewWebApiAccessTokenResponse(requestId, webApiAccessToken);
}

ArgList RenewWebApiAccessTokenResponse::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    args.appendByteArray(m_webApiAccessToken);
    return args;
}

QString RenewWebApiAccessTokenResponse::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(QStringLiteral(
                                "client_server_protocol::RenewWebApiAccessTokenResponse::toString")),
        Response::toString());
    // Only the length is printed; 0 shows that there is no token.
    builder.add(QStringLiteral("m_webApiAccessToken.size()"), QString::number(m_webApiAccessToken.size()));
    return builder.toString();
}

} // namespace client_server_protocol
