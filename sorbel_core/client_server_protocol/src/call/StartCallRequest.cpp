/*
 * Carries a room and the set of users to ring through an argument list. fromArgs lets one
 * ArgReader pass over the request id, the room id and the callee list in turn, and checks for
 * errors once at the end; toArgs appends in the same order.
 */
#include "call/StartCallRequest.h"

#include "impl/EntityIdArgs.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

namespace client_server_protocol {

using client_server_protocol_impl::EntityIdArgs;

StartCallRequest::StartCallRequest()
    : Request(NetworkMessageType::StartCallRequest)
{ }

StartCallRequest::StartCallRequest(qint32 requestId, qint64 roomId, const FlatSet<qint64> &calleeUserIds)
    : Request(NetworkMessageType::StartCallRequest, requestId)
    , m_roomId(roomId)
    , m_calleeUserIds(calleeUserIds)
{ }

StartCallRequest StartCallRequest::fromArgs(const ArgList &args)
{
    ArgReader reader(args);
    const qint32 requestId = reader.readInt32();
    const qint64 roomId = reader.readInt64();
    // Takes over the same reader, which now stands at the list; moved above the two ids, it would
    // start at the request id.
    const FlatSet<qint64> calleeUserIds = EntityIdArgs::readIdSet(reader);
    if (reader.hasError()) {
        qCritical() << "Wrong args:" << args.toString();
        return StartCallRequest();
    }
    return StartCallRequest(requestId, roomId, calleeUserIds);
}

ArgList StartCallRequest::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    args.appendInt64(m_roomId);
    // Callees received as 9, 4, 9 are held and sent on as 4, 9, so a list may come out different
    // from how it arrived.
    args.appendInt64List(m_calleeUserIds.values());
    return args;
}

QString StartCallRequest::toString() const
{
    // With an empty base text, the null flag and request id have to be added here.
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
                                QStringLiteral("client_server_protocol::StartCallRequest::toString")),
        QString());
    builder.addBool(QStringLiteral("m_isNull"), isNull());
    builder.add(QStringLiteral("requestId()"), QString::number(requestId()));
    builder.add(QStringLiteral("m_roomId"), QString::number(m_roomId));
    builder.addInt64List(QStringLiteral("m_calleeUserIds"), m_calleeUserIds.values());
    return builder.toString();
}

} // namespace client_server_protocol
