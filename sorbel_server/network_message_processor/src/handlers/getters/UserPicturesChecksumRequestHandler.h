#pragma once

#include "RequestHandler.h"

#include "user_picture/UserPicturesChecksumRequest.h"

#include <QCryptographicHash>

namespace network_message_processor_impl {

// The checksums over the picture modification times of all users and of the requester's
// co-members. Both are made a slice of users per turn: every account is walked a slice per
// turn (UserSliceWalk), each slice's pictures added to the checksum of all users as it comes;
// then the co-members' pictures are added a slice of co-members per turn, each slice read on its
// own (the co-members are never listed whole). The slices follow
// each other in ascending order of user id, so the checksums are those of all the users at once.
class UserPicturesChecksumRequestHandler : public RequestHandler
{
    Q_OBJECT

public:
    using RequestType = client_server_protocol::UserPicturesChecksumRequest;

    // The most co-members whose pictures one turn reads.
    static constexpr int CoMemberSliceUsers = 1000;

    explicit UserPicturesChecksumRequestHandler(const RequestType &request);

    void startAndDeleteLater() override;

private:
    RequestType m_request;
    QCryptographicHash m_allChecksum {QCryptographicHash::Sha1};
    QCryptographicHash m_byMutualRoomsChecksum {QCryptographicHash::Sha1};
};

} // namespace network_message_processor_impl
