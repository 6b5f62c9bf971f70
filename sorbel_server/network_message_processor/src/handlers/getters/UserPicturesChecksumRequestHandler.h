#pragma once

#include "RequestHandler.h"

#include "FlatSet.h"
#include "user_picture/UserPicturesChecksumRequest.h"

#include <QCryptographicHash>
#include <QList>

#include <limits>

namespace network_message_processor_impl {

// The checksums over the picture modification times of all users and of the requester's
// co-members. Both are made a slice per turn: every account is walked a slice per turn
// (UserSliceWalk), each slice's pictures added to the checksum of all users as it comes; then
// every membership is walked a slice per turn (MembershipSliceWalk), and the members of the
// requester's rooms in each slice have their pictures added to the co-members' checksum. Both
// walks go in ascending order of user id, so the checksums are those of all the users at once;
// a room of the whole organisation costs no turn more than a slice.
class UserPicturesChecksumRequestHandler : public RequestHandler
{
    Q_OBJECT

public:
    using RequestType = client_server_protocol::UserPicturesChecksumRequest;

    explicit UserPicturesChecksumRequestHandler(const RequestType &request);

    void startAndDeleteLater() override;

private:
    // Walks the memberships for the co-members, then answers.
    void addCoMembers();
    void answer();

    RequestType m_request;
    QCryptographicHash m_allChecksum {QCryptographicHash::Sha1};
    QCryptographicHash m_byMutualRoomsChecksum {QCryptographicHash::Sha1};
    // The requester's rooms, read when the co-members' walk starts.
    FlatSet<qint64> m_roomIds;
    // The last co-member added: a user's memberships may straddle two slices.
    qint64 m_lastCoMemberUserId = std::numeric_limits<qint64>::min();
};

} // namespace network_message_processor_impl
