/*
 * Converts the request that reports an attachment's state between its typed form and a positional
 * argument list, and prints it for logs. The state travels as a small number and is turned back
 * into its own type after the arguments have been read. A list that does not fit gives a
 * default-built request, whereas an unknown state number does not make decoding fail.
 */
#include "attachment/update/UpdateAttachmentStateRequest.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

namespace client_server_protocol {

UpdateAttachmentStateRequest::UpdateAttachmentStateRequest()
    : Request(NetworkMessageType::UpdateAttachmentStateRequest)
{ }

UpdateAttachmentStateRequest::UpdateAttachmentStateRequest(
    qint32 requestId, qint64 attachmentId, AttachmentState attachmentState)
    : Request(NetworkMessageType::UpdateAttachmentStateRequest, requestId)
    , m_attachmentId(attachmentId)
    , m_attachmentState(attachmentState)
{ }

UpdateAttachmentStateRequest UpdateAttachmentStateRequest::fromArgs(const ArgList &args)
{
    qint32 requestId = 0;
    qint64 attachmentId = 0;
    // Held as a plain number first, since what arrives need not belong to the enumeration.
    qint8 attachmentStateValue = 0;
    if (!args.getInt32(0, &requestId) || !args.getInt64(1, &attachmentId)
        || !args.getInt8(2, &attachmentStateValue)) {
        qCritical() << "Wrong args:" << args.toString();
        return UpdateAttachmentStateRequest();
    }
    // An unknown number keeps the request id and attachment id intact, so the request can still be
    // matched to its answer. Encoding such a request again writes the number of the replacement
    // state, not the one received.
    return UpdateAttachmentStateRequest(
        requestId, attachmentId, AttachmentState::fromInt(attachmentStateValue));
}

ArgList UpdateAttachmentStateRequest::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    args.appendInt64(m_attachmentId);
    args.appendInt8(m_attachmentState.value());
    return args;
}

QString UpdateAttachmentStateRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(QStringLiteral(
                                "client_server_protocol::UpdateAttachmentStateRequest::toString")),
        QString());
    builder.addBool(QStringLiteral("m_isNull"), isNull());
    builder.add(QStringLiteral("requestId()"), QString::number(requestId()));
    builder.add(QStringLiteral("m_attachmentId"), QString::number(m_attachmentId));
    builder.add(QStringLiteral("m_attachmentState.name()"), m_attachmentState.name());
    return builder.toString();
}

} // namespace client_server_protocol
