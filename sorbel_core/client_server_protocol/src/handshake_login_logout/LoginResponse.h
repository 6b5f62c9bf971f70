#pragma once

#include "core/Response.h"
#include "handshake_login_logout/LoginResponseStatus.h"

#include <QByteArray>

namespace client_server_protocol {

// Answers a LoginRequest, in the short response form (no error element):
// [Int32 request id, Int8 status, ByteArray user session id, Int64 user id (optional,
// default -1), Bool cloud mode (optional, default false)]. A failure shows in the status.
class LoginResponse : public Response
{
public:
    LoginResponse();
    // The failure reply: status UnknownError, empty session id, user id 0, cloud mode off.
    LoginResponse(qint32 requestId, const ResponseError &error);
    LoginResponse(qint32 requestId, LoginResponseStatus status, const QByteArray &userSessionId,
        qint64 userId, bool isCloudModeEnabled);
    LoginResponse(const LoginResponse &other) = default;

    static LoginResponse fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    LoginResponseStatus status() const { return m_status; }
    const QByteArray &userSessionId() const { return m_userSessionId; }
    qint64 userId() const { return m_userId; }
    bool isCloudModeEnabled() const { return m_isCloudModeEnabled; }

private:
    LoginResponseStatus m_status = LoginResponseStatus::UnknownError;
    QByteArray m_userSessionId;
    qint64 m_userId = 0;
    bool m_isCloudModeEnabled = false;
};

} // namespace client_server_protocol
