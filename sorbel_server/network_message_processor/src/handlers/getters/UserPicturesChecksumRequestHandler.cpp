#include "handlers/getters/UserPicturesChecksumRequestHandler.h"

#include "CoMemberSliceWalk.h"
#include "Engine.h"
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
        [this](UserSliceWalk::Outcome) {
            // The co-members a slice per turn too: in a room of the whole organisation they are
            // every account.
            CoMemberSliceWalk::start(
                server()->engine(), this, userId(),
                [this](const FlatSet<qint64> &slice) {
                    server()->engine()->userPictureEngine()->addUserPictureLastModifiedByUserIds(
                        slice, &m_byMutualRoomsChecksum);
                },
                [this](CoMemberSliceWalk::Outcome) {
                    finalize(new client_server_protocol::UserPicturesChecksumResponse(
                        m_request.requestId(), m_byMutualRoomsChecksum.result(), m_allChecksum.result()));
                },
                CoMemberSliceUsers);
        });
}

} // namespace network_message_processor_impl
