/*
 * Packs the page list of one room into an argument list and rebuilds it from there. The request id
 * and room id are elements of their own, and NetworkMessageUtil turns the pages into one byte
 * array and back. A response has one of three forms, set by its constructor: null, refused with an
 * error, or filled with pages. fromArgs yields only the first and the last of these.
 */
#include "text_message/sync/TextMessagePagesResponse.h"

#include "impl/NetworkMessageUtil.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

namespace client_server_protocol {

using client_server_protocol_impl::NetworkMessageUtil;

TextMessagePagesResponse::TextMessagePagesResponse()
    : Response(NetworkMessageType::TextMessagePagesResponse)
{ }

// Room id and pages keep their defaults, so a receiver must look at the error before it reads
// them.
TextMessagePagesResponse::TextMessagePagesResponse(qint32 requestId, const ResponseError &error)
    : Response(NetworkMessageType::TextMessagePagesResponse, requestId, error)
{ }

TextMessagePagesResponse::TextMessagePagesResponse(
    qint32 requestId, qint64 roomId, const EntityPageList &textMessagePages)
    : Response(NetworkMessageType::TextMessagePagesResponse, requestId, ResponseError())
    , m_roomId(roomId)
    , m_textMessagePages(textMessagePages)
{ }

TextMessagePagesResponse TextMessagePagesResponse::fromArgs(const ArgList &args)
{
    qint32 requestId = 0;
    qint64 roomId = 0;
    QByteArray pagesBytes;
    EntityPageList textMessagePages;
    // Unpacking the pages is part of the same condition, so bytes that NetworkMessageUtil rejects
    // are logged and answered with the null response just like a missing element.
    if (!args.getInt32(0, &requestId) || !args.getInt64(1, &roomId) || !args.getByteArray(2, &pagesBytes)
        || !NetworkMessageUtil::fromByteArray(pagesBytes, &textMessagePages)) {
        qCritical() << "Wrong args:" << args.toString();
        return TextMessagePagesResponse();
    }
    return TextMessagePagesResponse(requestId, roomId, textMessagePages);
}

ArgList TextMessagePagesResponse::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    args.appendInt64(m_roomId);
    // This must stay the third element, since fromArgs looks for the pages at index 2.
    args.appendByteArray(NetworkMessageUtil::toByteArray(m_textMessagePages));
    return args;
}

QString TextMessagePagesResponse::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
                                QStringLiteral("client_server_protocol::TextMessagePagesResponse::toString")),
        Response::toString());
    builder.add(QStringLiteral("m_roomId"), QString::number(m_roomId));
    builder.add(QStringLiteral("m_textMessagePages.toString()"), m_textMessagePages.toString());
    return builder.toString();
}

} // namespace client_server_protocol
