#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <functional>

class HttpResponse;

namespace http_request_processor_impl {

// Sends a 200 answer whose JSON document may be large. The caller takes what the document
// needs from the engine on the main thread (cheap copies) and hands a builder that works on
// those copies only; a document that may pass InlineBytes is built on the global thread pool
// and sent when it is done (not at all when the response is gone by then), a smaller one at
// once. Either way the bytes are the builder's.
class PooledJsonAnswer
{
public:
    // A document whose worst case stays within this many bytes is built at once.
    static constexpr qint64 InlineBytes = 65536;

    static void send(HttpResponse *response, qint64 worstCaseBytes, std::function<QByteArray()> build);
};

} // namespace http_request_processor_impl
