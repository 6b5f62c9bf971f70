#pragma once

#include "handshake_login_logout/LoginRequest.h"
#include "handshake_login_logout/LoginResponse.h"

#include <QObject>

class SorbelServer;
class UserSession;

namespace network_message_processor_impl {

// Checks one login against the user stored in the server's database and opens or reuses its
// user session. The password is accepted when it equals the stored hash itself (clients may
// send the hash they keep) or when its hash equals the stored one; the account must be
// active, which is decided before the password is looked at. A mobile client (same client
// type and device token) gets its existing session back; every other login gets a new one.
//
// Made without a parent for one request; startAndDeleteLater does the whole check, emits done
// exactly once before it returns and schedules the routine's deletion. Main thread only.
class LoginViaLocalDatabaseRoutine : public QObject
{
    Q_OBJECT

public:
    LoginViaLocalDatabaseRoutine(const client_server_protocol::LoginRequest &request, SorbelServer *server);
    ~LoginViaLocalDatabaseRoutine() override;

    void startAndDeleteLater();

signals:
    // The response lives only during the emission (a receiver that keeps it copies it); the
    // session is null on every failure.
    void done(const client_server_protocol::LoginResponse &loginResponse, UserSession *userSessionOrNullptr);

private:
    void finish(client_server_protocol::LoginResponseStatus status, UserSession *session);
    UserSession *findOrCreateUserSession(qint64 userId);

    client_server_protocol::LoginRequest m_request;
    SorbelServer *m_server = nullptr;
};

} // namespace network_message_processor_impl
