#include "impl/HttpRequestProcessorImpl.h"

#include "impl/HttpRequestHandler.h"

#include "impl/handlers/GetStatusJsonRequestHandler.h"
#include "impl/handlers/PostLoginJsonRequestHandler.h"
#include "impl/handlers/PostLogoutJsonRequestHandler.h"

// Text messages, comments, rooms and users.

// Attachments, avatars, file sharing and push payloads.

namespace http_request_processor_impl {

// The route table. The number of each row is its place in the table: the first row whose
// route matches a request serves it. Rows may be listed in any order here.
void HttpRequestProcessorImpl::registerRequestHandlers()
{
    // Login, logout, status and server health.
    addRequestHandler(2, std::make_unique<PostLoginJsonRequestHandler>());
    addRequestHandler(11, std::make_unique<PostLogoutJsonRequestHandler>());
    addRequestHandler(12, std::make_unique<GetStatusJsonRequestHandler>());

    // Text messages, comments, rooms and users.

    // Attachments, avatars, file sharing and push payloads.
}

} // namespace http_request_processor_impl
