#pragma once

#include "core/NetworkMessage.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QSharedPointer>
#include <QtGlobal>

#include <memory>
#include <mutex>

// One message on its way to one or many frame-protocol clients, with its frames: the message
// is encoded once, whatever the number of recipients, and every recipient's socket worker
// takes the same immutable bytes. A client that takes compressed messages and one that does
// not may need two forms; each is made once, on first use, on whichever thread asks first
// (the other threads asking meanwhile wait for it).
//
// The wire form is that of client_server_protocol::NetworkMessage::toByteArray in a
// DataFrame: the 16-bit little-endian type code and the argument bytes; for a client that
// takes compression, when the type is compressible and the argument bytes exceed 256 bytes,
// the mark 0x7F00, the type code and the compressed argument bytes.
//
// Shared through std::shared_ptr<const TcpOutgoingMessage>; safe to read from any thread.
class TcpOutgoingMessage
{
public:
    enum class Compression { NotAllowed, Allowed };

    // Arguments of at most this many bytes always go plain.
    static constexpr qsizetype MaxUncompressedArgsSize = 256;

    explicit TcpOutgoingMessage(QSharedPointer<const client_server_protocol::NetworkMessage> message);
    TcpOutgoingMessage(const TcpOutgoingMessage &) = delete;
    TcpOutgoingMessage &operator=(const TcpOutgoingMessage &) = delete;

    // Takes the message over; null for a null pointer.
    static std::shared_ptr<const TcpOutgoingMessage> create(
        QSharedPointer<const client_server_protocol::NetworkMessage> message);
    // The message encoded now, on the calling thread (a pool thread builds and encodes a large
    // answer there): its frame is then its only copy. message() is the header given in its
    // place: a message of the same type (and, for a response, request id) without the content,
    // all that is looked at of a message once it is encoded (a rolled-back turn replaces a
    // held response by its error response).
    static std::shared_ptr<const TcpOutgoingMessage> encode(
        const client_server_protocol::NetworkMessage &message,
        QSharedPointer<const client_server_protocol::NetworkMessage> header);
    // Wraps a copy of the message; null when it cannot be copied.
    static std::shared_ptr<const TcpOutgoingMessage> copyOf(
        const client_server_protocol::NetworkMessage &message);

    const client_server_protocol::NetworkMessage &message() const { return *m_message; }
    const QSharedPointer<const client_server_protocol::NetworkMessage> &sharedMessage() const
    {
        return m_message;
    }

    // The whole frame (header and payload) for a client of the given kind.
    QByteArray frame(Compression compression) const;
    // The size of the plain frame: the most the message takes in a connection's output
    // (compression only ever shrinks it). Encodes the arguments on the first call.
    qint64 plainFrameSize() const;

    // How many times, process-wide, the arguments of an outgoing message were encoded, and
    // how many compressed forms were made. For tests.
    static qint64 argumentEncodingCount();
    static qint64 compressionCount();

private:
    void encodeArguments() const;
    bool isCompressedFormDifferent() const;
    const QByteArray &plainFrame() const;
    static QByteArray frameOf(QByteArrayView prefix, QByteArrayView body);

    const QSharedPointer<const client_server_protocol::NetworkMessage> m_message;
    mutable std::once_flag m_argumentsOnce;
    // Until the plain frame is made (which takes them over).
    mutable QByteArray m_argumentBytes;
    mutable qint64 m_argumentSize = 0;
    mutable std::once_flag m_plainFrameOnce;
    mutable QByteArray m_plainFrame;
    mutable std::once_flag m_compressedFrameOnce;
    mutable QByteArray m_compressedFrame;
};

using TcpOutgoingMessagePointer = std::shared_ptr<const TcpOutgoingMessage>;
