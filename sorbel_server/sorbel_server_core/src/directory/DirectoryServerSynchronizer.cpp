#include "directory/DirectoryServerSynchronizer.h"

#include "DirectoryServerOptions.h"
#include "Engine.h"
#include "EngineEvent.h"
#include "LdapClient.h"
#include "LdapEntry.h"
#include "LdapResult.h"
#include "LdapSearchOptions.h"
#include "LdapSearchPresentFilter.h"
#include "LdapSearchResults.h"
#include "ServerProperty.h"
#include "ServerPropertyChangedEngineEvent.h"
#include "ServerPropertyEngine.h"
#include "ServerPropertyType.h"
#include "User.h"
#include "UserEngine.h"
#include "UserSet.h"
#include "UserSliceWalk.h"
#include "directory/DirectoryServerSession.h"
#include "directory/DirectoryServerUserSynchronizerUtil.h"
#include "prime/RandomUtil.h"
#include "timers/GreenTimer.h"

#include <QDateTime>
#include <QDebug>
#include <QList>
#include <QMap>
#include <QSharedPointer>

DirectoryServerSynchronizer::DirectoryServerSynchronizer(
    Engine *engine, QObject *parent, qint64 minimumIntervalMillis)
    : QObject(parent)
    , m_engine(engine)
    , m_minimumIntervalMillis(minimumIntervalMillis)
{
    m_serviceTimer = new GreenTimer(this);
    m_serviceTimer->setSingleShot(true);
    connect(m_serviceTimer, &GreenTimer::timeout, this, &DirectoryServerSynchronizer::restartSynchronization);
    connect(m_engine, &Engine::engineEvent, this, &DirectoryServerSynchronizer::onEngineEvent);

    // The first pass: on the first timer tick once the event loop runs.
    auto *startTimer = new GreenTimer(this);
    startTimer->setSingleShot(true);
    startTimer->setInterval(0);
    connect(startTimer, &GreenTimer::timeout, this, &DirectoryServerSynchronizer::restartSynchronization);
    connect(startTimer, &GreenTimer::timeout, startTimer, &QObject::deleteLater);
    startTimer->start();
}

DirectoryServerSynchronizer::~DirectoryServerSynchronizer() = default;

void DirectoryServerSynchronizer::onEngineEvent(const EngineEvent &engineEvent)
{
    if (engineEvent.type().value() != EngineEventType::ServerPropertyChangedEngineEvent)
        return;
    const auto &event = static_cast<const ServerPropertyChangedEngineEvent &>(engineEvent);
    if (event.serverProperty().type() == ServerPropertyType::DirectoryServerOptions)
        restartSynchronization();
}

void DirectoryServerSynchronizer::restartSynchronization()
{
    m_serviceTimer->stop();
    if (stopSynchronization())
        emit passFinished();

    const DirectoryServerOptions options = m_engine->serverPropertyEngine()->directoryServerOptions();
    if (!options.isDirectoryServerEnabled() || !options.isUserSyncEnabled())
        return;

    m_currentSession = new DirectoryServerSession(m_engine, options.adminDn(), options.adminPassword(), this);
    connect(m_currentSession->ldapClient(), &LdapClient::stateChanged, this,
        &DirectoryServerSynchronizer::onDirectoryServerSessionStateChanged);
    // The next pass starts one interval after this one started, and cuts this one off if it
    // still runs then.
    m_serviceTimer->start(qMax(options.userSyncIntervalInMillis(), m_minimumIntervalMillis));
}

bool DirectoryServerSynchronizer::stopSynchronization()
{
    if (m_currentSearchResults != nullptr)
        disconnect(m_currentSearchResults, nullptr, this, nullptr);
    m_currentSearchResults = nullptr;
    if (m_applying) {
        // The rest of the answer is not applied: the next pass applies its own. Later: the
        // change that stops it may come from the application's own turn.
        m_applying.release()->deleteLater();
        m_attributesByUserName.clear();
        return true;
    }
    if (m_currentSession == nullptr)
        return false;
    // Nothing of the old pass reaches this object or the session any more; the session may be
    // the sender of the signal being handled, so it goes later.
    LdapClient *client = m_currentSession->ldapClient();
    disconnect(client, nullptr, this, nullptr);
    disconnect(client, nullptr, m_currentSession, nullptr);
    m_currentSession->deleteLater();
    m_currentSession = nullptr;
    return true;
}

void DirectoryServerSynchronizer::onDirectoryServerSessionStateChanged()
{
    if (m_currentSession == nullptr)
        return;
    switch (m_currentSession->ldapClient()->state()) {
    case LdapClient::Disconnected:
    case LdapClient::BindFailed:
    case LdapClient::Error:
        stopSynchronization();
        emit passFinished();
        break;
    case LdapClient::Connected:
        // The session binds by itself.
        break;
    case LdapClient::Bound:
        searchUsers();
        break;
    }
}

void DirectoryServerSynchronizer::searchUsers()
{
    const DirectoryServerOptions options = m_engine->serverPropertyEngine()->directoryServerOptions();
    const LdapSearchOptions searchOptions(options.baseDnForUserAuth(), LdapSearchOptions::WholeSubtree,
        LdapSearchOptions::DerefAlways, 0, 30, false,
        QSharedPointer<LdapSearchFilter>(new LdapSearchPresentFilter(options.attrNameForUserAuth())),
        DirectoryServerUserSynchronizerUtil::requestedAttributeNames(m_engine));
    LdapSearchResults *results = m_currentSession->ldapClient()->search(searchOptions);
    if (results == nullptr) {
        qDebug() << "Directory Server search failure";
        stopSynchronization();
        emit passFinished();
        return;
    }
    m_currentSearchResults = results;
    connect(results, &LdapSearchResults::stateChanged, this,
        &DirectoryServerSynchronizer::onDirectoryServerUsersSearchResultsStateChanged);
}

void DirectoryServerSynchronizer::onDirectoryServerUsersSearchResultsStateChanged()
{
    const LdapSearchResults *results = m_currentSearchResults;
    if (results == nullptr || results->state() == LdapSearchResults::InProgress)
        return;
    const bool isDone = results->state() == LdapSearchResults::Done;
    // Copies: the results go with the session, whatever the outcome.
    const QList<LdapEntry> entries = results->entries();
    const LdapResult result = results->result();
    stopSynchronization();
    if (isDone) {
        applySearchResults(entries, result);
        return;
    }
    qDebug() << "Directory Server search failure";
    emit passFinished();
}

void DirectoryServerSynchronizer::applySearchResults(
    const QList<LdapEntry> &entries, const LdapResult &result)
{
    const DirectoryServerOptions options = m_engine->serverPropertyEngine()->directoryServerOptions();

    // Ordered by name, the first of names that differ only in case kept.
    QMap<QString, QList<LdapAttribute>> attributesByUserName;
    for (const LdapEntry &entry : entries) {
        const LdapAttribute *userNameAttribute = nullptr;
        for (const LdapAttribute &attribute : entry.m_attributes) {
            if (attribute.m_name == options.attrNameForUserAuth()) {
                userNameAttribute = &attribute;
                break;
            }
        }
        if (userNameAttribute == nullptr || userNameAttribute->m_values.isEmpty())
            continue;
        const QString userName = QString::fromUtf8(userNameAttribute->m_values.first()).toLower();
        if (userName.isEmpty())
            continue;
        if (attributesByUserName.contains(userName)) {
            qWarning().noquote()
                << QStringLiteral("Found duplicate userName records when synchronizing Directory Users, ")
                    + QStringLiteral(
                        " probably you have two or more Directory Users with different letters case, ")
                    + QStringLiteral(" Sorbel lower-cases all User names, duplicate userName : ") + userName;
            continue;
        }
        attributesByUserName.insert(userName, entry.m_attributes);
    }

    // Only a complete answer tells who has left the directory. A search that the server ended
    // early (a missing base DN, a time or size limit) holds part of the users at best, and one
    // that found nobody is far likelier a bind that may read nothing than an empty directory.
    // Said once the entries are applied.
    m_whyNoSuspension.clear();
    if (result.m_code != LdapResultCode::Success) {
        m_whyNoSuspension = QStringLiteral("Directory Server search ended with result %1 after %2 entries, "
                                           "no user is suspended")
                                .arg(result.m_code.toString())
                                .arg(entries.size());
    } else if (attributesByUserName.isEmpty()) {
        m_whyNoSuspension
            = QStringLiteral("Directory Server search found no users under base DN %1, no user is suspended")
                  .arg(options.baseDnForUserAuth());
    }

    m_applying = std::make_unique<QObject>();
    m_attributesByUserName = std::move(attributesByUserName);
    m_nextEntry = m_attributesByUserName.cbegin();
    postEntrySlice();
}

void DirectoryServerSynchronizer::postEntrySlice()
{
    QObject *applying = m_applying.get();
    QMetaObject::invokeMethod(
        applying,
        [this, applying] {
            // An application stopped since leaves the rest undone.
            if (m_applying.get() == applying)
                applyEntrySlice();
        },
        Qt::QueuedConnection);
}

void DirectoryServerSynchronizer::applyEntrySlice()
{
    UserEngine *userEngine = m_engine->userEngine();
    for (int applied = 0; applied < EntrySliceSize && m_nextEntry != m_attributesByUserName.cend();
         ++applied, ++m_nextEntry) {
        const User storedUser = userEngine->userByUserName(m_nextEntry.key());
        // A new account gets a password nobody knows: it logs in through the directory only.
        const QString passwordHash = storedUser.isNull()
            ? User::hashPassword(QString::fromLatin1(RandomUtil::randomBytes(16).toHex()))
            : storedUser.passwordHash();
        DirectoryServerUserSynchronizerUtil(m_engine, m_nextEntry.key(), passwordHash, m_nextEntry.value())
            .sync();
    }
    if (m_nextEntry != m_attributesByUserName.cend()) {
        postEntrySlice();
        return;
    }
    if (!m_whyNoSuspension.isEmpty()) {
        qWarning().noquote().nospace() << m_whyNoSuspension;
        finishApplying();
        return;
    }
    suspendAbsentUsers();
}

void DirectoryServerSynchronizer::suspendAbsentUsers()
{
    QObject *applying = m_applying.get();
    UserSliceWalk::start(
        m_engine, applying,
        [this, applying](const UserSet &slice) {
            if (m_applying.get() == applying)
                suspendAbsentUsersOf(slice);
        },
        [this, applying](UserSliceWalk::Outcome) {
            if (m_applying.get() == applying)
                finishApplying();
        });
}

void DirectoryServerSynchronizer::suspendAbsentUsersOf(const UserSet &slice)
{
    UserEngine *userEngine = m_engine->userEngine();
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    for (const User &user : slice) {
        if (!user.properties().m_isUserFromDirectoryServer
            || m_attributesByUserName.contains(user.userName()))
            continue;
        // An account being deleted goes anyway; suspending it would cancel the deletion.
        if (user.status() == UserStatus::DeletionInProgress)
            continue;
        qInfo().noquote() << QStringLiteral(
                                 "Suspending User due to not being in Directory Server, userName: ")
                + user.userName();
        UserProperties properties = user.properties();
        properties.m_isUserFromDirectoryServer = false;
        userEngine->updateUser(User(user.userId(), user.userName(), user.passwordHash(),
            UserStatus::Suspended, user.isAdmin(), properties, user.createdUtcMillis(), now));
    }
}

void DirectoryServerSynchronizer::finishApplying()
{
    m_applying.release()->deleteLater();
    m_attributesByUserName.clear();
    emit passFinished();
}
