/*
 * Builds two running hashes in two walks, one after the other: the end of the walk over all users
 * starts the one over the memberships, and the end of that one sends the answer. The hashes, the
 * requester's rooms and the last co-member added live in the handler, since they must last from
 * one slice to the next.
 */
#include "handlers/getters/UserPicturesChecksumRequestHandler.h"

#include "Engine.h"
#include "MembershipSliceWalk.h"
#include "SorbelServer.h"
#include "User.h"
#include "UserPictureEngine.h"
#include "UserSet.h"
#include "UserSliceWalk.h"
#include "UserToRoomRelationEngine.h"
#include "user_picture/UserPicturesChecksumResponse.h"

namespace network_message_processor_impl {

UserPicturesChecksumRequestHandler::UserPicturesChecksumRequestHandler(const RequestType &request)
    : m_request(request)
{ }

void UserPicturesChecksumRequestHandler::startAndDeleteLater()
{
    UserSliceWalk::start(
        server()->engine(), this,
        [this](const UserSet &slice) {
            // Ascending, and above every slice before it, as the walk reads them.
            server()->engine()->userPictureEngine()->addUserPictureLastModifiedByUserIds(
                slice.userIds(), &m_allChecksum);
        },
        [this](UserSliceWalk::Outcome) { addCoMembers(); });
}

void UserPicturesChecksumRequestHandler::addCoMembers()
{
    // Everybody who shares a room with the requester, the requester included when in a room.
    m_roomIds = server()->engine()->userToRoomRelationEngine()->roomIdsByUserId(userId());
    // Without rooms no membership could match, so the walk is spared and the co-members' hash is
    // answered with nothing added.
    if (m_roomIds.isEmpty()) {
        answer();
        return;
    }
    MembershipSliceWalk::start(
        server()->engine(), this,
        [this](const UserToRoomRelationSet &slice) {
            // Ascending by user id: each co-member once, above those of the slices before.
            QList<qint64> coMemberUserIds;
            for (const UserToRoomRelation &relation : slice) {
                // With own rooms 1 and 4, a user 7 in rooms 1, 2 and 4 is added at room 1 and
                // skipped at the others. Only a match updates the last id, so a membership in a
                // foreign room never hides a later one in a shared room.
                if (relation.userId() == m_lastCoMemberUserId || !m_roomIds.contains(relation.roomId()))
                    continue;
                m_lastCoMemberUserId = relation.userId();
                coMemberUserIds.append(relation.userId());
            }
            if (!coMemberUserIds.isEmpty()) {
                server()->engine()->userPictureEngine()->addUserPictureLastModifiedByUserIds(
                    FlatSet<qint64>(coMemberUserIds), &m_byMutualRoomsChecksum);
            }
        },
        [this](MembershipSliceWalk::Outcome) { answer(); });
}

// Reached only after the walk over all users has ended, so both hashes have had their slices.
void UserPicturesChecksumRequestHandler::answer()
{
    finalize(new client_server_protocol::UserPicturesChecksumResponse(
        m_request.requestId(), m_byMutualRoomsChecksum.result(), m_allChecksum.result()));
}

} // namespace network_message_processor_impl
