#pragma once

#include "PingScore.h"
#include "core/Response.h"

#include <QMultiMap>

namespace client_server_protocol {

// Answers a PingScoresRequest with one score per session, by user id, in the short response
// form (no error element): [Int32 request id, ByteArray records]. The records are packed back
// to back, 12 bytes each, little-endian: Int64 user id, UInt16 latency (ms), UInt16 jitter
// (ms), by ascending user id; a shorter rest is ignored.
class PingScoresResponse : public Response
{
public:
    PingScoresResponse();
    PingScoresResponse(qint32 requestId, const QMultiMap<qint64, PingScore> &pingScores);
    PingScoresResponse(const PingScoresResponse &other) = default;

    static PingScoresResponse fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    const QMultiMap<qint64, PingScore> &pingScores() const { return m_pingScores; }

private:
    QMultiMap<qint64, PingScore> m_pingScores;
};

} // namespace client_server_protocol
