/*
 * Converts the request that marks messages as read between its object form and an argument list.
 * Ids and read times travel as two parallel lists matched by position, and the second may be
 * absent or empty. fromArgs checks this pairing, so code that receives a decoded request can index
 * both lists together once it has seen that the times are not empty. A list that fails a check is
 * logged and becomes a null request.
 */
#include "text_message/read_timestamps/SetTextMessagesReadTimestampsRequest.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

namespace client_server_protocol {

SetTextMessagesReadTimestampsRequest::SetTextMessagesReadTimestampsRequest()
    : Request(NetworkMessageType::SetTextMessagesReadTimestampsRequest)
{ }

// The lengths are not compared here, so code that builds a request directly has to pass no times
// or one per id; otherwise the receiving fromArgs refuses it.
SetTextMessagesReadTimestampsRequest::SetTextMessagesReadTimestampsRequest(
    qint32 requestId, const QList<qint64> &textMessageIds, const QList<qint64> &readTimestamps)
    : Request(NetworkMessageType::SetTextMessagesReadTimestampsRequest, requestId)
    , m_textMessageIds(textMessageIds)
    , m_readTimestamps(readTimestamps)
{ }

SetTextMessagesReadTimestampsRequest SetTextMessagesReadTimestampsRequest::fromArgs(const ArgList &args)
{
    // Lists of older clients end after the ids.
    constexpr qsizetype MinSizeWithReadTimestamps = 3;

    qint32 requestId = 0;
    QList<qint64> textMessageIds;
    QList<qint64> readTimestamps;
    bool ok = args.getInt32(0, &requestId) && args.getInt64List(1, &textMessageIds);
    // With two elements this is skipped and the times stay empty. With three or more, element 2
    // has to be an Int64List, and another kind fails the whole request instead of counting as
    // absent.
    if (ok && args.size() >= MinSizeWithReadTimestamps) {
        ok = args.getInt64List(2, &readTimestamps);
    }
    if (!ok) {
        qCritical() << "Wrong args:" << args.toString();
        return SetTextMessagesReadTimestampsRequest();
    }
    // Three ids with no times pass, three ids with two times do not, and neither does one time
    // without an id.
    if (!readTimestamps.isEmpty() && readTimestamps.size() != textMessageIds.size()) {
        qCritical() << "Wrong readTimestamps size";
        return SetTextMessagesReadTimestampsRequest();
    }
    return SetTextMessagesReadTimestampsRequest(requestId, textMessageIds, readTimestamps);
}

ArgList SetTextMessagesReadTimestampsRequest::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    args.appendInt64List(m_textMessageIds);
    // Written even when empty. The reader then finds three elements, reads an empty list and
    // arrives at the same state as for a list without times.
    args.appendInt64List(m_readTimestamps);
    return args;
}

QString SetTextMessagesReadTimestampsRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(QStringLiteral(
                                "client_server_protocol::SetTextMessagesReadTimestampsRequest::toString")),
        QString());
    builder.addBool(QStringLiteral("m_isNull"), isNull());
    builder.add(QStringLiteral("requestId()"), QString::number(requestId()));
    builder.add(QStringLiteral("m_textMessageIds.size()"), QString::number(m_textMessageIds.size()));
    builder.add(QStringLiteral("m_readTimestamps.size()"), QString::number(m_readTimestamps.size()));
    return builder.toString();
}

} // namespace client_server_protocol
