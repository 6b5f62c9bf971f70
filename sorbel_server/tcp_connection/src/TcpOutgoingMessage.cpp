/*
 * Turns one message into framed bytes in up to three steps, each behind its own once flag: the
 * arguments are encoded, the plain frame is built from them, and the compressed frame is built
 * from the plain one. A later step runs the earlier ones first, so callers may ask for a size or a
 * frame in any order and from several threads. The static encode function fills the first step
 * from a full message and keeps only a light header object for later questions.
 */
#include "TcpOutgoingMessage.h"

#include "serialization/ArgList.h"
#include "serialization/DataFrame.h"

#include <QtEndian>

#include <atomic>
#include <cstring>

using client_server_protocol::NetworkMessage;
using client_server_protocol::NetworkMessageType;

namespace {

// Relaxed order is enough for both counters: they only count, and no other data is published
// through them.
std::atomic<qint64> outgoingArgumentEncodings {0};
std::atomic<qint64> outgoingCompressions {0};

constexpr qint64 TypeCodeSize = 2;

} // namespace

TcpOutgoingMessage::TcpOutgoingMessage(QSharedPointer<const NetworkMessage> message)
    : m_message(std::move(message))
{
    Q_ASSERT(!m_message.isNull());
}

std::shared_ptr<const TcpOutgoingMessage> TcpOutgoingMessage::create(
    QSharedPointer<const NetworkMessage> message)
{
    // Checked here because the constructor only asserts, and Q_ASSERT does nothing in a release
    // build.
    if (message.isNull()) {
        return {};
    }
    return std::make_shared<const TcpOutgoingMessage>(std::move(message));
}

std::shared_ptr<const TcpOutgoingMessage> TcpOutgoingMessage::encode(
    const NetworkMessage &message, QSharedPointer<const NetworkMessage> header)
{
    if (header.isNull() || header->type() != message.type()) {
        return {};
    }
    auto outgoing = std::make_shared<TcpOutgoingMessage>(std::move(header));
    // Using up the arguments flag here matters: a later encodeArguments then does nothing, where
    // it would otherwise encode the header, which lacks the content.
    std::call_once(outgoing->m_argumentsOnce, [&outgoing, &message] {
        outgoing->m_argumentBytes = message.toArgs().toByteArray();
        outgoing->m_argumentSize = outgoing->m_argumentBytes.size();
        outgoingArgumentEncodings.fetch_add(1, std::memory_order_relaxed);
    });
    // The frame takes the arguments over.
    outgoing->plainFrame();
    return outgoing;
}

std::shared_ptr<const TcpOutgoingMessage> TcpOutgoingMessage::copyOf(const NetworkMessage &message)
{
    NetworkMessage *copy = message.clone();
    if (copy == nullptr) {
        return {};
    }
    return create(QSharedPointer<const NetworkMessage>(copy));
}

qint64 TcpOutgoingMessage::argumentEncodingCount()
{
    return outgoingArgumentEncodings.load(std::memory_order_relaxed);
}

qint64 TcpOutgoingMessage::compressionCount()
{
    return outgoingCompressions.load(std::memory_order_relaxed);
}

void TcpOutgoingMessage::encodeArguments() const
{
    std::call_once(m_argumentsOnce, [this] {
        m_argumentBytes = m_message->toArgs().toByteArray();
        m_argumentSize = m_argumentBytes.size();
        outgoingArgumentEncodings.fetch_add(1, std::memory_order_relaxed);
    });
}

qint64 TcpOutgoingMessage::plainFrameSize() const
{
    encodeArguments();
    // Uses the stored size, not m_argumentBytes, which is empty once the plain frame exists. With
    // 300 argument bytes the result is 302 plus the header length.
    return m_argumentSize + TypeCodeSize + DataFrame::HeaderLength;
}

bool TcpOutgoingMessage::isCompressedFormDifferent() const
{
    encodeArguments();
    // The limit itself stays plain: 256 argument bytes are not compressed, 257 are if the type
    // allows it.
    return m_message->type().isCompressible() && m_argumentSize > MaxUncompressedArgsSize;
}

QByteArray TcpOutgoingMessage::frameOf(QByteArrayView prefix, QByteArrayView body)
{
    // One buffer, written in place: header, prefix and body, the checksum over the last two.
    const qsizetype payloadSize = prefix.size() + body.size();
    QByteArray frame(DataFrame::HeaderLength + payloadSize, Qt::Uninitialized);
    char *out = frame.data();
    // An empty view may have no data at all, which memcpy must not be given.
    if (!prefix.isEmpty()) {
        std::memcpy(out + DataFrame::HeaderLength, prefix.data(), size_t(prefix.size()));
    }
    if (!body.isEmpty()) {
        std::memcpy(out + DataFrame::HeaderLength + prefix.size(), body.data(), size_t(body.size()));
    }
    std::memcpy(out, DataFrame::signature().data(), DataFrame::SignatureLength);
    qToLittleEndian<quint32>(static_cast<quint32>(payloadSize), out + DataFrame::SignatureLength);
    // Must follow the copies above, since the checksum is computed from the payload inside the
    // buffer. The offset 12 has to equal SignatureLength plus the 4 length bytes, where
    // TcpFrameReader::takeFrame reads the checksum.
    qToLittleEndian<qint32>(
        DataFrame::checksum(QByteArrayView(out + DataFrame::HeaderLength, payloadSize)), out + 12);
    return frame;
}

const QByteArray &TcpOutgoingMessage::plainFrame() const
{
    // Has to come before the call below, which reads m_argumentBytes and then empties it.
    encodeArguments();
    std::call_once(m_plainFrameOnce, [this] {
        char typeCode[TypeCodeSize];
        qToLittleEndian<qint16>(m_message->type().value(), typeCode);
        m_plainFrame = frameOf(QByteArrayView(typeCode, TypeCodeSize), m_argumentBytes);
        // The frame holds them now: the separate copy goes at once, not with the message.
        m_argumentBytes = QByteArray();
    });
    return m_plainFrame;
}

QByteArray TcpOutgoingMessage::frame(Compression compression) const
{
    if (compression == Compression::Allowed && isCompressedFormDifferent()) {
        const QByteArray &plain = plainFrame();
        std::call_once(m_compressedFrameOnce, [this, &plain] {
            char prefix[2 * TypeCodeSize];
            qToLittleEndian<qint16>(
                static_cast<qint16>(NetworkMessageType::NetworkMessageWithCompressedArgsDataMark), prefix);
            qToLittleEndian<qint16>(m_message->type().value(), prefix + TypeCodeSize);
            // The arguments as the plain frame holds them, compressed without a copy.
            const qsizetype argumentsAt = DataFrame::HeaderLength + TypeCodeSize;
            // Reads from the plain frame because m_argumentBytes has been released by now. The
            // type code is skipped here, as the prefix already carries it in clear after the mark.
            const QByteArray compressed = qCompress(
                reinterpret_cast<const uchar *>(plain.constData() + argumentsAt), plain.size() - argumentsAt);
            m_compressedFrame = frameOf(QByteArrayView(prefix, sizeof prefix), compressed);
            outgoingCompressions.fetch_add(1, std::memory_order_relaxed);
        });
        return m_compressedFrame;
    }
    return plainFrame();
}
