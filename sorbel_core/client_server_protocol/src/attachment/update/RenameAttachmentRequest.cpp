/*
 * Converts the request for a new attachment file name between its typed form and a positional
 * argument list, and prints it for logs. Decoding fetches by index what encoding appends, so a
 * change of order must be made on both sides. A list that does not fit is logged and gives a
 * default-built request.
 */
#include "attachment/update/RenameAttachmentRequest.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

namespace client_server_protocol {

RenameAttachmentRequest::RenameAttachmentRequest()
    : Request(NetworkMessageType::RenameAttachmentRequest)
{ }

RenameAttachmentRequest::RenameAttachmentRequest(
    qint32 requestId, qint64 attachmentId, const QString &attachmentFileName)
    : Request(NetworkMessageType::RenameAttachmentRequest, requestId)
    , m_attachmentId(attachmentId)
    , m_attachmentFileName(attachmentFileName)
{ }

RenameAttachmentRequest RenameAttachmentRequest::fromArgs(const ArgList &args)
{
    qint32 requestId = 0;
    qint64 attachmentId = 0;
    QString attachmentFileName;
    // The test covers whether the three arguments can be read, not what the name contains; rules
    // about acceptable names belong to the code that handles the request.
    if (!args.getInt32(0, &requestId) || !args.getInt64(1, &attachmentId)
        || !args.getString(2, &attachmentFileName)) {
        qCritical() << "Wrong args:" << args.toString();
        return RenameAttachmentRequest();
    }
    return RenameAttachmentRequest(requestId, attachmentId, attachmentFileName);
}

ArgList RenameAttachmentRequest::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    args.appendInt64(m_attachmentId);
    // Third append, matching index 2 in decoding.
    args.appendString(m_attachmentFileName);
    return args;
}

QString RenameAttachmentRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
                                QStringLiteral("client_server_protocol::RenameAttachmentRequest::toString")),
        QString());
    builder.addBool(QStringLiteral("m_isNull"), isNull());
    builder.add(QStringLiteral("m_attachmentId"), QString::number(m_attachmentId));
    builder.add(QStringLiteral("m_attachmentFileName"), m_attachmentFileName);
    return builder.toString();
}

} // namespace client_server_protocol
