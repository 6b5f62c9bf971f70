/*
 * Handles a request to change a user's picture: it checks that the target user exists, then
 * deletes or stores the picture through the picture engine and returns the answer from the same
 * call.
 */
#include "handlers/user/SetUserPictureRequestHandler.h"

#include "Engine.h"
#include "EngineErrorText.h"
#include "SorbelServer.h"
#include "UserEngine.h"
#include "UserPictureEngine.h"
#include "core/ResponseError.h"

namespace network_message_processor_impl {

SetUserPictureRequestHandler::SetUserPictureRequestHandler(const RequestType &request)
    : m_request(request)
{ }

client_server_protocol::Response *SetUserPictureRequestHandler::handle()
{
    using client_server_protocol::ResponseError;
    Engine *engine = server()->engine();
    const qint64 targetUserId = m_request.userId();
    // Checked before anything is written, so no picture is stored or deleted for an id that has no
    // user.
    if (engine->userEngine()->userByUserId(targetUserId).isNull()) {
        return new client_server_protocol::SetUserPictureResponse(
            m_request.requestId(), ResponseError(EngineErrorText::userNotFoundByUserId(targetUserId)));
    }
    // Empty image data means removal; the picture properties sent along are then ignored.
    if (m_request.userPictureData().isEmpty()) {
        engine->userPictureEngine()->deleteUserPictureByUserId(targetUserId);
    } else {
        engine->userPictureEngine()->createOrUpdateUserPicture(
            targetUserId, m_request.userPictureData(), m_request.userPictureProperties());
    }
    return new client_server_protocol::SetUserPictureResponse(m_request.requestId(), ResponseError());
}

} // namespace network_message_processor_impl
