/*
 * Carries a request whose sole argument is its request id, to and from an argument list, and
 * renders it as text. The class adds no fields, so everything the methods here write or print
 * comes from the base.
 */
#include "room_picture/RoomPicturesChecksumRequest.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

namespace client_server_protocol {

RoomPicturesChecksumRequest::RoomPicturesChecksumRequest()
    : Request(NetworkMessageType::RoomPicturesChecksumRequest)
{ }

RoomPicturesChecksumRequest::RoomPicturesChecksumRequest(qint32 requestId)
    : Request(NetworkMessageType::RoomPicturesChecksumRequest, requestId)
{ }

RoomPicturesChecksumRequest RoomPicturesChecksumRequest::fromArgs(const ArgList &args)
{
    ArgReader reader(args);
    const qint32 requestId = reader.readInt32();
    // The id is used only after this test. A failed read gives the default-built request, which is
    // constructed without a request id.
    if (reader.hasError()) {
        qCritical() << "Wrong args:" << args.toString();
        return RoomPicturesChecksumRequest();
    }
    return RoomPicturesChecksumRequest(requestId);
}

ArgList RoomPicturesChecksumRequest::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    return args;
}

// The null state is printed beside the id, so a request from a failed decode can be told apart in
// the text.
QString RoomPicturesChecksumRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(QStringLiteral(
                                "client_server_protocol::RoomPicturesChecksumRequest::toString")),
        QString());
    builder.addBool(QStringLiteral("isNull()"), isNull());
    builder.add(QStringLiteral("requestId()"), QString::number(requestId()));
    return builder.toString();
}

} // namespace client_server_protocol
