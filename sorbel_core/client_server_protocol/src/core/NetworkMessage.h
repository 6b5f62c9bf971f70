#pragma once

#include "core/NetworkMessageType.h"

#include <QByteArray>
#include <QSharedPointer>
#include <QString>

class ArgList;

namespace client_server_protocol {

class Request;
class Response;
class ResponseError;

// The base of every client-protocol message: a type code that names the concrete class and
// a null flag. Requests, responses, and events, commands and broadcasts (directly) derive
// from it. Messages are values: every concrete class has a member-wise copy constructor.
class NetworkMessage
{
public:
    // The most elements the argument list of a received message of a type that clients send
    // may have. Such a message has a fixed set of fields (tens at most; collections travel
    // inside one element), so a longer list is refused with "Cannot create args" while it is
    // parsed, before its element index grows: a small compressed frame can otherwise unpack
    // into tens of millions of elements. The server's answers and events (a group of elements
    // per member in some of them) are bounded by their bytes only.
    static constexpr qsizetype MaxArgCount = 65536;
    // The most bytes that the compressed arguments of a message from a client may unpack to:
    // the frame limit. A client has to be able to send every message plainly (to a server that
    // does not take compression), so no legitimate message is longer, and a compressed frame
    // then costs no more to decode than a plain frame of the same arguments.
    static constexpr qsizetype MaxUncompressedClientArgsSize = 8 * 1024 * 1024;

    // Whose messages a decoder takes.
    enum class Sender {
        // Any type of the table: what a client receives, and tools and tests.
        AnyPeer,
        // The types that clients send (every request, and the broadcasts, commands and events
        // of isSentByClient): what the server receives. Any other type is refused from its
        // type code, before its arguments are unpacked or read.
        Client,
    };

    NetworkMessage(NetworkMessageType type, bool isNull);
    virtual ~NetworkMessage();

    virtual bool isRequest() const;
    virtual bool isResponse() const;
    // The message's fields in wire order.
    virtual ArgList toArgs() const = 0;
    // The log text of the message.
    virtual QString toString() const = 0;

    NetworkMessageType type() const { return m_type; }
    bool isNull() const { return m_isNull; }

    // The wire form: the 16-bit little-endian type code and the argument bytes; when
    // compression is allowed, the type is compressible and the argument bytes exceed 256
    // bytes, the mark 0x7F00, the type code and the compressed argument bytes.
    QByteArray toByteArray(bool compressionAllowed) const;

    // Decodes one message in wire form. Returns a new message owned by the caller, or null
    // (after one or more Critical lines) for any malformed input. Reentrant.
    static NetworkMessage *createFromByteArray(const QByteArray &serializedNetworkMessage);
    // The same for a message from the given sender: with Sender::Client a type that clients
    // do not send ends in null after one Critical line naming it, and compressed arguments
    // may unpack to at most MaxUncompressedClientArgsSize bytes.
    static NetworkMessage *createFromByteArray(const QByteArray &serializedNetworkMessage, Sender sender);

    // A received message taken apart: its type and its argument bytes, inflated when it came
    // compressed. Decoding is unpack followed by createFromUnpacked, so a caller that needs
    // to look at the arguments before the message is built (to judge what it will cost)
    // looks at exactly what is decoded, and nothing is inflated twice.
    struct Unpacked
    {
        NetworkMessageType m_type = NetworkMessageType::Unknown;
        QByteArray m_argsBytes;
        bool m_wasCompressed = false;
    };
    // The steps of decoding before the arguments are read: the type code (after the
    // compression mark, which is taken once: a second mark is refused), the type checks
    // and the inflation. False, after the decoder's Critical line, when the message is
    // refused; *out is then unchanged.
    static bool unpack(const QByteArray &serializedNetworkMessage, Sender sender, Unpacked *out);
    // The rest of decoding: reads the arguments into the message of the type. Null, after
    // the decoder's Critical line, when they do not fit it.
    static NetworkMessage *createFromUnpacked(const Unpacked &unpacked);

    // Whether clients send messages of the type: true for every request type and for
    // AttachmentChecksumCalculationProgressBroadcast, CameraSnapshotBroadcast,
    // TypingStateBroadcast, NotifyScreenSharingFinishedCommand, TransmitAudioFrameCommand,
    // SvcVideoFrameEventConfirmationCommand, RemoteUserInputEvent and
    // TransmitOpusFrameCommand; false for responses, the other events and codes without a
    // message class.
    static bool isSentByClient(NetworkMessageType type);

    // A new copy of the message of its concrete class, owned by the caller; null for a type
    // code without a message class.
    NetworkMessage *clone() const;

    // The response that answers the request with the given error, for the request types
    // that have an error response; an empty pointer otherwise.
    static QSharedPointer<Response> createErrorResponse(const Request &request, const ResponseError &error);

protected:
    NetworkMessage(const NetworkMessage &other) = default;
    NetworkMessage &operator=(const NetworkMessage &other) = default;

private:
    NetworkMessageType m_type;
    bool m_isNull;
};

} // namespace client_server_protocol
