/*
 * Converts the request to delete one text message between its object form and a positional
 * argument list. toArgs and fromArgs must keep the same order and integer widths, because elements
 * are fetched by index and kind. A list that cannot be read gives no error code: fromArgs logs it
 * and returns the default-constructed request, so callers have to test isNull() before they use
 * the id.
 */
#include "text_message/delete/DeleteTextMessageRequest.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

namespace client_server_protocol {

DeleteTextMessageRequest::DeleteTextMessageRequest()
    : Request(NetworkMessageType::DeleteTextMessageRequest)
{ }

DeleteTextMessageRequest::DeleteTextMessageRequest(qint32 requestId, qint64 textMessageId)
    : Request(NetworkMessageType::DeleteTextMessageRequest, requestId)
    , m_textMessageId(textMessageId)
{ }

DeleteTextMessageRequest DeleteTextMessageRequest::fromArgs(const ArgList &args)
{
    qint32 requestId = 0;
    qint64 textMessageId = 0;
    // The chain stops at the first element that cannot be read. Elements after index 1 are not
    // looked at, so a longer list is still accepted.
    if (!args.getInt32(0, &requestId) || !args.getInt64(1, &textMessageId)) {
        qCritical() << "Wrong args:" << args.toString();
        return DeleteTextMessageRequest();
    }
    return DeleteTextMessageRequest(requestId, textMessageId);
}

ArgList DeleteTextMessageRequest::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    args.appendInt64(m_textMessageId);
    return args;
}

QString DeleteTextMessageRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
                                QStringLiteral("client_server_protocol::DeleteTextMessageRequest::toString")),
        QString());
    builder.addBool(QStringLiteral("m_isNull"), isNull());
    builder.add(QStringLiteral("m_textMessageId"), QString::number(m_textMessageId));
    return builder.toString();
}

} // namespace client_server_protocol
