#pragma once

#include "core/Response.h"

#include <QByteArray>

namespace client_server_protocol {

// Answers a UserPicturesChecksumRequest with two SHA-1 digests over the pictures' owners and
// last-modified times, in the short response form (no error element): [Int32 request id,
// ByteArray checksum over the users sharing a room with the requester, ByteArray checksum
// over all users (optional, empty when absent)].
class UserPicturesChecksumResponse : public Response
{
public:
    UserPicturesChecksumResponse();
    UserPicturesChecksumResponse(qint32 requestId, const QByteArray &byMutualRoomsUserPicturesChecksum,
        const QByteArray &allUserPicturesChecksum);
    UserPicturesChecksumResponse(const UserPicturesChecksumResponse &other) = default;

    static UserPicturesChecksumResponse fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    const QByteArray &byMutualRoomsUserPicturesChecksum() const
    {
        return m_byMutualRoomsUserPicturesChecksum;
    }
    const QByteArray &allUserPicturesChecksum() const { return m_allUserPicturesChecksum; }

private:
    QByteArray m_byMutualRoomsUserPicturesChecksum;
    QByteArray m_allUserPicturesChecksum;
};

} // namespace client_server_protocol
