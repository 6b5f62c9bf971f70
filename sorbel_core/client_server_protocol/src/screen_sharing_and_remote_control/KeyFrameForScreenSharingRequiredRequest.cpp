/*
 * Carries a viewer's wish for a key frame as an argument list and restores it on the other side.
 * The request id is kept by the base class, the two other values here; toArgs joins them into one
 * list and fromArgs takes them apart by the same positions. A list that can't be read gives a
 * default-constructed request, not an exception.
 */
#include "screen_sharing_and_remote_control/KeyFrameForScreenSharingRequiredRequest.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

namespace client_server_protocol {

KeyFrameForScreenSharingRequiredRequest::KeyFrameForScreenSharingRequiredRequest()
    : Request(NetworkMessageType::KeyFrameForScreenSharingRequiredRequest)
{ }

KeyFrameForScreenSharingRequiredRequest::KeyFrameForScreenSharingRequiredRequest(
    qint32 requestId, qint64 roomId, qint64 screenPublisherUserId)
    : Request(NetworkMessageType::KeyFrameForScreenSharingRequiredRequest, requestId)
    , m_roomId(roomId)
    , m_screenPublisherUserId(screenPublisherUserId)
{ }

KeyFrameForScreenSharingRequiredRequest KeyFrameForScreenSharingRequiredRequest::fromArgs(const ArgList &args)
{
    qint32 requestId = 0;
    qint64 roomId = 0;
    qint64 screenPublisherUserId = 0;
    // The checks stop at the first element that can't be read. For [5, 12] the 5 and 12 are read,
    // the third check fails, and both values are dropped: the returned request does not carry id
    // 5.
    if (!args.getInt32(0, &requestId) || !args.getInt64(1, &roomId)
        || !args.getInt64(2, &screenPublisherUserId)) {
        qCritical() << "Wrong args:" << args.toString();
        return KeyFrameForScreenSharingRequiredRequest();
    }
    return KeyFrameForScreenSharingRequiredRequest(requestId, roomId, screenPublisherUserId);
}

ArgList KeyFrameForScreenSharingRequiredRequest::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    // Room id and publisher id are both Int64, so swapping these two lines would still be read
    // without an error, but with the ids exchanged.
    args.appendInt64(m_roomId);
    args.appendInt64(m_screenPublisherUserId);
    return args;
}

QString KeyFrameForScreenSharingRequiredRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(QStringLiteral(
                                "client_server_protocol::KeyFrameForScreenSharingRequiredRequest::toString")),
        QString());
    builder.addBool(QStringLiteral("m_isNull"), isNull());
    builder.add(QStringLiteral("requestId()"), QString::number(requestId()));
    builder.add(QStringLiteral("m_roomId"), QString::number(m_roomId));
    builder.add(QStringLiteral("m_screenPublisherUserId"), QString::number(m_screenPublisherUserId));
    return builder.toString();
}

} // namespace client_server_protocol
