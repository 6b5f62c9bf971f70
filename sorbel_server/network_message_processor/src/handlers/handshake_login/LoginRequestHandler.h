#pragma once

#include "RequestHandler.h"
#include "handshake_login_logout/LoginRequest.h"
#include "handshake_login_logout/LoginResponseStatus.h"

#include <QHostAddress>
#include <QPointer>

class LoginThrottle;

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
// Logins are governed by the server's LoginThrottle, over frames and over REST alike: a
// connection has at most one login under way and an address a set number (a further one is
// answered UnknownError at once); an attempt whose name or address is delayed after repeated
// failures is answered InvalidPasswordError at once, without a password check. Nothing is held:
// the guesser waits for the delay, not the server. Outcomes are counted per (user name, peer
// address), the address being the connection's or, for the web login, the one it was given.
class LoginRequestHandler : public RequestHandler
{
    Q_OBJECT

public:
    using RequestType = client_server_protocol::LoginRequest;

    explicit LoginRequestHandler(const RequestType &request);
    ~LoginRequestHandler() override;

    // The caller's address for a login without a connection (the web login), before
    // startAndDeleteLater; a login over a connection takes the connection's.
    void setPeerAddress(const QHostAddress &peer);

    void startAndDeleteLater() override;

private:
    void login();
    // A connection that already has a session keeps it: the login is answered with status
    // UnknownError and creates nothing. True when refused (the handler is finalized).
    bool refuseOnBoundConnection();
    // A name or address delayed by earlier failures: answered at once, unchecked. True when
    // refused.
    bool refuseWhileDelayed();
    bool isDirectoryServerLogin() const;
    // Counts a success or a guess (an unknown name or a wrong password) in the throttle.
    void countOutcome(const client_server_protocol::LoginResponse &loginResponse);
    void answer(client_server_protocol::Response *response);
    void answerFailure(client_server_protocol::LoginResponseStatus status);
    void releasePendingLogin();
    // Ends a new session that never expires and that no connection carries.
    void endUnreachableSession(UserSession *userSession);
    void onLoginDone(
        const client_server_protocol::LoginResponse &loginResponse, UserSession *userSessionOrNullptr);

    RequestType m_request;
    QHostAddress m_peerAddress;
    QPointer<LoginThrottle> m_throttle;
    // Admitted by the throttle and not answered yet.
    bool m_isPending = false;
};

} // namespace network_message_processor_impl
