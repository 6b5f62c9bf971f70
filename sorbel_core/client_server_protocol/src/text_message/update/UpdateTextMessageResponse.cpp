/*
 * Converts the reply to a text message update to and from a positional argument list. toArgs()
 * appends the request id, the error bytes and the message id, and fromArgs() reads them back in
 * that order, so a change to one must be matched in the other. A list that can't be read is logged
 * and gives a default-constructed response, whose message id is -1.
 */
#include "text_message/update/UpdateTextMessageResponse.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

namespace client_server_protocol {

UpdateTextMessageResponse::UpdateTextMessageResponse()
    : Response(NetworkMessageType::UpdateTextMessageResponse)
{ }

UpdateTextMessageResponse::UpdateTextMessageResponse(qint32 requestId, const ResponseError &error)
    : Response(NetworkMessageType::UpdateTextMessageResponse, requestId, error)
{ }

UpdateTextMessageResponse::UpdateTextMessageResponse(qint32 requestId, qint64 updatedTextMessageId)
    : Response(NetworkMessageType::UpdateTextMessageResponse, requestId, ResponseError())
    , m_updatedTextMessageId(updatedTextMessageId)
{ }

UpdateTextMessageResponse UpdateTextMessageResponse::fromArgs(const ArgList &args)
{
    ArgReader reader(args);
    const qint32 requestId = reader.readInt32();
    const QByteArray errorBytes = reader.readByteArray();
    const qint64 updatedTextMessageId = reader.readInt64();
    // One check covers the three reads above; their values are used only when none of them failed.
    if (reader.hasError()) {
        qCritical() << "Wrong args:" << args.toString();
        return UpdateTextMessageResponse();
    }
    UpdateTextMessageResponse response(requestId, ResponseError::fromByteArray(errorBytes));
    // No constructor takes both an error and an id, so the id is set afterwards. A failure reply
    // written with the id -1 therefore comes back with -1.
    response.m_updatedTextMessageId = updatedTextMessageId;
    return response;
}

ArgList UpdateTextMessageResponse::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    args.appendByteArray(error().toByteArray());
    args.appendInt64(m_updatedTextMessageId);
    return args;
}

QString UpdateTextMessageResponse::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(QStringLiteral(
                                "client_server_protocol::UpdateTextMessageResponse::toString")),
        Response::toString());
    builder.add(QStringLiteral("m_updatedTextMessageId"), QString::number(m_updatedTextMessageId));
    return builder.toString();
}

} // namespace client_server_protocol
