#pragma once

#include "HttpResponseStatusCode.h"
#include "User.h"

#include <QByteArray>
#include <QString>

class HttpResponse;

namespace http_request_processor_impl {

// What authentication found: the user with the session that authenticated the request, or
// an error code with its text.
class UserAuthenticationResult
{
public:
    enum ErrorCode {
        NoError = 0,
        AuthenticationFailed = 1,
        BadRequest = 2,
    };

    // A success; the session id is empty for Basic credentials and access tokens.
    UserAuthenticationResult(const User &user, const QByteArray &userSessionId);
    // A failure, with the null user.
    UserAuthenticationResult(ErrorCode errorCode, const QString &errorText);

    bool isOk() const { return m_errorCode == NoError; }
    const User &user() const { return m_user; }
    const QByteArray &userSessionId() const { return m_userSessionId; }
    ErrorCode errorCode() const { return m_errorCode; }
    const QString &errorText() const { return m_errorText; }

    // 200, 401 and 400 for the three codes; anything else is logged and gives 500.
    static HttpResponseStatusCode toHttpResponseStatusCode(ErrorCode errorCode);
    // Answers with the JSON error (status from the code, "errorText").
    void sendErrorResponse(HttpResponse *response) const;

private:
    User m_user;
    QByteArray m_userSessionId;
    ErrorCode m_errorCode = NoError;
    QString m_errorText;
};

} // namespace http_request_processor_impl
