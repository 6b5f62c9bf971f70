/*
 * Converts the request for summary checksums to and from an argument list. No room is named in it;
 * apart from the request id, the page size is its only value. fromArgs accepts lists without a
 * page size by starting from the default, whereas toArgs writes the size each time. A failed read
 * is logged and gives the null request.
 */
#include "text_message/sync/TextMessageSummaryChecksumsRequest.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

namespace client_server_protocol {

// A null request holds page size 0, not the default of 10, which only fromArgs fills in.
TextMessageSummaryChecksumsRequest::TextMessageSummaryChecksumsRequest()
    : Request(NetworkMessageType::TextMessageSummaryChecksumsRequest)
{ }

TextMessageSummaryChecksumsRequest::TextMessageSummaryChecksumsRequest(
    qint32 requestId, qint32 textMessagesPerPage)
    : Request(NetworkMessageType::TextMessageSummaryChecksumsRequest, requestId)
    , m_textMessagesPerPage(textMessagesPerPage)
{ }

TextMessageSummaryChecksumsRequest TextMessageSummaryChecksumsRequest::fromArgs(const ArgList &args)
{
    // The page size is read by an exact count: a longer list keeps the default too.
    constexpr qsizetype SizeWithTextMessagesPerPage = 2;

    qint32 requestId = 0;
    qint32 textMessagesPerPage = DefaultTextMessagesPerPage;
    bool ok = args.getInt32(0, &requestId);
    // [7] gives 10 entries per page, [7, 20] gives 20, and [7, 20, 1] gives 10 because the count
    // is no longer two. When there are exactly two elements, the second must be a readable Int32
    // or the whole request is null.
    if (ok && args.size() == SizeWithTextMessagesPerPage) {
        ok = args.getInt32(1, &textMessagesPerPage);
    }
    if (!ok) {
        qCritical() << "Wrong args:" << args.toString();
        return TextMessageSummaryChecksumsRequest();
    }
    return TextMessageSummaryChecksumsRequest(requestId, textMessagesPerPage);
}

ArgList TextMessageSummaryChecksumsRequest::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    args.appendInt32(m_textMessagesPerPage);
    return args;
}

QString TextMessageSummaryChecksumsRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(QStringLiteral(
                                "client_server_protocol::TextMessageSummaryChecksumsRequest::toString")),
        QString());
    builder.addBool(QStringLiteral("m_isNull"), isNull());
    builder.add(QStringLiteral("requestId()"), QString::number(requestId()));
    builder.add(QStringLiteral("m_textMessagesPerPage"), QString::number(m_textMessagesPerPage));
    return builder.toString();
}

} // namespace client_server_protocol
