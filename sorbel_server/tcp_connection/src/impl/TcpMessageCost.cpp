#include "impl/TcpMessageCost.h"

#include "core/NetworkMessage.h"
#include "core/NetworkMessageType.h"

#include <QtEndian>

namespace tcp_connection_impl {

qint64 TcpMessageCost::ofFramePayload(const QByteArray &payload)
{
    using client_server_protocol::NetworkMessage;
    using client_server_protocol::NetworkMessageType;

    constexpr qsizetype TypeCodeSize = 2;
    // The compressed form: the mark, the type code, the 4-byte big-endian size, the stream.
    constexpr qsizetype CompressedHeaderSize = 2 * TypeCodeSize + 4;
    // The smallest element is a tag byte and a one-byte value.
    constexpr qint64 SmallestElementSize = 2;

    qint64 argumentBytes = 0;
    if (payload.size() >= TypeCodeSize) {
        const auto *bytes = reinterpret_cast<const uchar *>(payload.constData());
        const quint16 typeCode = qFromLittleEndian<quint16>(bytes);
        if (typeCode == quint16(NetworkMessageType::NetworkMessageWithCompressedArgsDataMark)) {
            if (payload.size() >= CompressedHeaderSize) {
                argumentBytes = qFromBigEndian<quint32>(bytes + 2 * TypeCodeSize);
            }
        } else {
            argumentBytes = payload.size() - TypeCodeSize;
        }
    }
    const qint64 elementCount
        = qMin(argumentBytes / SmallestElementSize, qint64(NetworkMessage::MaxArgCount));
    return argumentBytes + elementCount * qint64(sizeof(quint32)) + MessageObjectCost;
}

} // namespace tcp_connection_impl
