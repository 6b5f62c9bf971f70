#pragma once

#include "DateTimeDuration.h"
#include "core/Request.h"
#include "core/ResponseWithoutFields.h"

namespace client_server_protocol {

// Sets the start and duration of a meeting. Arguments: [Int32 request id, Int64 text
// message id, ByteArray DateTimeDuration (exactly 16 bytes: start in UTC milliseconds and
// duration in milliseconds, little-endian)], read in sequence; any other length, the empty
// one included, makes the request null. The print form has no null item.
class SetMeetingDateTimeDurationRequest : public Request
{
public:
    // The null request: text message id -1, the null DateTimeDuration.
    SetMeetingDateTimeDurationRequest();
    SetMeetingDateTimeDurationRequest(
        qint32 requestId, qint64 textMessageId, const DateTimeDuration &meetingDateTimeDuration);
    SetMeetingDateTimeDurationRequest(const SetMeetingDateTimeDurationRequest &other) = default;

    static SetMeetingDateTimeDurationRequest fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    qint64 textMessageId() const { return m_textMessageId; }
    const DateTimeDuration &meetingDateTimeDuration() const { return m_meetingDateTimeDuration; }

private:
    qint64 m_textMessageId = -1;
    DateTimeDuration m_meetingDateTimeDuration;
};

// Answers a SetMeetingDateTimeDurationRequest. Arguments: [Int32 request id, ByteArray
// error].
class SetMeetingDateTimeDurationResponse : public ResponseWithoutFields<SetMeetingDateTimeDurationResponse,
                                               NetworkMessageType::SetMeetingDateTimeDurationResponse>
{
public:
    using ResponseWithoutFields::ResponseWithoutFields;
};

} // namespace client_server_protocol
