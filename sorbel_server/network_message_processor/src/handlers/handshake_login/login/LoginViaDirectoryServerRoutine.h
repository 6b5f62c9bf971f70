#pragma once

#include "handshake_login_logout/LoginRequest.h"
#include "handshake_login_logout/LoginResponse.h"

#include <QObject>
#include <QPointer>

class DirectoryServerSession;
class EngineEvent;
class LdapSearchResults;
class QTimer;
class SorbelServer;
class UserSession;

namespace network_message_processor_impl {

// Checks one login against the organisation's directory server: binds as the configured
// administrator, looks the user up by the user-name attribute under the base DN, binds as
// the entry found with the given password, brings the local user up to date from the entry
// and then hands over to LoginViaLocalDatabaseRoutine, which opens the session.
//
// An empty password is refused before anything is sent: a simple bind with a DN and no
// password is an unauthenticated bind, which many directories accept. A search counts only
// when its final result is success. A directory server that accepts the connection but never
// answers ends the login with DirectoryServerUnavailableError after the time limit; so does a
// change of the directory-server options while the routine waits.
//
// Made without a parent for one request; startAndDeleteLater starts the work and returns,
// done follows exactly once (or never, when the server goes first) and the routine deletes
// itself with its directory sessions. Main thread only.
class LoginViaDirectoryServerRoutine : public QObject
{
    Q_OBJECT

public:
    static constexpr int DefaultTimeLimitMillis = 30000;

    LoginViaDirectoryServerRoutine(const client_server_protocol::LoginRequest &request, SorbelServer *server);
    ~LoginViaDirectoryServerRoutine() override;

    // How long the whole directory check may take; before startAndDeleteLater.
    void setTimeLimitMillis(int timeLimitMillis);

    void startAndDeleteLater();

signals:
    // As LoginViaLocalDatabaseRoutine::done: the response lives only during the emission; the
    // session is null on every failure.
    void done(const client_server_protocol::LoginResponse &loginResponse, UserSession *userSessionOrNullptr);

private slots:
    void onDirectoryServerAdminSessionStateChanged();
    void onDirectoryServerUserSessionStateChanged();
    void onDirectoryServerUserSearchResultsStateChanged();
    void onEngineEvent(const EngineEvent &event);

private:
    void search();
    void handOverToLocalDatabase();
    void finish(client_server_protocol::LoginResponseStatus status);
    // Stops listening to everything and schedules the deletion.
    void end();
    QString searchQuery() const;

    client_server_protocol::LoginRequest m_request;
    QPointer<SorbelServer> m_server;
    DirectoryServerSession *m_directoryServerAdminSession = nullptr;
    DirectoryServerSession *m_directoryServerUserSession = nullptr;
    QPointer<LdapSearchResults> m_userSearchResults;
    QTimer *m_timeLimitTimer = nullptr;
    int m_timeLimitMillis = DefaultTimeLimitMillis;
    bool m_isEnded = false;
};

} // namespace network_message_processor_impl
