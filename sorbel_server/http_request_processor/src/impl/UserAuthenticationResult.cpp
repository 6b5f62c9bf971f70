/*
 * Carries either an authenticated user or an error code with its text, and turns the latter into a
 * JSON answer. The success constructor leaves the code at its NoError default, which is what isOk
 * tests.
 */
#include "impl/UserAuthenticationResult.h"

#include "impl/JsonResponse.h"

#include <QDebug>

namespace http_request_processor_impl {

UserAuthenticationResult::UserAuthenticationResult(const User &user, const QByteArray &userSessionId)
    : m_user(user)
    , m_userSessionId(userSessionId)
{ }

UserAuthenticationResult::UserAuthenticationResult(ErrorCode errorCode, const QString &errorText)
    : m_errorCode(errorCode)
    , m_errorText(errorText)
{ }

HttpResponseStatusCode UserAuthenticationResult::toHttpResponseStatusCode(ErrorCode errorCode)
{
    switch (errorCode) {
    case NoError:
        return 200;
    case AuthenticationFailed:
        return 401;
    case BadRequest:
        return 400;
    }
    qCritical() << "Unhandled case";
    return 500;
}

void UserAuthenticationResult::sendErrorResponse(HttpResponse *response) const
{
    // Meant for failures: a successful result would be sent as 200 without "errorText", so check
    // isOk first.
    JsonResponse(toHttpResponseStatusCode(m_errorCode), m_errorText).send(response);
}

} // namespace http_request_processor_impl
