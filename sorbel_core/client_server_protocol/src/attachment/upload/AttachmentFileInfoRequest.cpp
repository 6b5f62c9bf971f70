/*
 * Carries a request id and an attachment id to and from a positional argument list. toArgs writes
 * them at index 0 and 1, and fromArgs reads the same indexes with the same widths, so the two
 * methods have to change together.
 */
#include "attachment/upload/AttachmentFileInfoRequest.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

namespace client_server_protocol {

AttachmentFileInfoRequest::AttachmentFileInfoRequest()
    : Request(NetworkMessageType::AttachmentFileInfoRequest)
{ }

AttachmentFileInfoRequest::AttachmentFileInfoRequest(qint32 requestId, qint64 attachmentId)
    : Request(NetworkMessageType::AttachmentFileInfoRequest, requestId)
    , m_attachmentId(attachmentId)
{ }

AttachmentFileInfoRequest AttachmentFileInfoRequest::fromArgs(const ArgList &args)
{
    qint32 requestId = 0;
    qint64 attachmentId = 0;
    // One failed read rejects the whole list, so the constructor with values only runs when both
    // ids were read.
    if (!args.getInt32(0, &requestId) || !args.getInt64(1, &attachmentId)) {
        qCritical() << "Wrong args:" << args.toString();
        return AttachmentFileInfoRequest();
    }
    return AttachmentFileInfoRequest(requestId, attachmentId);
}

ArgList AttachmentFileInfoRequest::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    args.appendInt64(m_attachmentId);
    return args;
}

QString AttachmentFileInfoRequest::toString() const
{
    // The base text is left empty here, which is why the null flag and the request id are added by
    // hand below.
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(QStringLiteral(
                                "client_server_protocol::AttachmentFileInfoRequest::toString")),
        QString());
    builder.addBool(QStringLiteral("m_isNull"), isNull());
    builder.add(QStringLiteral("requestId()"), QString::number(requestId()));
    builder.add(QStringLiteral("m_attachmentId"), QString::number(m_attachmentId));
    return builder.toString();
}

} // namespace client_server_protocol
