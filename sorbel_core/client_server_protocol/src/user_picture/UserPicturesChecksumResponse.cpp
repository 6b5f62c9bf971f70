/*
 * Converts the answer holding two picture checksums to and from its positional arguments. Decoding
 * accepts a list with or without the second checksum, whereas encoding writes both. A list that
 * can't be read is logged and gives the default-constructed response.
 */
#include "user_picture/UserPicturesChecksumResponse.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

namespace client_server_protocol {

UserPicturesChecksumResponse::UserPicturesChecksumResponse()
    : Response(NetworkMessageType::UserPicturesChecksumResponse)
{ }

UserPicturesChecksumResponse::UserPicturesChecksumResponse(qint32 requestId,
    const QByteArray &byMutualRoomsUserPicturesChecksum, const QByteArray &allUserPicturesChecksum)
    : Response(NetworkMessageType::UserPicturesChecksumResponse, requestId, ResponseError())
    , m_byMutualRoomsUserPicturesChecksum(byMutualRoomsUserPicturesChecksum)
    , m_allUserPicturesChecksum(allUserPicturesChecksum)
{ }

UserPicturesChecksumResponse UserPicturesChecksumResponse::fromArgs(const ArgList &args)
{
    qint32 requestId = 0;
    QByteArray byMutualRoomsUserPicturesChecksum;
    QByteArray allUserPicturesChecksum;
    // These two elements are required; the && skips the second read when the first fails.
    bool ok = args.getInt32(0, &requestId) && args.getByteArray(1, &byMutualRoomsUserPicturesChecksum);
    // Older servers send the first checksum only.
    if (ok && args.size() > 2) {
        // With two elements this read is skipped and the checksum stays empty. With three or more,
        // the third must be a byte array, or the whole message is rejected.
        ok = args.getByteArray(2, &allUserPicturesChecksum);
    }
    if (!ok) {
        qCritical() << "Wrong args:" << args.toString();
        return UserPicturesChecksumResponse();
    }
    return UserPicturesChecksumResponse(
        requestId, byMutualRoomsUserPicturesChecksum, allUserPicturesChecksum);
}

ArgList UserPicturesChecksumResponse::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    args.appendByteArray(m_byMutualRoomsUserPicturesChecksum);
    // Appended even when empty, so a response decoded from two elements is written back with
    // three.
    args.appendByteArray(m_allUserPicturesChecksum);
    return args;
}

QString UserPicturesChecksumResponse::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(QStringLiteral(
                                "client_server_protocol::UserPicturesChecksumResponse::toString")),
        Response::toString());
    // The digests are raw bytes, not text, so they are printed in hexadecimal.
    builder.addHex(
        QStringLiteral("m_byMutualRoomsUserPicturesChecksum"), m_byMutualRoomsUserPicturesChecksum);
    builder.addHex(QStringLiteral("m_allUserPicturesChecksum"), m_allUserPicturesChecksum);
    return builder.toString();
}

} // namespace client_server_protocol
