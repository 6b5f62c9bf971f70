/*
 * Sends ping scores keyed by user id, where one user may have several. The scores are packed as
 * fixed-size records into a single byte array element after the request id, without a record
 * count. That element stands where the standard response form has its error, so this response
 * carries none and a decoded one reports success.
 */
#include "diagnostics/PingScoresResponse.h"

#include "prime/ByteArrayReader.h"
#include "prime/ByteArrayWriter.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

namespace client_server_protocol {

namespace {

// An Int64 user id and two 16-bit numbers: 8 + 2 + 2. It must change together with the record
// written in toArgs.
constexpr qint64 PingScoreRecordSize = 12;

} // namespace

PingScoresResponse::PingScoresResponse()
    : Response(NetworkMessageType::PingScoresResponse)
{ }

PingScoresResponse::PingScoresResponse(qint32 requestId, const QMultiMap<qint64, PingScore> &pingScores)
    : Response(NetworkMessageType::PingScoresResponse, requestId, ResponseError())
    , m_pingScores(pingScores)
{ }

PingScoresResponse PingScoresResponse::fromArgs(const ArgList &args)
{
    qint32 requestId = 0;
    QByteArray recordBytes;
    if (!args.getInt32(0, &requestId) || !args.getByteArray(1, &recordBytes)) {
        qCritical() << "Wrong args:" << args.toString();
        return PingScoresResponse();
    }
    // The records are counted by the bytes that arrived, never by a number a peer wrote.
    QMultiMap<qint64, PingScore> pingScores;
    ByteArrayReader reader(recordBytes);
    // A full record is present on each pass, so the OrZero reads do not run short. Of 30 bytes,
    // two records are read and the last 6 are ignored; an empty array gives an empty map.
    while (reader.bytesAvailable() >= PingScoreRecordSize) {
        const qint64 userId = reader.readInt64OrZero();
        const quint16 latencyInMillis = reader.readUInt16OrZero();
        const quint16 jitterInMillis = reader.readUInt16OrZero();
        // After the scores already held for the user, so that the order of the records stays.
        pingScores.insert(pingScores.upperBound(userId), userId, PingScore(latencyInMillis, jitterInMillis));
    }
    return PingScoresResponse(requestId, pingScores);
}

ArgList PingScoresResponse::toArgs() const
{
    ByteArrayWriter writer;
    // Goes by ascending user id and, within one user, in the map's own order, which fromArgs
    // restores.
    for (auto it = m_pingScores.cbegin(); it != m_pingScores.cend(); ++it) {
        writer.appendInt64(it.key());
        // The same 16 bits are read back as unsigned, so 40000, written as -25536, returns as
        // 40000.
        writer.appendInt16(it.value().latencyInMillis());
        writer.appendInt16(it.value().jitterInMillis());
    }
    ArgList args;
    args.appendInt32(requestId());
    args.appendByteArray(writer.toByteArray());
    return args;
}

QString PingScoresResponse::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
                                QStringLiteral("client_server_protocol::PingScoresResponse::toString")),
        Response::toString());
    for (auto it = m_pingScores.cbegin(); it != m_pingScores.cend(); ++it) {
        builder.add(QString::number(it.key()), it.value().toString());
    }
    return builder.toString();
}

} // namespace client_server_protocol
