#pragma once

#include "RequestHandler.h"
#include "handshake_login_logout/LoginRequest.h"

class UserSession;

namespace client_server_protocol {
class LoginResponse;
}

namespace network_message_processor_impl {

// Logs a client in on a later event-loop turn than the request's arrival: against the
// directory server (LoginViaDirectoryServerRoutine) when it is enabled and the user is unknown
// locally or comes from the directory, otherwise against the server's own database
// (LoginViaLocalDatabaseRoutine). The login response goes out first; then a
// connection that is still there is bound to the session and, when the session already has a
// UDP key, told that key. A failed login leaves the connection unbound.
//
// A new session that would never expire, made for a connection that closed while the login
// waited for its turn, is ended again: nothing could ever reach or end it.
class LoginRequestHandler : public RequestHandler
{
    Q_OBJECT

public:
    using RequestType = client_server_protocol::LoginRequest;

    explicit LoginRequestHandler(const RequestType &request);

    void startAndDeleteLater() override;

private:
    void login();
    bool isDirectoryServerLogin() const;
    void onLoginDone(
        const client_server_protocol::LoginResponse &loginResponse, UserSession *userSessionOrNullptr);

    RequestType m_request;
};

} // namespace network_message_processor_impl
