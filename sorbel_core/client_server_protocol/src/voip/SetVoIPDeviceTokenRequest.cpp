/*
 * Packs a device token and the request id of the base class into an argument list, and rebuilds
 * the request from such a list. Both directions keep the token out of the log: fromArgs masks the
 * list it refuses, and toString prints a length in place of the text.
 */
#include "voip/SetVoIPDeviceTokenRequest.h"

#include "impl/SecretArgsText.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

namespace client_server_protocol {

SetVoIPDeviceTokenRequest::SetVoIPDeviceTokenRequest()
    : Request(NetworkMessageType::SetVoIPDeviceTokenRequest)
{ }

SetVoIPDeviceTokenRequest::SetVoIPDeviceTokenRequest(qint32 requestId, const QString &voIPDeviceToken)
    : Request(NetworkMessageType::SetVoIPDeviceTokenRequest, requestId)
    , m_voIPDeviceToken(voIPDeviceToken)
{ }

SetVoIPDeviceTokenRequest SetVoIPDeviceTokenRequest::fromArgs(const ArgList &args)
{
    // Where the token stands.
    constexpr int voIPDeviceTokenPosition = 1;
    qint32 requestId = 0;
    QString voIPDeviceToken;
    if (!args.getInt32(0, &requestId) || !args.getString(voIPDeviceTokenPosition, &voIPDeviceToken)) {
        // A refused list may still hold a token, so it is printed through SecretArgsText;
        // args.toString() would not be the right call here.
        qCritical() << "Wrong args:"
                    << client_server_protocol_impl::SecretArgsText::toStringWithoutTexts(args);
        // The null request is built without an id, so a request id that was read before the token
        // failed is dropped.
        return SetVoIPDeviceTokenRequest();
    }
    return SetVoIPDeviceTokenRequest(requestId, voIPDeviceToken);
}

ArgList SetVoIPDeviceTokenRequest::toArgs() const
{
    ArgList args;
    // The id goes first because fromArgs reads it at position 0 and the token at 1.
    args.appendInt32(requestId());
    args.appendString(m_voIPDeviceToken);
    return args;
}

QString SetVoIPDeviceTokenRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(QStringLiteral(
                                "client_server_protocol::SetVoIPDeviceTokenRequest::toString")),
        QString());
    builder.addBool(QStringLiteral("m_isNull"), isNull());
    builder.add(QStringLiteral("requestId()"), QString::number(requestId()));
    // A credential of the push services: only its length is shown.
    builder.add(QStringLiteral("m_voIPDeviceToken.length()"), QString::number(m_voIPDeviceToken.length()));
    return builder.toString();
}

} // namespace client_server_protocol
