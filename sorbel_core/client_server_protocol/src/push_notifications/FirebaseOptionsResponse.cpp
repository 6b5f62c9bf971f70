/*
 * Converts the answer with the Firebase settings to and from four arguments: the request id, then
 * the same three strings in the same order as in FirebaseOptionsChangedEvent. There is no error
 * element, so the constructor gives the base a default ResponseError. Unreadable arguments are
 * logged and give the default-constructed response.
 */
#include "push_notifications/FirebaseOptionsResponse.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

namespace client_server_protocol {

FirebaseOptionsResponse::FirebaseOptionsResponse()
    : Response(NetworkMessageType::FirebaseOptionsResponse)
{ }

FirebaseOptionsResponse::FirebaseOptionsResponse(qint32 requestId, const FirebaseOptions &firebaseOptions)
    : Response(NetworkMessageType::FirebaseOptionsResponse, requestId, ResponseError())
    , m_firebaseOptions(firebaseOptions)
{ }

FirebaseOptionsResponse FirebaseOptionsResponse::fromArgs(const ArgList &args)
{
    ArgReader reader(args);
    const qint32 requestId = reader.readInt32();
    const QString projectId = reader.readString();
    const QString applicationId = reader.readString();
    const QString apiKey = reader.readString();
    // One check covers all four reads above, so a response is built only when the id and the three
    // strings were all read.
    if (reader.hasError()) {
        qCritical() << "Wrong args:" << args.toString();
        return FirebaseOptionsResponse();
    }
    return FirebaseOptionsResponse(requestId, FirebaseOptions(projectId, applicationId, apiKey));
}

ArgList FirebaseOptionsResponse::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    args.appendString(m_firebaseOptions.projectId());
    args.appendString(m_firebaseOptions.applicationId());
    args.appendString(m_firebaseOptions.apiKey());
    return args;
}

QString FirebaseOptionsResponse::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
                                QStringLiteral("client_server_protocol::FirebaseOptionsResponse::toString")),
        Response::toString());
    builder.add(QStringLiteral("m_firebaseOptions.toString()"), m_firebaseOptions.toString());
    return builder.toString();
}

} // namespace client_server_protocol
