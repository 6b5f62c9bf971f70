#include "impl/HttpToSorbelProtocolRequestHandler.h"

#include "impl/HttpToSorbelProtocolRequestRoutine.h"

namespace http_request_processor_impl {

void HttpToSorbelProtocolRequestHandler::handleRequest(SorbelHttpRequestContext *context)
{
    // The routine is a child of the context and deletes itself once it has answered.
    auto *routine = new HttpToSorbelProtocolRequestRoutine(this, context);
    routine->start();
}

void HttpToSorbelProtocolRequestHandler::prepareRequestHandler(RequestHandler *) { }

} // namespace http_request_processor_impl
