/*
 * Holds a finished response back until the gate reports how the engine's turn ended, and keeps the
 * user the request acts for. The constructor reroutes the response's ready signal to
 * onResponseReady, which emits the context's own responseReady at once when there is no server or
 * gate, and otherwise from the gate's callback.
 */
#include "impl/SorbelHttpRequestContext.h"

#include "HttpResponse.h"
#include "SorbelServer.h"
#include "impl/JsonResponse.h"
#include "impl/SorbelHttpServer.h"
#include "impl/SorbelHttpSession.h"
#include "release/CommitReleaseGate.h"

#include <QPointer>

namespace http_request_processor_impl {

SorbelHttpRequestContext::SorbelHttpRequestContext(SorbelHttpServer *httpServer, HttpRequest *request)
    : HttpRequestContext(httpServer, request)
    , m_httpServer(httpServer)
{
    // The response reaches the connection only through the commit release gate.
    disconnect(response(), &HttpResponse::responseReady, this, &HttpRequestContext::responseReady);
    connect(response(), &HttpResponse::responseReady, this, &SorbelHttpRequestContext::onResponseReady);
}

SorbelHttpRequestContext::~SorbelHttpRequestContext() = default;

void SorbelHttpRequestContext::setAuthenticatedUser(qint64 userId, const QByteArray &userSessionId)
{
    m_userId = userId;
    m_userSessionId = userSessionId;
    // The cast gives null for a missing session as well as for one of another type; the mirroring
    // is then skipped, while the context's own fields are already set.
    if (auto *httpSession = qobject_cast<SorbelHttpSession *>(session())) {
        httpSession->setUserId(userId);
        httpSession->setUserSessionId(userSessionId);
    }
}

SorbelServer *SorbelHttpRequestContext::server() const
{
    return m_httpServer != nullptr ? m_httpServer->server() : nullptr;
}

NetworkMessageProcessor *SorbelHttpRequestContext::networkMessageProcessor() const
{
    return m_httpServer != nullptr ? m_httpServer->networkMessageProcessor() : nullptr;
}

void SorbelHttpRequestContext::onResponseReady()
{
    if (m_isResponseReleased) {
        return;
    }
    // Set before the gate is asked: replacing the body in the callback can signal readiness again,
    // and that second call must return early instead of asking for another release.
    m_isResponseReleased = true;
    SorbelServer *sorbelServer = server();
    CommitReleaseGate *gate = sorbelServer != nullptr ? sorbelServer->commitReleaseGate() : nullptr;
    if (gate == nullptr) {
        emit responseReady();
        return;
    }
    gate->releaseAfterCommit(this, [this](TransactionOutcome outcome) {
        const int status = response()->statusCode().value();
        // Only success answers are replaced: after a rollback a 200 or 204 becomes 500, while a
        // 404 keeps its status and text.
        if (outcome == TransactionOutcome::RolledBack && status >= 200 && status <= 299) {
            // Nothing that claims success may leave when the turn's writes are gone.
            response()->setContentType(QStringLiteral("application/json"));
            // The tag described the body that is being replaced, so it must not accompany the
            // error document.
            response()->headers().removeHeader(QStringLiteral("ETag"));
            const JsonResponse notStored(500, CommitReleaseGate::notStoredErrorText());
            response()->setStatusCode(notStored.httpStatusCode());
            response()->setMessageBody(notStored.toByteArray());
        }
        emit responseReady();
    });
}

} // namespace http_request_processor_impl
