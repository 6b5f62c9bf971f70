/*
 * Decides a login in a single call: the user is looked up by name, the account status and then the
 * password are checked, and on success a session is reused or created. Each path ends in finish(),
 * which emits done before startAndDeleteLater returns, so a listener must be connected before the
 * start.
 */
#include "handlers/handshake_login/login/LoginViaLocalDatabaseRoutine.h"

#include "Engine.h"
#include "SorbelServer.h"
#include "User.h"
#include "UserEngine.h"
#include "session/UserSession.h"
#include "session/UserSessionPool.h"

#include <QDebug>

namespace network_message_processor_impl {

LoginViaLocalDatabaseRoutine::LoginViaLocalDatabaseRoutine(
    const client_server_protocol::LoginRequest &request, SorbelServer *server)
    : m_request(request)
    , m_server(server)
{ }

LoginViaLocalDatabaseRoutine::~LoginViaLocalDatabaseRoutine() = default;

void LoginViaLocalDatabaseRoutine::startAndDeleteLater()
{
    using client_server_protocol::LoginResponseStatus;

    // Scheduled first so that each return below is covered; the deletion waits for the event loop,
    // which keeps the object valid while done is emitted.
    deleteLater();

    const User user = m_server->engine()->userEngine()->userByUserName(m_request.userName());
    if (user.isNull()) {
        finish(LoginResponseStatus::NoSuchUserError, nullptr);
        return;
    }
    // Tested before the password, so an inactive account gets this status even when the password
    // is wrong.
    if (!(user.status() == UserStatus::Active)) {
        finish(LoginResponseStatus::AccountIsNotActiveError, nullptr);
        return;
    }
    // An account without a stored hash never matches the hash path, so an empty password
    // cannot open it.
    const bool isStoredHashGiven
        = !user.passwordHash().isEmpty() && m_request.password() == user.passwordHash();
    if (!isStoredHashGiven && User::hashPassword(m_request.password()) != user.passwordHash()) {
        finish(LoginResponseStatus::InvalidPasswordError, nullptr);
        return;
    }
    finish(LoginResponseStatus::Success, findOrCreateUserSession(user.userId()));
}

UserSession *LoginViaLocalDatabaseRoutine::findOrCreateUserSession(qint64 userId)
{
    UserSessionPool *pool = m_server->userSessionPool();
    // Only a mobile client is matched by its device token and gets its earlier session back; other
    // client types get a new session at each login.
    if (m_request.clientType().isMobile()) {
        // One lookup of the device, however many sessions the user holds.
        if (UserSession *session
            = pool->userSessionByDevice(userId, m_request.clientType(), m_request.clientDeviceToken())) {
            qDebug().noquote() << "UserSession found for" << m_request.clientType().name() << "mobile device";
            pool->useUserSession(session);
            return session;
        }
    }
    return pool->createUserSession(userId, UserSession::newUserSessionId(), m_request.clientType(),
        m_request.clientDeviceToken(), QString(), QByteArray(),
        m_request.isClientSignedByProductionCertificate());
}

void LoginViaLocalDatabaseRoutine::finish(
    client_server_protocol::LoginResponseStatus status, UserSession *session)
{
    const bool isCloud = m_server->config().isCloud;
    // The session decides the form of the response: null gives an empty session id and the user id
    // -1.
    const client_server_protocol::LoginResponse response = session == nullptr
        ? client_server_protocol::LoginResponse(m_request.requestId(), status, QByteArray(), -1, isCloud)
        : client_server_protocol::LoginResponse(
            m_request.requestId(), status, session->userSessionId(), session->userId(), isCloud);
    emit done(response, session);
}

} // namespace network_message_processor_impl
