/*
 * Turns a deletion request into a list of request id and attachment id and back. The list does not
 * say what is to be done with the attachment; that rests on the message type given to the base
 * class, which both constructors must set alike.
 */
#include "attachment/delete/DeleteAttachmentRequest.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

namespace client_server_protocol {

DeleteAttachmentRequest::DeleteAttachmentRequest()
    : Request(NetworkMessageType::DeleteAttachmentRequest)
{ }

DeleteAttachmentRequest::DeleteAttachmentRequest(qint32 requestId, qint64 attachmentId)
    : Request(NetworkMessageType::DeleteAttachmentRequest, requestId)
    , m_attachmentId(attachmentId)
{ }

DeleteAttachmentRequest DeleteAttachmentRequest::fromArgs(const ArgList &args)
{
    qint32 requestId = 0;
    qint64 attachmentId = 0;
    // Both elements are needed. With the request id readable but the attachment id missing, the id
    // already read is dropped too.
    if (!args.getInt32(0, &requestId) || !args.getInt64(1, &attachmentId)) {
        qCritical() << "Wrong args:" << args.toString();
        return DeleteAttachmentRequest();
    }
    return DeleteAttachmentRequest(requestId, attachmentId);
}

ArgList DeleteAttachmentRequest::toArgs() const
{
    ArgList args;
    // The request id goes first, at position 0, where fromArgs looks for it; for request 5 and
    // attachment 12 the list is [5, 12].
    args.appendInt32(requestId());
    args.appendInt64(m_attachmentId);
    return args;
}

QString DeleteAttachmentRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
                                QStringLiteral("client_server_protocol::DeleteAttachmentRequest::toString")),
        QString());
    builder.addBool(QStringLiteral("m_isNull"), isNull());
    builder.add(QStringLiteral("m_attachmentId"), QString::number(m_attachmentId));
    return builder.toString();
}

} // namespace client_server_protocol
