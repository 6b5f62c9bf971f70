/*
 * Reports the outcome of creating a text message: the request id, an error and the id of the new
 * message. Separate constructors build the failure and the success reply, but both are written
 * with the same three elements, so fromArgs needs no case distinction.
 */
#include "text_message/create/CreateTextMessageResponse.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

namespace client_server_protocol {

CreateTextMessageResponse::CreateTextMessageResponse()
    : Response(NetworkMessageType::CreateTextMessageResponse)
{ }

// Leaves the created id at its member default of -1.
CreateTextMessageResponse::CreateTextMessageResponse(qint32 requestId, const ResponseError &error)
    : Response(NetworkMessageType::CreateTextMessageResponse, requestId, error)
{ }

// The type of the second argument alone selects between success and failure: an integer is taken
// as the created id and the error stays empty.
CreateTextMessageResponse::CreateTextMessageResponse(qint32 requestId, qint64 createdTextMessageId)
    : Response(NetworkMessageType::CreateTextMessageResponse, requestId, ResponseError())
    , m_createdTextMessageId(createdTextMessageId)
{ }

CreateTextMessageResponse CreateTextMessageResponse::fromArgs(const ArgList &args)
{
    ArgReader reader(args);
    const qint32 requestId = reader.readInt32();
    const QByteArray errorBytes = reader.readByteArray();
    const qint64 createdTextMessageId = reader.readInt64();
    if (reader.hasError()) {
        qCritical() << "Wrong args:" << args.toString();
        return CreateTextMessageResponse();
    }
    // No constructor takes both an error and an id, so the response is built with the error and
    // the id is set afterwards. This keeps both values just as they arrived.
    CreateTextMessageResponse response(requestId, ResponseError::fromByteArray(errorBytes));
    response.m_createdTextMessageId = createdTextMessageId;
    return response;
}

ArgList CreateTextMessageResponse::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    args.appendByteArray(error().toByteArray());
    // Written for failures too, then as -1, because fromArgs rejects a list without this element.
    args.appendInt64(m_createdTextMessageId);
    return args;
}

QString CreateTextMessageResponse::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(QStringLiteral(
                                "client_server_protocol::CreateTextMessageResponse::toString")),
        Response::toString());
    builder.add(QStringLiteral("m_createdTextMessageId"), QString::number(m_createdTextMessageId));
    return builder.toString();
}

} // namespace client_server_protocol
