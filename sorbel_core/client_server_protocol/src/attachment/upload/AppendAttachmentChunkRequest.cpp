/*
 * Converts the request that uploads one piece of a file between its typed form and a positional
 * argument list, and prints it for logs. Every request names its attachment and its own offset, so
 * nothing is remembered here from one chunk to the next. Decoding reads by index what encoding
 * appends, and a list that does not fit is logged with the chunk masked and gives a default-built
 * request.
 */
#include "attachment/upload/AppendAttachmentChunkRequest.h"

#include "impl/SecretArgsText.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

#include <utility>

namespace client_server_protocol {

AppendAttachmentChunkRequest::AppendAttachmentChunkRequest()
    : Request(NetworkMessageType::AppendAttachmentChunkRequest)
{ }

AppendAttachmentChunkRequest::AppendAttachmentChunkRequest(
    qint32 requestId, qint64 attachmentId, qint64 chunkOffset, QByteArray chunkData)
    : Request(NetworkMessageType::AppendAttachmentChunkRequest, requestId)
    , m_attachmentId(attachmentId)
    , m_chunkOffset(chunkOffset)
    , m_chunkData(std::move(chunkData))
{ }

AppendAttachmentChunkRequest AppendAttachmentChunkRequest::fromArgs(const ArgList &args)
{
    qint32 requestId = 0;
    qint64 attachmentId = 0;
    qint64 chunkOffset = 0;
    QByteArray chunkData;
    // Tests whether the arguments can be read, not their values: a negative offset or an empty
    // chunk gets through, so the handler has to judge both.
    if (!args.getInt32(0, &requestId) || !args.getInt64(1, &attachmentId) || !args.getInt64(2, &chunkOffset)
        || !args.getByteArray(ChunkDataPosition, &chunkData)) {
        // File data stays out of the log: the chunk shows only its kind and length.
        qCritical() << "Wrong args:"
                    << client_server_protocol_impl::SecretArgsText::toString(args, {ChunkDataPosition});
        return AppendAttachmentChunkRequest();
    }
    // Moved, not copied, as the local chunk is not needed again; the constructor takes it by value
    // and moves it on into the member.
    return AppendAttachmentChunkRequest(requestId, attachmentId, chunkOffset, std::move(chunkData));
}

ArgList AppendAttachmentChunkRequest::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    args.appendInt64(m_attachmentId);
    // The offset counts bytes of the file, not chunks: a 10-byte file sent in pieces of 4 has the
    // offsets 0, 4 and 8, the last with 2 bytes of data.
    args.appendInt64(m_chunkOffset);
    args.appendByteArray(m_chunkData);
    return args;
}

QString AppendAttachmentChunkRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(QStringLiteral(
                                "client_server_protocol::AppendAttachmentChunkRequest::toString")),
        QString());
    builder.addBool(QStringLiteral("m_isNull"), isNull());
    builder.add(QStringLiteral("requestId()"), QString::number(requestId()));
    builder.add(QStringLiteral("m_attachmentId"), QString::number(m_attachmentId));
    builder.add(QStringLiteral("m_chunkOffset"), QString::number(m_chunkOffset));
    builder.add(QStringLiteral("m_chunkData.size()"), QString::number(m_chunkData.size()));
    return builder.toString();
}

} // namespace client_server_protocol
