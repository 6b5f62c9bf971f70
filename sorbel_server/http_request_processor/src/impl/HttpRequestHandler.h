#pragma once

#include "impl/HttpRoute.h"
#include "impl/JsonResponse.h"

namespace http_request_processor_impl {

class SorbelHttpRequestContext;

// The base of every REST route handler. A handler holds no data: one object per route is
// made with the request processor and serves every request of its route; all per-request
// state lives in the request context and in routines (children of the context).
class HttpRequestHandler
{
public:
    HttpRequestHandler() = default;
    HttpRequestHandler(const HttpRequestHandler &) = delete;
    HttpRequestHandler &operator=(const HttpRequestHandler &) = delete;

    // The route, built once on first use (a function-local static).
    virtual const HttpRoute &route() const = 0;
    // Answers one request whose route matched: finishes the context's response exactly once,
    // now or later. The context is deleted with its connection, so work that answers later
    // lives in a child of the context (see HttpRequestRoutine).
    virtual void handleRequest(SorbelHttpRequestContext *context) = 0;
    // Whether the caller must be authenticated first (all routes but the login).
    virtual bool isAuthenticationRequired() const { return true; }
    // Whether the route is switched off with the web API (all routes but file sharing and
    // push payloads).
    virtual bool isPartOfWebApi() const { return true; }
    // Asked once the caller is authenticated and before any byte of the body is read (an
    // upload is spooled to disk as it comes, a post would wait for all its text): a reply
    // that is not OK refuses the request with it (403 when the caller may not, 404 when the
    // room or message does not exist for the caller). The default lets every request through.
    virtual JsonResponse checkBeforeBody(SorbelHttpRequestContext *context, qint64 userId) const
    {
        Q_UNUSED(context)
        Q_UNUSED(userId)
        return JsonResponse();
    }
    // The most bytes that an answer's body can take, when the route knows it before it reads
    // anything (negative when it does not): the server counts the answer at that size, against
    // what it lets a peer and an account hold, from the moment the request is handed on.
    virtual qint64 answerReservation() const { return -1; }
    virtual ~HttpRequestHandler() = default;
};

} // namespace http_request_processor_impl
