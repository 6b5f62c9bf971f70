#include "handlers/handshake_login/LoginRequestHandler.h"

#include "SorbelServer.h"
#include "TcpConnection.h"
#include "TcpConnectionPool.h"
#include "core/Response.h"
#include "DirectoryServerOptions.h"
#include "Engine.h"
#include "ServerPropertyEngine.h"
#include "User.h"
#include "UserEngine.h"
#include "handlers/handshake_login/login/LoginViaDirectoryServerRoutine.h"
#include "handlers/handshake_login/login/LoginViaLocalDatabaseRoutine.h"
#include "handshake_login_logout/LoginResponse.h"
#include "session/UserSession.h"
#include "user_session/UdpCryptKeyChangedEvent.h"

#include <QPointer>
#include <QTimer>

namespace network_message_processor_impl {

LoginRequestHandler::LoginRequestHandler(const RequestType &request)
    : m_request(request)
{ }

void LoginRequestHandler::startAndDeleteLater()
{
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
    finalize(static_cast<client_server_protocol::Response *>(loginResponse.clone()));
    if (userSessionOrNullptr == nullptr)
        return;

    TcpConnection *tcpConnection = connection();
    if (tcpConnection != nullptr) {
        tcpConnection->setUserSessionId(userSessionOrNullptr->userSessionId());
        if (!userSessionOrNullptr->udpCryptKey().isEmpty())
            sendToClient(
                client_server_protocol::UdpCryptKeyChangedEvent(userSessionOrNullptr->udpCryptKey()));
        return;
    }
    const bool cameOverConnection = !connectionId().isEmpty();
    const bool neverExpires
        = UserSession::expireTimeoutInMillis(userSessionOrNullptr->clientType(), server()->config()) < 0;
    if (cameOverConnection && neverExpires
        && server()
               ->tcpConnectionPool()
               ->connectionsByUserSessionId(userSessionOrNullptr->userSessionId())
               .isEmpty())
        userSessionOrNullptr->deleteLater();
}

} // namespace network_message_processor_impl
