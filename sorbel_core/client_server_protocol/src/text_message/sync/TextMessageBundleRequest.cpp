/*
 * Converts a request covering many rooms at once, each with its own minimum message id, between a
 * map and an argument list. On the wire the map is one flat list of 64-bit numbers in which room
 * id and message id alternate. fromArgs limits the number of rooms before it copies anything, then
 * checks the shape, and only then builds the map. Either refusal is logged and gives the
 * default-constructed request.
 */
#include "text_message/sync/TextMessageBundleRequest.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"
#include "serialization/ArgType.h"

#include <QDebug>
#include <QList>

namespace client_server_protocol {

TextMessageBundleRequest::TextMessageBundleRequest()
    : Request(NetworkMessageType::TextMessageBundleRequest)
{ }

TextMessageBundleRequest::TextMessageBundleRequest(
    qint32 requestId, const QMap<qint64, qint64> &roomIdToMinTextMessageIdMap)
    : Request(NetworkMessageType::TextMessageBundleRequest, requestId)
    , m_roomIdToMinTextMessageIdMap(roomIdToMinTextMessageIdMap)
{ }

TextMessageBundleRequest TextMessageBundleRequest::fromArgs(const ArgList &args)
{
    // Counted before the pairs are copied or mapped: a map node costs several times the 16
    // bytes of its pair.
    if (args.typeAt(1) == ArgType::Int64List && args.valueCountAt(1) > 2 * MaxRoomCount) {
        // Each room takes two values, hence the halving. Exactly 2 * MaxRoomCount values still
        // pass, and an element 1 of another kind skips this check and is left to the reader below.
        qCritical() << "Too many rooms:" << args.valueCountAt(1) / 2;
        return TextMessageBundleRequest();
    }
    ArgReader reader(args);
    const qint32 requestId = reader.readInt32();
    const QList<qint64> pairs = reader.readInt64List();
    // One check after both reads covers a failure in either. The even length is what makes
    // pairs.at(i + 1) valid in the loop below.
    if (reader.hasError() || pairs.size() % 2 != 0) {
        qCritical() << "Wrong args:" << args.toString();
        return TextMessageBundleRequest();
    }
    QMap<qint64, qint64> roomIdToMinTextMessageIdMap;
    // A room that occurs twice keeps its last value: [4, 100, 9, 0, 4, 250] becomes {4: 250, 9:
    // 0}. An empty list gives an empty map and is not an error.
    for (qsizetype i = 0; i < pairs.size(); i += 2) {
        roomIdToMinTextMessageIdMap.insert(pairs.at(i), pairs.at(i + 1));
    }
    return TextMessageBundleRequest(requestId, roomIdToMinTextMessageIdMap);
}

ArgList TextMessageBundleRequest::toArgs() const
{
    // Flattens the map in ascending room id, so {4: 250, 9: 0} becomes [4, 250, 9, 0]. The room
    // limit is not applied here: a map with more than MaxRoomCount entries is written in full and
    // then refused by fromArgs.
    QList<qint64> pairs;
    pairs.reserve(m_roomIdToMinTextMessageIdMap.size() * 2);
    for (auto it = m_roomIdToMinTextMessageIdMap.cbegin(); it != m_roomIdToMinTextMessageIdMap.cend(); ++it) {
        pairs << it.key() << it.value();
    }
    ArgList args;
    args.appendInt32(requestId());
    args.appendInt64List(pairs);
    return args;
}

QString TextMessageBundleRequest::toString() const
{
    // Gives text such as [4=250, 9=0], or [] for an empty map. All entries are printed, so the
    // text grows with the number of rooms.
    QString mapText = QStringLiteral("[");
    for (auto it = m_roomIdToMinTextMessageIdMap.cbegin(); it != m_roomIdToMinTextMessageIdMap.cend(); ++it) {
        if (it != m_roomIdToMinTextMessageIdMap.cbegin()) {
            mapText += QStringLiteral(", ");
        }
        mapText += QString::number(it.key()) + QLatin1Char('=') + QString::number(it.value());
    }
    mapText += QLatin1Char(']');

    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
                                QStringLiteral("client_server_protocol::TextMessageBundleRequest::toString")),
        QString());
    builder.addBool(QStringLiteral("m_isNull"), isNull());
    builder.add(QStringLiteral("requestId()"), QString::number(requestId()));
    builder.add(QStringLiteral("m_roomIdToMinTextMessageIdMap"), mapText);
    return builder.toString();
}

} // namespace client_server_protocol
