#include "impl/HttpRequestProcessorImpl.h"

#include "impl/HttpRequestHandler.h"

#include "impl/handlers/GetServerHealthJsonRequestHandler.h"
#include "impl/handlers/GetStatusJsonRequestHandler.h"
#include "impl/handlers/PostLoginJsonRequestHandler.h"
#include "impl/handlers/PostLogoutJsonRequestHandler.h"

// Text messages, comments, rooms and users.

// Attachments, avatars, file sharing and push payloads.
#include "impl/handlers/DeleteAttachmentJsonRequestHandler.h"
#include "impl/handlers/GetAttachmentJsonRequestHandler.h"
#include "impl/handlers/GetPushNotificationPayloadJsonRequestHandler.h"
#include "impl/handlers/GetRoomAvatarJsonRequestHandler.h"
#include "impl/handlers/GetUserAvatarJsonRequestHandler.h"
#include "impl/handlers/PostAttachFileJsonRequestHandler.h"
#include "impl/handlers/ShareFilesJsonRequestHandler.h"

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

    // Attachments, avatars, file sharing and push payloads.
    addRequestHandler(1, std::make_unique<ShareFilesJsonRequestHandler>());
    addRequestHandler(13, std::make_unique<GetAttachmentJsonRequestHandler>());
    addRequestHandler(14, std::make_unique<GetUserAvatarJsonRequestHandler>());
    addRequestHandler(17, std::make_unique<GetRoomAvatarJsonRequestHandler>());
    addRequestHandler(18, std::make_unique<PostAttachFileJsonRequestHandler>());
    addRequestHandler(19, std::make_unique<DeleteAttachmentJsonRequestHandler>());
    addRequestHandler(21, std::make_unique<GetPushNotificationPayloadJsonRequestHandler>());
}

} // namespace http_request_processor_impl
