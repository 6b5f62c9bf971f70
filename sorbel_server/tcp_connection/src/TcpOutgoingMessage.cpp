#include "TcpOutgoingMessage.h"

#include "prime/ByteArrayWriter.h"
#include "serialization/ArgList.h"
#include "serialization/DataFrame.h"

#include <atomic>

using client_server_protocol::NetworkMessage;
using client_server_protocol::NetworkMessageType;

namespace {

std::atomic<qint64> outgoingArgumentEncodings {0};
std::atomic<qint64> outgoingCompressions {0};

constexpr qint64 TypeCodeSize = 2;

} // namespace

TcpOutgoingMessage::TcpOutgoingMessage(QSharedPointer<const NetworkMessage> message)
    : m_message(std::move(message))
{
    Q_ASSERT(!m_message.isNull());
}

std::shared_ptr<const TcpOutgoingMessage> TcpOutgoingMessage::create(QSharedPointer<const NetworkMessage> message)
{
    if (message.isNull()) {
        return {};
    }
    return std::make_shared<const TcpOutgoingMessage>(std::move(message));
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

const QByteArray &TcpOutgoingMessage::argumentBytes() const
{
    std::call_once(m_argumentsOnce, [this] {
        m_argumentBytes = m_message->toArgs().toByteArray();
        outgoingArgumentEncodings.fetch_add(1, std::memory_order_relaxed);
    });
    return m_argumentBytes;
}

qint64 TcpOutgoingMessage::plainFrameSize() const
{
    return argumentBytes().size() + TypeCodeSize + DataFrame::HeaderLength;
}

bool TcpOutgoingMessage::isCompressedFormDifferent() const
{
    return m_message->type().isCompressible() && argumentBytes().size() > MaxUncompressedArgsSize;
}

QByteArray TcpOutgoingMessage::frame(Compression compression) const
{
    if (compression == Compression::Allowed && isCompressedFormDifferent()) {
        std::call_once(m_compressedFrameOnce, [this] {
            ByteArrayWriter writer;
            writer.appendInt16(static_cast<qint16>(NetworkMessageType::NetworkMessageWithCompressedArgsDataMark));
            writer.appendInt16(m_message->type().value());
            writer.appendByteArray(qCompress(argumentBytes()));
            m_compressedFrame = DataFrame(writer.toByteArray()).toByteArray();
            outgoingCompressions.fetch_add(1, std::memory_order_relaxed);
        });
        return m_compressedFrame;
    }
    std::call_once(m_plainFrameOnce, [this] {
        ByteArrayWriter writer;
        writer.appendInt16(m_message->type().value());
        writer.appendByteArray(argumentBytes());
        m_plainFrame = DataFrame(writer.toByteArray()).toByteArray();
    });
    return m_plainFrame;
}
