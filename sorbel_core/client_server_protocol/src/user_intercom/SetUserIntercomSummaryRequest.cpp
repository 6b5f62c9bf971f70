/*
 * Converts four sets of room ids, behind a request id, to and from a flat argument list. The sets
 * share one type and are told apart only by position, so the constructor, fromArgs and toArgs all
 * have to keep the same order. Reading goes through an ArgReader, whose error state is checked
 * once at the end.
 */
#include "user_intercom/SetUserIntercomSummaryRequest.h"

#include "impl/EntityIdArgs.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

namespace client_server_protocol {

using client_server_protocol_impl::EntityIdArgs;

SetUserIntercomSummaryRequest::SetUserIntercomSummaryRequest()
    : Request(NetworkMessageType::SetUserIntercomSummaryRequest)
{ }

// Swapping two of the set arguments still compiles, so callers have to watch the order: listen,
// talk, watch, stream.
SetUserIntercomSummaryRequest::SetUserIntercomSummaryRequest(qint32 requestId,
    const FlatSet<qint64> &listenInRoomIds, const FlatSet<qint64> &talkToRoomIds,
    const FlatSet<qint64> &watchVideoInRoomIds, const FlatSet<qint64> &streamVideoToRoomIds)
    : Request(NetworkMessageType::SetUserIntercomSummaryRequest, requestId)
    , m_listenInRoomIds(listenInRoomIds)
    , m_talkToRoomIds(talkToRoomIds)
    , m_watchVideoInRoomIds(watchVideoInRoomIds)
    , m_streamVideoToRoomIds(streamVideoToRoomIds)
{ }

SetUserIntercomSummaryRequest SetUserIntercomSummaryRequest::fromArgs(const ArgList &args)
{
    ArgReader reader(args);
    const qint32 requestId = reader.readInt32();
    // Each read advances the shared reader, so these statements must run in this order. Placing
    // the calls directly in the constructor's argument list would leave their order of evaluation
    // unspecified.
    const FlatSet<qint64> listenInRoomIds = EntityIdArgs::readIdSet(reader);
    const FlatSet<qint64> talkToRoomIds = EntityIdArgs::readIdSet(reader);
    const FlatSet<qint64> watchVideoInRoomIds = EntityIdArgs::readIdSet(reader);
    const FlatSet<qint64> streamVideoToRoomIds = EntityIdArgs::readIdSet(reader);
    if (reader.hasError()) {
        qCritical() << "Wrong args:" << args.toString();
        return SetUserIntercomSummaryRequest();
    }
    return SetUserIntercomSummaryRequest(
        requestId, listenInRoomIds, talkToRoomIds, watchVideoInRoomIds, streamVideoToRoomIds);
}

ArgList SetUserIntercomSummaryRequest::toArgs() const
{
    ArgList args;
    // Empty sets are appended too, so that later ones keep their place. Listening in rooms 3 and 7
    // with nothing else chosen gives the request id, then [3, 7] and three empty lists.
    args.appendInt32(requestId());
    args.appendInt64List(m_listenInRoomIds.values());
    args.appendInt64List(m_talkToRoomIds.values());
    args.appendInt64List(m_watchVideoInRoomIds.values());
    args.appendInt64List(m_streamVideoToRoomIds.values());
    return args;
}

QString SetUserIntercomSummaryRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(QStringLiteral(
                                "client_server_protocol::SetUserIntercomSummaryRequest::toString")),
        QString());
    builder.addBool(QStringLiteral("m_isNull"), isNull());
    builder.add(QStringLiteral("requestId()"), QString::number(requestId()));
    builder.addInt64List(QStringLiteral("m_listenInRoomIds"), m_listenInRoomIds.values());
    builder.addInt64List(QStringLiteral("m_talkToRoomIds"), m_talkToRoomIds.values());
    builder.addInt64List(QStringLiteral("m_watchVideoInRoomIds"), m_watchVideoInRoomIds.values());
    builder.addInt64List(QStringLiteral("m_streamVideoToRoomIds"), m_streamVideoToRoomIds.values());
    return builder.toString();
}

} // namespace client_server_protocol
