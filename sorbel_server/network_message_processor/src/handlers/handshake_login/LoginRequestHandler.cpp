#include "handlers/handshake_login/LoginRequestHandler.h"

#include "DirectoryServerOptions.h"
#include "Engine.h"
#include "LoginThrottle.h"
#include "ServerPropertyEngine.h"
#include "SorbelServer.h"
#include "TcpConnection.h"
#include "TcpConnectionPool.h"
#include "User.h"
#include "UserEngine.h"
#include "core/Response.h"
#include "handlers/handshake_login/login/LoginViaDirectoryServerRoutine.h"
#include "handlers/handshake_login/login/LoginViaLocalDatabaseRoutine.h"
#include "handshake_login_logout/LoginResponse.h"
#include "session/UserSession.h"
#include "user_session/UdpCryptKeyChangedEvent.h"

#include <QDebug>
#include <QPointer>
#include <QTimer>

namespace network_message_processor_impl {

LoginRequestHandler::LoginRequestHandler(const RequestType &request)
    : m_request(request)
{ }

LoginRequestHandler::~LoginRequestHandler()
{
    releasePendingLogin();
}

void LoginRequestHandler::setPeerAddress(const QHostAddress &peer)
{
    m_peerAddress = peer;
}

void LoginRequestHandler::startAndDeleteLater()
{
    if (const TcpConnection *tcpConnection = connection())
        m_peerAddress = tcpConnection->peerAddress();
    m_throttle = LoginThrottle::of(server());
    // Refusals cost no timer and no turn: a flood of logins is answered as it comes.
    const LoginThrottle::Admission admission = m_throttle->admitLogin(connectionId(), m_peerAddress);
    if (admission != LoginThrottle::Admission::Admitted) {
        answerFailure(client_server_protocol::LoginResponseStatus::UnknownError);
        return;
    }
    m_isPending = true;
    if (refuseWhileDelayed())
        return;
    // A server that goes before the turn comes ends the handler without an answer.
    QTimer::singleShot(0, this, [this, liveServer = QPointer<SorbelServer>(server())] {
        if (liveServer.isNull())
            deleteLater();
        else
            login();
    });
}

void LoginRequestHandler::login()
{
    if (refuseOnBoundConnection())
        return;
    // Logins that ended since this one came may have started a delay.
    if (refuseWhileDelayed())
        return;
    if (isDirectoryServerLogin()) {
        auto *routine = new LoginViaDirectoryServerRoutine(m_request, server());
        connect(routine, &LoginViaDirectoryServerRoutine::done, this, &LoginRequestHandler::onLoginDone);
        // A routine that ends without an answer (the server went) takes the handler along.
        connect(routine, &QObject::destroyed, this, &QObject::deleteLater);
        routine->startAndDeleteLater();
        return;
    }
    auto *routine = new LoginViaLocalDatabaseRoutine(m_request, server());
    connect(routine, &LoginViaLocalDatabaseRoutine::done, this, &LoginRequestHandler::onLoginDone);
    routine->startAndDeleteLater();
}

bool LoginRequestHandler::refuseWhileDelayed()
{
    if (m_throttle.isNull() || m_throttle->delayMillis(m_request.userName(), m_peerAddress) <= 0)
        return false;
    answerFailure(client_server_protocol::LoginResponseStatus::InvalidPasswordError);
    return true;
}

bool LoginRequestHandler::refuseOnBoundConnection()
{
    const TcpConnection *tcpConnection = connection();
    if (tcpConnection == nullptr || tcpConnection->userSessionId().isEmpty())
        return false;
    // The connection keeps acting for its session: a second login would answer for a user the
    // connection never acts as, with a session nothing could ever reach or end.
    qWarning().noquote() << "Login refused on a connection that already has a user session, user name:"
                         << m_request.userName();
    answerFailure(client_server_protocol::LoginResponseStatus::UnknownError);
    return true;
}

void LoginRequestHandler::countOutcome(const client_server_protocol::LoginResponse &loginResponse)
{
    using client_server_protocol::LoginResponseStatus;
    if (m_throttle.isNull())
        return;
    const LoginResponseStatus status = loginResponse.status();
    if (status == LoginResponseStatus::Success) {
        m_throttle->recordSuccess(m_request.userName(), m_peerAddress);
        return;
    }
    // Guesses: an unknown name or a wrong password, locally or in the directory.
    if (status == LoginResponseStatus::NoSuchUserError || status == LoginResponseStatus::InvalidPasswordError
        || status == LoginResponseStatus::DirectoryServerInvalidCredentialsError)
        m_throttle->recordFailure(m_request.userName(), m_peerAddress);
}

void LoginRequestHandler::answer(client_server_protocol::Response *response)
{
    releasePendingLogin();
    finalize(response);
}

void LoginRequestHandler::answerFailure(client_server_protocol::LoginResponseStatus status)
{
    answer(new client_server_protocol::LoginResponse(
        m_request.requestId(), status, QByteArray(), -1, server()->config().isCloud));
}

void LoginRequestHandler::releasePendingLogin()
{
    if (!m_isPending)
        return;
    m_isPending = false;
    if (!m_throttle.isNull())
        m_throttle->releaseLogin(connectionId(), m_peerAddress);
}

bool LoginRequestHandler::isDirectoryServerLogin() const
{
    Engine *engine = server()->engine();
    if (!engine->serverPropertyEngine()->directoryServerOptions().isDirectoryServerEnabled())
        return false;
    const User user = engine->userEngine()->userByUserName(m_request.userName());
    if (!user.isNull() && !user.properties().m_isUserFromDirectoryServer)
        return false;
    // The directory login stores its user under the lower-case name, as the directory
    // synchronisation does: a local account of that name that is not the directory's own
    // stays out of the directory's reach, also when the name as typed is a directory account.
    const User lowerCaseUser = engine->userEngine()->userByUserName(m_request.userName().toLower());
    return lowerCaseUser.isNull() || lowerCaseUser.properties().m_isUserFromDirectoryServer;
}

void LoginRequestHandler::onLoginDone(
    const client_server_protocol::LoginResponse &loginResponse, UserSession *userSessionOrNullptr)
{
    // The routine has answered: its end no longer takes the handler along.
    if (QObject *routine = sender())
        disconnect(routine, &QObject::destroyed, this, nullptr);
    countOutcome(loginResponse);
    TcpConnection *tcpConnection = connection();
    if (userSessionOrNullptr != nullptr && tcpConnection != nullptr
        && !tcpConnection->userSessionId().isEmpty()) {
        // Another login on this connection finished first (a directory login takes its time):
        // this one is refused like any login on a bound connection.
        endUnreachableSession(userSessionOrNullptr);
        refuseOnBoundConnection();
        return;
    }
    answer(static_cast<client_server_protocol::Response *>(loginResponse.clone()));
    if (userSessionOrNullptr == nullptr)
        return;

    if (tcpConnection != nullptr) {
        tcpConnection->setUserSessionId(userSessionOrNullptr->userSessionId());
        if (!userSessionOrNullptr->udpCryptKey().isEmpty())
            sendToClient(
                client_server_protocol::UdpCryptKeyChangedEvent(userSessionOrNullptr->udpCryptKey()));
        return;
    }
    if (!connectionId().isEmpty())
        endUnreachableSession(userSessionOrNullptr);
}

void LoginRequestHandler::endUnreachableSession(UserSession *userSession)
{
    const bool neverExpires
        = UserSession::expireTimeoutInMillis(userSession->clientType(), server()->config()) < 0;
    if (neverExpires
        && server()->tcpConnectionPool()->connectionsByUserSessionId(userSession->userSessionId()).isEmpty())
        userSession->deleteLater();
}

} // namespace network_message_processor_impl
