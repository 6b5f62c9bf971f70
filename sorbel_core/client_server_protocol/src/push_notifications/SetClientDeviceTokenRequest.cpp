/*
 * Carries a client's device token between a typed request and its argument list. The sending side
 * builds a request from the token and turns it into a list with toArgs(); the receiving side
 * rebuilds it with fromArgs(), which depends on the same elements in the same order. A list that
 * does not read gives the default-constructed request instead of an exception or error code, so
 * the caller has to tell that form apart from a real one.
 */
#include "push_notifications/SetClientDeviceTokenRequest.h"

#include "impl/SecretArgsText.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

namespace client_server_protocol {

SetClientDeviceTokenRequest::SetClientDeviceTokenRequest()
    : Request(NetworkMessageType::SetClientDeviceTokenRequest)
{ }

SetClientDeviceTokenRequest::SetClientDeviceTokenRequest(qint32 requestId, const QString &clientDeviceToken)
    : Request(NetworkMessageType::SetClientDeviceTokenRequest, requestId)
    , m_clientDeviceToken(clientDeviceToken)
{ }

// nextRequestId() is evaluated before the Request base is constructed, so it cannot rely on any
// state of this object.
SetClientDeviceTokenRequest::SetClientDeviceTokenRequest(const QString &clientDeviceToken)
    : SetClientDeviceTokenRequest(nextRequestId(), clientDeviceToken)
{ }

SetClientDeviceTokenRequest SetClientDeviceTokenRequest::fromArgs(const ArgList &args)
{
    ArgReader reader(args);
    const qint32 requestId = reader.readInt32();
    const QString clientDeviceToken = reader.readString();
    // This one check covers both reads, so it has to come before either value is used.
    if (reader.hasError()) {
        // A refused list may hold its secret anywhere: no text or bytes, only kinds and lengths.
        qCritical() << "Wrong args:"
                    << client_server_protocol_impl::SecretArgsText::toStringWithoutTexts(args);
        return SetClientDeviceTokenRequest();
    }
    return SetClientDeviceTokenRequest(requestId, clientDeviceToken);
}

ArgList SetClientDeviceTokenRequest::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    // The list holds the token itself, unlike toString(), which makes it a form for sending and
    // not for logs.
    args.appendString(m_clientDeviceToken);
    return args;
}

QString SetClientDeviceTokenRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(QStringLiteral(
                                "client_server_protocol::SetClientDeviceTokenRequest::toString")),
        QString());
    builder.addBool(QStringLiteral("m_isNull"), isNull());
    builder.add(QStringLiteral("requestId()"), QString::number(requestId()));
    // A credential of the push services: only its length is shown.
    builder.add(
        QStringLiteral("m_clientDeviceToken.length()"), QString::number(m_clientDeviceToken.length()));
    return builder.toString();
}

} // namespace client_server_protocol
