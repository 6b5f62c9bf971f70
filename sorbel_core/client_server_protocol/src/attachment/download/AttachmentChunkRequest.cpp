/*
 * Describes which part of an attachment's file is wanted, by offset and length, and converts that
 * to and from arguments. The two directions are not symmetric: decoding accepts a list without the
 * length, while encoding always writes it. Neither direction checks the range against the file.
 */
#include "attachment/download/AttachmentChunkRequest.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

namespace client_server_protocol {

// The length stays 0 here; DefaultDataChunkLength is applied by fromArgs alone.
AttachmentChunkRequest::AttachmentChunkRequest()
    : Request(NetworkMessageType::AttachmentChunkRequest)
{ }

AttachmentChunkRequest::AttachmentChunkRequest(
    qint32 requestId, qint64 attachmentId, qint64 dataChunkOffset, qint32 dataChunkLength)
    : Request(NetworkMessageType::AttachmentChunkRequest, requestId)
    , m_attachmentId(attachmentId)
    , m_dataChunkOffset(dataChunkOffset)
    , m_dataChunkLength(dataChunkLength)
{ }

AttachmentChunkRequest AttachmentChunkRequest::fromArgs(const ArgList &args)
{
    // Older peers leave the length out.
    constexpr qsizetype SizeWithoutDataChunkLength = 3;

    qint32 requestId = 0;
    qint64 attachmentId = 0;
    qint64 dataChunkOffset = 0;
    // Holds 1,024,000 (1000 * 1024) unless a fourth element replaces it.
    qint32 dataChunkLength = DefaultDataChunkLength;
    bool ok = args.getInt32(0, &requestId) && args.getInt64(1, &attachmentId)
        && args.getInt64(2, &dataChunkOffset);
    // A list of three elements keeps the default. With four or more, the length must be readable:
    // a bad fourth element rejects the whole request and does not fall back to the default.
    if (ok && args.size() > SizeWithoutDataChunkLength) {
        ok = args.getInt32(3, &dataChunkLength);
    }
    if (!ok) {
        qCritical() << "Wrong args:" << args.toString();
        return AttachmentChunkRequest();
    }
    return AttachmentChunkRequest(requestId, attachmentId, dataChunkOffset, dataChunkLength);
}

ArgList AttachmentChunkRequest::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    args.appendInt64(m_attachmentId);
    args.appendInt64(m_dataChunkOffset);
    // A request decoded from three elements is therefore written back with four, the default
    // having become an explicit value.
    args.appendInt32(m_dataChunkLength);
    return args;
}

QString AttachmentChunkRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
                                QStringLiteral("client_server_protocol::AttachmentChunkRequest::toString")),
        QString());
    builder.addBool(QStringLiteral("m_isNull"), isNull());
    builder.add(QStringLiteral("requestId()"), QString::number(requestId()));
    builder.add(QStringLiteral("m_attachmentId"), QString::number(m_attachmentId));
    builder.add(QStringLiteral("m_dataChunkOffset"), QString::number(m_dataChunkOffset));
    builder.add(QStringLiteral("m_dataChunkLength"), QString::number(m_dataChunkLength));
    return builder.toString();
}

} // namespace client_server_protocol
