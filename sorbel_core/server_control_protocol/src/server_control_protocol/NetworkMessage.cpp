/*
 * Builds and takes apart the wire form of messages. Sending puts the type code before the bytes of
 * the virtual toArgs; receiving reads the code first, refuses an unknown one, parses the rest into
 * an ArgList and lets the matching class's fromArgs check the fields. Each failing step logs and
 * ends in a null pointer, so a caller gets either a complete non-null message or nothing.
 */
#include "server_control_protocol/NetworkMessage.h"

#include "prime/ByteArrayReader.h"
#include "prime/ByteArrayWriter.h"
#include "serialization/ArgList.h"
#include "server_control_protocol/CreateOrUpdateAdminAccountCommand.h"
#include "server_control_protocol/PingRequest.h"
#include "server_control_protocol/PingResponse.h"
#include "server_control_protocol/ServerErrorEvent.h"
#include "server_control_protocol/ServerInitialInfoRequest.h"
#include "server_control_protocol/ServerInitialInfoResponse.h"

#include <QDebug>

namespace sorbel_server_control_protocol {

namespace {

// The heap copy of a decoded message, or null (with the decoder's line) when its class
// refused the arguments.
template<typename Message> NetworkMessage *controlProtocolHeapCopy(const ArgList &args, const char *className)
{
    // Message is the concrete class, so both fromArgs and the copy below are chosen at compile
    // time and no fields are sliced off.
    const Message message = Message::fromArgs(args);
    if (message.isNull()) {
        qCritical() << "Cannot create" << className << "from QByteArray";
        return nullptr;
    }
    return new Message(message);
}

} // namespace

NetworkMessage::NetworkMessage(NetworkMessageType type, bool isNull)
    : m_type(type)
    , m_isNull(isNull)
{ }

NetworkMessage::~NetworkMessage() = default;

QByteArray NetworkMessage::toByteArray() const
{
    ByteArrayWriter writer;
    // The null flag is not written: only the code and the fields travel.
    writer.appendInt16(m_type.value());
    writer.appendByteArray(toArgs().toByteArray());
    return writer.toByteArray();
}

NetworkMessageType NetworkMessage::type(const QByteArray &serializedNetworkMessage)
{
    constexpr int minimumLength = 2;
    if (serializedNetworkMessage.size() < minimumLength) {
        qCritical() << "serializedNetworkMessage.length() too small: " << serializedNetworkMessage.size()
                    << ". Must be at least" << minimumLength << ".";
        return NetworkMessageType::Unknown;
    }
    ByteArrayReader reader(serializedNetworkMessage);
    // The two bytes are read unsigned and reinterpreted as signed, the enum's type: 0e 00 gives
    // 14, while ff ff gives -1, which the table refuses.
    return NetworkMessageType::fromInt16Value(static_cast<qint16>(reader.readUInt16OrZero()));
}

NetworkMessage *NetworkMessage::createFromByteArray(const QByteArray &serializedNetworkMessage)
{
    const NetworkMessageType messageType = type(serializedNetworkMessage);
    // Sorts out unknown types before any argument is parsed. A code such as 5 has already become
    // Unknown in type(), so the message logged here reports 0 and the original 5 stands only in
    // the earlier one.
    switch (messageType.value()) {
    case NetworkMessageType::ServerErrorEvent:
    case NetworkMessageType::PingRequest:
    case NetworkMessageType::PingResponse:
    case NetworkMessageType::ServerInitialInfoRequest:
    case NetworkMessageType::ServerInitialInfoResponse:
    case NetworkMessageType::CreateOrUpdateAdminAccountCommand:
        break;
    case NetworkMessageType::Unknown:
        qCritical() << "Unexpected NetworkMessage::NetworkMessageType:" << qint16(messageType.value());
        return nullptr;
    }

    ArgList args;
    // The list starts after the two code bytes.
    if (!ArgList::fromByteArray(serializedNetworkMessage.mid(2), &args, MaxArgCount)) {
        qCritical() << "Cannot create args";
        return nullptr;
    }
    switch (messageType.value()) {
    case NetworkMessageType::ServerErrorEvent:
        return controlProtocolHeapCopy<ServerErrorEvent>(args, "ServerErrorEvent");
    case NetworkMessageType::PingRequest:
        return controlProtocolHeapCopy<PingRequest>(args, "PingRequest");
    case NetworkMessageType::PingResponse:
        return controlProtocolHeapCopy<PingResponse>(args, "PingResponse");
    case NetworkMessageType::ServerInitialInfoRequest:
        return controlProtocolHeapCopy<ServerInitialInfoRequest>(args, "ServerInitialInfoRequest");
    case NetworkMessageType::ServerInitialInfoResponse:
        return controlProtocolHeapCopy<ServerInitialInfoResponse>(args, "ServerInitialInfoResponse");
    case NetworkMessageType::CreateOrUpdateAdminAccountCommand:
        return controlProtocolHeapCopy<CreateOrUpdateAdminAccountCommand>(
            args, "CreateOrUpdateAdminAccountCommand");
    // Already returned above; the case stays so that the switch names every enumerator and needs
    // no default.
    case NetworkMessageType::Unknown:
        break;
    }
    return nullptr;
}

} // namespace sorbel_server_control_protocol
