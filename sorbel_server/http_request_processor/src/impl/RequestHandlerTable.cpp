#include "impl/HttpRequestProcessorImpl.h"

#include "impl/HttpRequestHandler.h"

#include "impl/handlers/GetServerHealthJsonRequestHandler.h"
#include "impl/handlers/GetStatusJsonRequestHandler.h"
#include "impl/handlers/PostLoginJsonRequestHandler.h"
#include "impl/handlers/PostLogoutJsonRequestHandler.h"

// Text messages, comments, rooms and users.
#include "impl/handlers/room_user/GetRoomPermissionsJsonRequestHandler.h"
#include "impl/handlers/room_user/GetRoomsJsonRequestHandler.h"
#include "impl/handlers/room_user/GetUsersJsonRequestHandler.h"
#include "impl/handlers/room_user/PostRoomsJsonRequestHandler.h"
#include "impl/handlers/room_user/PostUserJsonRequestHandler.h"
#include "impl/handlers/room_user/PutUserAdminRoleJsonRequestHandler.h"
#include "impl/handlers/room_user/PutUserPasswordJsonRequestHandler.h"
#include "impl/handlers/room_user/PutUserProfileFieldsJsonRequestHandler.h"
#include "impl/handlers/room_user/PutUserStatusJsonRequestHandler.h"
#include "impl/handlers/text_message/DeleteTextMessageJsonRequestHandler.h"
#include "impl/handlers/text_message/GetCommentsJsonRequestHandler.h"
#include "impl/handlers/text_message/GetTextMessagesJsonRequestHandler.h"
#include "impl/handlers/text_message/PostCommentJsonRequestHandler.h"
#include "impl/handlers/text_message/PostTextMessageToRoomJsonRequestHandler.h"
#include "impl/handlers/text_message/PostTextMessageToUserJsonRequestHandler.h"
#include "impl/handlers/text_message/ReadTextMessageJsonRequestHandler.h"

// Attachments, avatars, file sharing and push payloads.

namespace http_request_processor_impl {

// The route table. The number of each row is its place in the table: the first row whose
// route matches a request serves it. Rows may be listed in any order here.
void HttpRequestProcessorImpl::registerRequestHandlers()
{
    // Login, logout, status and server health.
    addRequestHandler(2, std::make_unique<PostLoginJsonRequestHandler>());
    addRequestHandler(3, std::make_unique<GetServerHealthJsonRequestHandler>());
    addRequestHandler(11, std::make_unique<PostLogoutJsonRequestHandler>());
    addRequestHandler(12, std::make_unique<GetStatusJsonRequestHandler>());

    // Text messages, comments, rooms and users.
    addRequestHandler(4, std::make_unique<GetRoomsJsonRequestHandler>());
    addRequestHandler(5, std::make_unique<GetUsersJsonRequestHandler>());
    addRequestHandler(6, std::make_unique<PostTextMessageToRoomJsonRequestHandler>());
    addRequestHandler(7, std::make_unique<PostTextMessageToUserJsonRequestHandler>());
    addRequestHandler(8, std::make_unique<GetTextMessagesJsonRequestHandler>());
    addRequestHandler(9, std::make_unique<DeleteTextMessageJsonRequestHandler>());
    addRequestHandler(10, std::make_unique<ReadTextMessageJsonRequestHandler>());
    addRequestHandler(15, std::make_unique<GetCommentsJsonRequestHandler>());
    addRequestHandler(16, std::make_unique<PostCommentJsonRequestHandler>());
    addRequestHandler(20, std::make_unique<GetRoomPermissionsJsonRequestHandler>());
    addRequestHandler(22, std::make_unique<PostRoomsJsonRequestHandler>());
    addRequestHandler(23, std::make_unique<PostUserJsonRequestHandler>());
    addRequestHandler(24, std::make_unique<PutUserProfileFieldsJsonRequestHandler>());
    addRequestHandler(25, std::make_unique<PutUserAdminRoleJsonRequestHandler>());
    addRequestHandler(26, std::make_unique<PutUserStatusJsonRequestHandler>());
    addRequestHandler(27, std::make_unique<PutUserPasswordJsonRequestHandler>());

    // Attachments, avatars, file sharing and push payloads.
}

} // namespace http_request_processor_impl
