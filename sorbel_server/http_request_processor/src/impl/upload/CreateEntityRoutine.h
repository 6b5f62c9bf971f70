#pragma once

#include "impl/HttpRequestRoutine.h"
#include "impl/JsonResponse.h"

namespace client_server_protocol {
class Request;
class Response;
} // namespace client_server_protocol

namespace http_request_processor_impl {

// A step of creating entities from an upload. It reports its outcome exactly once, by one of
// the two signals, and then deletes itself later; once it has reported it does nothing more,
// whatever else arrives (a child's late signal, a hash result).
class CreateEntityRoutine : public HttpRequestRoutine
{
    Q_OBJECT

public:
    using HttpRequestRoutine::HttpRequestRoutine;

    bool hasReported() const { return m_hasReported; }

signals:
    void errorOccured(JsonResponse error);
    void finished();

protected:
    void reportError(const JsonResponse &error);
    void reportFinished();
    // Runs the request through its protocol handler in the name of the request's user; the
    // response reaches onResponse. Without a handler (the permission check refused, or no
    // handler knows the type) reports 500 "Cannot create RequestHandler for " + type name.
    void runRequest(const client_server_protocol::Request &request);
    // The response of runRequest (not null), unless the routine has reported already; the
    // routine owns it.
    virtual void onResponse(client_server_protocol::Response *response);
    // Called once, just before the report leaves: drop whatever could still report.
    virtual void stopWork() { }

private:
    bool m_hasReported = false;
    bool m_isAwaitingResponse = false;
};

} // namespace http_request_processor_impl
