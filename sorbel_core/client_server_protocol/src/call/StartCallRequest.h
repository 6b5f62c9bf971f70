#pragma once

#include "FlatSet.h"
#include "core/Request.h"
#include "core/ResponseWithoutFields.h"

namespace client_server_protocol {

// Rings users in a room. Arguments: [Int32 request id, Int64 room id, Int64List callee user
// ids], read in sequence; the callees are read into a set (ascending, without duplicates)
// and written in its order. Answered by StartCallResponse.
class StartCallRequest : public Request
{
public:
    StartCallRequest();
    StartCallRequest(qint32 requestId, qint64 roomId, const FlatSet<qint64> &calleeUserIds);
    StartCallRequest(const StartCallRequest &other) = default;

    static StartCallRequest fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    qint64 roomId() const { return m_roomId; }
    const FlatSet<qint64> &calleeUserIds() const { return m_calleeUserIds; }

private:
    qint64 m_roomId = 0;
    FlatSet<qint64> m_calleeUserIds;
};

// Answers a StartCallRequest. Arguments: [Int32 request id, ByteArray error].
class StartCallResponse
    : public ResponseWithoutFields<StartCallResponse, NetworkMessageType::StartCallResponse>
{
public:
    using ResponseWithoutFields::ResponseWithoutFields;
};

} // namespace client_server_protocol
