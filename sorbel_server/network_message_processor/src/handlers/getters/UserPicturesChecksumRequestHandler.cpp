#include "handlers/getters/UserPicturesChecksumRequestHandler.h"

#include "Engine.h"
#include "SorbelServer.h"
#include "UserEngine.h"
#include "UserPictureEngine.h"
#include "UserSet.h"
#include "UserToRoomRelationEngine.h"
#include "user_picture/UserPicturesChecksumResponse.h"

namespace network_message_processor_impl {

UserPicturesChecksumRequestHandler::UserPicturesChecksumRequestHandler(const RequestType &request)
    : m_request(request)
{ }

client_server_protocol::Response *UserPicturesChecksumRequestHandler::handle()
{
    Engine *engine = server()->engine();
    UserPictureEngine *pictures = engine->userPictureEngine();
    const QByteArray byMutualRooms = pictures->userPictureLastModifiedByUserIds(
        engine->userToRoomRelationEngine()->coMemberUserIdsByUserId(userId()));
    const QByteArray all
        = pictures->userPictureLastModifiedByUserIds(engine->userEngine()->allUsers().userIds());
    return new client_server_protocol::UserPicturesChecksumResponse(
        m_request.requestId(), byMutualRooms, all);
}

} // namespace network_message_processor_impl
