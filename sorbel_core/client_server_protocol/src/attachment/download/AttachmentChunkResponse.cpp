/*
 * Transports a piece of file content together with the attachment and offset it belongs to, or an
 * error. Decoding reads five elements in sequence, checks the reader once, and then moves the
 * bytes into the response. Both text outputs, the decode error log and toString, keep the content
 * out.
 */
#include "attachment/download/AttachmentChunkResponse.h"

#include "impl/SecretArgsText.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

#include <utility>

namespace client_server_protocol {

AttachmentChunkResponse::AttachmentChunkResponse()
    : Response(NetworkMessageType::AttachmentChunkResponse)
{ }

// Takes the data by value so that a caller can move a large chunk in without copying its bytes; a
// caller that passes an lvalue keeps its own array.
AttachmentChunkResponse::AttachmentChunkResponse(
    qint32 requestId, const ResponseError &error, qint64 attachmentId, qint64 offset, QByteArray data)
    : Response(NetworkMessageType::AttachmentChunkResponse, requestId, error)
    , m_attachmentId(attachmentId)
    , m_offset(offset)
    , m_data(std::move(data))
{ }

AttachmentChunkResponse AttachmentChunkResponse::fromArgs(const ArgList &args)
{
    ArgReader reader(args);
    const qint32 requestId = reader.readInt32();
    const QByteArray errorBytes = reader.readByteArray();
    const qint64 attachmentId = reader.readInt64();
    const qint64 offset = reader.readInt64();
    // Not const, unlike the values above, because a const array could not be moved from below.
    QByteArray data = reader.readByteArray();
    if (reader.hasError()) {
        // File data stays out of the log: the data shows only its kind and length.
        qCritical() << "Wrong args:"
                    << client_server_protocol_impl::SecretArgsText::toString(args, {DataPosition});
        return AttachmentChunkResponse();
    }
    // The error bytes are decoded only once the list has been accepted.
    return AttachmentChunkResponse(
        requestId, ResponseError::fromByteArray(errorBytes), attachmentId, offset, std::move(data));
}

ArgList AttachmentChunkResponse::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    args.appendByteArray(error().toByteArray());
    args.appendInt64(m_attachmentId);
    args.appendInt64(m_offset);
    // The fifth append, so index 4, which has to equal DataPosition. If an element is inserted
    // before it, that constant must change too, or the error log would mask the wrong element and
    // print the data.
    args.appendByteArray(m_data);
    return args;
}

QString AttachmentChunkResponse::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
                                QStringLiteral("client_server_protocol::AttachmentChunkResponse::toString")),
        Response::toString());
    builder.add(QStringLiteral("m_attachmentId"), QString::number(m_attachmentId));
    builder.add(QStringLiteral("m_offset"), QString::number(m_offset));
    builder.add(QStringLiteral("m_data.size()"), QString::number(m_data.size()));
    return builder.toString();
}

} // namespace client_server_protocol
