/*
 * Carries a change of issue status between typed fields and the network argument list. fromArgs
 * reads back what toArgs appended, in the same order and integer widths, and the status crosses as
 * a plain number. Failed reads end in the null request, while an unknown status number does not.
 */
#include "text_message/update/SetIssueStatusRequest.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

namespace client_server_protocol {

SetIssueStatusRequest::SetIssueStatusRequest()
    : Request(NetworkMessageType::SetIssueStatusRequest)
{ }

SetIssueStatusRequest::SetIssueStatusRequest(qint32 requestId, qint64 textMessageId, IssueStatus issueStatus)
    : Request(NetworkMessageType::SetIssueStatusRequest, requestId)
    , m_textMessageId(textMessageId)
    , m_issueStatus(issueStatus)
{ }

SetIssueStatusRequest SetIssueStatusRequest::fromArgs(const ArgList &args)
{
    ArgReader reader(args);
    const qint32 requestId = reader.readInt32();
    const qint64 textMessageId = reader.readInt64();
    // Kept as a raw number until the error check has passed, so a failed read never reaches the
    // enumeration.
    const qint8 value = reader.readInt8();
    if (reader.hasError()) {
        qCritical() << "Wrong args:" << args.toString();
        return SetIssueStatusRequest();
    }
    // An unknown number still gives a non-null request, which the receiver cannot tell from one
    // that was sent with Backlog.
    return SetIssueStatusRequest(requestId, textMessageId, IssueStatus::fromInt(value));
}

ArgList SetIssueStatusRequest::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    args.appendInt64(m_textMessageId);
    // Narrowed to match readInt8 in fromArgs; a status value above 127 would not survive the trip.
    args.appendInt8(qint8(m_issueStatus.value()));
    return args;
}

QString SetIssueStatusRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
                                QStringLiteral("client_server_protocol::SetIssueStatusRequest::toString")),
        QString());
    builder.add(QStringLiteral("requestId()"), QString::number(requestId()));
    builder.add(QStringLiteral("m_textMessageId"), QString::number(m_textMessageId));
    builder.add(QStringLiteral("m_issueStatus.name()"), m_issueStatus.name());
    return builder.toString();
}

} // namespace client_server_protocol
