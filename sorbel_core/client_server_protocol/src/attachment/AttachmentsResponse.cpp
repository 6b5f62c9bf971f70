/*
 * Carries a set of attachments back to the requester, leaving the encoding of the set to
 * AttachmentSerializer and handling only the list around it. Decoding takes the request id and the
 * raw bytes first and then parses the bytes; a failure at either stage gives a default-constructed
 * response.
 */
#include "attachment/AttachmentsResponse.h"

#include "core/AttachmentSerializer.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

namespace client_server_protocol {

AttachmentsResponse::AttachmentsResponse()
    : Response(NetworkMessageType::AttachmentsResponse)
{ }

// The base gets an empty ResponseError because the argument list has no place for one.
AttachmentsResponse::AttachmentsResponse(qint32 requestId, const AttachmentSet &attachments)
    : Response(NetworkMessageType::AttachmentsResponse, requestId, ResponseError())
    , m_attachments(attachments)
{ }

AttachmentsResponse AttachmentsResponse::fromArgs(const ArgList &args)
{
    qint32 requestId = 0;
    QByteArray attachmentsBytes;
    AttachmentSet attachments;
    // The order of the chain matters: attachmentsBytes must be filled before the serializer parses
    // it.
    if (!args.getInt32(0, &requestId) || !args.getByteArray(1, &attachmentsBytes)
        || !AttachmentSerializer::fromByteArray(attachmentsBytes, &attachments)) {
        qCritical() << "Wrong args:" << args.toString();
        return AttachmentsResponse();
    }
    return AttachmentsResponse(requestId, attachments);
}

ArgList AttachmentsResponse::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    args.appendByteArray(AttachmentSerializer::toByteArray(m_attachments));
    return args;
}

QString AttachmentsResponse::toString() const
{
    // The base class text goes in as the second builder argument, and this class adds just its own
    // field.
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
                                QStringLiteral("client_server_protocol::AttachmentsResponse::toString")),
        Response::toString());
    builder.add(QStringLiteral("m_attachments.size()"), QString::number(m_attachments.size()));
    return builder.toString();
}

} // namespace client_server_protocol
