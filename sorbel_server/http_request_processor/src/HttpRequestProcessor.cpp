/*
 * Lets callers create the web front end through its abstract class, so that they need no header of
 * the implementation; the parent passed in owns the result.
 */
#include "HttpRequestProcessor.h"

#include "impl/HttpRequestProcessorImpl.h"

HttpRequestProcessor::HttpRequestProcessor(QObject *parent)
    : QObject(parent)
{ }

HttpRequestProcessor::~HttpRequestProcessor() = default;

HttpRequestProcessor *HttpRequestProcessor::create(SorbelServer *server,
    NetworkMessageProcessor *networkMessageProcessor, const QString &webRootDir, QObject *parent)
{
    return new http_request_processor_impl::HttpRequestProcessorImpl(
        server, networkMessageProcessor, webRootDir, parent);
}
