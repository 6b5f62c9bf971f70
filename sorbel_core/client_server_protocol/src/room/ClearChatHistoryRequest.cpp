/*
 * Holds a request to clear a room's chat history and works out which creation times it covers. The
 * three-argument constructors both delegate to the four-argument one and give the other source its
 * unset value. toArgs() writes both sources, and fromArgs() keeps one of them, chosen by the age.
 * An age becomes a range only when the receiver asks for it, so the result depends on the clock at
 * that call and not at sending.
 */
#include "room/ClearChatHistoryRequest.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDateTime>
#include <QDebug>
#include <QtNumeric>

#include <limits>

namespace client_server_protocol {

ClearChatHistoryRequest::ClearChatHistoryRequest()
    : Request(NetworkMessageType::ClearChatHistoryRequest)
{ }

// The type of the third argument picks the overload: a TimeRange comes here, while a plain integer
// is taken as an age.
ClearChatHistoryRequest::ClearChatHistoryRequest(
    qint32 requestId, qint64 roomId, const TimeRange &topLevelTextMessageCreatedTimeRange)
    : ClearChatHistoryRequest(requestId, roomId, NoMinAge, topLevelTextMessageCreatedTimeRange)
{ }

ClearChatHistoryRequest::ClearChatHistoryRequest(
    qint32 requestId, qint64 roomId, qint64 topLevelTextMessageMinAgeMillis)
    : ClearChatHistoryRequest(requestId, roomId, topLevelTextMessageMinAgeMillis, TimeRange())
{ }

ClearChatHistoryRequest::ClearChatHistoryRequest(qint32 requestId, qint64 roomId,
    qint64 topLevelTextMessageMinAgeMillis, const TimeRange &topLevelTextMessageCreatedTimeRange)
    : Request(NetworkMessageType::ClearChatHistoryRequest, requestId)
    , m_roomId(roomId)
    , m_topLevelTextMessageMinAgeMillis(topLevelTextMessageMinAgeMillis)
    , m_topLevelTextMessageCreatedTimeRange(topLevelTextMessageCreatedTimeRange)
{ }

ClearChatHistoryRequest ClearChatHistoryRequest::fromArgs(const ArgList &args)
{
    ArgReader reader(args);
    const qint32 requestId = reader.readInt32();
    const qint64 roomId = reader.readInt64();
    const qint64 minAgeMillis = reader.readInt64();
    // The range ends are read even when an age is given, so a list that lacks them is refused in
    // both cases.
    const qint64 fromUtcMillis = reader.readInt64();
    const qint64 toUtcMillis = reader.readInt64();
    if (reader.hasError()) {
        qCritical() << "Wrong args:" << args.toString();
        return ClearChatHistoryRequest();
    }
    // A received request holds exactly one of the two.
    if (minAgeMillis == NoMinAge) {
        // For example, [7, 42, -1, 1000, 2000] becomes the range 1000 to 2000, while [7, 42,
        // 60000, 1000, 2000] becomes an age of one minute and drops the two ends.
        return ClearChatHistoryRequest(requestId, roomId, TimeRange(fromUtcMillis, toUtcMillis));
    }
    return ClearChatHistoryRequest(requestId, roomId, minAgeMillis);
}

ArgList ClearChatHistoryRequest::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    args.appendInt64(m_roomId);
    // Both sources are written as held, so a request built with both reaches the peer with its age
    // alone.
    args.appendInt64(m_topLevelTextMessageMinAgeMillis);
    args.appendInt64(m_topLevelTextMessageCreatedTimeRange.fromUtcMillis());
    args.appendInt64(m_topLevelTextMessageCreatedTimeRange.toUtcMillis());
    return args;
}

QString ClearChatHistoryRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
                                QStringLiteral("client_server_protocol::ClearChatHistoryRequest::toString")),
        QString());
    builder.addBool(QStringLiteral("m_isNull"), isNull());
    builder.add(QStringLiteral("m_roomId"), QString::number(m_roomId));
    builder.add(QStringLiteral("m_topLevelTextMessageCreatedTimeRange.toString()"),
        m_topLevelTextMessageCreatedTimeRange.toString());
    return builder.toString();
}

TimeRange ClearChatHistoryRequest::toLocalTimeTopLevelTextMessageCreatedTimeRange() const
{
    return toLocalTimeTopLevelTextMessageCreatedTimeRange(QDateTime::currentMSecsSinceEpoch());
}

TimeRange ClearChatHistoryRequest::toLocalTimeTopLevelTextMessageCreatedTimeRange(
    qint64 currentUtcMillis) const
{
    // Tested first because a default-constructed request has neither source and would otherwise
    // log a Critical line below.
    if (isNull()) {
        return TimeRange();
    }
    const bool hasMinAge = m_topLevelTextMessageMinAgeMillis != NoMinAge;
    const bool hasRange = !m_topLevelTextMessageCreatedTimeRange.isNull();
    if (hasMinAge && hasRange) {
        qCritical() << "Two different sources of truth";
        return TimeRange();
    }
    if (hasRange) {
        return m_topLevelTextMessageCreatedTimeRange;
    }
    if (!hasMinAge) {
        qCritical() << "No source of truth";
        return TimeRange();
    }
    // The age is any number a peer chose: past the limits of qint64 the end stays at them.
    qint64 toUtcMillis = 0;
    // With a current time of 1700000000000 and an age of 86400000 (one day), the end is
    // 1699913600000. A negative age other than -1 puts the end after the current time.
    if (qSubOverflow(currentUtcMillis, m_topLevelTextMessageMinAgeMillis, &toUtcMillis)) {
        // Subtracting a positive age can overflow only downwards and a negative one only upwards,
        // so the sign picks the limit: the smallest qint64 as the age, at a current time of 0 or
        // later, gives the largest qint64 as the end.
        toUtcMillis = m_topLevelTextMessageMinAgeMillis > 0 ? std::numeric_limits<qint64>::min()
                                                            : std::numeric_limits<qint64>::max();
    }
    return TimeRange(0, toUtcMillis);
}

} // namespace client_server_protocol
