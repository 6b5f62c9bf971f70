/*
 * Moves ping times between a PingTimes object and a flat argument list in which every session
 * takes two neighbouring elements after the request id. A list without a readable request id is
 * logged and becomes the null response.
 */
#include "diagnostics/PingTimesResponse.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

namespace client_server_protocol {

PingTimesResponse::PingTimesResponse()
    : Response(NetworkMessageType::PingTimesResponse)
{ }

PingTimesResponse::PingTimesResponse(qint32 requestId, const PingTimes &pingTimes)
    : Response(NetworkMessageType::PingTimesResponse, requestId, ResponseError())
    , m_pingTimes(pingTimes)
{ }

PingTimesResponse PingTimesResponse::fromArgs(const ArgList &args)
{
    qint32 requestId = 0;
    if (!args.getInt32(0, &requestId)) {
        qCritical() << "Wrong args:" << args.toString();
        return PingTimesResponse();
    }
    PingTimes pingTimes;
    // Index 0 holds the request id, so pairs start at 1: a list of 5 elements gives the pairs 1/2
    // and 3/4. The locals are declared inside the loop so that no pair inherits values from the
    // one before.
    for (qsizetype i = 1; i < args.size(); i += 2) {
        qint64 userId = 0;
        QList<qint16> times;
        args.getInt64(i, &userId);
        args.getInt16List(i + 1, &times);
        pingTimes.insert(userId, times);
    }
    return PingTimesResponse(requestId, pingTimes);
}

ArgList PingTimesResponse::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    const QMultiMap<qint64, QList<qint16>> &timesByUserId = m_pingTimes.pingTimesByUserId();
    // QMultiMap iterates by ascending key, and a user with several entries yields one pair for
    // each.
    for (auto it = timesByUserId.cbegin(); it != timesByUserId.cend(); ++it) {
        args.appendInt64(it.key());
        args.appendInt16List(it.value());
    }
    return args;
}

QString PingTimesResponse::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
                                QStringLiteral("client_server_protocol::PingTimesResponse::toString")),
        Response::toString());
    builder.add(QStringLiteral("m_pingTimes.toString()"), m_pingTimes.toString());
    return builder.toString();
}

} // namespace client_server_protocol
