#pragma once

#include "TimeRange.h"
#include "core/Request.h"
#include "core/ResponseWithoutFields.h"

namespace client_server_protocol {

// Clears the top-level text messages of a room (with their discussions) created in a range
// of times, given either as the range itself or as a minimum age counted back from the
// receiver's clock. Arguments: [Int32 request id, Int64 room id, Int64 minimum age in
// milliseconds (-1 when a range is given), Int64 range start, Int64 range end]; a received
// age other than -1 leaves the range null, whatever elements 3 and 4 hold, and a request
// holding an age writes the ends of the null range, 0 and 0. The print form shows the room
// and the range, not the age or the request id.
class ClearChatHistoryRequest : public Request
{
public:
    ClearChatHistoryRequest();
    // By range: the age is -1.
    ClearChatHistoryRequest(
        qint32 requestId, qint64 roomId, const TimeRange &topLevelTextMessageCreatedTimeRange);
    // By age: the range is null.
    ClearChatHistoryRequest(qint32 requestId, qint64 roomId, qint64 topLevelTextMessageMinAgeMillis);
    // Both members as given; the range to clear is defined only when exactly one of them is
    // set (an age other than -1, or a range that is not null).
    ClearChatHistoryRequest(qint32 requestId, qint64 roomId, qint64 topLevelTextMessageMinAgeMillis,
        const TimeRange &topLevelTextMessageCreatedTimeRange);
    ClearChatHistoryRequest(const ClearChatHistoryRequest &other) = default;

    static ClearChatHistoryRequest fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    qint64 roomId() const { return m_roomId; }
    qint64 topLevelTextMessageMinAgeMillis() const { return m_topLevelTextMessageMinAgeMillis; }
    const TimeRange &topLevelTextMessageCreatedTimeRange() const
    {
        return m_topLevelTextMessageCreatedTimeRange;
    }

    // The creation times of the top-level text messages to clear, as this side's clock
    // reads now: the range itself, or 0 up to the current time minus the age (saturated at
    // the limits of qint64, so that no age overflows). Null for a null request, and, after a
    // Critical line, when neither or both members are set.
    TimeRange toLocalTimeTopLevelTextMessageCreatedTimeRange() const;
    // The same, with the current time given in UTC milliseconds.
    TimeRange toLocalTimeTopLevelTextMessageCreatedTimeRange(qint64 currentUtcMillis) const;

private:
    static constexpr qint64 NoMinAge = -1;

    qint64 m_roomId = 0;
    qint64 m_topLevelTextMessageMinAgeMillis = NoMinAge;
    TimeRange m_topLevelTextMessageCreatedTimeRange;
};

// Answers a ClearChatHistoryRequest. Arguments: [Int32 request id, ByteArray error].
class ClearChatHistoryResponse
    : public ResponseWithoutFields<ClearChatHistoryResponse, NetworkMessageType::ClearChatHistoryResponse>
{
public:
    using ResponseWithoutFields::ResponseWithoutFields;
};

} // namespace client_server_protocol
