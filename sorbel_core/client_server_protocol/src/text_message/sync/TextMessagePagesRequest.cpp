/*
 * Converts the request for a room's pages to and from an argument list, with a page size that may
 * be absent on reading. fromArgs starts from the default size and replaces it only when the
 * element count matches exactly. toArgs has no short form, so a request decoded from two elements
 * is written back with three.
 */
#include "text_message/sync/TextMessagePagesRequest.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

namespace client_server_protocol {

// The page size stays 0 here, as the member is initialised; the default of 10 comes in only
// through fromArgs.
TextMessagePagesRequest::TextMessagePagesRequest()
    : Request(NetworkMessageType::TextMessagePagesRequest)
{ }

TextMessagePagesRequest::TextMessagePagesRequest(qint32 requestId, qint64 roomId, qint32 textMessagesPerPage)
    : Request(NetworkMessageType::TextMessagePagesRequest, requestId)
    , m_roomId(roomId)
    , m_textMessagesPerPage(textMessagesPerPage)
{ }

TextMessagePagesRequest TextMessagePagesRequest::fromArgs(const ArgList &args)
{
    // The page size is read by an exact count: a longer list keeps the default too.
    constexpr qsizetype SizeWithTextMessagesPerPage = 3;

    qint32 requestId = 0;
    qint64 roomId = 0;
    qint32 textMessagesPerPage = DefaultTextMessagesPerPage;
    bool ok = args.getInt32(0, &requestId) && args.getInt64(1, &roomId);
    // [7, 42] gives 10 entries per page, [7, 42, 25] gives 25, and [7, 42, 25, 1] gives 10 again.
    // With exactly three elements, a third one that cannot be read as Int32 fails the whole
    // request instead of falling back to 10.
    if (ok && args.size() == SizeWithTextMessagesPerPage) {
        ok = args.getInt32(2, &textMessagesPerPage);
    }
    if (!ok) {
        qCritical() << "Wrong args:" << args.toString();
        return TextMessagePagesRequest();
    }
    return TextMessagePagesRequest(requestId, roomId, textMessagesPerPage);
}

ArgList TextMessagePagesRequest::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    args.appendInt64(m_roomId);
    args.appendInt32(m_textMessagesPerPage);
    return args;
}

QString TextMessagePagesRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
                                QStringLiteral("client_server_protocol::TextMessagePagesRequest::toString")),
        QString());
    builder.addBool(QStringLiteral("m_isNull"), isNull());
    builder.add(QStringLiteral("requestId()"), QString::number(requestId()));
    builder.add(QStringLiteral("m_roomId"), QString::number(m_roomId));
    builder.add(QStringLiteral("m_textMessagesPerPage"), QString::number(m_textMessagesPerPage));
    return builder.toString();
}

} // namespace client_server_protocol
