/*
 * Carries a meeting's start and duration between typed fields and the network argument list,
 * packing both times into one byte array. Decoding therefore has two stages: first the list
 * elements are read, then the bytes are turned into a DateTimeDuration. A failure in either stage
 * logs the list and returns the null request, so a non-null result of fromArgs holds a non-null
 * time value.
 */
#include "text_message/update/SetMeetingDateTimeDurationRequest.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

namespace client_server_protocol {

SetMeetingDateTimeDurationRequest::SetMeetingDateTimeDurationRequest()
    : Request(NetworkMessageType::SetMeetingDateTimeDurationRequest)
{ }

SetMeetingDateTimeDurationRequest::SetMeetingDateTimeDurationRequest(
    qint32 requestId, qint64 textMessageId, const DateTimeDuration &meetingDateTimeDuration)
    : Request(NetworkMessageType::SetMeetingDateTimeDurationRequest, requestId)
    , m_textMessageId(textMessageId)
    , m_meetingDateTimeDuration(meetingDateTimeDuration)
{ }

SetMeetingDateTimeDurationRequest SetMeetingDateTimeDurationRequest::fromArgs(const ArgList &args)
{
    ArgReader reader(args);
    const qint32 requestId = reader.readInt32();
    const qint64 textMessageId = reader.readInt64();
    const QByteArray meetingDateTimeDurationBytes = reader.readByteArray();
    // Covers the shape of the list alone; the content of the bytes is judged further down.
    if (reader.hasError()) {
        qCritical() << "Wrong args:" << args.toString();
        return SetMeetingDateTimeDurationRequest();
    }
    // Empty bytes give the null value, a wrong length is logged there and gives it too.
    const DateTimeDuration meetingDateTimeDuration
        = DateTimeDuration::fromByteArray(meetingDateTimeDurationBytes);
    // A byte array of 8 bytes passes the reader's check but decodes to null and is turned down
    // here, unlike unknown enumeration numbers in the sibling requests, which fall back to a
    // default.
    if (meetingDateTimeDuration.isNull()) {
        qCritical() << "Wrong args:" << args.toString();
        return SetMeetingDateTimeDurationRequest();
    }
    return SetMeetingDateTimeDurationRequest(requestId, textMessageId, meetingDateTimeDuration);
}

ArgList SetMeetingDateTimeDurationRequest::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    args.appendInt64(m_textMessageId);
    // The receiving fromArgs accepts nothing that decodes to null, so the sender has to set a real
    // start and duration first.
    args.appendByteArray(m_meetingDateTimeDuration.toByteArray());
    return args;
}

QString SetMeetingDateTimeDurationRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(QStringLiteral(
                                "client_server_protocol::SetMeetingDateTimeDurationRequest::toString")),
        QString());
    builder.add(QStringLiteral("requestId()"), QString::number(requestId()));
    builder.add(QStringLiteral("m_textMessageId"), QString::number(m_textMessageId));
    builder.add(QStringLiteral("m_meetingDateTimeDuration.toDebugString()"),
        m_meetingDateTimeDuration.toDebugString());
    return builder.toString();
}

} // namespace client_server_protocol
