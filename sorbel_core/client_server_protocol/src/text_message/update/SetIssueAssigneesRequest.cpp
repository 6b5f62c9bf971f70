/*
 * Converts a request to set an issue's assignees between its typed form and the argument list sent
 * over the network, and prints it for logs. The order in which toArgs appends is the order in
 * which fromArgs reads, so a change to one needs the same change in the other. A list that cannot
 * be read is logged and comes back as the default-built request, which a caller recognises through
 * isNull().
 */
#include "text_message/update/SetIssueAssigneesRequest.h"

#include "impl/EntityIdArgs.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

namespace client_server_protocol {

using client_server_protocol_impl::EntityIdArgs;

SetIssueAssigneesRequest::SetIssueAssigneesRequest()
    : Request(NetworkMessageType::SetIssueAssigneesRequest)
{ }

SetIssueAssigneesRequest::SetIssueAssigneesRequest(
    qint32 requestId, qint64 textMessageId, const FlatSet<qint64> &issueAssigneesUserIds)
    : Request(NetworkMessageType::SetIssueAssigneesRequest, requestId)
    , m_textMessageId(textMessageId)
    , m_issueAssigneesUserIds(issueAssigneesUserIds)
{ }

SetIssueAssigneesRequest SetIssueAssigneesRequest::fromArgs(const ArgList &args)
{
    ArgReader reader(args);
    const qint32 requestId = reader.readInt32();
    const qint64 textMessageId = reader.readInt64();
    // Passing the reader on keeps its position, so this must stay after the two ids.
    const FlatSet<qint64> issueAssigneesUserIds = EntityIdArgs::readIdSet(reader);
    if (reader.hasError()) {
        qCritical() << "Wrong args:" << args.toString();
        return SetIssueAssigneesRequest();
    }
    return SetIssueAssigneesRequest(requestId, textMessageId, issueAssigneesUserIds);
}

ArgList SetIssueAssigneesRequest::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    args.appendInt64(m_textMessageId);
    // The set's order is what travels: ids received as 7, 3, 7 are written back as 3, 7.
    args.appendInt64List(m_issueAssigneesUserIds.values());
    return args;
}

QString SetIssueAssigneesRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
                                QStringLiteral("client_server_protocol::SetIssueAssigneesRequest::toString")),
        QString());
    // Tells a failed decode from a request that really carries message id 0, the field's default.
    builder.addBool(QStringLiteral("m_isNull"), isNull());
    builder.add(QStringLiteral("requestId()"), QString::number(requestId()));
    builder.add(QStringLiteral("m_textMessageId"), QString::number(m_textMessageId));
    builder.addInt64List(QStringLiteral("m_issueAssigneesUserIds"), m_issueAssigneesUserIds.values());
    return builder.toString();
}

} // namespace client_server_protocol
