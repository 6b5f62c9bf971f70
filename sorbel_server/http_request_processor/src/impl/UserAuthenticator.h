#pragma once

#include "impl/UserAuthenticationResult.h"

#include <QHostAddress>
#include <QObject>
#include <QString>

class HttpRequest;
class SorbelServer;

namespace http_request_processor_impl {

// Finds who makes a REST call: by the "Authorization" header (Bearer with the hexadecimal id
// of a logged-in user session or of a web API access token, or Basic with user name and
// password), or else by the "SorbelUserSessionId" cookie. A header that is present decides
// alone, even when it fails. Every way requires an active account. Main thread only.
class UserAuthenticator : public QObject
{
    Q_OBJECT

public:
    explicit UserAuthenticator(SorbelServer *server, QObject *parent = nullptr);
    ~UserAuthenticator() override;

    UserAuthenticationResult authenticate(const HttpRequest *request) const;
    // A hexadecimal user session id (its session's expiry restarts) or access token.
    UserAuthenticationResult authenticateBearer(const QString &token) const;
    // Base64 of "name:password"; the name ends at the first ':'. Touches no session. Outcomes
    // count in the server's LoginThrottle as those of logins do (per name and peer address, and
    // per address); a name or address delayed by earlier failures is refused as a wrong
    // password, unchecked, until its delay has passed.
    UserAuthenticationResult authenticateBasic(
        const QString &credentials, const QHostAddress &peer = QHostAddress()) const;

private:
    UserAuthenticationResult activeUser(qint64 userId, const QByteArray &userSessionId) const;

    SorbelServer *m_server;
};

} // namespace http_request_processor_impl
