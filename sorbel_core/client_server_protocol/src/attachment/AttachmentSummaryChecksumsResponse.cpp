/*
 * Carries one checksum per room, keyed by room id, as a byte array behind the request id.
 * NetworkMessageUtil converts the map in both directions. The checksums stay raw bytes in memory
 * and on the wire and are turned into hex for printing alone.
 */
#include "attachment/AttachmentSummaryChecksumsResponse.h"

#include "impl/MessagePrintItems.h"
#include "impl/NetworkMessageUtil.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

namespace client_server_protocol {

AttachmentSummaryChecksumsResponse::AttachmentSummaryChecksumsResponse()
    : Response(NetworkMessageType::AttachmentSummaryChecksumsResponse)
{ }

// The base gets an empty ResponseError, both for a response built to be sent and for one decoded
// by fromArgs.
AttachmentSummaryChecksumsResponse::AttachmentSummaryChecksumsResponse(
    qint32 requestId, const QMap<qint64, QByteArray> &roomIdToChecksumMap)
    : Response(NetworkMessageType::AttachmentSummaryChecksumsResponse, requestId, ResponseError())
    , m_roomIdToChecksumMap(roomIdToChecksumMap)
{ }

AttachmentSummaryChecksumsResponse AttachmentSummaryChecksumsResponse::fromArgs(const ArgList &args)
{
    qint32 requestId = 0;
    QByteArray mapBytes;
    QMap<qint64, QByteArray> roomIdToChecksumMap;
    // Decoding runs only once element 1 has filled mapBytes. A map that cannot be unpacked gives
    // the default-constructed response, so the caller gets neither the request id nor a part of
    // the map.
    if (!args.getInt32(0, &requestId) || !args.getByteArray(1, &mapBytes)
        || !client_server_protocol_impl::NetworkMessageUtil::fromByteArray(mapBytes, &roomIdToChecksumMap)) {
        qCritical() << "Wrong args:" << args.toString();
        return AttachmentSummaryChecksumsResponse();
    }
    return AttachmentSummaryChecksumsResponse(requestId, roomIdToChecksumMap);
}

ArgList AttachmentSummaryChecksumsResponse::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    args.appendByteArray(client_server_protocol_impl::NetworkMessageUtil::toByteArray(m_roomIdToChecksumMap));
    return args;
}

QString AttachmentSummaryChecksumsResponse::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(QStringLiteral(
                                "client_server_protocol::AttachmentSummaryChecksumsResponse::toString")),
        Response::toString());
    // A raw digest is not text, so the map goes through idToHexMap before it is added.
    builder.add(QStringLiteral("m_roomIdToChecksumMap"),
        client_server_protocol_impl::MessagePrintItems::idToHexMap(m_roomIdToChecksumMap));
    return builder.toString();
}

} // namespace client_server_protocol
