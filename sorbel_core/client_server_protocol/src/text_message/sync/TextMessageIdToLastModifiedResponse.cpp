/*
 * Moves a room's id-to-last-modified map, together with the range it was asked for, into an
 * argument list and back. The plain numbers travel as separate elements, while the map is packed
 * into a single byte array by NetworkMessageUtil. fromArgs must undo exactly what toArgs does,
 * element by element. Bad bytes inside the map count as much as a missing element: both are logged
 * with the arguments and give the default-constructed response.
 */
#include "text_message/sync/TextMessageIdToLastModifiedResponse.h"

#include "impl/NetworkMessageUtil.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

namespace client_server_protocol {

using client_server_protocol_impl::NetworkMessageUtil;

// Even the null response has its message type set; room id, range and map keep their member
// defaults.
TextMessageIdToLastModifiedResponse::TextMessageIdToLastModifiedResponse()
    : Response(NetworkMessageType::TextMessageIdToLastModifiedResponse)
{ }

TextMessageIdToLastModifiedResponse::TextMessageIdToLastModifiedResponse(qint32 requestId, qint64 roomId,
    const EntityIdRange &requestedTextMessageIdRange,
    const EntityIdToLastModifiedMap &textMessageIdToLastModifiedMap)
    : Response(NetworkMessageType::TextMessageIdToLastModifiedResponse, requestId, ResponseError())
    , m_roomId(roomId)
    , m_requestedTextMessageIdRange(requestedTextMessageIdRange)
    , m_textMessageIdToLastModifiedMap(textMessageIdToLastModifiedMap)
{ }

TextMessageIdToLastModifiedResponse TextMessageIdToLastModifiedResponse::fromArgs(const ArgList &args)
{
    qint32 requestId = 0;
    qint64 roomId = 0;
    qint64 firstTextMessageId = 0;
    qint64 lastTextMessageId = 0;
    QByteArray mapBytes;
    // The bytes are unpacked into a plain QMap, which is wrapped in an EntityIdToLastModifiedMap
    // only once every read has succeeded.
    QMap<qint64, qint64> textMessageIdToLastModifiedMap;
    // The order matters at the end of this chain: getByteArray has to fill mapBytes before
    // fromByteArray unpacks it.
    if (!args.getInt32(0, &requestId) || !args.getInt64(1, &roomId) || !args.getInt64(2, &firstTextMessageId)
        || !args.getInt64(3, &lastTextMessageId) || !args.getByteArray(4, &mapBytes)
        || !NetworkMessageUtil::fromByteArray(mapBytes, &textMessageIdToLastModifiedMap)) {
        qCritical() << "Wrong args:" << args.toString();
        return TextMessageIdToLastModifiedResponse();
    }
    return TextMessageIdToLastModifiedResponse(requestId, roomId,
        EntityIdRange(firstTextMessageId, lastTextMessageId),
        EntityIdToLastModifiedMap(textMessageIdToLastModifiedMap));
}

ArgList TextMessageIdToLastModifiedResponse::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    args.appendInt64(m_roomId);
    // These are the bounds that were asked for, not the lowest and highest id in the map. With
    // entries for 120 and 150 only, a request for 100 to 199 is still answered with 100 and 199.
    args.appendInt64(m_requestedTextMessageIdRange.firstEntityId());
    args.appendInt64(m_requestedTextMessageIdRange.lastEntityId());
    args.appendByteArray(NetworkMessageUtil::toByteArray(m_textMessageIdToLastModifiedMap));
    return args;
}

QString TextMessageIdToLastModifiedResponse::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(QStringLiteral(
                                "client_server_protocol::TextMessageIdToLastModifiedResponse::toString")),
        Response::toString());
    builder.add(QStringLiteral("m_roomId"), QString::number(m_roomId));
    builder.add(
        QStringLiteral("m_requestedTextMessageIdRange.toString()"), m_requestedTextMessageIdRange.toString());
    builder.add(QStringLiteral("m_textMessageIdToLastModifiedMap.toString()"),
        m_textMessageIdToLastModifiedMap.toString());
    return builder.toString();
}

} // namespace client_server_protocol
