/*
 * Carries a room id and a set of user ids between their typed form and the network's argument
 * list. fromArgs takes the elements through one ArgReader in the order in which toArgs appends
 * them, so a change to one needs the same change to the other. Arguments that cannot be read are
 * logged and give the null request.
 */
#include "nudge/SendNudgeRequest.h"

#include "impl/EntityIdArgs.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

namespace client_server_protocol {

SendNudgeRequest::SendNudgeRequest()
    : Request(NetworkMessageType::SendNudgeRequest)
{ }

SendNudgeRequest::SendNudgeRequest(qint32 requestId, qint64 roomId, const FlatSet<qint64> &userIds)
    : Request(NetworkMessageType::SendNudgeRequest, requestId)
    , m_roomId(roomId)
    , m_userIds(userIds)
{ }

SendNudgeRequest SendNudgeRequest::fromArgs(const ArgList &args)
{
    ArgReader reader(args);
    const qint32 requestId = reader.readInt32();
    const qint64 roomId = reader.readInt64();
    const FlatSet<qint64> userIds = client_server_protocol_impl::EntityIdArgs::readIdSet(reader);
    // One check covers the three reads above, so their results must not be used before it.
    if (reader.hasError()) {
        qCritical() << "Wrong args:" << args.toString();
        return SendNudgeRequest();
    }
    return SendNudgeRequest(requestId, roomId, userIds);
}

ArgList SendNudgeRequest::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    args.appendInt64(m_roomId);
    // Written from the set, not from the list as received: user ids that arrived as 5, 3, 5 go out
    // as 3, 5.
    args.appendInt64List(m_userIds.values());
    return args;
}

QString SendNudgeRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
                                QStringLiteral("client_server_protocol::SendNudgeRequest::toString")),
        QString());
    builder.addBool(QStringLiteral("m_isNull"), isNull());
    builder.add(QStringLiteral("requestId()"), QString::number(requestId()));
    builder.add(QStringLiteral("m_roomId"), QString::number(m_roomId));
    builder.addInt64List(QStringLiteral("m_userIds"), m_userIds.values());
    return builder.toString();
}

} // namespace client_server_protocol
