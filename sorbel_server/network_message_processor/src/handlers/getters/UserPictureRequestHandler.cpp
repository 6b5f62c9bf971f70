/*
 * Compares the client's modification time with the stored one and loads the picture only when they
 * differ. A missing or unchanged picture is answered with an empty one and a status that tells
 * which case it is.
 */
#include "handlers/getters/UserPictureRequestHandler.h"

#include "Engine.h"
#include "SorbelServer.h"
#include "UserPicture.h"
#include "UserPictureEngine.h"
#include "user_picture/UserPictureResponse.h"

namespace network_message_processor_impl {

UserPictureRequestHandler::UserPictureRequestHandler(const RequestType &request)
    : m_request(request)
{ }

client_server_protocol::Response *UserPictureRequestHandler::handle()
{
    using Status = client_server_protocol::UserPictureResponse::Status;
    UserPictureEngine *pictures = server()->engine()->userPictureEngine();
    // The user whose picture is asked for; the handler's own userId() is the requester.
    const qint64 targetUserId = m_request.userId();
    const qint64 lastModified = pictures->userPictureLastModifiedByUserId(targetUserId);
    // Has to come before the comparison: a client sending -1 for a user without a picture would
    // otherwise be answered "not modified".
    if (lastModified == -1) {
        return new client_server_protocol::UserPictureResponse(
            m_request.requestId(), Status::StatusNotFound, targetUserId, UserPicture());
    }
    // Any other time than the stored one, a later one too, gets the stored picture.
    if (lastModified != m_request.userPictureLastModifiedUtcMillis()) {
        return new client_server_protocol::UserPictureResponse(m_request.requestId(),
            Status::CreatedOrUpdated, targetUserId, pictures->userPictureByUserId(targetUserId));
    }
    return new client_server_protocol::UserPictureResponse(
        m_request.requestId(), Status::StatusNotModified, targetUserId, UserPicture());
}

} // namespace network_message_processor_impl
