#pragma once

#include "RequestHandler.h"
#include "handshake_login_logout/LoginRequest.h"

#include <QHostAddress>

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
// waited for its turn, is ended again: nothing could ever reach or end it. A connection that
// already has a session keeps it: a further login on it is refused and creates no session.
//
// Failed logins are counted by the server's LoginThrottle (per user name, and per peer address
// when the login came over a connection); a throttled login is answered as a failure after its
// delay, without a password check.
class LoginRequestHandler : public RequestHandler
{
    Q_OBJECT

public:
    using RequestType = client_server_protocol::LoginRequest;

    explicit LoginRequestHandler(const RequestType &request);

    void startAndDeleteLater() override;

private:
    void login();
    // A connection that already has a session keeps it: the login is answered with status
    // UnknownError and creates nothing. True when refused (the handler is finalized).
    bool refuseOnBoundConnection();
    bool isDirectoryServerLogin() const;
    QHostAddress peerAddress() const;
    // Counts the outcome in the login throttle; a failure that leaves its name or address
    // throttled is answered after the delay (true: the answer is held).
    bool holdFailure(const client_server_protocol::LoginResponse &loginResponse);
    // Ends a new session that never expires and that no connection carries.
    void endUnreachableSession(UserSession *userSession);
    void onLoginDone(
        const client_server_protocol::LoginResponse &loginResponse, UserSession *userSessionOrNullptr);

    RequestType m_request;
};

} // namespace network_message_processor_impl
