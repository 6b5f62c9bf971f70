/*
 * Runs a login as a chain of asynchronous LDAP steps, each started by the state signal of the one
 * before: administrator bind, user search, bind as the entry found, local synchronisation, then
 * the local database routine. Failures go through finish(), which ends the routine and then emits
 * done with a null session. A successful check ends it too, but leaves done to the local routine,
 * whose signal is forwarded. The flag m_isEnded, set in end(), makes the slots ignore signals that
 * arrive before the deferred deletion.
 */
#include "handlers/handshake_login/login/LoginViaDirectoryServerRoutine.h"

#include "DirectoryServerOptions.h"
#include "Engine.h"
#include "EngineEvent.h"
#include "LdapClient.h"
#include "LdapSearchEqualityMatchFilter.h"
#include "LdapSearchOptions.h"
#include "LdapSearchResults.h"
#include "ServerProperty.h"
#include "ServerPropertyChangedEngineEvent.h"
#include "ServerPropertyEngine.h"
#include "SorbelServer.h"
#include "User.h"
#include "directory/DirectoryServerSession.h"
#include "directory/DirectoryServerUserSynchronizerUtil.h"
#include "handlers/handshake_login/login/LoginViaLocalDatabaseRoutine.h"

#include <QDebug>
#include <QTimer>

namespace network_message_processor_impl {

namespace {

// The seconds a directory server may spend on the user search.
constexpr qint32 UserSearchTimeLimitSeconds = 8;

} // namespace

using client_server_protocol::LoginResponseStatus;

LoginViaDirectoryServerRoutine::LoginViaDirectoryServerRoutine(
    const client_server_protocol::LoginRequest &request, SorbelServer *server)
    : m_request(request)
    , m_server(server)
{
    connect(m_server->engine(), &Engine::engineEvent, this, &LoginViaDirectoryServerRoutine::onEngineEvent);
    // A server that goes while the directory is asked ends the routine without an answer.
    connect(m_server, &QObject::destroyed, this, &LoginViaDirectoryServerRoutine::end);
}

LoginViaDirectoryServerRoutine::~LoginViaDirectoryServerRoutine() = default;

void LoginViaDirectoryServerRoutine::setTimeLimitMillis(int timeLimitMillis)
{
    m_timeLimitMillis = timeLimitMillis;
}

void LoginViaDirectoryServerRoutine::startAndDeleteLater()
{
    // A DN with an empty password makes an unauthenticated bind, which a directory may
    // accept without checking anything.
    if (m_request.password().isEmpty()) {
        finish(LoginResponseStatus::DirectoryServerInvalidCredentialsError);
        return;
    }
    // One timer covers both binds and the search together and is not restarted between them. With
    // the default of 30000 ms, a search that uses its full 8 seconds leaves at most 22 for the
    // rest.
    m_timeLimitTimer = new QTimer(this);
    m_timeLimitTimer->setSingleShot(true);
    connect(m_timeLimitTimer, &QTimer::timeout, this, [this] {
        qDebug().noquote() << QStringLiteral("Directory Server did not answer in time, search query: ")
                + searchQuery();
        finish(LoginResponseStatus::DirectoryServerUnavailableError);
    });
    m_timeLimitTimer->start(m_timeLimitMillis);

    const DirectoryServerOptions options
        = m_server->engine()->serverPropertyEngine()->directoryServerOptions();
    // The routine is the parent, so a finish() called from one of the session's own signals leaves
    // the session alive until the deferred deletion.
    m_directoryServerAdminSession
        = new DirectoryServerSession(m_server->engine(), options.adminDn(), options.adminPassword(), this);
    connect(m_directoryServerAdminSession->ldapClient(), &LdapClient::stateChanged, this,
        &LoginViaDirectoryServerRoutine::onDirectoryServerAdminSessionStateChanged);
    // A connection that failed at once (before the signal was connected) is reported now.
    if (m_directoryServerAdminSession->ldapClient()->state() == LdapClient::Error)
        onDirectoryServerAdminSessionStateChanged();
}

void LoginViaDirectoryServerRoutine::onDirectoryServerAdminSessionStateChanged()
{
    if (m_isEnded)
        return;
    switch (m_directoryServerAdminSession->ldapClient()->state()) {
    case LdapClient::Disconnected:
    case LdapClient::Error:
        finish(LoginResponseStatus::DirectoryServerUnavailableError);
        break;
    // This bind used the configured administrator's DN and password, so a refusal points to the
    // settings and not to what the user typed.
    case LdapClient::BindFailed:
        finish(LoginResponseStatus::DirectoryServerMisconfigurationError);
        break;
    case LdapClient::Bound:
        search();
        break;
    case LdapClient::Connected:
        break;
    }
}

void LoginViaDirectoryServerRoutine::search()
{
    const DirectoryServerOptions options
        = m_server->engine()->serverPropertyEngine()->directoryServerOptions();
    // With the attribute uid and the typed name jdoe, this asks for entries below the base DN
    // whose uid equals jdoe. The attributes requested are those that handOverToLocalDatabase later
    // gives to the synchroniser.
    const LdapSearchOptions searchOptions(options.baseDnForUserAuth(), LdapSearchOptions::WholeSubtree,
        LdapSearchOptions::DerefAlways, 0, UserSearchTimeLimitSeconds, false,
        QSharedPointer<LdapSearchFilter>(
            new LdapSearchEqualityMatchFilter(options.attrNameForUserAuth(), m_request.userName().toUtf8())),
        DirectoryServerUserSynchronizerUtil::requestedAttributeNames(m_server->engine()));
    m_userSearchResults = m_directoryServerAdminSession->ldapClient()->search(searchOptions);
    if (m_userSearchResults.isNull()) {
        qDebug().noquote() << QStringLiteral("Directory Server search failure, search query: ")
                + searchQuery();
        finish(LoginResponseStatus::DirectoryServerUserSearchError);
        return;
    }
    connect(m_userSearchResults, &LdapSearchResults::stateChanged, this,
        &LoginViaDirectoryServerRoutine::onDirectoryServerUserSearchResultsStateChanged);
}

void LoginViaDirectoryServerRoutine::onDirectoryServerUserSearchResultsStateChanged()
{
    if (m_isEnded || m_userSearchResults.isNull()
        || m_userSearchResults->state() == LdapSearchResults::InProgress)
        return;
    // Entries count only when the server reports the search complete: a search it ended
    // early (a missing base DN, a limit) says nothing about who is not there.
    const bool isComplete = m_userSearchResults->state() == LdapSearchResults::Done
        && m_userSearchResults->result().m_code == LdapResultCode::Success;
    if (!isComplete) {
        qDebug().noquote() << QStringLiteral("Directory Server search failure, search query: ")
                + searchQuery();
        finish(LoginResponseStatus::DirectoryServerUserSearchError);
        return;
    }
    const QList<LdapEntry> &entries = m_userSearchResults->entries();
    if (entries.isEmpty()) {
        qDebug().noquote() << QStringLiteral("Directory Server search empty, search query: ") + searchQuery();
        finish(LoginResponseStatus::NoSuchUserError);
        return;
    }
    // Two matches leave open whose password is to be checked, so neither entry is tried.
    if (entries.size() > 1) {
        qDebug().noquote() << QStringLiteral("Directory Server search found duplicates, search query: ")
                + searchQuery();
        finish(LoginResponseStatus::DirectoryServerDuplicateUsersError);
        return;
    }
    // This bind is the password check: the directory judges the password, and its verdict arrives
    // through the state signal.
    m_directoryServerUserSession
        = new DirectoryServerSession(m_server->engine(), entries.first().m_dn, m_request.password(), this);
    // The search results are held only by a weak pointer, so the attributes are kept with the
    // session until the bind has succeeded.
    m_directoryServerUserSession->setUserAttributes(entries.first().m_attributes);
    connect(m_directoryServerUserSession->ldapClient(), &LdapClient::stateChanged, this,
        &LoginViaDirectoryServerRoutine::onDirectoryServerUserSessionStateChanged);
    if (m_directoryServerUserSession->ldapClient()->state() == LdapClient::Error)
        onDirectoryServerUserSessionStateChanged();
}

void LoginViaDirectoryServerRoutine::onDirectoryServerUserSessionStateChanged()
{
    if (m_isEnded)
        return;
    switch (m_directoryServerUserSession->ldapClient()->state()) {
    case LdapClient::Disconnected:
    case LdapClient::Error:
        finish(LoginResponseStatus::DirectoryServerUnavailableError);
        break;
    // The entry exists at this point, so a refused bind counts as wrong credentials of the user,
    // not as misconfiguration.
    case LdapClient::BindFailed:
        finish(LoginResponseStatus::DirectoryServerInvalidCredentialsError);
        break;
    case LdapClient::Bound:
        handOverToLocalDatabase();
        break;
    case LdapClient::Connected:
        break;
    }
}

void LoginViaDirectoryServerRoutine::handOverToLocalDatabase()
{
    // Local user names of directory users are lower case, as the directory synchronisation
    // stores them; the directory itself matched the name as typed.
    const QString userName = m_request.userName().toLower();
    // Has to come before the local routine, which looks the user up by the lower-case name: JDoe
    // as typed becomes jdoe. The hash of the password goes along because the local routine checks
    // the password once more.
    DirectoryServerUserSynchronizerUtil synchronizer(m_server->engine(), userName,
        User::hashPassword(m_request.password()), m_directoryServerUserSession->userAttributes());
    if (!synchronizer.sync()) {
        finish(LoginResponseStatus::DirectoryServerUnsupportedUserNameError);
        return;
    }
    const client_server_protocol::LoginRequest localRequest(m_request.requestId(), userName,
        m_request.password(), m_request.clientType(), m_request.clientDeviceToken(),
        m_request.isClientSignedByProductionCertificate());
    auto *localRoutine = new LoginViaLocalDatabaseRoutine(localRequest, m_server);
    connect(localRoutine, &LoginViaLocalDatabaseRoutine::done, this, &LoginViaDirectoryServerRoutine::done);
    // The order matters: end() stops the timer and the engine events first, while its deleteLater
    // keeps this object alive, so the done that the local routine emits inside its start is still
    // forwarded.
    end();
    localRoutine->startAndDeleteLater();
}

void LoginViaDirectoryServerRoutine::onEngineEvent(const EngineEvent &event)
{
    if (m_isEnded || event.type() != EngineEventType::ServerPropertyChangedEngineEvent)
        return;
    const auto &changed = static_cast<const ServerPropertyChangedEngineEvent &>(event);
    // Other server properties do not concern a login under way. Changed directory options do: the
    // steps already taken used the old ones, so the login fails instead of mixing the two.
    if (changed.serverProperty().type() == ServerPropertyType::DirectoryServerOptions)
        finish(LoginResponseStatus::DirectoryServerUnavailableError);
}

void LoginViaDirectoryServerRoutine::finish(LoginResponseStatus status)
{
    // The first outcome wins: a timeout that follows another failure finds the flag set and emits
    // nothing, which keeps done to one emission.
    if (m_isEnded)
        return;
    end();
    // A failure carries no session: the session id is empty and the user id is -1.
    const client_server_protocol::LoginResponse response(
        m_request.requestId(), status, QByteArray(), -1, m_server->config().isCloud);
    emit done(response, nullptr);
}

void LoginViaDirectoryServerRoutine::end()
{
    if (m_isEnded)
        return;
    m_isEnded = true;
    if (m_timeLimitTimer != nullptr)
        m_timeLimitTimer->stop();
    // The pointer is already null when end() runs from the server's destroyed signal, and the
    // engine can then no longer be reached through it.
    if (!m_server.isNull())
        disconnect(m_server->engine(), nullptr, this, nullptr);
    deleteLater();
}

// Text for the log lines only, such as uid=jdoe; empty once the server is gone.
QString LoginViaDirectoryServerRoutine::searchQuery() const
{
    if (m_server.isNull())
        return QString();
    return m_server->engine()->serverPropertyEngine()->directoryServerOptions().attrNameForUserAuth()
        + QStringLiteral("=") + m_request.userName();
}

} // namespace network_message_processor_impl
