/*
 * Turns the credentials of an HTTP request into a UserAuthenticationResult that holds either a
 * user or an error kind with a message. authenticate picks the route, and a cookie id is rewritten
 * as hex so that it takes the same route as a Bearer token. The Bearer route ends in activeUser,
 * while the Basic route checks the status itself because it already holds the User. Missing
 * credentials, a malformed header, an unknown scheme and a token that is not hex give BadRequest;
 * the other refusals give AuthenticationFailed.
 */
#include "impl/UserAuthenticator.h"

#include "Engine.h"
#include "HttpRequest.h"
#include "LoginThrottle.h"
#include "ServerPropertyEngine.h"
#include "SorbelServer.h"
#include "UserEngine.h"
#include "WebApiAccessTokens.h"
#include "impl/SorbelUserSessionIdCookie.h"
#include "prime/ByteArrayUtil.h"
#include "session/UserSession.h"
#include "session/UserSessionExpirer.h"
#include "session/UserSessionPool.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QTcpSocket>

namespace http_request_processor_impl {

// The pointer is kept but not owned, so the server must outlive this object. The Bearer path tests
// it for null, and a null one ends there as a wrong token.
UserAuthenticator::UserAuthenticator(SorbelServer *server, QObject *parent)
    : QObject(parent)
    , m_server(server)
{ }

UserAuthenticator::~UserAuthenticator() = default;

UserAuthenticationResult UserAuthenticator::authenticate(const HttpRequest *request) const
{
    // An empty header value counts as absent, so such a request still falls through to the cookie.
    const QString authorization = request->headers().header(QStringLiteral("Authorization"));
    if (!authorization.isEmpty()) {
        // For "Basic YTpi" the captures are "Basic" and "YTpi". A bare "Bearer" has nothing after
        // the scheme, so it does not match and gives BadRequest.
        static const QRegularExpression expression(QStringLiteral("^\\s*(\\w+)\\s+([^\\r\\n]+)$"));
        const QRegularExpressionMatch match = expression.match(authorization);
        if (!match.hasMatch()) {
            return UserAuthenticationResult(UserAuthenticationResult::BadRequest,
                QStringLiteral("Malformed the Authorization HTTP-header value"));
        }
        const QString scheme = match.captured(1);
        const QString credentials = match.captured(2);
        if (scheme.compare(QLatin1String("Bearer"), Qt::CaseInsensitive) == 0) {
            return authenticateBearer(credentials);
        }
        if (scheme.compare(QLatin1String("Basic"), Qt::CaseInsensitive) == 0) {
            const QTcpSocket *socket = request->socket();
            return authenticateBasic(credentials, socket != nullptr ? socket->peerAddress() : QHostAddress());
        }
        return UserAuthenticationResult(UserAuthenticationResult::BadRequest,
            QStringLiteral("Unsupported Authorization scheme: ") + scheme);
    }
    const SorbelUserSessionIdCookie cookie = SorbelUserSessionIdCookie::getFrom(request);
    if (!cookie.userSessionId().isEmpty()) {
        return authenticateBearer(QString::fromLatin1(cookie.userSessionId().toHex()));
    }
    return UserAuthenticationResult(UserAuthenticationResult::BadRequest,
        QStringLiteral("The Authorization HTTP-header or SorbelUserSessionId cookie expected"));
}

// Tries the bytes first as a session id, then as an access token. A session whose userId is -1
// does not end the search; the token lookup still follows.
UserAuthenticationResult UserAuthenticator::authenticateBearer(const QString &token) const
{
    QByteArray tokenBytes;
    if (!ByteArrayUtil::fromHex(token.toUtf8(), &tokenBytes)) {
        return UserAuthenticationResult(
            UserAuthenticationResult::BadRequest, QStringLiteral("The Bearer must be in hex format"));
    }
    UserSessionPool *pool = m_server != nullptr ? m_server->userSessionPool() : nullptr;
    if (UserSession *session = pool != nullptr ? pool->userSessionByUserSessionId(tokenBytes) : nullptr) {
        if (session->userSessionExpirer() != nullptr) {
            // Runs before the account is looked at, so the expiry restarts even when activeUser
            // then refuses the user.
            session->userSessionExpirer()->touch();
        }
        if (session->userId() != -1) {
            return activeUser(session->userId(), session->userSessionId());
        }
    }
    Engine *engine = m_server != nullptr ? m_server->engine() : nullptr;
    // Tokens are looked up by the SHA-1 of the decoded bytes, not of the hex text, so whatever
    // stores them must hash the same way.
    const QByteArray tokenHash = QCryptographicHash::hash(tokenBytes, QCryptographicHash::Sha1);
    const qint64 userId = engine != nullptr
        ? engine->serverPropertyEngine()->webApiAccessTokens().userIdByToken(tokenHash)
        : -1;
    if (userId == -1) {
        return UserAuthenticationResult(UserAuthenticationResult::AuthenticationFailed,
            QStringLiteral("Wrong Bearer, please renew Web API Access Token"));
    }
    return activeUser(userId, QByteArray());
}

// Asks the user engine on each call, so a deactivated account is refused although its session or
// token still exists. m_server is used without a null test because both callers have already found
// something through it.
UserAuthenticationResult UserAuthenticator::activeUser(qint64 userId, const QByteArray &userSessionId) const
{
    const User user = m_server->engine()->userEngine()->userByUserId(userId);
    if (user.isNull()) {
        return UserAuthenticationResult(UserAuthenticationResult::AuthenticationFailed,
            QStringLiteral("User not found by userId=%1.").arg(userId));
    }
    if (user.status() != UserStatus::Active) {
        return UserAuthenticationResult(UserAuthenticationResult::AuthenticationFailed,
            QStringLiteral("User status must be active for user ") + user.userName());
    }
    return UserAuthenticationResult(user, userSessionId);
}

UserAuthenticationResult UserAuthenticator::authenticateBasic(
    const QString &credentials, const QHostAddress &peer) const
{
    // For example "YTpiOmM=" decodes to "a:b:c"; the colon is at 1, so the name is "a" and the
    // password "b:c". By default fromBase64 skips invalid characters instead of failing, so bad
    // input shows up here at the latest as a missing colon or a wrong name or password.
    const QByteArray decoded = QByteArray::fromBase64(credentials.toUtf8());
    // The name ends at the first ':'; the password may hold more of them.
    const qsizetype colon = decoded.indexOf(':');
    if (colon < 0) {
        return UserAuthenticationResult(UserAuthenticationResult::AuthenticationFailed,
            QStringLiteral("Invalid authentication parameters"));
    }
    const QString userName = QString::fromUtf8(decoded.left(colon));
    const QString password = QString::fromUtf8(decoded.mid(colon + 1));
    // The same policy as the logins: a name or address delayed by earlier failures is refused at
    // once, unchecked.
    LoginThrottle *throttle = LoginThrottle::of(m_server);
    // This return comes before recordFailure, so an attempt made during the delay is not counted
    // as another failure here.
    if (throttle != nullptr && throttle->delayMillis(userName, peer) > 0) {
        return UserAuthenticationResult(
            UserAuthenticationResult::AuthenticationFailed, QStringLiteral("Invalid password"));
    }
    Engine *engine = m_server != nullptr ? m_server->engine() : nullptr;
    const User user = engine != nullptr ? engine->userEngine()->userByUserName(userName) : User();
    // Unknown names count as failures too, so guessing names is slowed down like guessing
    // passwords.
    if (user.isNull()) {
        if (throttle != nullptr)
            throttle->recordFailure(userName, peer);
        return UserAuthenticationResult(UserAuthenticationResult::AuthenticationFailed,
            QStringLiteral("No such user \"%1\"").arg(userName));
    }
    if (User::hashPassword(password) != user.passwordHash()) {
        if (throttle != nullptr)
            throttle->recordFailure(userName, peer);
        return UserAuthenticationResult(
            UserAuthenticationResult::AuthenticationFailed, QStringLiteral("Invalid password"));
    }
    // The password was right, so a success is recorded even if the status check below then refuses
    // the account.
    if (throttle != nullptr)
        throttle->recordSuccess(userName, peer);
    if (user.status() != UserStatus::Active) {
        return UserAuthenticationResult(UserAuthenticationResult::AuthenticationFailed,
            QStringLiteral("User status must be active for user \"%1\"").arg(user.userName()));
    }
    return UserAuthenticationResult(user, QByteArray());
}

} // namespace http_request_processor_impl
