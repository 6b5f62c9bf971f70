#pragma once

#include "impl/HttpRequestHandler.h"

namespace http_request_processor_impl {

// POST /api/v1/messages/<id>/attachments with a multipart/form-data body: every file part
// becomes an attachment of the message, stored and verified one after another; the reply
// comes when the last is done or the first fails.
class PostAttachFileJsonRequestHandler : public HttpRequestHandler
{
public:
    const HttpRoute &route() const override;
    void handleRequest(SorbelHttpRequestContext *context) override;
    JsonResponse checkBeforeBody(SorbelHttpRequestContext *context, qint64 userId) const override;
};

} // namespace http_request_processor_impl
