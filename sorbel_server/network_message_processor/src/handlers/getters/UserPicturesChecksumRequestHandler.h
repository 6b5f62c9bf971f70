#pragma once

#include "RequestHandler.h"

#include "user_picture/UserPicturesChecksumRequest.h"

#include <QCryptographicHash>
#include <QList>

namespace network_message_processor_impl {

// The checksums over the picture modification times of all users and of the requester's
// co-members. Both are made a slice of users per turn: every account is walked a slice per
// turn (UserSliceWalk), each slice's pictures added to the checksum of all users as it comes;
// then the co-members' pictures are added a slice of co-members per turn. The slices follow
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
    // Adds the next slice of co-members to their checksum, then either goes on in a later turn
    // or answers.
    void addCoMemberSlice();

    RequestType m_request;
    QCryptographicHash m_allChecksum {QCryptographicHash::Sha1};
    QCryptographicHash m_byMutualRoomsChecksum {QCryptographicHash::Sha1};
    QList<qint64> m_coMemberUserIds;
    qsizetype m_coMembersAdded = 0;
};

} // namespace network_message_processor_impl
