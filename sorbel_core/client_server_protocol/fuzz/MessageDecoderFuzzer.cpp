// libFuzzer entry point: every input must end in no message, or in a valid message that
// survives encoding, decoding and cloning unchanged; decoded as from a client it must end in
// no message or in the same one, of a type that clients send.

#include "core/NetworkMessage.h"
#include "serialization/ArgList.h"

#include "FuzzDefaults.h"

#include <QByteArray>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <memory>

using client_server_protocol::NetworkMessage;

namespace {

// The decoder logs every refusal; the fuzzer runs millions of inputs.
void discardMessage(QtMsgType, const QMessageLogContext &, const QString &) { }

void check(bool condition)
{
    if (!condition) {
        __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    protocol_fuzz::addDefaultFlags(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const bool quiet = [] {
        qInstallMessageHandler(discardMessage);
        return true;
    }();
    Q_UNUSED(quiet);

    const QByteArray input(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const std::unique_ptr<NetworkMessage> message(NetworkMessage::createFromByteArray(input));
    // What the server takes from a client: a type that clients send, decoded as from any peer.
    const std::unique_ptr<NetworkMessage> fromClient(
        NetworkMessage::createFromByteArray(input, NetworkMessage::Sender::Client));
    if (fromClient != nullptr) {
        check(NetworkMessage::isSentByClient(fromClient->type()));
        check(message != nullptr && message->toArgs() == fromClient->toArgs());
    }
    // Taken apart first (as the server does to judge a frame's cost), it decodes to the same.
    NetworkMessage::Unpacked unpacked;
    const std::unique_ptr<NetworkMessage> fromUnpacked(
        NetworkMessage::unpack(input, NetworkMessage::Sender::Client, &unpacked)
            ? NetworkMessage::createFromUnpacked(unpacked)
            : nullptr);
    check((fromUnpacked == nullptr) == (fromClient == nullptr));
    check(fromUnpacked == nullptr || fromUnpacked->toArgs() == fromClient->toArgs());
    if (message == nullptr) {
        return 0;
    }
    check(!message->isNull());
    for (bool compressionAllowed : {false, true}) {
        const std::unique_ptr<NetworkMessage> again(
            NetworkMessage::createFromByteArray(message->toByteArray(compressionAllowed)));
        check(again != nullptr);
        check(again->type() == message->type());
        check(again->toArgs() == message->toArgs());
    }
    const std::unique_ptr<NetworkMessage> copy(message->clone());
    check(copy != nullptr);
    check(copy->toArgs() == message->toArgs());
    check(copy->toString() == message->toString());
    return 0;
}
