/*
 * Carries the page list of one room as a single byte array behind the request id and room id.
 * NetworkMessageUtil packs and unpacks the pages, so their inner layout can change there without
 * touching the indexes used here. Reading is all or nothing: no partly filled response is
 * returned.
 */
#include "attachment/AttachmentPagesResponse.h"

#include "impl/NetworkMessageUtil.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

namespace client_server_protocol {

AttachmentPagesResponse::AttachmentPagesResponse()
    : Response(NetworkMessageType::AttachmentPagesResponse)
{ }

// The empty ResponseError is what a decoded response gets as well, since the list holds no error
// to restore.
AttachmentPagesResponse::AttachmentPagesResponse(
    qint32 requestId, qint64 roomId, const EntityPageList &attachmentPages)
    : Response(NetworkMessageType::AttachmentPagesResponse, requestId, ResponseError())
    , m_roomId(roomId)
    , m_attachmentPages(attachmentPages)
{ }

AttachmentPagesResponse AttachmentPagesResponse::fromArgs(const ArgList &args)
{
    qint32 requestId = 0;
    qint64 roomId = 0;
    QByteArray pagesBytes;
    EntityPageList attachmentPages;
    // Element 2 has to be fetched before the page decoder sees pagesBytes; the order of the ||
    // operands ensures it. If the bytes do not decode, the request id and room id already read are
    // dropped too.
    if (!args.getInt32(0, &requestId) || !args.getInt64(1, &roomId) || !args.getByteArray(2, &pagesBytes)
        || !client_server_protocol_impl::NetworkMessageUtil::fromByteArray(pagesBytes, &attachmentPages)) {
        qCritical() << "Wrong args:" << args.toString();
        return AttachmentPagesResponse();
    }
    return AttachmentPagesResponse(requestId, roomId, attachmentPages);
}

ArgList AttachmentPagesResponse::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    args.appendInt64(m_roomId);
    args.appendByteArray(client_server_protocol_impl::NetworkMessageUtil::toByteArray(m_attachmentPages));
    return args;
}

QString AttachmentPagesResponse::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
                                QStringLiteral("client_server_protocol::AttachmentPagesResponse::toString")),
        Response::toString());
    builder.add(QStringLiteral("m_roomId"), QString::number(m_roomId));
    builder.add(QStringLiteral("m_attachmentPages.toString()"), m_attachmentPages.toString());
    return builder.toString();
}

} // namespace client_server_protocol
