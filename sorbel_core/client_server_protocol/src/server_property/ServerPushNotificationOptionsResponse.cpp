/*
 * Converts the answer that holds the push options to and from three arguments: request id, error,
 * options. The error and the options are serialized by their own types, and this code fixes only
 * their order and how a null record is written. The request id, taken from the request being
 * answered, is what links the two messages.
 */
#include "server_property/ServerPushNotificationOptionsResponse.h"

#include "impl/SecretArgsText.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

namespace client_server_protocol {

ServerPushNotificationOptionsResponse::ServerPushNotificationOptionsResponse()
    : Response(NetworkMessageType::ServerPushNotificationOptionsResponse)
{ }

// Takes the id from the caller and, unlike the requests, has no constructor that draws a new one:
// an answer must repeat the id of its request.
ServerPushNotificationOptionsResponse::ServerPushNotificationOptionsResponse(qint32 requestId,
    const ResponseError &error, const ServerPushNotificationOptions &serverPushNotificationOptions)
    : Response(NetworkMessageType::ServerPushNotificationOptionsResponse, requestId, error)
    , m_serverPushNotificationOptions(serverPushNotificationOptions)
{ }

ServerPushNotificationOptionsResponse ServerPushNotificationOptionsResponse::fromArgs(const ArgList &args)
{
    ArgReader reader(args);
    const qint32 requestId = reader.readInt32();
    // The two byte arrays look alike to the reader, so only their position tells error from
    // options. A change of order here needs the same change in toArgs().
    const QByteArray errorBytes = reader.readByteArray();
    const QByteArray serverPushNotificationOptionsBytes = reader.readByteArray();
    if (reader.hasError()) {
        // A refused list may hold its secret anywhere: no text or bytes, only kinds and lengths.
        qCritical() << "Wrong args:"
                    << client_server_protocol_impl::SecretArgsText::toStringWithoutTexts(args);
        return ServerPushNotificationOptionsResponse();
    }
    // Runs after the list was accepted, so damage inside either byte array does not lead to the
    // log line above; the parser of that record deals with it.
    return ServerPushNotificationOptionsResponse(requestId, ResponseError::fromByteArray(errorBytes),
        ServerPushNotificationOptions::fromByteArray(serverPushNotificationOptionsBytes));
}

ArgList ServerPushNotificationOptionsResponse::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    args.appendByteArray(error().toByteArray());
    // The null record travels as no bytes, so that it reads back as the null record.
    args.appendByteArray(m_serverPushNotificationOptions.isNull()
            ? QByteArray()
            : m_serverPushNotificationOptions.toByteArray());
    return args;
}

QString ServerPushNotificationOptionsResponse::toString() const
{
    // The text of the base goes in as the second argument, where the requests pass an empty
    // string, so the items the responses share are printed by Response.
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(QStringLiteral(
                                "client_server_protocol::ServerPushNotificationOptionsResponse::toString")),
        Response::toString());
    builder.add(QStringLiteral("m_serverPushNotificationOptions.toString()"),
        m_serverPushNotificationOptions.toString());
    return builder.toString();
}

} // namespace client_server_protocol
