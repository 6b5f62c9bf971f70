/*
 * Stores the handler and context as plain pointers; handing the context to QObject makes it this
 * routine's owner.
 */
#include "impl/HttpRequestRoutine.h"

#include "impl/SorbelHttpRequestContext.h"

namespace http_request_processor_impl {

HttpRequestRoutine::HttpRequestRoutine(HttpRequestHandler *handler, SorbelHttpRequestContext *context)
    : QObject(context)
    , m_handler(handler)
    , m_context(context)
{ }

HttpRequestRoutine::~HttpRequestRoutine() = default;

} // namespace http_request_processor_impl
