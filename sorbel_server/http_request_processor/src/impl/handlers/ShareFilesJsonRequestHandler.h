#pragma once

#include "impl/HttpRequestHandler.h"

#include <QList>
#include <QString>

class HttpRequest;
class JsonResponse;

namespace http_request_processor_impl {

// POST /api/v1/share-files?roomId=<id>&roomId=<id>... with a multipart/form-data body: an
// optional JSON part {"content": text} and file parts. Every room gets its own message with
// the text and its own copy of every file, one room after another. Kept while the web API
// is switched off.
class ShareFilesJsonRequestHandler : public HttpRequestHandler
{
public:
    // The largest JSON text part read; a text message must fit one protocol frame.
    static constexpr qint64 maxTextPartSize = 8 * 1024 * 1024;

    const HttpRoute &route() const override;
    bool isPartOfWebApi() const override { return false; }
    void handleRequest(SorbelHttpRequestContext *context) override;
    JsonResponse checkBeforeBody(SorbelHttpRequestContext *context, qint64 userId) const override;

    // The decimal values of the "roomId" query items of the request target, or of "rid" when
    // there is no "roomId", each room once in the order first named; values that are not numbers
    // are dropped.
    static QList<qint64> roomIds(const HttpRequest *request);
    // The "content" of the first non-file part whose Content-Type is JSON; empty without one.
    // An unreadable, empty, oversized or malformed part sets error.
    static QString text(const HttpRequest *request, JsonResponse *error);
};

} // namespace http_request_processor_impl
