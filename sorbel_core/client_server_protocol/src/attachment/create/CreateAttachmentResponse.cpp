/*
 * Encodes and decodes the reply to an attachment creation, which holds an error and an attachment
 * side by side. Both are nested byte arrays with their own formats, so decoding first splits the
 * outer list with an ArgReader and then parses the inner parts. toArgs has to append in the order
 * in which fromArgs reads.
 */
#include "attachment/create/CreateAttachmentResponse.h"

#include "core/AttachmentSerializer.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

namespace client_server_protocol {

CreateAttachmentResponse::CreateAttachmentResponse()
    : Response(NetworkMessageType::CreateAttachmentResponse)
{ }

// Shorthand for a reply without an error: the empty ResponseError is still encoded by toArgs, so
// the attachment stays in third place.
CreateAttachmentResponse::CreateAttachmentResponse(qint32 requestId, const Attachment &attachment)
    : Response(NetworkMessageType::CreateAttachmentResponse, requestId, ResponseError())
    , m_attachment(attachment)
{ }

CreateAttachmentResponse::CreateAttachmentResponse(
    qint32 requestId, const ResponseError &error, const Attachment &attachment)
    : Response(NetworkMessageType::CreateAttachmentResponse, requestId, error)
    , m_attachment(attachment)
{ }

CreateAttachmentResponse CreateAttachmentResponse::fromArgs(const ArgList &args)
{
    ArgReader reader(args);
    // The reader takes elements in sequence, so each read needs its own statement; as arguments of
    // one call they could be evaluated in any order.
    const qint32 requestId = reader.readInt32();
    const QByteArray errorBytes = reader.readByteArray();
    const QByteArray attachmentBytes = reader.readByteArray();
    Attachment attachment;
    // One check after the three reads covers them all, and it comes first so that the attachment
    // bytes are parsed only when the reads succeeded.
    if (reader.hasError() || !AttachmentSerializer::fromByteArray(attachmentBytes, &attachment)) {
        qCritical() << "Wrong args:" << args.toString();
        return CreateAttachmentResponse();
    }
    return CreateAttachmentResponse(requestId, ResponseError::fromByteArray(errorBytes), attachment);
}

ArgList CreateAttachmentResponse::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    args.appendByteArray(error().toByteArray());
    args.appendByteArray(AttachmentSerializer::toByteArray(m_attachment));
    return args;
}

QString CreateAttachmentResponse::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
                                QStringLiteral("client_server_protocol::CreateAttachmentResponse::toString")),
        Response::toString());
    builder.add(QStringLiteral("m_attachment.toString()"), m_attachment.toString());
    return builder.toString();
}

} // namespace client_server_protocol
