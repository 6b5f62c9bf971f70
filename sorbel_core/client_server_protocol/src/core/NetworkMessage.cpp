/*
 * Turns messages into their wire form and back, and provides the copy and error-response
 * operations that depend on the concrete class. Sending runs from toArgs through toByteArray.
 * Receiving runs through unpack, which settles the type, the sender and the inflation, and then
 * createFromUnpacked, which parses the arguments and builds the object. No concrete message class
 * is named here: the work per type goes through the entry that MessageClassTable holds for the
 * type code. Raw pointers returned by decoding and by clone belong to the caller.
 */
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

#include <utility>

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

// Decoding and clone hand out concrete messages as NetworkMessage pointers, so deletion through
// the base has to reach the derived destructor.
NetworkMessage::~NetworkMessage() = default;

// Events, commands and broadcasts derive from the base directly and keep this answer unless they
// override it.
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
    // The comparison is strict: 256 argument bytes go plain and 257 is the first size that may be
    // compressed. The type code after the mark stays uncompressed, so a receiver can refuse the
    // type before it inflates anything.
    if (compressionAllowed && m_type.isCompressible() && argsBytes.size() > MaxUncompressedArgsSize) {
        writer.appendInt16(static_cast<qint16>(NetworkMessageType::NetworkMessageWithCompressedArgsDataMark));
        writer.appendInt16(m_type.value());
        // qCompress puts the uncompressed length in four bytes before the zlib data, so the
        // inflating side has to expect that prefix.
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
    Unpacked unpacked;
    if (!unpack(serializedNetworkMessage, sender, &unpacked)) {
        return nullptr;
    }
    return createFromUnpacked(unpacked);
}

bool NetworkMessage::unpack(const QByteArray &serializedNetworkMessage, Sender sender, Unpacked *out)
{
    ByteArrayReader reader(serializedNetworkMessage);
    quint16 typeValue = 0;
    if (!reader.readUInt16(&typeValue)) {
        qCritical() << "Cannot read quint16 from serializedNetworkMessage";
        return false;
    }
    bool isCompressed = false;
    // A plain frame has its type code in bytes 0 and 1. After the mark the real code is in bytes 2
    // and 3, so typeValue is overwritten and the arguments start at offset 4.
    if (typeValue == NetworkMessageType::NetworkMessageWithCompressedArgsDataMark) {
        isCompressed = true;
        if (!reader.readUInt16(&typeValue)) {
            qCritical() << "Cannot read quint16 from serializedNetworkMessage";
            return false;
        }
    }

    // fromInt turns a gap such as code 5 into Unknown with a Critical line of its own, so such a
    // frame logs twice. It accepts the mark as a named value, which is why a second mark needs a
    // separate check.
    const NetworkMessageType type = NetworkMessageType::fromInt(typeValue);
    const auto *entry = MessageClassTable::instance().entry(type.value());
    if (type == NetworkMessageType::NetworkMessageWithCompressedArgsDataMark) {
        // Compressed twice (or the mark given twice): refused before anything is inflated.
        qCritical() << "NetworkMessageWithCompressedArgsDataMark is unexpected";
        return false;
    }
    if (type == NetworkMessageType::Unknown || entry == nullptr) {
        // A type of the table without a message class is handled like an unknown one.
        qCritical() << "Unexpected typeValue=" << typeValue;
        return false;
    }
    if (sender == Sender::Client && !entry->isSentByClient) {
        // A response or an event of the server: nothing a client sends, and its arguments
        // (charts, pages, entity lists) are the costliest to read.
        qCritical() << "Not a message type that clients send:" << qUtf8Printable(type.name());
        return false;
    }

    QByteArray argsBytes = reader.readRemaining();
    if (isCompressed) {
        QByteArray uncompressed;
        const qint64 maxUncompressedSize = sender == Sender::Client
            ? MaxUncompressedClientArgsSize
            : BoundedDecompression::MaxUncompressedSize;
        if (!BoundedDecompression::uncompress(argsBytes, maxUncompressedSize, &uncompressed)) {
            return false;
        }
        argsBytes = std::move(uncompressed);
    }
    // Every refusal has returned by now, which is what keeps *out unchanged on failure.
    out->m_type = type;
    out->m_argsBytes = std::move(argsBytes);
    out->m_wasCompressed = isCompressed;
    return true;
}

NetworkMessage *NetworkMessage::createFromUnpacked(const Unpacked &unpacked)
{
    // Unpacked is a public struct whose default type is Unknown, so the type is checked again here
    // and not assumed to come from unpack.
    const NetworkMessageType type = unpacked.m_type;
    const auto *entry = MessageClassTable::instance().entry(type.value());
    if (type == NetworkMessageType::NetworkMessageWithCompressedArgsDataMark) {
        qCritical() << "NetworkMessageWithCompressedArgsDataMark is unexpected";
        return nullptr;
    }
    if (type == NetworkMessageType::Unknown || entry == nullptr) {
        qCritical() << "Unexpected typeValue=" << quint16(type.value());
        return nullptr;
    }
    // A message of a client has a fixed set of fields, so its list is bounded; the answers and
    // events of the server write their lists element by element (a summary or a user's ping
    // times per group), as many as the frame and its inflation bound hold.
    ArgList args;
    const bool isParsed = entry->isSentByClient
        ? ArgList::fromByteArray(unpacked.m_argsBytes, &args, MaxArgCount)
        : ArgList::fromByteArray(unpacked.m_argsBytes, &args);
    if (!isParsed) {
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
    // A table entry without a createErrorResponse function gives an empty pointer, so callers have
    // to test the result. The response carries the id of the request, and the shared pointer owns
    // it.
    const auto *entry = MessageClassTable::instance().entry(request.type().value());
    if (entry == nullptr || entry->createErrorResponse == nullptr) {
        return QSharedPointer<Response>();
    }
    return QSharedPointer<Response>(entry->createErrorResponse(request.requestId(), error));
}

} // namespace client_server_protocol
