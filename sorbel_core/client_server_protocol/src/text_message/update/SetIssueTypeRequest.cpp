/*
 * Carries a change of issue type between typed fields and the network argument list, with a
 * one-line form for logs. Encoding and decoding mirror one another element by element, so the
 * type's number has to keep its place after the two ids. Decoding fails as a whole: either the
 * fields come from the list or the null request is returned.
 */
#include "text_message/update/SetIssueTypeRequest.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

namespace client_server_protocol {

SetIssueTypeRequest::SetIssueTypeRequest()
    : Request(NetworkMessageType::SetIssueTypeRequest)
{ }

SetIssueTypeRequest::SetIssueTypeRequest(qint32 requestId, qint64 textMessageId, IssueType issueType)
    : Request(NetworkMessageType::SetIssueTypeRequest, requestId)
    , m_textMessageId(textMessageId)
    , m_issueType(issueType)
{ }

SetIssueTypeRequest SetIssueTypeRequest::fromArgs(const ArgList &args)
{
    ArgReader reader(args);
    const qint32 requestId = reader.readInt32();
    const qint64 textMessageId = reader.readInt64();
    const qint8 value = reader.readInt8();
    // One check after the last read covers the three of them; the locals mean nothing before it.
    if (reader.hasError()) {
        qCritical() << "Wrong args:" << args.toString();
        // The request id is dropped too, even if it was readable, so the result cannot be matched
        // to its sender's request.
        return SetIssueTypeRequest();
    }
    return SetIssueTypeRequest(requestId, textMessageId, IssueType::fromInt(value));
}

ArgList SetIssueTypeRequest::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    args.appendInt64(m_textMessageId);
    args.appendInt8(qint8(m_issueType.value()));
    return args;
}

QString SetIssueTypeRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
                                QStringLiteral("client_server_protocol::SetIssueTypeRequest::toString")),
        QString());
    builder.add(QStringLiteral("requestId()"), QString::number(requestId()));
    builder.add(QStringLiteral("m_textMessageId"), QString::number(m_textMessageId));
    builder.add(QStringLiteral("m_issueType.name()"), m_issueType.name());
    return builder.toString();
}

} // namespace client_server_protocol
