#include "core/NetworkMessage.h"

#include "core/Request.h"
#include "core/Response.h"
#include "core/ResponseError.h"
#include "impl/BoundedDecompression.h"
#include "impl/MessageClassTable.h"
#include "prime/ByteArrayReader.h"
#include "prime/ByteArrayWriter.h"
#include "serialization/ArgList.h"

#include <QDebug>

namespace client_server_protocol {

using client_server_protocol_impl::BoundedDecompression;
using client_server_protocol_impl::MessageClassTable;

namespace {

// Argument lists up to this many bytes are always sent plain.
constexpr qsizetype MaxUncompressedArgsSize = 256;

} // namespace

NetworkMessage::NetworkMessage(NetworkMessageType type, bool isNull)
    : m_type(type)
    , m_isNull(isNull)
{ }

NetworkMessage::~NetworkMessage() = default;

bool NetworkMessage::isRequest() const
{
    return false;
}

bool NetworkMessage::isResponse() const
{
    return false;
}

QByteArray NetworkMessage::toByteArray(bool compressionAllowed) const
{
    const QByteArray argsBytes = toArgs().toByteArray();
    ByteArrayWriter writer;
    if (compressionAllowed && m_type.isCompressible() && argsBytes.size() > MaxUncompressedArgsSize) {
        writer.appendInt16(static_cast<qint16>(NetworkMessageType::NetworkMessageWithCompressedArgsDataMark));
        writer.appendInt16(m_type.value());
        writer.appendByteArray(qCompress(argsBytes));
    } else {
        writer.appendInt16(m_type.value());
        writer.appendByteArray(argsBytes);
    }
    return writer.toByteArray();
}

NetworkMessage *NetworkMessage::createFromByteArray(const QByteArray &serializedNetworkMessage)
{
    return createFromByteArray(serializedNetworkMessage, Sender::AnyPeer);
}

NetworkMessage *NetworkMessage::createFromByteArray(const QByteArray &serializedNetworkMessage, Sender sender)
{
    ByteArrayReader reader(serializedNetworkMessage);
    quint16 typeValue = 0;
    if (!reader.readUInt16(&typeValue)) {
        qCritical() << "Cannot read quint16 from serializedNetworkMessage";
        return nullptr;
    }
    bool isCompressed = false;
    if (typeValue == NetworkMessageType::NetworkMessageWithCompressedArgsDataMark) {
        isCompressed = true;
        if (!reader.readUInt16(&typeValue)) {
            qCritical() << "Cannot read quint16 from serializedNetworkMessage";
            return nullptr;
        }
    }

    const NetworkMessageType type = NetworkMessageType::fromInt(typeValue);
    const auto *entry = MessageClassTable::instance().entry(type.value());
    if (type == NetworkMessageType::NetworkMessageWithCompressedArgsDataMark) {
        qCritical() << "NetworkMessageWithCompressedArgsDataMark is unexpected";
        return nullptr;
    }
    if (type == NetworkMessageType::Unknown || entry == nullptr) {
        // A type of the table without a message class is handled like an unknown one.
        qCritical() << "Unexpected typeValue=" << typeValue;
        return nullptr;
    }
    if (sender == Sender::Client && !entry->isSentByClient) {
        // A response or an event of the server: nothing a client sends, and its arguments
        // (charts, pages, entity lists) are the costliest to read.
        qCritical() << "Not a message type that clients send:" << qUtf8Printable(type.name());
        return nullptr;
    }

    QByteArray argsBytes = reader.readRemaining();
    if (isCompressed) {
        QByteArray uncompressed;
        const qint64 maxUncompressedSize = sender == Sender::Client
            ? MaxUncompressedClientArgsSize
            : BoundedDecompression::MaxUncompressedSize;
        if (!BoundedDecompression::uncompress(argsBytes, maxUncompressedSize, &uncompressed)) {
            return nullptr;
        }
        argsBytes = uncompressed;
    }

    ArgList args;
    if (!ArgList::fromByteArray(argsBytes, &args, MaxArgCount)) {
        qCritical() << "Cannot create args";
        return nullptr;
    }
    NetworkMessage *message = entry->decode(args);
    if (message == nullptr) {
        qCritical() << "Cannot create" << qUtf8Printable(type.name()) << "from QByteArray";
    }
    return message;
}

bool NetworkMessage::isSentByClient(NetworkMessageType type)
{
    const auto *entry = MessageClassTable::instance().entry(type.value());
    return entry != nullptr && entry->isSentByClient;
}

NetworkMessage *NetworkMessage::clone() const
{
    if (m_type == NetworkMessageType::Unknown) {
        qCritical() << "Unknown is unexpected";
        return nullptr;
    }
    if (m_type == NetworkMessageType::NetworkMessageWithCompressedArgsDataMark) {
        qCritical() << "NetworkMessageWithCompressedArgsDataMark is unexpected";
        return nullptr;
    }
    const auto *entry = MessageClassTable::instance().entry(m_type.value());
    if (entry == nullptr) {
        qCritical() << "Unhandled case:" << QString::number(m_type.value());
        return nullptr;
    }
    return entry->clone(*this);
}

QSharedPointer<Response> NetworkMessage::createErrorResponse(
    const Request &request, const ResponseError &error)
{
    const auto *entry = MessageClassTable::instance().entry(request.type().value());
    if (entry == nullptr || entry->createErrorResponse == nullptr) {
        return QSharedPointer<Response>();
    }
    return QSharedPointer<Response>(entry->createErrorResponse(request.requestId(), error));
}

} // namespace client_server_protocol
