/*
 * Converts the chart answer to and from its argument list, in two shapes: two elements for a
 * chart, three for a refusal. An empty chart element stands for the null chart in both directions.
 */
#include "user_to_room_relation/UsersToRoomsChartResponse.h"

#include "core/ResponseError.h"
#include "impl/NetworkMessageUtil.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

namespace client_server_protocol {

using client_server_protocol_impl::NetworkMessageUtil;

UsersToRoomsChartResponse::UsersToRoomsChartResponse()
    : Response(NetworkMessageType::UsersToRoomsChartResponse)
{ }

// Leaves m_chart default-constructed, so toArgs() writes an empty second element and the error
// still lands at index 2.
UsersToRoomsChartResponse::UsersToRoomsChartResponse(qint32 requestId, const ResponseError &error)
    : Response(NetworkMessageType::UsersToRoomsChartResponse, requestId, error)
{ }

UsersToRoomsChartResponse::UsersToRoomsChartResponse(qint32 requestId, const UsersToRoomsChart &chart)
    : Response(NetworkMessageType::UsersToRoomsChartResponse, requestId, ResponseError())
    , m_chart(chart)
{ }

UsersToRoomsChartResponse UsersToRoomsChartResponse::fromArgs(const ArgList &args)
{
    qint32 requestId = 0;
    QByteArray chartBytes;
    if (!args.getInt32(0, &requestId) || !args.getByteArray(1, &chartBytes)) {
        qCritical() << "Wrong args:" << args.toString();
        return UsersToRoomsChartResponse();
    }
    UsersToRoomsChart chart;
    // Empty bytes skip the parser and keep the default-constructed chart; other bytes must parse,
    // or the whole response is dropped, even if an error element follows.
    if (!chartBytes.isEmpty() && !NetworkMessageUtil::fromByteArray(chartBytes, &chart)) {
        qCritical() << "Wrong args:" << args.toString();
        return UsersToRoomsChartResponse();
    }
    // With [7, chart] this block is skipped; with [7, empty, error] it returns a refusal for
    // request 7. A third element that decodes to no error falls through to the chart answer.
    if (args.size() > 2) {
        QByteArray errorBytes;
        if (!args.getByteArray(2, &errorBytes)) {
            qCritical() << "Wrong args:" << args.toString();
            return UsersToRoomsChartResponse();
        }
        const ResponseError error = ResponseError::fromByteArray(errorBytes);
        if (error.isError()) {
            return UsersToRoomsChartResponse(requestId, error);
        }
    }
    return UsersToRoomsChartResponse(requestId, chart);
}

ArgList UsersToRoomsChartResponse::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    args.appendByteArray(m_chart.isNull() ? QByteArray() : NetworkMessageUtil::toByteArray(m_chart));
    // Written just for a refusal, so the element count tells the reader whether there is an error
    // to decode.
    if (error().isError()) {
        args.appendByteArray(error().toByteArray());
    }
    return args;
}

QString UsersToRoomsChartResponse::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(QStringLiteral(
                                "client_server_protocol::UsersToRoomsChartResponse::toString")),
        Response::toString());
    builder.add(QStringLiteral("m_chart.toString()"), m_chart.toString());
    return builder.toString();
}

} // namespace client_server_protocol
