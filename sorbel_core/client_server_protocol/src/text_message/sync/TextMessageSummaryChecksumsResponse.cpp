/*
 * Moves a map from room id to checksum into an argument list and back. The whole map travels as
 * one byte array behind the request id, packed and unpacked by NetworkMessageUtil. The checksums
 * are neither computed nor compared here; they pass through as plain bytes. The constructors set
 * no error beyond the default ResponseError, and undecodable arguments give the null response.
 */
#include "text_message/sync/TextMessageSummaryChecksumsResponse.h"

#include "impl/MessagePrintItems.h"
#include "impl/NetworkMessageUtil.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

namespace client_server_protocol {

using client_server_protocol_impl::MessagePrintItems;
using client_server_protocol_impl::NetworkMessageUtil;

TextMessageSummaryChecksumsResponse::TextMessageSummaryChecksumsResponse()
    : Response(NetworkMessageType::TextMessageSummaryChecksumsResponse)
{ }

TextMessageSummaryChecksumsResponse::TextMessageSummaryChecksumsResponse(
    qint32 requestId, const QMap<qint64, QByteArray> &roomIdToChecksumMap)
    : Response(NetworkMessageType::TextMessageSummaryChecksumsResponse, requestId, ResponseError())
    , m_roomIdToChecksumMap(roomIdToChecksumMap)
{ }

TextMessageSummaryChecksumsResponse TextMessageSummaryChecksumsResponse::fromArgs(const ArgList &args)
{
    qint32 requestId = 0;
    QByteArray mapBytes;
    QMap<qint64, QByteArray> roomIdToChecksumMap;
    // mapBytes is filled by the second step and unpacked by the third, so the steps cannot be
    // swapped. If one fails, whatever the map holds by then is discarded.
    if (!args.getInt32(0, &requestId) || !args.getByteArray(1, &mapBytes)
        || !NetworkMessageUtil::fromByteArray(mapBytes, &roomIdToChecksumMap)) {
        qCritical() << "Wrong args:" << args.toString();
        return TextMessageSummaryChecksumsResponse();
    }
    return TextMessageSummaryChecksumsResponse(requestId, roomIdToChecksumMap);
}

ArgList TextMessageSummaryChecksumsResponse::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    // fromArgs expects the map at index 1, directly after the request id.
    args.appendByteArray(NetworkMessageUtil::toByteArray(m_roomIdToChecksumMap));
    return args;
}

QString TextMessageSummaryChecksumsResponse::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(QStringLiteral(
                                "client_server_protocol::TextMessageSummaryChecksumsResponse::toString")),
        Response::toString());
    // The map itself is printed here, not just its size; its values are byte arrays, so a helper
    // turns them into text first.
    builder.add(
        QStringLiteral("m_roomIdToChecksumMap"), MessagePrintItems::idToHexMap(m_roomIdToChecksumMap));
    return builder.toString();
}

} // namespace client_server_protocol
