#include "handlers/getters/UserPicturesChecksumRequestHandler.h"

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
            for (const User &user : slice)
                m_allUserIds.append(user.userId());
        },
        [this](UserSliceWalk::Outcome) {
            Engine *engine = server()->engine();
            UserPictureEngine *pictures = engine->userPictureEngine();
            const QByteArray byMutualRooms = pictures->userPictureLastModifiedByUserIds(
                engine->userToRoomRelationEngine()->coMemberUserIdsByUserId(userId()));
            // Ascending already, as the walk reads them.
            const QByteArray all = pictures->userPictureLastModifiedByUserIds(FlatSet<qint64>(m_allUserIds));
            finalize(new client_server_protocol::UserPicturesChecksumResponse(
                m_request.requestId(), byMutualRooms, all));
        });
}

} // namespace network_message_processor_impl
