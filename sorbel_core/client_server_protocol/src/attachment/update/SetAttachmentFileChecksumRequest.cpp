/*
 * Converts the request that hands over a file checksum between its typed form and a positional
 * argument list, and prints it for logs. The checksum passes through as plain bytes in both
 * directions, and decoding reads by index what encoding appends. A list that does not fit is
 * logged and gives a default-built request.
 */
#include "attachment/update/SetAttachmentFileChecksumRequest.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

namespace client_server_protocol {

SetAttachmentFileChecksumRequest::SetAttachmentFileChecksumRequest()
    : Request(NetworkMessageType::SetAttachmentFileChecksumRequest)
{ }

SetAttachmentFileChecksumRequest::SetAttachmentFileChecksumRequest(
    qint32 requestId, qint64 attachmentId, const QByteArray &attachmentFileChecksum)
    : Request(NetworkMessageType::SetAttachmentFileChecksumRequest, requestId)
    , m_attachmentId(attachmentId)
    , m_attachmentFileChecksum(attachmentFileChecksum)
{ }

SetAttachmentFileChecksumRequest SetAttachmentFileChecksumRequest::fromArgs(const ArgList &args)
{
    qint32 requestId = 0;
    qint64 attachmentId = 0;
    QByteArray attachmentFileChecksum;
    // For example, a list of request id 7 and attachment id 42 with no checksum passes the first
    // two getters and fails the third; the request returned then carries neither 7 nor 42.
    if (!args.getInt32(0, &requestId) || !args.getInt64(1, &attachmentId)
        || !args.getByteArray(2, &attachmentFileChecksum)) {
        qCritical() << "Wrong args:" << args.toString();
        return SetAttachmentFileChecksumRequest();
    }
    return SetAttachmentFileChecksumRequest(requestId, attachmentId, attachmentFileChecksum);
}

ArgList SetAttachmentFileChecksumRequest::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    args.appendInt64(m_attachmentId);
    args.appendByteArray(m_attachmentFileChecksum);
    return args;
}

QString SetAttachmentFileChecksumRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(QStringLiteral(
                                "client_server_protocol::SetAttachmentFileChecksumRequest::toString")),
        QString());
    builder.addBool(QStringLiteral("isNull()"), isNull());
    builder.add(QStringLiteral("requestId()"), QString::number(requestId()));
    builder.add(QStringLiteral("m_attachmentId"), QString::number(m_attachmentId));
    // Printed in hex because a checksum is raw binary: its bytes need not form readable text and
    // may include zeros or control characters.
    builder.addHex(QStringLiteral("m_attachmentFileChecksum"), m_attachmentFileChecksum);
    return builder.toString();
}

} // namespace client_server_protocol
